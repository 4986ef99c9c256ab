// The device bridge's tracking of phones against a usbmuxd daemon the test runs itself: phones come
// and go as the daemon announces them and reach the device module the way the transfer window
// sees them. No phone exists, so every connection to one is refused by the daemon.

#include "FakeUsbmuxd.h"

#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <usbmuxd.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Generous: a loaded machine is slow, and a wait that runs out is a failure, never a measurement.
constexpr int kWait = 20000;
constexpr quint16 kLockdownPort = 62078;

const QString kUdidA = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f9012345678");
const QString kUdidB = QStringLiteral("00008030-001A2B3C4D5E6F70");

struct Event {
    QString kind;
    TAMoblieDevice* device = nullptr;
    QString key;
    QThread* raisedOn = nullptr;
    bool underLibraryLock = false;
    QThread* handledOn = nullptr;
};

// Runs work on a thread of its own and reports whether it ended in time; one that hangs is left
// behind so that the case fails instead of the whole run.
template <typename Work>
bool finishesWithin(Work work, int timeoutMs) {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        runner.detach();
        return false;
    }
    runner.join();
    return true;
}

// Whether the calling thread holds libusbmuxd's listener lock: another thread then cannot add a
// listener until this one lets go.
bool holdsLibraryLock() {
    return !finishesWithin(
        [] {
            usbmuxd_subscription_context_t context = nullptr;
            if (usbmuxd_events_subscribe(
                    &context, [](const usbmuxd_event_t*, void*) {}, nullptr) == 0)
                usbmuxd_events_unsubscribe(context);
        },
        kWait / 4);
}

}  // namespace

// Waits for the window's thread to have handled that many events, and fails at once on more.
#define WAIT_FOR_EVENTS(count)                                                 \
    do {                                                                       \
        QTRY_VERIFY_WITH_TIMEOUT(handled().size() >= qsizetype(count), kWait); \
        QCOMPARE(handled().size(), qsizetype(count));                          \
    } while (false)

class tst_DeviceBridgeTracking : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void arrivalReachesTheWindowThread_data();
    void arrivalReachesTheWindowThread();
    void twoPhonesKeepTheirOwnEntries();
    void departureDisconnectsAndKeepsTheEntry();
    void samePhoneAgainKeepsOneEntry_data();
    void samePhoneAgainKeepsOneEntry();
    void phoneSeenOverTheNetworkIsIgnored();
    void endingTheSubscriptionIsQuiet();
    void refusedConnectionFails_data();
    void refusedConnectionFails();
    void daemonGoingAwayLetsEveryPhoneLeave();

  private:
    void startModule();
    void endModule();
    QList<Event> handled();
    QList<FakeUsbmuxd::Request> requestsOf(const QString& type) const;

    QTemporaryDir m_dir;
    std::unique_ptr<FakeUsbmuxd> m_daemon;
    std::unique_ptr<TAMobileDeviceModule> m_module;
    std::mutex m_eventsMutex;
    QList<Event> m_events;
    std::atomic<bool> m_probeLock = false;  // read on the library's thread
};

void tst_DeviceBridgeTracking::initTestCase() {
    qputenv("CommonProgramFiles", qgetenv("TALVIK_BIN_DIR"));
    QVERIFY(m_dir.isValid());
    // libusbmuxd reads the daemon's address from here on every connection it makes.
    qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + m_dir.filePath("usbmuxd").toLocal8Bit());
}

void tst_DeviceBridgeTracking::init() {
    m_daemon = std::make_unique<FakeUsbmuxd>(m_dir.filePath("usbmuxd"));
    QVERIFY(m_daemon->start());
    QCOMPARE(qEnvironmentVariable("USBMUXD_SOCKET_ADDRESS"), m_daemon->address());
    // What an earlier case's module raised while it ended is handled before this case starts.
    QCoreApplication::processEvents();
    std::lock_guard lock(m_eventsMutex);
    m_events.clear();
    m_probeLock = false;
}

void tst_DeviceBridgeTracking::cleanup() {
    endModule();
    m_daemon.reset();
}

void tst_DeviceBridgeTracking::startModule() {
    m_module = std::make_unique<TAMobileDeviceModule>();
    SetActiveDeviceModule(m_module.get());
    // As the transfer window does it: the event is raised on the library's thread and handled on
    // this object's (the main) thread through a queued call.
    auto record = [this](const QString& kind) {
        return [this, kind](TAMobileDeviceModule*, TAMoblieDevice* device) {
            Event event{kind, device, TAMobileDeviceModule::DeviceKey(device->Device()),
                        QThread::currentThread()};
            if (m_probeLock)
                event.underLibraryLock = holdsLibraryLock();
            QMetaObject::invokeMethod(
                this,
                [this, event]() mutable {
                    event.handledOn = QThread::currentThread();
                    std::lock_guard lock(m_eventsMutex);
                    m_events.append(event);
                },
                Qt::QueuedConnection);
        };
    };
    m_module->OnDeviceConnect = record("connect");
    m_module->OnDeviceDisconnect = record("disconnect");
    QVERIFY(m_module->InitialModule());
    QVERIFY(m_module->Subscribe());
    QCOMPARE(m_module->LastErrCode(), 0u);
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon->listeners(), 1, kWait);
}

void tst_DeviceBridgeTracking::endModule() {
    if (!m_module)
        return;
    // Destroying the module ends the subscription; it must come back even with phones present.
    QVERIFY2(finishesWithin([module = std::move(m_module)]() mutable { module.reset(); }, kWait),
             "ending the subscription hangs");
    QCOMPARE(ActiveDeviceModule(), nullptr);
}

QList<Event> tst_DeviceBridgeTracking::handled() {
    QCoreApplication::processEvents();
    std::lock_guard lock(m_eventsMutex);
    return m_events;
}

QList<FakeUsbmuxd::Request> tst_DeviceBridgeTracking::requestsOf(const QString& type) const {
    QList<FakeUsbmuxd::Request> found;
    for (const FakeUsbmuxd::Request& request : m_daemon->requests())
        if (request.type == type)
            found.append(request);
    return found;
}

void tst_DeviceBridgeTracking::arrivalReachesTheWindowThread_data() {
    QTest::addColumn<bool>("beforeSubscribing");
    QTest::newRow("plugged in before subscribing") << true;
    QTest::newRow("plugged in while subscribed") << false;
}

void tst_DeviceBridgeTracking::arrivalReachesTheWindowThread() {
    QFETCH(bool, beforeSubscribing);
    m_probeLock = true;
    if (beforeSubscribing)
        m_daemon->attach(7, kUdidA);
    startModule();
    if (QTest::currentTestFailed())
        return;
    if (!beforeSubscribing)
        m_daemon->attach(7, kUdidA);

    WAIT_FOR_EVENTS(1);
    const Event event = handled().first();
    QCOMPARE(event.kind, QString("connect"));
    QCOMPARE(m_module->Count(), 1);
    QCOMPARE(event.device, m_module->GetDevice(0));
    // The key ends in the product ID the daemon reported (4776).
    QCOMPARE(event.key.size(), 16);
    QCOMPARE(event.key.right(8), QString("000012A8"));
    QCOMPARE(TAMobileDeviceModule::DeviceKey(m_module->GetDevice(0)->Device()), event.key);
    // Raised neither on the window's thread nor under libusbmuxd's lock; handled on the window's.
    QVERIFY(event.raisedOn != thread());
    QVERIFY(!event.underLibraryLock);
    QCOMPARE(event.handledOn, thread());
    QVERIFY(!m_module->GetDevice(0)->Connected());
}

void tst_DeviceBridgeTracking::twoPhonesKeepTheirOwnEntries() {
    m_daemon->attach(7, kUdidA, 4776);
    startModule();
    if (QTest::currentTestFailed())
        return;
    WAIT_FOR_EVENTS(1);
    m_daemon->attach(9, kUdidB, 4779);
    WAIT_FOR_EVENTS(2);

    QCOMPARE(m_module->Count(), 2);
    const QList<Event> events = handled();
    QCOMPARE(events[0].device, m_module->GetDevice(0));
    QCOMPARE(events[1].device, m_module->GetDevice(1));
    QCOMPARE(events[0].key.right(8), QString("000012A8"));
    QCOMPARE(events[1].key.right(8), QString("000012AB"));
    QVERIFY(events[0].key.left(8) != events[1].key.left(8));

    // Each entry stands for its own phone: connecting asks the daemon for that phone's lockdown
    // port, by the DeviceID the daemon gave it.
    for (int i : {1, 0})
        QVERIFY(!m_module->GetDevice(i)->Connect());
    const QList<FakeUsbmuxd::Request> connects = requestsOf("Connect");
    QCOMPARE(connects.size(), 2);
    QCOMPARE(connects[0].deviceId, 9u);
    QCOMPARE(connects[1].deviceId, 7u);
    for (const FakeUsbmuxd::Request& connect : connects)
        QCOMPARE(connect.port, kLockdownPort);
}

void tst_DeviceBridgeTracking::departureDisconnectsAndKeepsTheEntry() {
    m_daemon->attach(7, kUdidA);
    startModule();
    if (QTest::currentTestFailed())
        return;
    WAIT_FOR_EVENTS(1);
    TAMoblieDevice* device = m_module->GetDevice(0);

    m_daemon->detach(7);
    WAIT_FOR_EVENTS(2);
    const Event event = handled()[1];
    QCOMPARE(event.kind, QString("disconnect"));
    QCOMPARE(event.device, device);
    QCOMPARE(event.key, handled()[0].key);
    QVERIFY(event.raisedOn != thread());
    QCOMPARE(event.handledOn, thread());
    // The module keeps one entry per phone seen, disconnected, for the phone's return.
    QCOMPARE(m_module->Count(), 1);
    QVERIFY(!device->Connected());
}

void tst_DeviceBridgeTracking::samePhoneAgainKeepsOneEntry_data() {
    QTest::addColumn<bool>("bounce");
    QTest::newRow("unplugged and plugged in again") << false;
    // A cable that bounces: the phone is gone again before the bridge has handled its arrival.
    QTest::newRow("gone before its arrival was handled") << true;
}

void tst_DeviceBridgeTracking::samePhoneAgainKeepsOneEntry() {
    QFETCH(bool, bounce);
    startModule();
    if (QTest::currentTestFailed())
        return;
    m_daemon->attach(7, kUdidA);
    if (!bounce)
        WAIT_FOR_EVENTS(1);
    m_daemon->detach(7);
    WAIT_FOR_EVENTS(2);
    QCOMPARE(m_module->Count(), 1);
    TAMoblieDevice* device = m_module->GetDevice(0);
    am_device* firstHandle = device->Device();
    QVERIFY(!device->ReConnect());

    // usbmuxd gives a phone a new DeviceID each time it is plugged in.
    m_daemon->attach(8, kUdidA);
    WAIT_FOR_EVENTS(3);
    QStringList kinds;
    for (const Event& event : handled())
        kinds << event.kind;
    QCOMPARE(kinds, QStringList({"connect", "disconnect", "connect"}));
    QCOMPARE(m_module->Count(), 1);
    QCOMPARE(m_module->GetDevice(0), device);
    QVERIFY(device->ReConnect());
    QVERIFY(device->Device() != firstHandle);
    for (const Event& event : handled())
        QCOMPARE(event.key.right(8), QString("000012A8"));
    // The new handle reaches the phone by its new DeviceID.
    QVERIFY(!device->Connect());
    QCOMPARE(requestsOf("Connect").size(), 1);
    QCOMPARE(requestsOf("Connect").first().deviceId, 8u);
}

void tst_DeviceBridgeTracking::phoneSeenOverTheNetworkIsIgnored() {
    m_daemon->attach(7, kUdidA);
    startModule();
    if (QTest::currentTestFailed())
        return;
    WAIT_FOR_EVENTS(1);
    // The USB phone also seen over Wi-Fi and then no longer, and a phone seen over Wi-Fi only:
    // none of it is an arrival or a departure of a phone the program can use.
    m_daemon->attach(20, kUdidA, 4776, FakeUsbmuxd::Link::Network);
    m_daemon->attach(21, kUdidB, 4779, FakeUsbmuxd::Link::Network);
    m_daemon->detach(20);
    // The daemon's messages are handled in order: once this USB phone has arrived, those before
    // it have been handled too.
    m_daemon->attach(9, kUdidB, 4779);
    WAIT_FOR_EVENTS(2);
    QCOMPARE(handled()[1].kind, QString("connect"));
    QCOMPARE(handled()[1].key.right(8), QString("000012AB"));
    QCOMPARE(m_module->Count(), 2);
    QVERIFY(!m_module->GetDevice(0)->ReConnect());
}

void tst_DeviceBridgeTracking::endingTheSubscriptionIsQuiet() {
    m_daemon->attach(7, kUdidA);
    startModule();
    if (QTest::currentTestFailed())
        return;
    WAIT_FOR_EVENTS(1);

    endModule();
    // The daemon sees the listener go; the module raised no departure while it ended.
    QTRY_COMPARE_WITH_TIMEOUT(m_daemon->listeners(), 0, kWait);
    QCOMPARE(handled().size(), 1);

    // A window opened again subscribes again and finds the phone that is still plugged in.
    startModule();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(m_module->Count(), 1, kWait);
    WAIT_FOR_EVENTS(2);
    QCOMPARE(handled()[1].kind, QString("connect"));
    QCOMPARE(handled()[1].device, m_module->GetDevice(0));
}

void tst_DeviceBridgeTracking::refusedConnectionFails_data() {
    QTest::addColumn<bool>("phoneLeft");
    QTest::addColumn<int>("connectRequests");
    QTest::newRow("phone present, lockdown refused") << false << 1;
    QTest::newRow("phone already gone") << true << 0;
}

void tst_DeviceBridgeTracking::refusedConnectionFails() {
    QFETCH(bool, phoneLeft);
    QFETCH(int, connectRequests);
    m_daemon->attach(7, kUdidA);
    startModule();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(m_module->Count(), 1, kWait);
    TAMoblieDevice* device = m_module->GetDevice(0);
    if (phoneLeft) {
        m_daemon->detach(7);
        WAIT_FOR_EVENTS(2);
    }

    auto connected = std::make_shared<std::atomic<bool>>(true);
    QVERIFY2(finishesWithin([device, connected] { *connected = device->Connect(); }, kWait),
             "connecting hangs");
    QVERIFY(!*connected);
    QVERIFY(!device->Connected());
    QCOMPARE(device->LastErrCode(), 1u);
    QCOMPARE(requestsOf("Connect").size(), connectRequests);
    for (const FakeUsbmuxd::Request& connect : requestsOf("Connect")) {
        QCOMPARE(connect.deviceId, 7u);
        QCOMPARE(connect.port, kLockdownPort);
    }
    // Disconnecting what never connected is harmless, and a second try fails the same way.
    QVERIFY(device->DisConnect());
    QVERIFY(!device->Connect());
}

void tst_DeviceBridgeTracking::daemonGoingAwayLetsEveryPhoneLeave() {
    m_daemon->attach(7, kUdidA);
    m_daemon->attach(9, kUdidB);
    startModule();
    if (QTest::currentTestFailed())
        return;
    WAIT_FOR_EVENTS(2);

    m_daemon->stop();
    WAIT_FOR_EVENTS(4);
    QList<TAMoblieDevice*> left;
    for (const Event& event : handled().mid(2)) {
        QCOMPARE(event.kind, QString("disconnect"));
        left << event.device;
    }
    QCOMPARE(left.size(), 2);
    QVERIFY(left.contains(m_module->GetDevice(0)));
    QVERIFY(left.contains(m_module->GetDevice(1)));
    QCOMPARE(m_module->Count(), 2);
    // Ending the subscription while libusbmuxd waits for the daemon to come back returns.
    endModule();
}

QTEST_GUILESS_MAIN(tst_DeviceBridgeTracking)
#include "tst_DeviceBridgeTracking.moc"
