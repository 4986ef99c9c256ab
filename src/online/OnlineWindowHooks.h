#pragma once

#include "online/OnlineHooks.h"

class QAction;
class QLabel;
class QWidget;

// The hooks of the online notices over the main window's own controls: the transfer menu item,
// the export panel, and the advertisement strip with its picture. Quitting ends the event loop.
OnlineHooks makeWindowHooks(QWidget* window, QAction* transferItem, QWidget* exportPanel,
                            QWidget* advertPanel, QLabel* advertPicture);
