#pragma once

#include "media/PictureList.h"

#include <QPointer>

class LazyResultModel;

// The main window's picture list result seen as a PictureList: position 0 holds MesLocalID and
// position 4 MesSvrID. A model that has gone away reads as an empty list.
class ResultPictureList : public PictureList {
  public:
    static constexpr int kLocalIdPosition = 0;
    static constexpr int kServerIdPosition = 4;

    explicit ResultPictureList(LazyResultModel* model);

    int count() override;
    QString localId(int row) override;
    QString serverId(int row) override;
    int findServerId(const QString& serverId) override;

  private:
    QString text(int row, int position);

    QPointer<LazyResultModel> m_model;
};
