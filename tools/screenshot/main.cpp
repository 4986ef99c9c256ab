// talvik-screenshot <out.png> [--settings FILE] [--open] [--help-shot FILE]: starts the program's main
// window as the program does, lets it settle and saves a picture of it (and of the help window when
// it opened by itself). Run with QT_QPA_PLATFORM=offscreen.

#include "SilentDialogs.h"
#include "app/AppContext.h"
#include "app/BusyWindow.h"
#include "app/IniSettings.h"
#include "app/MainWindow.h"
#include "app/TalvikApplication.h"
#include "app/Theme.h"

#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    TalvikApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString output;
    QString settingsPath;
    QString helpShot;
    bool openAccount = false;  // press "读取该用户记录" first, so the picture shows a chat
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--settings") && i + 1 < args.size())
            settingsPath = args[++i];
        else if (args[i] == QLatin1String("--open"))
            openAccount = true;
        else if (args[i] == QLatin1String("--help-shot") && i + 1 < args.size())
            helpShot = args[++i];
        else if (output.isEmpty())
            output = args[i];
    }
    if (output.isEmpty()) {
        std::fprintf(stderr,
                     "usage: talvik-screenshot <out.png> [--settings FILE] [--open] [--help-shot FILE]\n");
        return 2;
    }

    QTemporaryDir scratch;
    if (settingsPath.isEmpty())
        settingsPath = scratch.filePath(QStringLiteral("VeskWX.Dat"));
    IniSettings settings(settingsPath);
    SilentDialogs dialogs;
    app.setDialogs(&dialogs);
    if (!Theme::apply(app))
        std::fprintf(stderr, "style sheet not loaded\n");

    AppContext context{settings, dialogs, nullptr, QString()};
    TForm1 mainWindow(context);
    TForm7 busy(&mainWindow);
    context.busy = &busy;
    mainWindow.show();
    QTest::qWait(800);
    if (openAccount) {
        if (mainWindow.helpWindow())
            mainWindow.helpWindow()->close();
        mainWindow.BitBtn5()->click();
        QTest::qWait(800);
    }

    if (!mainWindow.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    if (!helpShot.isEmpty() && mainWindow.helpWindow() && !mainWindow.helpWindow()->grab().save(helpShot)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(helpShot));
        return 1;
    }
    return 0;
}
