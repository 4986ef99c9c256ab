/*
 * Starts the window program: application, settings, dialogs and theme first, then the main window
 * and its busy window, then the event loop.
 */
#include "app/MainWindow.h"
#include "base/AppPaths.h"
#include "base/IniSettings.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"
#include "uikit/QtDialogs.h"
#include "uikit/QtTranslations.h"
#include "uikit/TalvikApplication.h"
#include "uikit/Theme.h"

int main(int argc, char** argv) {
    chooseChineseLocale();
    TalvikApplication app(argc, argv);
    // The settings object outlives every window: it is declared first and destroyed last.
    IniSettings settings(AppPaths::settingsFilePath());
    QtDialogs dialogs;
    app.setDialogs(&dialogs);
    Theme::apply(app);

    AppContext context{settings, dialogs, nullptr, QString()};
    TForm1 mainWindow(context);
    TForm7 busy(&mainWindow);
    // context.busy is null while the main window is built and is set only afterwards.
    context.busy = &busy;

    mainWindow.show();
    return app.exec();
}
