/*
 * Draws a style's preview from the colours PageTemplates gives for that style: the page
 * background, an accent title bar, four message blocks with a coloured side stripe, a name bar and
 * a grey text line, and a light grey frame.
 */
#include "export/StylePreview.h"

#include "export/PageTemplates.h"

#include <QPainter>

QPixmap stylePreview(int style) {
    // The page's own colours, so a preview always matches what the export writes.
    const QHash<QString, QString> css = PageTemplates::colours(style);
    auto colour = [&css](const char* name) { return QColor(css.value(QLatin1String(name))); };
    const struct {
        QColor page, block, own, other, accent;
    } c{colour("--bg"), colour("--card"), colour("--mine"), colour("--theirs"), colour("--accent")};
    QPixmap pixmap(125, 75);
    pixmap.fill(c.page);
    QPainter p(&pixmap);
    p.fillRect(10, 5, 60, 6, c.accent);
    for (int i = 0; i < 4; ++i) {
        const QRect block(10, 16 + i * 14, 105, 11);
        p.fillRect(block, c.block);
        // Even blocks (i = 0, 2) take the own colour and odd ones (i = 1, 3) the other colour, so
        // both appear twice.
        p.fillRect(block.left(), block.top(), 3, block.height(), i % 2 ? c.other : c.own);
        p.fillRect(block.left() + 6, block.top() + 2, 20, 3, i % 2 ? c.other : c.own);
        p.fillRect(block.left() + 6, block.top() + 7, 40 + 12 * (i % 3), 2, QColor(160, 160, 160));
    }
    p.setPen(QColor(200, 200, 200));
    p.drawRect(0, 0, 124, 74);
    return pixmap;
}
