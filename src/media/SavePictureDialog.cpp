/*
 * Saves a picture in steps: ask for a name with the PNG filter, force the .png ending, and ask
 * before replacing a different existing file. Then it writes through PngFile and reports failures
 * in an error box. For example, "a.jpg" is saved as "a.png", with a question first if a.png
 * already exists.
 */
#include "media/SavePictureDialog.h"

#include "base/Dialogs.h"
#include "base/FileErrorText.h"
#include "media/PngFile.h"

#include <QDir>
#include <QFileInfo>

namespace SavePictureDialog {

QString filter() {
    return QStringLiteral("Graphic Format (*.png)");
}

QString savePng(Dialogs& dialogs, QWidget* parent, const QImage& picture) {
    // A null picture returns before any dialog opens.
    if (picture.isNull())
        return {};
    const QString chosen = dialogs.saveFile(parent, QStringLiteral("另存为"), QString(), {filter()}, nullptr);
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty())
        return {};
    const QString path = PngFile::withPngExtension(chosen);
    // The dialog asked about the name as typed; a different existing file is not replaced unasked.
    if (path != chosen && QFileInfo::exists(path) &&
        dialogs.messageBox(parent, QStringLiteral("提示"), path + QStringLiteral(" 已存在。\r要替换它吗？"),
                           Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return {};
    QString error;
    if (!PngFile::write(picture, path, &error)) {
        // The path is shown with native separators, and FileErrorText turns the raw error into the
        // reason text.
        dialogs.error(parent, QStringLiteral("保存图片失败：") + QDir::toNativeSeparators(path),
                      FileErrorText::reason(path, error));
        return {};
    }
    return path;
}

}  // namespace SavePictureDialog
