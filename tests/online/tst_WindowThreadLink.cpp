/*
 * Tests WindowThreadLink, which lets worker threads run functions on the thread of a receiver
 * QObject. callAndWait queues a function to that thread and blocks until it has run or the link is
 * detached. detach raises the cancel flag, releases any waiting caller and makes later calls and
 * posts do nothing. post queues a function without waiting. Here the receiver lives on the main
 * thread, so queued work runs only while that thread processes events.
 */
#include "online/WindowThreadLink.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;

class TestWindowThreadLink : public QObject {
    Q_OBJECT
  private slots:
    void callRunsOnReceiverThreadBeforeReturning();
    void detachLetsWaitingWorkerGo();
    void callAfterDetachDoesNothing();
    void postRunsLaterWithoutWaiting();
};

void TestWindowThreadLink::callRunsOnReceiverThreadBeforeReturning() {
    QObject receiver;
    WindowThreadLink link(&receiver);
    std::atomic_bool ran{false};
    std::atomic_bool onReceiverThread{false};
    auto worker = std::async(std::launch::async, [&] {
        const bool called = link.callAndWait([&] {
            QThread::msleep(50);  // the worker must still be waiting when this ends
            onReceiverThread = QThread::currentThread() == receiver.thread();
            ran = true;
        });
        return called && ran.load();
    });
    // QTRY_VERIFY processes events on the main thread, which lets the queued call run there while
    // the worker waits.
    QTRY_VERIFY(worker.wait_for(0s) == std::future_status::ready);
    QVERIFY(worker.get());
    QVERIFY(onReceiverThread);
}

void TestWindowThreadLink::detachLetsWaitingWorkerGo() {
    std::atomic_bool ran{false};
    auto receiver = std::make_unique<QObject>();
    WindowThreadLink link(receiver.get());
    auto worker = std::async(std::launch::async, [&] { return link.callAndWait([&] { ran = true; }); });
    // The receiver's thread runs no events: the worker stays waiting until the link is detached.
    QVERIFY(worker.wait_for(200ms) == std::future_status::timeout);
    QVERIFY(!link.cancelFlag()->load());
    link.detach();
    QVERIFY(link.cancelFlag()->load());
    QVERIFY(worker.wait_for(5s) == std::future_status::ready);
    // A caller released by detach still gets true, although the function never ran.
    QVERIFY(worker.get());
    // Destroying the receiver and then processing events shows that the queued function was
    // dropped rather than run later.
    receiver.reset();
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void TestWindowThreadLink::callAfterDetachDoesNothing() {
    QObject receiver;
    WindowThreadLink link(&receiver);
    link.detach();
    bool ran = false;
    auto worker = std::async(std::launch::async, [&] { return link.callAndWait([&] { ran = true; }); });
    QVERIFY(worker.wait_for(5s) == std::future_status::ready);
    // After detach, callAndWait returns false at once without running the function.
    QVERIFY(!worker.get());
    link.post([&] { ran = true; });
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void TestWindowThreadLink::postRunsLaterWithoutWaiting() {
    QObject receiver;
    WindowThreadLink link(&receiver);
    std::atomic_bool ran{false};
    std::thread([&] { link.post([&] { ran = QThread::currentThread() == receiver.thread(); }); }).join();
    // post has returned before the function runs; it runs only once QTRY_VERIFY processes events.
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
}

// Builds a QCoreApplication without widgets, which gives the main thread an event queue to run the
// link's work.
QTEST_GUILESS_MAIN(TestWindowThreadLink)
#include "tst_WindowThreadLink.moc"
