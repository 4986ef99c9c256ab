/*
 * Maps the log's icon indexes, the values of DeviceTransfer::Icon, to the current style's standard
 * icons. It also paints the menu-item picture that the transfer window shows inside its hint line.
 */
#include "device/LogIcons.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace LogIcons {

QIcon icon(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
        case 2:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case 6:
        // Done and jailbroken share one icon, as do file failed and failure below. An index
        // without a case gets an empty icon.
        case 21:
            return style->standardIcon(QStyle::SP_DialogApplyButton);
        case 13:
            return style->standardIcon(QStyle::SP_FileIcon);
        case 14:
        case 15:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case 17:
            return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case 18:
            return style->standardIcon(QStyle::SP_DialogCancelButton);
        case 19:
            return style->standardIcon(QStyle::SP_BrowserReload);
        case 20:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
        case 22:
            return style->standardIcon(QStyle::SP_DialogNoButton);
        case 23:
            return style->standardIcon(QStyle::SP_DialogHelpButton);
        default:
            return {};
    }
}

QPixmap menuItemPicture() {
    QPixmap picture(149, 25);
    picture.fill(QColor(0xF4, 0xF6, 0xF8));
    QPainter painter(&picture);
    painter.setPen(QColor(0xB8, 0xC4, 0xD0));
    // With a one-pixel pen, a 148 by 24 rectangle from the origin outlines the 149 by 25 picture
    // right up to its last row and column.
    painter.drawRect(0, 0, 148, 24);
    painter.setPen(Qt::black);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("打开已传输的微信目录"));
    return picture;
}

}  // namespace LogIcons
