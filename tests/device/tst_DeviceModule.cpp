// Device tracking: arrivals, departures and the end of the subscription, as the simulated library
// reports them on its notification thread.

#include "SimPhone.h"

#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"

#include <QThread>
#include <QtTest>

#include <mutex>

namespace {
// One callback as recorded. The handle is copied when the event happens, because a device's handle
// changes when it arrives again.
struct Event {
    QString kind;
    TAMoblieDevice* device;
    am_device* handle;
    // True when the callback ran on a thread other than the test object's.
    bool onNotificationThread;
};
}  // namespace

class tst_DeviceModule : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void samePhoneTwiceKeepsOneEntry();
    void twoPhonesInArrivalOrder();
    void departureDisconnectsAndRaisesEvent();
    void endOfSubscriptionDisconnectsQuietly();
    void unknownDeparturesAreIgnored();
    void deviceKeyIsSixteenHexDigits();
    void nothingReachesADestroyedModule();

  private:
    void startModule();

    QTemporaryDir m_control;
    // Starts with an empty path and is replaced in initTestCase by the simulator bound to
    // m_control.
    simdevice::SimControl m_sim{""};
    QTemporaryDir m_phone;
    std::unique_ptr<TAMobileDeviceModule> m_module;
    // Callbacks append from the notification thread while the test thread runs, so appends take
    // this lock.
    std::mutex m_eventsMutex;
    QList<Event> m_events;
};

void tst_DeviceModule::initTestCase() {
    QVERIFY(m_control.isValid());
    m_sim = simphone::control(m_control);
    simphone::useLayout("full");
}

void tst_DeviceModule::init() {
    // Events are cleared before the module starts, so each case sees only its own callbacks.
    m_events.clear();
    startModule();
}

void tst_DeviceModule::cleanup() {
    m_module.reset();
}

void tst_DeviceModule::startModule() {
    m_module = std::make_unique<TAMobileDeviceModule>();
    SetActiveDeviceModule(m_module.get());
    auto record = [this](const QString& kind) {
        // Each callback records its kind, the device, the device's current handle and whether it
        // ran off the test thread.
        return [this, kind](TAMobileDeviceModule*, TAMoblieDevice* device) {
            std::lock_guard lock(m_eventsMutex);
            m_events.append({kind, device, device->Device(), QThread::currentThread() != thread()});
        };
    };
    m_module->OnDeviceConnect = record("connect");
    m_module->OnDeviceDisconnect = record("disconnect");
    QVERIFY(m_module->InitialModule());
    // Phones of earlier cases are forgotten before the subscription could announce them.
    QVERIFY(m_sim.reset());
    QVERIFY(m_module->Subscribe());
    // A successful subscription sets the last error to 0, replacing the all-bits-set value that
    // binding leaves.
    QCOMPARE(m_module->LastErrCode(), 0u);
}

void tst_DeviceModule::samePhoneTwiceKeepsOneEntry() {
    QVERIFY(m_sim.arrive("phoneA", m_phone.path().toStdString()));
    QCOMPARE(m_module->Count(), 1);
    TAMoblieDevice* device = m_module->GetDevice(0);
    // A first arrival is not marked as reconnected.
    QVERIFY(!device->ReConnect());
    am_device* firstHandle = device->Device();

    QVERIFY(m_sim.arrive("phoneA", m_phone.path().toStdString()));
    QCOMPARE(m_module->Count(), 1);
    // A second arrival of the same id reuses the same entry and object, marks it reconnected and
    // gives it a new handle.
    QCOMPARE(m_module->GetDevice(0), device);
    QVERIFY(device->ReConnect());
    QVERIFY(device->Device() != firstHandle);

    // Each arrival raises a connect event, the repeat included.
    QCOMPARE(m_events.size(), 2);
    QCOMPARE(m_events[0].kind, QString("connect"));
    QCOMPARE(m_events[1].kind, QString("connect"));
    QCOMPARE(m_events[1].handle, device->Device());
    QVERIFY(m_events[0].onNotificationThread);
    // The module never connects a device itself.
    QVERIFY(!device->Connected());

    // Indices below 0 or at Count return null rather than an entry.
    QCOMPARE(m_module->GetDevice(-1), nullptr);
    QCOMPARE(m_module->GetDevice(m_module->Count()), nullptr);
}

void tst_DeviceModule::twoPhonesInArrivalOrder() {
    QVERIFY(m_sim.arrive("phoneB", m_phone.path().toStdString()));
    QVERIFY(m_sim.arrive("phoneC", m_phone.path().toStdString()));
    QVERIFY(m_sim.arrive("phoneB", m_phone.path().toStdString()));
    // B's second arrival adds no entry; indices follow first arrivals, so B is 0 and C is 1.
    QCOMPARE(m_module->Count(), 2);
    QCOMPARE(m_module->GetDevice(0), m_events[0].device);
    QCOMPARE(m_module->GetDevice(1), m_events[1].device);
    QVERIFY(m_module->GetDevice(0)->ReConnect());
    // Only B, which arrived twice, is marked reconnected.
    QVERIFY(!m_module->GetDevice(1)->ReConnect());
}

void tst_DeviceModule::departureDisconnectsAndRaisesEvent() {
    QVERIFY(m_sim.arrive("phoneD", m_phone.path().toStdString()));
    TAMoblieDevice* device = m_module->GetDevice(0);
    QVERIFY(device->Connect());
    // Reading a device's call log empties it, so the later read holds only the calls that the
    // departure made.
    m_sim.calls("phoneD");

    QVERIFY(m_sim.leave("phoneD"));
    QVERIFY(!device->Connected());
    // A departure of a connected device stops its session, then disconnects it.
    QCOMPARE(QString::fromStdString(m_sim.calls("phoneD")),
             QString("AMDeviceStopSession,AMDeviceDisconnect"));
    QCOMPARE(m_events.size(), 2);
    QCOMPARE(m_events[1].kind, QString("disconnect"));
    QCOMPARE(m_events[1].device, device);
    // The entry stays; coming back marks it reconnected.
    QCOMPARE(m_module->Count(), 1);
    QVERIFY(m_sim.arrive("phoneD", m_phone.path().toStdString()));
    QVERIFY(device->ReConnect());
    QVERIFY(device->Connect());
}

void tst_DeviceModule::endOfSubscriptionDisconnectsQuietly() {
    QVERIFY(m_sim.arrive("phoneE", m_phone.path().toStdString()));
    QVERIFY(m_module->GetDevice(0)->Connect());
    m_sim.calls("phoneE");
    // Events are cleared so only what the module's destruction raises is counted.
    m_events.clear();
    // Destroying the module ends the subscription; the library then reports message 3.
    m_module.reset();
    QCOMPARE(QString::fromStdString(m_sim.calls("phoneE")),
             QString("AMDeviceStopSession,AMDeviceDisconnect"));
    // The disconnect on the end of the subscription raises no disconnect event.
    QVERIFY(m_events.isEmpty());
    // Destroying the module clears the active module.
    QCOMPARE(ActiveDeviceModule(), nullptr);
}

void tst_DeviceModule::unknownDeparturesAreIgnored() {
    am_device stranger{};
    stranger.device_id = 0xABCDEF;
    stranger.product_id = 0x1234;
    // A device that never arrived is passed with a disconnect, an end of subscription and an
    // unknown message 7; the test calls DoNotification directly, on the test thread.
    for (uint32_t msg : {uint32_t(ADNCI_MSG_DISCONNECTED), uint32_t(ADNCI_MSG_UNSUBSCRIBED), 7u}) {
        am_device_notification_callback_info info{&stranger, msg};
        m_module->DoNotification(&info);
    }
    QCOMPARE(m_module->Count(), 0);
    QVERIFY(m_events.isEmpty());
}

void tst_DeviceModule::deviceKeyIsSixteenHexDigits() {
    am_device device{};
    device.device_id = 0x1a2b;
    device.product_id = 0xFFFFFFFF;
    // device_id and product_id each become 8 uppercase hex digits, zero-padded: 0x1a2b gives
    // 00001A2B and 0xFFFFFFFF gives FFFFFFFF.
    QCOMPARE(TAMobileDeviceModule::DeviceKey(&device), QString("00001A2BFFFFFFFF"));
}

void tst_DeviceModule::nothingReachesADestroyedModule() {
    m_module.reset();
    QVERIFY(m_sim.arrive("phoneF", m_phone.path().toStdString()));
    QVERIFY(m_sim.leave("phoneF"));
    // With no module alive, arrivals and departures reach no callback.
    QVERIFY(m_events.isEmpty());
    // A new module sees the phone plugged in again.
    startModule();
    QVERIFY(m_sim.arrive("phoneF", m_phone.path().toStdString()));
    QCOMPARE(m_module->Count(), 1);
}

QTEST_GUILESS_MAIN(tst_DeviceModule)
#include "tst_DeviceModule.moc"
