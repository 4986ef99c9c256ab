#pragma once

#include <QString>

// The rows the picture viewer walks, in their order: each picture message's local id (which names
// its files) and server id (which finds the double-clicked message in the list).
class PictureList {
  public:
    virtual ~PictureList() = default;

    virtual int count() = 0;
    // Both are empty for a row outside the list.
    virtual QString localId(int row) = 0;
    virtual QString serverId(int row) = 0;

    // The first row whose server id equals serverId; -1 when none.
    virtual int findServerId(const QString& serverId);
};
