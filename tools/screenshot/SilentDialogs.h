#pragma once

#include "base/Dialogs.h"

#include <QDebug>

// A dialog service that never blocks: boxes are printed to the error stream and answered with
// the default, dialogs are cancelled, nothing is opened or played.
class SilentDialogs : public Dialogs {
  public:
    Answer messageBox(QWidget*, const QString& caption, const QString& text, Icon, Buttons buttons) override {
        qInfo().noquote() << "box" << caption << ":" << text;
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
    }
    QString browseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QStringList&, int*) override {
        return {};
    }
    bool openUrl(const QString&) override { return false; }
    bool openFolder(const QString&) override { return false; }
    void setClipboardText(const QString& text) override { m_clipboard = text; }
    QString clipboardText() override { return m_clipboard; }
    void playSound(const QString&) override {}

  private:
    QString m_clipboard;
};
