#pragma once

#include <QColor>
#include <QFont>

// The message grid's styles, by their established names.
struct GridCellStyle {
    QColor background;  // invalid: keep the cell's background
    QColor text;        // invalid: keep the view's text colour
    QFont font;
    bool hasFont = false;
};

struct MessageGridStyles {
    GridCellStyle cxStyle4;   // even and odd rows
    GridCellStyle cxStyle7;   // selected row while the grid lacks the focus
    GridCellStyle cxStyle8;   // sender column
    GridCellStyle cxStyle9;   // type and content columns
    GridCellStyle cxStyle10;  // selected row in Delete mode
    GridCellStyle cxStyle11;  // selected row

    static MessageGridStyles standard();

    // Sender and content text: green for the owner's messages, maroon for everything else.
    static QColor ownerColour() { return QColor(0, 128, 0); }
    static QColor otherColour() { return QColor(128, 0, 0); }
};
