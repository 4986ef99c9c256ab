#pragma once

#include "ScriptedDialogs.h"
#include "app/MainWindow.h"
#include "base/IniSettings.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// What a MainWindowHarness sets up besides the settings file.
struct MainWindowSetup {
    // A busy window in the context, as the running program has; without one, long work shows none.
    bool busyWindow = true;
    // "ShowHelp" written the way an earlier start leaves it, so that showing the window opens no help.
    bool helpAnswered = true;
};

// One main window over a fresh folder: the settings file there (with the transfer store inside it
// rather than the user's documents), the scripted dialog service, the busy window and the context
// they share. makeWindow() makes the window, so a test can write settings and files before it.
// Members are destroyed in reverse order: the window first, the folder last.
struct MainWindowHarness {
    QTemporaryDir dir;
    std::unique_ptr<IniSettings> settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm7> busy;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TForm1> window;

    explicit MainWindowHarness(MainWindowSetup setup = {}) {
        settings = std::make_unique<IniSettings>(dir.filePath("VeskWX.Dat"));
        settings->writeString("Global", "RecD", dir.path() + "/");
        if (setup.helpAnswered)
            settings->writeBool("Global", "ShowHelp", true);
        if (setup.busyWindow)
            busy = std::make_unique<TForm7>(nullptr);
        context = std::make_unique<AppContext>(AppContext{*settings, dialogs, busy.get(), QString()});
    }

    TForm1& makeWindow() {
        window = std::make_unique<TForm1>(*context);
        return *window;
    }

    // A record folder in the harness's folder holding the given account folders (made in this order).
    QString recordFolder(const QString& name, const QStringList& accounts = {}) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        for (const QString& account : accounts)
            QDir(path).mkpath(account);
        return path;
    }
};
