#pragma once

#include "browse/LazyResultModel.h"

// The chat's picture messages (UniQPic1) in the order of their query, by position:
// 0 MesLocalID, 1 des, 2 mes, 3 time0, 4 MesSvrID. The picture viewer walks it.
class PictureListModel : public LazyResultModel {
    Q_OBJECT
  public:
    enum Position { LocalId = 0, Sender = 1, Content = 2, Time = 3, ServerId = 4 };

    explicit PictureListModel(QObject* parent = nullptr);
};
