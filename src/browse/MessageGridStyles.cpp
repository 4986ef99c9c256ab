/*
 * Builds the grid's fixed set of named cell styles, with fonts sized in pixels.
 */
#include "browse/MessageGridStyles.h"

namespace {
// A pixel size fixes the glyph height in device pixels instead of points.
QFont pixelFont(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
}  // namespace

// Styles that only set a background keep a default font with hasFont false.
MessageGridStyles MessageGridStyles::standard() {
    MessageGridStyles styles;
    styles.cxStyle4 = {QColor(245, 245, 245), QColor(), pixelFont(QStringLiteral("Tahoma"), 11), true};
    styles.cxStyle7 = {QColor(231, 231, 231), QColor(), QFont(), false};
    styles.cxStyle8 = {QColor(), QColor(83, 87, 98), pixelFont(QStringLiteral("微软雅黑"), 14, true), true};
    styles.cxStyle9 = {QColor(), QColor(), pixelFont(QStringLiteral("微软雅黑"), 14), true};
    styles.cxStyle10 = {QColor(255, 255, 204), QColor(), QFont(), false};
    styles.cxStyle11 = {QColor(225, 235, 252), QColor(), QFont(), false};
    return styles;
}
