// Binding the device libraries at run time: complete, missing and broken layouts, and the shared
// entry table's life with the module.

#include "SimPhone.h"

#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"
#include "device/PlatformLibrary.h"

#include <QtTest>

class tst_DeviceBinding : public QObject {
    Q_OBJECT
  private slots:
    void binding_data();
    void binding();
    void missingEntryLeavesLaterEntriesUnbound();
    void baseFolderDefaultsToProgramFolder();
    void tableFollowsModule();
    void failedSubscriptionKeepsResult();
    void phonesFromTheStartFileArriveOnSubscription();
};

void tst_DeviceBinding::binding_data() {
    // Each row gives the folder the libraries are looked up in, whether InitialModule succeeds,
    // and whether the device and string library handles end up non-null.
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("deviceLoaded");
    QTest::addColumn<bool>("stringsLoaded");

    QTest::newRow("both libraries") << simphone::layout("full") << true << true << true;
    QTest::newRow("string library missing") << simphone::layout("nostrings") << false << true << false;
    QTest::newRow("an entry missing") << simphone::layout("noentry") << false << false << true;
    QTest::newRow("device library does not load") << simphone::layout("broken") << false << false << false;
    // A folder that does not exist, so neither library is found.
    QTest::newRow("no libraries") << QDir::tempPath() + "/talvik-no-such-folder" << false << false << false;
}

void tst_DeviceBinding::binding() {
    QFETCH(QString, base);
    QFETCH(bool, bound);
    QFETCH(bool, deviceLoaded);
    QFETCH(bool, stringsLoaded);
    // The lookup folder comes from CommonProgramFiles, as baseFolderDefaultsToProgramFolder shows.
    qputenv("CommonProgramFiles", base.toUtf8());

    TAMobileDeviceModule module;
    QCOMPARE(module.InitialModule(), bound);
    QCOMPARE(module.hiTunesMobileDeviceModule != nullptr, deviceLoaded);
    QCOMPARE(module.hCoreFoundationModule != nullptr, stringsLoaded);
    // Binding leaves the error code at "all bits set"; only the subscription sets it.
    QCOMPARE(module.LastErrCode(), 0xFFFFFFFFu);
    // In every row, one entry from each library is bound exactly when that library's handle is
    // non-null.
    const TAMoblieDeviceFuncModule* t = module.FuncTable();
    QCOMPARE(t->lpf_AMDeviceTransferApplication != nullptr, deviceLoaded);
    QCOMPARE(t->lpf_CFPropertyListCreateXMLData != nullptr, stringsLoaded);
    if (bound) {
        // Every one of the 34 entries is bound.
        const auto* entries = reinterpret_cast<void* const*>(t);
        for (std::size_t i = 0; i < sizeof(TAMoblieDeviceFuncModule) / sizeof(void*); ++i)
            QVERIFY2(entries[i] != nullptr, qPrintable(QString::number(i)));
        // The slot count is pinned at 34, so growing the table makes this line fail until the test
        // is brought in line.
        QCOMPARE(sizeof(TAMoblieDeviceFuncModule) / sizeof(void*), std::size_t(34));
    }
}

void tst_DeviceBinding::missingEntryLeavesLaterEntriesUnbound() {
    // This layout lacks one entry, AFCFileRefTell, as the checks below show.
    simphone::useLayout("noentry");
    TAMobileDeviceModule module;
    QVERIFY(!module.InitialModule());
    const TAMoblieDeviceFuncModule* t = module.FuncTable();
    // The layout lacks AFCFileRefTell: what comes before it was found, what comes after was not
    // looked up.
    QVERIFY(t->lpf_AMDeviceNotificationSubscribe);
    QVERIFY(t->lpf_AFCFileRefSeek);
    QVERIFY(!t->lpf_AFCFileRefTell);
    QVERIFY(!t->lpf_AFCFileRefSetFileSize);
    QVERIFY(!t->lpf_AMDeviceTransferApplication);
    // Entries of the string library are still bound after the device library's lookup stopped.
    QVERIFY(t->lpf_CFStringCreateWithCString);
}

void tst_DeviceBinding::baseFolderDefaultsToProgramFolder() {
    qputenv("CommonProgramFiles", "/opt/common");
    // When CommonProgramFiles is set, it is returned as it is.
    QCOMPARE(PlatformLibrary::commonProgramFiles(), QString("/opt/common"));
    qunsetenv("CommonProgramFiles");
    // With the variable unset, the program's own folder is used.
    QCOMPARE(PlatformLibrary::commonProgramFiles(), QCoreApplication::applicationDirPath());
    // A base name becomes lib<name>.so.
    QCOMPARE(PlatformLibrary::fileName("CoreFoundation"), QString("libCoreFoundation.so"));
}

void tst_DeviceBinding::tableFollowsModule() {
    auto first = std::make_unique<TAMobileDeviceModule>();
    // The global table pointer follows the module created last.
    QCOMPARE(DeviceFuncTable, first->FuncTable());
    auto second = std::make_unique<TAMobileDeviceModule>();
    QCOMPARE(DeviceFuncTable, second->FuncTable());
    QVERIFY(first->FuncTable() != second->FuncTable());
    second.reset();
    // Destroying the newest module sets the global to null, even though the first module still
    // lives and keeps its own table.
    QCOMPARE(DeviceFuncTable, nullptr);
    QVERIFY(first->FuncTable());
}

void tst_DeviceBinding::failedSubscriptionKeepsResult() {
    simphone::useLayout("full");
    // The simulated library returns this code from the subscription call; it is unset right after
    // Subscribe so later cases subscribe normally.
    qputenv("TALVIK_SIMDEVICE_SUBSCRIBE_RESULT", "0xE8000063");
    TAMobileDeviceModule module;
    QVERIFY(module.InitialModule());
    const bool subscribed = module.Subscribe();
    qunsetenv("TALVIK_SIMDEVICE_SUBSCRIBE_RESULT");
    QVERIFY(!subscribed);
    // A failed Subscribe keeps the library's code as the last error and leaves the notification
    // handle null.
    QCOMPARE(module.LastErrCode(), 0xE8000063u);
    QCOMPARE(module.p_AMDeviceNotification, nullptr);
}

void tst_DeviceBinding::phonesFromTheStartFileArriveOnSubscription() {
    // The demo plugs a phone in from the start through the control folder's start file.
    QTemporaryDir control, phone;
    QFile start(control.path() + "/phones.txt");
    QVERIFY(start.open(QIODevice::WriteOnly));
    // A tab-separated line: arrive, the device id, the phone's folder and a last field of 1,
    // paired here with the jbsTrue status checked at the end.
    start.write("arrive\tdemo\t" + phone.path().toUtf8() + "\t1\n");
    start.close();
    simphone::control(control);
    simphone::useLayout("full");
    TAMobileDeviceModule module;
    // The module is registered as the active one before it subscribes.
    SetActiveDeviceModule(&module);
    QVERIFY(module.InitialModule());
    QVERIFY(module.Subscribe());
    // The arrival comes on the notification thread, so the count is polled until it shows.
    QTRY_COMPARE(module.Count(), 1);
    // Identity texts are read after Connect.
    QVERIFY(module.GetDevice(0)->Connect());
    QCOMPARE(module.GetDevice(0)->DeviceDetailInfo().UDID, QString("demo"));
    QCOMPARE(module.GetDevice(0)->JailBreakedStatus(), jbsTrue);
}

QTEST_GUILESS_MAIN(tst_DeviceBinding)
#include "tst_DeviceBinding.moc"
