#pragma once

#include "browse/LazyResultModel.h"

// The message result set behind the message grid (UniQ1), by the grid's column positions:
// 0 type0, 1 des0, 2 mes0, 3 time0, 4 MesSvrID, 5 type, 6 MesLocalID.
class MessageModel : public LazyResultModel {
    Q_OBJECT
  public:
    enum Position { TypeLabel = 0, Sender = 1, Content = 2, Time = 3, ServerId = 4, Type = 5, LocalId = 6 };

    explicit MessageModel(QObject* parent = nullptr);
};
