/*
 * Finds a row by walking every row from the top and comparing its server id.
 */
#include "media/PictureList.h"

int PictureList::findServerId(const QString& serverId) {
    const int rows = count();
    for (int row = 0; row < rows; ++row) {
        if (this->serverId(row) == serverId)
            return row;
    }
    return -1;
}
