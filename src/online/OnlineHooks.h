#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the online notices may do to the main window. The window fills these in; the notices call
// them only on the window's thread. An unset hook is skipped.
struct OnlineHooks {
    // Owner of the message boxes.
    QWidget* parent = nullptr;
    // Shows or hides the menu item "一键传输   ".
    std::function<void(bool)> setTransferItemVisible;
    // Shows or hides the panel with the plain export button.
    std::function<void(bool)> setExportPanelVisible;
    // Gives the advertisement picture the hand cursor.
    std::function<void()> setAdvertHandCursor;
    // Loads the picture file into the advertisement strip, sets the strip's height and shows it;
    // false when the file holds no picture.
    std::function<bool(const QString& path, int height)> showAdvert;
    // Ends the program.
    std::function<void()> quit;
};
