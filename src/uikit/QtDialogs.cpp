#include "uikit/QtDialogs.h"

#include "uikit/ShakeSound.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSoundEffect>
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

QString QtDialogs::saveFile(QWidget* parent, const QString& title, const QString& startPath,
                            const QStringList& filters, int* selectedFilter) {
    QString chosenFilter = filters.value(selectedFilter ? *selectedFilter : 0);
    const QString path = QFileDialog::getSaveFileName(parent, title, startPath,
                                                      filters.join(QStringLiteral(";;")), &chosenFilter);
    if (selectedFilter)
        *selectedFilter = static_cast<int>(filters.indexOf(chosenFilter));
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
