#pragma once

#include <QString>

#include <functional>

class TForm7;
class QWidget;

// Long work that must not freeze the window: it runs on a worker thread while the window's thread
// shows the busy window (its tip refreshed from progressTip a few times a second) and keeps
// handling events, so everything repaints. The work must not touch widgets. An exception of the
// work is thrown again here, after the busy window is gone.
void runBusyTask(TForm7* busy, QWidget* startingWindow, const QString& tip, const std::function<void()>& work,
                 const std::function<QString()>& progressTip = {});
