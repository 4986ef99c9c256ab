#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/BusyWindow.h"
#include "app/IniSettings.h"
#include "app/MainWindow.h"
#include "app/QtDialogs.h"
#include "app/TalvikApplication.h"
#include "app/Theme.h"

int main(int argc, char** argv) {
    TalvikApplication app(argc, argv);
    // The settings object outlives every window: it is declared first and destroyed last.
    IniSettings settings(AppPaths::settingsFilePath());
    QtDialogs dialogs;
    app.setDialogs(&dialogs);
    Theme::apply(app);

    AppContext context{settings, dialogs, nullptr, QString()};
    TForm1 mainWindow(context);
    TForm7 busy(&mainWindow);
    context.busy = &busy;

    mainWindow.show();
    return app.exec();
}
