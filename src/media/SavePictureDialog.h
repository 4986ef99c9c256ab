#pragma once

#include <QImage>
#include <QString>

class Dialogs;
class QWidget;

// The save dialog of the picture and avatar windows: PNG only, and the chosen name's extension is
// replaced by ".png" whatever the user typed.
namespace SavePictureDialog {

QString filter();  // "Graphic Format (*.png)"

// Asks for a name and writes picture there as PNG; the written path, or an empty text when
// nothing was written (no picture, cancelled, refused to replace, or a write error, which is
// shown as an error box).
QString savePng(Dialogs& dialogs, QWidget* parent, const QImage& picture);

}  // namespace SavePictureDialog
