#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Everything that asks or tells the user, or leaves the program: message boxes, file and folder
// dialogs, opening addresses and folders, the clipboard and short sounds. Windows call only this,
// so tests install a scripted service that records what was shown and answers as told.
class Dialogs {
  public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Dialogs() = default;

    virtual Answer messageBox(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                              Buttons buttons) = 0;
    // The platform's folder chooser; an empty text when the user cancels.
    virtual QString browseFolder(QWidget* parent, const QString& title, const QString& startFolder) = 0;
    // A save dialog. filters are "Caption (*.ext)" entries; selectedFilter gets the index chosen.
    // An empty text when the user cancels.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& startPath,
                             const QStringList& filters, int* selectedFilter) = 0;
    virtual bool openUrl(const QString& url) = 0;
    virtual bool openFolder(const QString& path) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;
    // Plays a short stored sound by name without waiting for it.
    virtual void playSound(const QString& name) = 0;

    // The conventional boxes: "警告" with a warning icon, "错误" with an error icon, "提示" with an
    // information icon.
    void warning(QWidget* parent, const QString& text);
    void error(QWidget* parent, const QString& text);
    void information(QWidget* parent, const QString& text);
    // An error with the underlying error text after a carriage return.
    void error(QWidget* parent, const QString& text, const QString& detail);
    // After a save dialog returned chosenPath: true when writtenPath may be written, asking first
    // when it is another name than the dialog asked about and the file exists.
    bool confirmReplace(QWidget* parent, const QString& chosenPath, const QString& writtenPath);
};
