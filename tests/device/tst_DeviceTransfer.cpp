// The one-key transfer's work against a simulated phone: finding the app's container, copying the
// "Documents" tree file by file, and what the log says when things go wrong.

#include "SimPhone.h"

#include "FolderSnapshot.h"
#include "RecordFixture.h"
#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceTransfer.h"
#include "store/AccountScan.h"

#include <QtTest>

namespace {
// Legacy-layout container path. newPhone puts the app bundle here when asked, and documents()
// points inside it.
const QString kLegacyContainer = "/User/Applications/7D1C-WECHAT";

// One line captured from the transfer's log hook, together with the icon index it was given.
struct LogEntry {
    QString text;  // without the time
    int icon;
};
}  // namespace

class tst_DeviceTransfer : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullTransferMatchesSource();
    void appNotFound();
    void modernContainer();
    void phoneLeavesBetweenFiles();
    void readFailingMidFile();
    void unsafeNamesAreSkipped();
    void sizeOver2GiBIsNotAnEmptySuccess();
    void existingFolderIsOverwritten();
    void logLineFormat();

  private:
    void newPhone(bool withApp = true);
    void run(const QString& name);
    QStringList texts() const;
    // Phone-side Documents folder inside the legacy container.
    QString documents() const { return m_phone->path() + kLegacyContainer + "/Documents"; }
    // Local folder that a run with this name copies into.
    QString localRoot(const QString& name) const { return m_store->path() + "/" + name; }

    QTemporaryDir m_control;
    simdevice::SimControl m_sim{""};
    // Recreated for each test so every phone starts empty.
    std::unique_ptr<QTemporaryDir> m_phone;
    // Recreated for each test so no earlier copy is found.
    std::unique_ptr<QTemporaryDir> m_store;
    std::unique_ptr<TAMobileDeviceModule> m_module;
    TAMoblieDevice* m_device = nullptr;
    QList<LogEntry> m_log;
    // Set by progressStart. It stays -1 until the transfer reports a size.
    qint64 m_progressMax = -1;
    qint64 m_progressPosition = 0;
    // Highest position reached. It is kept because progressReset returns the position to 0 at the
    // end.
    qint64 m_largestPosition = 0;
};

void tst_DeviceTransfer::initTestCase() {
    m_sim = simphone::control(m_control);
    simphone::useLayout("full");
}

// Clears the captured log and progress, then makes a fresh phone, store and module for each test.
void tst_DeviceTransfer::init() {
    m_log.clear();
    m_progressMax = -1;
    m_progressPosition = 0;
    m_largestPosition = 0;
    m_phone = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<QTemporaryDir>();
    m_module = std::make_unique<TAMobileDeviceModule>();
    SetActiveDeviceModule(m_module.get());
    // As the window does: a departure reaches the window's thread through a queued call.
    m_module->OnDeviceDisconnect = [](TAMobileDeviceModule*, TAMoblieDevice*) {
        // The flag is cleared only when the event loop runs the queued call. During a transfer
        // that happens through hooks.processEvents.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { PhoneConnected = false; }, Qt::QueuedConnection);
    };
    QVERIFY(m_module->InitialModule());
    QVERIFY(m_sim.reset());
    QVERIFY(m_module->Subscribe());
}

// Resets the global flag too, so no test starts with a phone marked as connected.
void tst_DeviceTransfer::cleanup() {
    m_module.reset();
    PhoneConnected = false;
}

void tst_DeviceTransfer::newPhone(bool withApp) {
    // Another app's container, with its own bundle and Documents, sits beside the target, so the
    // search must tell them apart.
    const QString apps = m_phone->path() + "/User/Applications";
    QDir().mkpath(apps + "/0A00-OTHER/Notes.app");
    QDir().mkpath(apps + "/0A00-OTHER/Documents");
    if (withApp)
        QDir().mkpath(m_phone->path() + kLegacyContainer + "/MicroMessenger.app");
    // Documents is created even when the app bundle is left out.
    QDir().mkpath(documents());
    QVERIFY(m_sim.arrive("wechat", m_phone->path().toStdString()));
    m_device = m_module->GetDevice(0);
    QVERIFY(m_device->Connect());
    // Set directly, as on connection. The disconnect hook is what clears it.
    PhoneConnected = true;
}

// Builds hooks that record log lines and progress into the fixture, then runs one transfer into
// the store under the given folder name.
void tst_DeviceTransfer::run(const QString& name) {
    DeviceTransfer::Hooks hooks;
    hooks.AddLog = [this](const QString& text, int icon) { m_log.append({text, icon}); };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.progressStart = [this](qint64 size) {
        m_progressMax = size;
        m_progressPosition = 0;
    };
    // Steps accumulate and the peak is kept, so a test can tell that progress happened even after
    // a reset.
    hooks.progressStep = [this](qint64 step) {
        m_progressPosition += step;
        m_largestPosition = qMax(m_largestPosition, m_progressPosition);
    };
    hooks.progressReset = [this] { m_progressPosition = 0; };
    DeviceTransfer transfer(*m_device, hooks);
    transfer.Run(m_store->path(), name);
}

QStringList tst_DeviceTransfer::texts() const {
    QStringList lines;
    for (const LogEntry& entry : m_log)
        lines.append(entry.text);
    return lines;
}

void tst_DeviceTransfer::fullTransferMatchesSource() {
    newPhone();
    fixture::Options options;
    options.accounts = 2;
    options.contacts = 4;
    options.chatContacts = 2;
    options.messagesPerChat = 6;
    // Builds a record tree with two accounts inside Documents and adds a zero-byte file, so empty
    // files are covered.
    const fixture::BuiltFolder built = fixture::buildRecordFolder(documents(), options);
    simphone::writeFile(documents() + "/zero.dat", "");

    run("第一次");

    const QString local = localRoot("第一次");
    int compared = 0;
    bool sawEmpty = false;
    const FolderSnapshot::Files phone = FolderSnapshot::take(documents());
    const FolderSnapshot::Files copied = FolderSnapshot::take(local);
    // For every phone file, the copy must exist and match it, and its relative path must appear as
    // a log line.
    for (auto it = phone.cbegin(); it != phone.cend(); ++it) {
        const QString& relative = it.key();
        QVERIFY2(copied.contains(relative), qPrintable(relative));
        QVERIFY2(copied.value(relative) == it.value(), qPrintable(relative));
        QVERIFY2(texts().contains(relative), qPrintable(relative));
        sawEmpty = sawEmpty || it.value().isEmpty();
        ++compared;
    }
    // More than 10 compared files shows the fixture really produced a tree.
    QVERIFY(compared > 10);
    QVERIFY(sawEmpty);
    // The copied tree must scan as the same accounts the fixture built, ignoring order.
    QStringList accounts = AccountScan::ScanAccounts(local);
    QStringList expected = built.accountCodes;
    accounts.sort();
    expected.sort();
    QCOMPARE(accounts, expected);

    // The first line names the container. The last is the plain end line with icon 6, and every
    // file line between uses icon 13.
    QCOMPARE(m_log.first().text, "微信数据位置：" + kLegacyContainer);
    QCOMPARE(m_log.last().text, QString("传输结束！！！"));
    QCOMPARE(m_log.last().icon, 6);
    for (int i = 1; i + 1 < m_log.size(); ++i)
        QCOMPARE(m_log[i].icon, 13);
    QVERIFY(TransferComplete);
    // RemoteRoot ends with a slash after Documents.
    QCOMPARE(RemoteRoot, kLegacyContainer + "/Documents/");
    // Progress moved during the copy and was reset to 0 at the end.
    QVERIFY(m_largestPosition > 0);
    QCOMPARE(m_progressPosition, qint64(0));
}

void tst_DeviceTransfer::appNotFound() {
    // Without the app bundle, the log holds only the not-found line with icon 2 and the end line
    // with icon 6, and no local folder is made.
    newPhone(false);
    run("nothing");
    QCOMPARE(texts(), (QStringList{"检测不到您的手机里安装了微信", "传输结束！！！"}));
    QCOMPARE(m_log[0].icon, 2);
    QCOMPARE(m_log[1].icon, 6);
    QVERIFY(!QFileInfo::exists(localRoot("nothing")));
}

void tst_DeviceTransfer::modernContainer() {
    newPhone(false);
    const QString base = m_phone->path() + "/private/var/mobile/Containers/Data/Application/";
    const QString metadata = "/.com.apple.mobile_container_manager.metadata.plist";
    // A binary property list names the container's app; an extension's container only resembles it.
    simphone::writeFile(
        base + "1111-WIDGET" + metadata,
        QByteArray("bplist00\xd4\x01\x02_\x10\x16", 12) + "com.tencent.xin.widget" + QByteArray(1, '\x08'));
    simphone::writeFile(base + "2222-WECHAT" + metadata, QByteArray("bplist00\xd4\x01\x02_\x10\x0f", 12) +
                                                             "com.tencent.xin" + QByteArray(1, '\x08'));
    // Each container holds its own Documents file, so the copied name shows which container was
    // chosen: 2222-WECHAT, not the widget's.
    simphone::writeFile(base + "1111-WIDGET/Documents/wrong.txt", "wrong");
    simphone::writeFile(base + "2222-WECHAT/Documents/right.txt", "right");

    run("modern");
    QCOMPARE(m_log.first().text,
             QString("微信数据位置：/private/var/mobile/Containers/Data/Application/2222-WECHAT"));
    QVERIFY(texts().contains("right.txt"));
    QVERIFY(QFile::exists(localRoot("modern") + "/right.txt"));
    QVERIFY(!QFile::exists(localRoot("modern") + "/wrong.txt"));
}

void tst_DeviceTransfer::phoneLeavesBetweenFiles() {
    newPhone();
    for (int i = 1; i <= 4; ++i)
        simphone::writeFile(documents() + QString("/f%1.txt").arg(i), QByteArray(100 * i, 'a' + i));
    // The simulated phone leaves after the first file close, that is, once f1.txt is done.
    QVERIFY(m_sim.leaveAfterCloses("wechat", 1));

    run("unplugged");
    // "Documents" holds files only: the root is made for them all the same.
    QVERIFY(QFile::exists(localRoot("unplugged") + "/f1.txt"));
    QVERIFY(!QFile::exists(localRoot("unplugged") + "/f2.txt"));
    // The log stops after f1.txt and ends with the plain end line, not the incomplete one.
    QCOMPARE(texts(), (QStringList{"微信数据位置：" + kLegacyContainer, "f1.txt", "传输结束！！！"}));
    // The queued disconnect ran during the transfer's event processing.
    QVERIFY(!PhoneConnected);
    QVERIFY(!m_device->Connected());
}

void tst_DeviceTransfer::readFailingMidFile() {
    newPhone();
    simphone::writeFile(documents() + "/a/f1.txt", simphone::pattern(500));
    simphone::writeFile(documents() + "/a/f2.txt", simphone::pattern(70000));
    simphone::writeFile(documents() + "/a/f3.txt", simphone::pattern(300));
    // Reads of f2 fail 100 bytes into the second 61440-byte piece, at offset 61540, with code 0xB.
    QVERIFY(m_sim.failRead("wechat", "/a/f2.txt", 61440 + 100, 0xB));

    run("broken");
    // A failed file logs its full remote path, two spaces, and the stream's error message.
    const QString failed = kLegacyContainer + "/Documents/a/f2.txt  AFCFileRefRead error = 0x0000000B";
    QCOMPARE(texts(), (QStringList{"微信数据位置：" + kLegacyContainer, "a/f1.txt", failed, "a/f3.txt",
                                   "传输结束，但好像传输不完整！！！"}));
    // The failure line uses icon 14, and the incomplete end line uses icon 2.
    QCOMPARE(m_log[2].icon, 14);
    QCOMPARE(m_log.last().icon, 2);
    QVERIFY(!TransferComplete);
    // The failed file leaves nothing half-written behind.
    QVERIFY(!QFile::exists(localRoot("broken") + "/a/f2.txt"));
    // Later files are still copied after one fails.
    QVERIFY(QFile::exists(localRoot("broken") + "/a/f3.txt"));
    // Progress is back at 0 even though the run failed partway.
    QCOMPARE(m_progressPosition, qint64(0));
}

void tst_DeviceTransfer::unsafeNamesAreSkipped() {
    newPhone();
    simphone::writeFile(documents() + "/ok.txt", "ok");
    const std::string remote = (kLegacyContainer + "/Documents").toStdString();
    // Entries whose names hold .. or a slash are injected into the listing beside a real file.
    QVERIFY(m_sim.extraEntry("wechat", remote, "../../escape.txt"));
    QVERIFY(m_sim.extraEntry("wechat", remote, "sub/inner"));

    run("safe");
    QVERIFY(QFile::exists(localRoot("safe") + "/ok.txt"));
    // Neither the store nor its parent receives the escaping file.
    QVERIFY(!QFileInfo::exists(m_store->path() + "/escape.txt"));
    QVERIFY(!QFileInfo::exists(QFileInfo(m_store->path()).absolutePath() + "/escape.txt"));
    const QStringList lines = texts();
    // Each unsafe entry is logged with its full remote path and the skip text, and the run ends as
    // incomplete.
    QVERIFY(lines.contains(kLegacyContainer + "/Documents/../../escape.txt  名称不安全，已跳过"));
    QVERIFY(lines.contains(kLegacyContainer + "/Documents/sub/inner  名称不安全，已跳过"));
    QCOMPARE(lines.last(), QString("传输结束，但好像传输不完整！！！"));
}

void tst_DeviceTransfer::sizeOver2GiBIsNotAnEmptySuccess() {
    newPhone();
    simphone::writeFile(documents() + "/huge.db", "only ten b");
    // The phone reports 2147483658 bytes, which is 2^31 + 10 and beyond a 32-bit count, while the
    // file holds only 10 bytes.
    QVERIFY(
        m_sim.reportSize("wechat", (kLegacyContainer + "/Documents/huge.db").toStdString(), "2147483658"));

    run("huge");
    // progressStart receives the full 64-bit size, not a wrapped value.
    QCOMPARE(m_progressMax, qint64(2147483658));
    // The copy runs out of data after 10 bytes and fails with the stream's read error, so nothing
    // is left locally.
    QCOMPARE(texts().at(1), kLegacyContainer + "/Documents/huge.db  Stream read error");
    QVERIFY(!QFile::exists(localRoot("huge") + "/huge.db"));
    QVERIFY(!TransferComplete);
}

void tst_DeviceTransfer::existingFolderIsOverwritten() {
    newPhone();
    simphone::writeFile(documents() + "/same.txt", "from the phone");
    // The local folder already exists, with one file the phone also has and one it lacks.
    simphone::writeFile(localRoot("again") + "/same.txt", "old copy");
    simphone::writeFile(localRoot("again") + "/other.txt", "left alone");

    run("again");
    QFile same(localRoot("again") + "/same.txt"), other(localRoot("again") + "/other.txt");
    QVERIFY(same.open(QIODevice::ReadOnly));
    // The shared name takes the phone's content.
    QCOMPARE(same.readAll(), QByteArray("from the phone"));
    QVERIFY(other.open(QIODevice::ReadOnly));
    // A file the phone doesn't have is kept as it was.
    QCOMPARE(other.readAll(), QByteArray("left alone"));
}

void tst_DeviceTransfer::logLineFormat() {
    // Lines are HH:MM:SS in 24-hour time, then three spaces, then the text.
    const QString line = DeviceTransfer::logLine("等待连接手机...");
    QVERIFY2(QRegularExpression("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d   等待连接手机\\.\\.\\.$")
                 .match(line)
                 .hasMatch(),
             qPrintable(line));
    // A null device gets the default name.
    QCOMPARE(DeviceTransfer::displayName(nullptr), QString("iPhone"));
}

QTEST_GUILESS_MAIN(tst_DeviceTransfer)
#include "tst_DeviceTransfer.moc"
