/*
 * Hands work to the receiver's thread as queued meta-calls under a mutex, so detach can clear the
 * receiver and drop pending calls without racing a worker that is posting.
 */
#include "online/WindowThreadLink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

#include <future>
#include <memory>

namespace {

// Fulfils the promise when the queued call is destroyed, whether it ran, threw or was dropped.
struct Completion {
    std::promise<void> promise;
    // The queued call owns the Completion once it is moved in, so this runs when that call is
    // destroyed after running or when detach removes it, and the waiting worker wakes either way.
    ~Completion() {
        try {
            promise.set_value();
        } catch (const std::future_error&) {
        }
    }
};

}  // namespace

bool WindowThreadLink::callAndWait(std::function<void()> work) {
    auto completion = std::make_shared<Completion>();
    std::future<void> done = completion->promise.get_future();
    {
        QMutexLocker lock(&m_mutex);
        if (!m_receiver)
            return false;
        QMetaObject::invokeMethod(
            m_receiver, [completion = std::move(completion), work = std::move(work)] { work(); },
            Qt::QueuedConnection);
    }
    done.wait();
    return true;
}

void WindowThreadLink::post(std::function<void()> work) {
    QMutexLocker lock(&m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, std::move(work), Qt::QueuedConnection);
}

void WindowThreadLink::detach() {
    QObject* receiver = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        receiver = m_receiver;
        m_receiver = nullptr;
    }
    // Set after the receiver is cleared; running transfers read it through cancelFlag.
    m_cancel = true;
    if (receiver)
        QCoreApplication::removePostedEvents(receiver, QEvent::MetaCall);
}
