#pragma once

#include "base/Dialogs.h"

// The dialog service shown to a real user, over Qt's message boxes, file dialogs and services.
class QtDialogs : public Dialogs {
  public:
    Answer messageBox(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                      Buttons buttons) override;
    QString browseFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& startPath,
                     const QStringList& filters, int* selectedFilter) override;
    bool openUrl(const QString& url) override;
    bool openFolder(const QString& path) override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
    void playSound(const QString& name) override;

    // Where a save dialog opens: startPath when it is absolute; otherwise that name (or nothing) in
    // lastFolder, else in the documents folder, else in the home folder.
    static QString saveStartPath(const QString& startPath, const QString& lastFolder);
};
