#include "uikit/QtDialogs.h"

#include "uikit/ShakeSound.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>

Dialogs::Answer QtDialogs::messageBox(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                                      Buttons buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // The message texts separate lines with a carriage return.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Messages carry paths and database errors taken from the record: text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    switch (icon) {
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case Icon::None:
            break;
    }
    switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

QString QtDialogs::browseFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

namespace {

// The folder the last save dialog was accepted in, for the next one of this run.
QString g_lastSaveFolder;

// "Caption (*.ext)" -> "ext"; empty when the filter names no single extension.
QString suffixOfFilter(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^ ;)*]+)\\)\\s*$"));
    return pattern.match(filter).captured(1);
}

}  // namespace

QString QtDialogs::saveStartPath(const QString& startPath, const QString& lastFolder) {
    if (!startPath.isEmpty() && QDir::isAbsolutePath(startPath))
        return startPath;
    QString folder = lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return startPath.isEmpty() ? folder : QDir(folder).filePath(startPath);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& title, const QString& startPath,
                            const QStringList& filters, int* selectedFilter) {
    // Never the program's working folder: the documents folder at first, then the last one used.
    QFileDialog dialog(parent, title, saveStartPath(startPath, g_lastSaveFolder),
                       filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds the filter's extension to a bare name before it asks about overwriting, so
    // the question names the file that will be written.
    const auto followFilter = [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(suffixOfFilter(filter));
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    const QString proposed = filters.value(selectedFilter ? *selectedFilter : 0);
    if (!proposed.isEmpty())
        dialog.selectNameFilter(proposed);
    followFilter(dialog.selectedNameFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().first();
    g_lastSaveFolder = QFileInfo(path).absolutePath();
    if (selectedFilter)
        *selectedFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    return path;
}

bool QtDialogs::openUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

bool QtDialogs::openFolder(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtDialogs::setClipboardText(const QString& text) {
    QApplication::clipboard()->setText(text);
}

QString QtDialogs::clipboardText() {
    return QApplication::clipboard()->text();
}

void QtDialogs::playSound(const QString& name) {
    if (name != QLatin1String("Shake")) {
        QApplication::beep();
        return;
    }
    // Written once per run into the temporary folder; the effect plays it without blocking.
    static QSoundEffect* effect = nullptr;
    if (!effect) {
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("talvik-Shake.wav"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ShakeSound::wavBytes()) < 0)
            return;
        file.close();
        effect = new QSoundEffect(qApp);
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
}
