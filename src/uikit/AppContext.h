#pragma once

#include <QString>

class IniSettings;
class Dialogs;
class TForm7;

// What every window of the program shares for the whole run: the settings object, the dialog
// service, the busy window and the transfer store path fixed at start.
struct AppContext {
    IniSettings& settings;
    Dialogs& dialogs;
    TForm7* busy = nullptr;
    QString transferStore;
};
