/*
 * Runs work on a worker thread while a local event loop keeps the caller's thread painting. An
 * optional timer refreshes the busy tip. An exception thrown by the work is captured and thrown
 * again after cleanup.
 */
#include "uikit/BusyTask.h"

#include "uikit/BusyWindow.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

namespace {
constexpr int kTipRefreshMs = 100;
}

void runBusyTask(TForm7* busy, QWidget* startingWindow, const QString& tip, const std::function<void()>& work,
                 const std::function<QString()>& progressTip) {
    std::exception_ptr failure;
    {
        std::optional<BusyScope> scope;
        if (busy)
            scope.emplace(*busy, startingWindow, tip);
        std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer refresh;
        if (busy && progressTip) {
            QObject::connect(&refresh, &QTimer::timeout, busy, [&] { busy->setTip(progressTip()); });
            refresh.start(kTipRefreshMs);
        }
        worker->start();
        // User input stays with the disabled window; painting, timers and the busy window go on.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Waiting ensures the thread has fully ended before the QThread object is destroyed at the
        // end of the block.
        worker->wait();
    }
    if (failure)
        std::rethrow_exception(failure);
}
