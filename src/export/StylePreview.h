#pragma once

#include <QPixmap>

// A small drawing of a page style for its preview picture (125×75): the page colour, a title bar
// and a few message blocks in the style's colours.
QPixmap stylePreview(int style);
