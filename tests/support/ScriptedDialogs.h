#pragma once

#include "base/Dialogs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

// A dialog service for tests: records every box and request, answers from queues set up beforehand.
class ScriptedDialogs : public Dialogs {
  public:
    struct Box {
        QString caption;
        QString text;
        Icon icon;
        Buttons buttons;
        QPointer<QWidget> parent;
        bool parentShown = false;  // the owner was on screen when the box opened
    };

    QList<Box> boxes;
    QList<Answer> answers;      // taken in order; Ok/Yes by default
    QStringList folderAnswers;  // browseFolder answers in order; empty = cancel
    QStringList browseTitles;   // titles and start folders seen
    QStringList browseStarts;
    QStringList saveAnswers;       // saveFile answers in order
    QStringList saveStarts;        // the start path (proposed name) of each save
    QList<int> saveFilterAnswers;  // filter index chosen for each save
    QStringList openedUrls;
    QStringList openedFolders;
    QStringList sounds;
    QString clipboard;

    Answer messageBox(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                      Buttons buttons) override {
        boxes.append({caption, text, icon, buttons, parent, parent && parent->isVisible()});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
    }
    QString browseFolder(QWidget*, const QString& title, const QString& startFolder) override {
        browseTitles.append(title);
        browseStarts.append(startFolder);
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    QString saveFile(QWidget*, const QString&, const QString& startPath, const QStringList&,
                     int* selectedFilter) override {
        saveStarts.append(startPath);
        if (selectedFilter && !saveFilterAnswers.isEmpty())
            *selectedFilter = saveFilterAnswers.takeFirst();
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    bool openUrl(const QString& url) override {
        openedUrls.append(url);
        return true;
    }
    bool openFolder(const QString& path) override {
        openedFolders.append(path);
        return true;
    }
    void setClipboardText(const QString& text) override { clipboard = text; }
    QString clipboardText() override { return clipboard; }
    void playSound(const QString& name) override { sounds.append(name); }

    QString lastText() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
    QString lastCaption() const { return boxes.isEmpty() ? QString() : boxes.last().caption; }
};
