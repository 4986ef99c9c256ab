#pragma once

#include <QIcon>

// ImageListLogLevel: the pictures behind the transfer log's icon indexes.
namespace LogIcons {
QIcon icon(int index);
// The picture of the main window's menu item "打开已传输的微信目录", 149 by 25.
QPixmap menuItemPicture();
}  // namespace LogIcons
