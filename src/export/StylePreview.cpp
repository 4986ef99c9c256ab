#include "export/StylePreview.h"

#include <QPainter>

QPixmap stylePreview(int style) {
    struct Colours {
        QColor page, block, own, other, accent;
    };
    static const Colours colours[] = {
        {"#f5f5f5", "#ffffff", "#008000", "#800000", "#41b9ff"},
        {"#fdf6e3", "#fffdf5", "#2e7d32", "#8d3b12", "#d9a441"},
        {"#1f2329", "#2b3038", "#7fd88f", "#ff9b8f", "#5aa9e6"},
        {"#eef3f8", "#ffffff", "#1b6fb5", "#b5481b", "#1b6fb5"},
        {"#f3f0fa", "#ffffff", "#5b3cc4", "#c43c7a", "#8a6bd8"},
        {"#eef7ee", "#fbfffb", "#2f7d32", "#6d4c41", "#66bb6a"},
        {"#fff4f4", "#ffffff", "#0b7a75", "#b71c1c", "#ef5350"},
        {"#ffffff", "#ffffff", "#333333", "#777777", "#999999"},
    };
    const Colours& c = colours[(style >= 1 && style <= 8 ? style : 1) - 1];
    QPixmap pixmap(125, 75);
    pixmap.fill(c.page);
    QPainter p(&pixmap);
    p.fillRect(10, 5, 60, 6, c.accent);
    for (int i = 0; i < 4; ++i) {
        const QRect block(10, 16 + i * 14, 105, 11);
        p.fillRect(block, c.block);
        p.fillRect(block.left(), block.top(), 3, block.height(), i % 2 ? c.other : c.own);
        p.fillRect(block.left() + 6, block.top() + 2, 20, 3, i % 2 ? c.other : c.own);
        p.fillRect(block.left() + 6, block.top() + 7, 40 + 12 * (i % 3), 2, QColor(160, 160, 160));
    }
    p.setPen(QColor(200, 200, 200));
    p.drawRect(0, 0, 124, 74);
    return pixmap;
}
