// The device bridge binds like the libraries it stands in for, and its string library makes the
// objects the device layer reads.

#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"

#include <QElapsedTimer>
#include <QtTest>

class tst_DeviceBridge : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void bindsFromTheProgramFolder();
    void stringObjectsHaveTheReadLayout();
    void subscribeAndEndWithoutPhones();
    void callsOnADisconnectedConnectionFail();
};

void tst_DeviceBridge::initTestCase() {
    // The build puts the bridge beside the program, where it is found when the variable is unset.
    qputenv("CommonProgramFiles", qgetenv("TALVIK_BIN_DIR"));
}

void tst_DeviceBridge::bindsFromTheProgramFolder() {
    TAMobileDeviceModule module;
    QVERIFY2(module.InitialModule(), qPrintable(qEnvironmentVariable("CommonProgramFiles")));
    QVERIFY(module.hiTunesMobileDeviceModule);
    QVERIFY(module.hCoreFoundationModule);
    const auto* entries = reinterpret_cast<void* const*>(module.FuncTable());
    for (std::size_t i = 0; i < sizeof(TAMoblieDeviceFuncModule) / sizeof(void*); ++i)
        QVERIFY(entries[i]);
}

void tst_DeviceBridge::stringObjectsHaveTheReadLayout() {
    TAMobileDeviceModule module;
    QVERIFY(module.InitialModule());
    const char* text = "com.apple.afc2";
    CFStringRef object = module.FuncTable()->lpf_CFStringCreateWithCString(nullptr, text, 0);
    QVERIFY(object);
    const auto* bytes = static_cast<const unsigned char*>(object);
    QCOMPARE(int(bytes[8]), int(strlen(text)));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes + 9), bytes[8]), QByteArray(text));
    QCOMPARE(module.FuncTable()->lpf_CFStringCreateWithCString(nullptr, text, 0), object);
    // A long value is cut at a character boundary so that the length byte still tells it.
    const QByteArray longText = QByteArray(254, 'a') + "汉";
    const auto* cut = static_cast<const unsigned char*>(
        module.FuncTable()->lpf_CFStringCreateWithCString(nullptr, longText.constData(), 0));
    QCOMPARE(int(cut[8]), 254);
}

void tst_DeviceBridge::subscribeAndEndWithoutPhones() {
    QElapsedTimer timer;
    timer.start();
    {
        TAMobileDeviceModule module;
        SetActiveDeviceModule(&module);
        QVERIFY(module.InitialModule());
        // Without a usbmuxd daemon the subscription may or may not be refused; either way no
        // phone arrives, and ending it must not hang.
        module.Subscribe();
        QTest::qWait(100);
        QCOMPARE(module.Count(), 0);
    }
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(ActiveDeviceModule(), nullptr);
}

void tst_DeviceBridge::callsOnADisconnectedConnectionFail() {
    TAMobileDeviceModule module;
    QVERIFY(module.InitialModule());
    const TAMoblieDeviceFuncModule* t = module.FuncTable();
    afc_directory* directory = nullptr;
    QVERIFY(t->lpf_AFCDirectoryOpen(nullptr, "/", &directory) != 0);
    int64_t reference = 0;
    QVERIFY(t->lpf_AFCFileRefOpen(nullptr, "/x", AFC_MODE_READ, 0, &reference) != 0);
    // A read mode other than the two the program uses is refused, not mapped to a creating one.
    QCOMPARE(t->lpf_AFCFileRefOpen(nullptr, "/x", 1, 0, &reference), 7u);
}

QTEST_GUILESS_MAIN(tst_DeviceBridge)
#include "tst_DeviceBridge.moc"
