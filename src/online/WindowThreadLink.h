#pragma once

#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>

// Lets a worker thread run code on the thread of a receiver object and wait for it to finish. When
// the receiver goes away first, pending and later calls are dropped and the waiting worker is let
// go, so a worker can never run code on a destroyed window nor wait for it forever.
class WindowThreadLink {
  public:
    explicit WindowThreadLink(QObject* receiver) : m_receiver(receiver) {}

    // Runs work on the receiver's thread and blocks until it has run (or was dropped). Returns
    // false when the receiver is already gone.
    bool callAndWait(std::function<void()> work);
    // Queues work on the receiver's thread without waiting.
    void post(std::function<void()> work);

    // Called on the receiver's thread before it is destroyed: drops queued calls, releases waiting
    // workers and asks running transfers to stop.
    void detach();

    const std::atomic_bool* cancelFlag() const { return &m_cancel; }

  private:
    QMutex m_mutex;
    QObject* m_receiver;
    std::atomic_bool m_cancel{false};
};
