// A device session against the simulated phone: connecting, identity texts, path joining,
// listings, file information and the file operations.

#include "SimPhone.h"

#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"

#include <QtTest>

#include <sys/stat.h>

class tst_DeviceSession : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fillPath_data();
    void fillPath();
    void connectJailbroken();
    void connectNotJailbroken();
    void connectFailures_data();
    void connectFailures();
    void fileServiceThatDoesNotOpen();
    void disconnectWhenNotConnectedCallsNothing();
    void listingsSkipDotsAndSplitKinds();
    void listingsNeedAConnection();
    void listingOfMissingFolderLeavesDestUnchanged();
    void symbolicLinks();
    void fileSizes_data();
    void fileSizes();
    void fileTypes_data();
    void fileTypes();
    void createRemoveRename();
    void recursiveDeleteOfAFileRemovesNothing();
    void deviceInfoLines();
    void keyValueMapReplacesAndRemoves();

  private:
    // Returns the new entry only when the count grows by exactly one, so a repeated id gives null.
    TAMoblieDevice* arrive(const std::string& udid, bool jailbroken = true);
    // Maps a path on the phone to its place inside the simulated phone's folder.
    QString phonePath(const QString& devicePath) const { return m_phone.path() + devicePath; }

    QTemporaryDir m_control;
    simdevice::SimControl m_sim{""};
    QTemporaryDir m_phone;
    std::unique_ptr<TAMobileDeviceModule> m_module;
    int m_udid = 0;
};

// Builds the tree the later cases expect: a.txt of 5 bytes, b.bin of 1000 bytes, an empty file,
// nested folders, a folder name with a space, links to a folder and to a file, and a named pipe.
void tst_DeviceSession::initTestCase() {
    m_sim = simphone::control(m_control);
    simphone::useLayout("full");
    simphone::writeFile(phonePath("/var/a.txt"), "alpha");
    simphone::writeFile(phonePath("/var/b.bin"), simphone::pattern(1000));
    simphone::writeFile(phonePath("/var/empty"), "");
    QDir().mkpath(phonePath("/var/sub/deeper"));
    QDir().mkpath(phonePath("/var/My Files"));
    QVERIFY(QFile::link(phonePath("/var/sub"), phonePath("/var/linkToDir")));
    QVERIFY(QFile::link(phonePath("/var/a.txt"), phonePath("/var/linkToFile")));
    // mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(phonePath("/var/pipe").toLocal8Bit().constData(), 0600), 0);
    // What the non-jailbroken file service plays as its root.
    simphone::writeFile(phonePath("/private/var/mobile/Media/DCIM/photo.jpg"), "jpeg");
}

// Every case gets a fresh module and a reset simulator, so ids and call logs start clean.
void tst_DeviceSession::init() {
    m_module = std::make_unique<TAMobileDeviceModule>();
    SetActiveDeviceModule(m_module.get());
    QVERIFY(m_module->InitialModule());
    QVERIFY(m_sim.reset());
    QVERIFY(m_module->Subscribe());
}

void tst_DeviceSession::cleanup() {
    m_module.reset();
}

TAMoblieDevice* tst_DeviceSession::arrive(const std::string& udid, bool jailbroken) {
    const int before = m_module->Count();
    if (!m_sim.arrive(udid, m_phone.path().toStdString(), jailbroken))
        return nullptr;
    return m_module->Count() == before + 1 ? m_module->GetDevice(before) : nullptr;
}

void tst_DeviceSession::fillPath_data() {
    QTest::addColumn<QString>("path1");
    QTest::addColumn<QString>("path2");
    QTest::addColumn<QString>("expected");
    // FillPath joins both texts into one absolute path, resolving "." and "..", dropping trailing
    // slashes and collapsing doubled ones.
    QTest::newRow("two empty texts") << ""
                                     << ""
                                     << "/";
    // Blank texts are trimmed to nothing and end up as the root.
    QTest::newRow("blanks count as root") << "  "
                                          << " "
                                          << "/";
    QTest::newRow("parent of a relative path") << "/a/b"
                                               << "../c"
                                               << "/a/c";
    QTest::newRow("two relative names") << "x"
                                        << "y"
                                        << "/x/y";
    // An absolute second path replaces the first: "/b/./c/" becomes "/b/c".
    QTest::newRow("absolute second path wins") << "/a"
                                               << "/b/./c/"
                                               << "/b/c";
    QTest::newRow("parent of root") << "/"
                                    << ".."
                                    << "/";
    // Parents beyond the root are dropped: "/a" then three ".." steps stops at "/", and "b" gives
    // "/b".
    QTest::newRow("more parents than components") << "/a"
                                                  << "../../../b"
                                                  << "/b";
    QTest::newRow("space inside a component") << "/var"
                                              << "My Files"
                                              << "/var/My Files";
    QTest::newRow("asterisk passes") << "/var"
                                     << "a*b"
                                     << "/var/a*b";
    QTest::newRow("doubled slashes") << "//a//"
                                     << "b//c"
                                     << "/a/b/c";
}

void tst_DeviceSession::fillPath() {
    QFETCH(QString, path1);
    QFETCH(QString, path2);
    QFETCH(QString, expected);
    QCOMPARE(TAMoblieDevice::FillPath(path1, path2), expected);
}

void tst_DeviceSession::connectJailbroken() {
    TAMoblieDevice* device = arrive("jail");
    QVERIFY(device);
    // The status stays unknown until a connection tries the file services.
    QCOMPARE(device->JailBreakedStatus(), jbsUnknown);
    QVERIFY(m_sim.set("jail", "DeviceName", "小明的 iPhone"));
    QVERIFY(m_sim.set("jail", "PhoneNumber", "+86 139 1234 5678"));
    m_sim.calls("jail");
    QVERIFY(device->Connect());
    QVERIFY(device->Connected());
    QCOMPARE(device->JailBreakedStatus(), jbsTrue);
    QCOMPARE(device->LastErrCode(), 0u);
    QVERIFY(device->AFCHandle());
    QVERIFY(device->AFConnection());
    const QString calls = QString::fromStdString(m_sim.calls("jail"));
    // Only the start of the call log is fixed: pairing is checked, a session started, the afc2
    // service and its connection opened, then values read. The log is printed on failure.
    QVERIFY2(calls.startsWith("AMDeviceConnect,AMDeviceIsPaired,AMDeviceValidatePairing,AMDeviceStartSession,"
                              "AMDeviceStartService:com.apple.afc2,AFCConnectionOpen,AMDeviceCopyValue"),
             qPrintable(calls));
    const TDeviceDetailInfo info = device->DeviceDetailInfo();
    QCOMPARE(info.DeviceName, QString("小明的 iPhone"));
    QCOMPARE(info.PhoneNumber, QString("+86 139 1234 5678"));
    QCOMPARE(info.UDID, QString("jail"));
    // Values not set on the simulator come from its defaults, such as the serial number built from
    // the id.
    QCOMPARE(info.SerialNumber, QString("SIMjail"));
    QCOMPARE(info.ProductVersion, QString("6.1.3"));
    QCOMPARE(info.IMEI, QString("013329001234567"));
    QCOMPARE(info.SIMStatus, QString("kCTSIMSupportSIMStatusReady"));
    // The whole file system is visible.
    QStringList folders;
    device->GetDirectories("/", folders);
    QVERIFY(folders.contains("var"));
}

void tst_DeviceSession::connectNotJailbroken() {
    TAMoblieDevice* device = arrive("plain", false);
    QVERIFY(device);
    QVERIFY(device->Connect());
    QCOMPARE(device->JailBreakedStatus(), jbsFalse);
    // Without a jailbreak, afc2 is tried first and afc is used instead, which gives jbsFalse.
    QVERIFY(QString::fromStdString(m_sim.calls("plain"))
                .contains("AMDeviceStartService:com.apple.afc2,AMDeviceStartService:com.apple.afc,"));
    QStringList folders;
    device->GetDirectories("/", folders);
    // The plain file service's root is /private/var/mobile/Media, where only DCIM exists.
    QCOMPARE(folders, QStringList{"DCIM"});
}

void tst_DeviceSession::connectFailures_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<uint>("code");
    // Each row names the call made to fail, the code it returns and the cleanup calls that follow
    // it in the log.
    QTest::addColumn<QString>("callsAfter");  // what the failing step still calls
    QTest::newRow("connect fails") << "AMDeviceConnect" << 1u << "";
    // A code of 0 from the pairing check still fails the connection, and that 0 becomes the last
    // error.
    QTest::newRow("not paired") << "AMDeviceIsPaired" << 0u << "AMDeviceDisconnect";
    QTest::newRow("pairing invalid") << "AMDeviceValidatePairing" << 0xE8000065u << "AMDeviceDisconnect";
    QTest::newRow("no session") << "AMDeviceStartSession" << 1u << "AMDeviceDisconnect";
    // The service name is part of the entry; the device is not jailbroken, so this is the plain
    // file service.
    QTest::newRow("no file service") << "AMDeviceStartService:com.apple.afc" << 0xE8000022u
                                     << "AMDeviceStopSession,AMDeviceDisconnect";
}

void tst_DeviceSession::connectFailures() {
    QFETCH(QString, entry);
    QFETCH(uint, code);
    QFETCH(QString, callsAfter);
    TAMoblieDevice* device = arrive("failing", false);
    QVERIFY(device);
    // From now on, that entry returns the given code.
    QVERIFY(m_sim.result("failing", entry.toStdString(), code));
    m_sim.calls("failing");
    QVERIFY(!device->Connect());
    QVERIFY(!device->Connected());
    QCOMPARE(device->LastErrCode(), code);
    QCOMPARE(device->AFCHandle(), nullptr);
    QCOMPARE(device->AFConnection(), nullptr);
    const QString calls = QString::fromStdString(m_sim.calls("failing"));
    // The last occurrence is taken because the afc entry text is also a prefix of the afc2 call
    // made earlier.
    const QString tail = calls.mid(calls.lastIndexOf(entry) + entry.size());
    // An empty expectation means nothing followed the failing call; otherwise the tail starts with
    // a comma.
    QCOMPARE(tail, callsAfter.isEmpty() ? QString() : "," + callsAfter);
}

void tst_DeviceSession::fileServiceThatDoesNotOpen() {
    TAMoblieDevice* device = arrive("noafc");
    // The afc2 service starts, but opening its connection returns 0x13.
    QVERIFY(m_sim.result("noafc", "AFCConnectionOpen", 0x13));
    m_sim.calls("noafc");
    QVERIFY(!device->Connect());
    QCOMPARE(device->LastErrCode(), 0x13u);
    // The jailbreak status is already set by the time the connection fails.
    QCOMPARE(device->JailBreakedStatus(), jbsTrue);
    // The session stays started, and the identity texts come out empty.
    const QString calls = QString::fromStdString(m_sim.calls("noafc"));
    QVERIFY(!calls.contains("AMDeviceStopSession"));
    QVERIFY(device->DeviceDetailInfo().DeviceName.isEmpty());
    QVERIFY(device->DeviceDetailInfo().UDID.isEmpty());
}

// DisConnect on a device that is not connected returns true without touching the library; after
// Connect it stops the session and disconnects.
void tst_DeviceSession::disconnectWhenNotConnectedCallsNothing() {
    TAMoblieDevice* device = arrive("idle");
    m_sim.calls("idle");
    QVERIFY(device->DisConnect());
    QCOMPARE(QString::fromStdString(m_sim.calls("idle")), QString());
    QVERIFY(device->Connect());
    QVERIFY(device->DisConnect());
    QVERIFY(!device->Connected());
    QCOMPARE(device->AFConnection(), nullptr);
    QVERIFY(QString::fromStdString(m_sim.calls("idle")).endsWith("AMDeviceStopSession,AMDeviceDisconnect"));
}

void tst_DeviceSession::listingsSkipDotsAndSplitKinds() {
    TAMoblieDevice* device = arrive("lister");
    QVERIFY(device->Connect());
    // Listing appends to the list it is given, so the existing "kept" stays in front.
    QStringList folders{"kept"};
    device->GetDirectories("/var", folders);
    // "." and ".." are skipped; a link to a folder counts as a folder.
    QCOMPARE(folders, (QStringList{"kept", "My Files", "linkToDir", "sub"}));
    QStringList files;
    device->GetFiles("/var/", files);
    // A trailing slash is accepted; links to files and the pipe count as files.
    QCOMPARE(files, (QStringList{"a.txt", "b.bin", "empty", "linkToFile", "pipe"}));
    // Relative paths start from the current directory.
    device->setCurrentDirectory("/var/sub");
    QStringList deeper;
    device->GetDirectories(".", deeper);
    QCOMPARE(deeper, QStringList{"deeper"});
    // An empty path means the root, not the current directory.
    QStringList root;
    device->GetDirectories("", root);
    QVERIFY(root.contains("var"));
    QStringList viaParent;
    device->GetFiles("..", viaParent);
    // ".." from /var/sub is /var, which holds 5 files.
    QCOMPARE(viaParent.size(), 5);
}

void tst_DeviceSession::listingsNeedAConnection() {
    TAMoblieDevice* device = arrive("offline");
    QStringList names;
    device->GetDirectories("/var", names);
    device->GetFiles("/var", names);
    // Without a connection, listings add nothing and values read empty.
    QVERIFY(names.isEmpty());
    QVERIFY(device->GetAMDeviceCopyValue(device->Device(), "DeviceName").isEmpty());
}

void tst_DeviceSession::listingOfMissingFolderLeavesDestUnchanged() {
    TAMoblieDevice* device = arrive("missing");
    QVERIFY(device->Connect());
    QStringList names{"x"};
    device->GetFiles("/no/such/folder", names);
    // A folder that does not exist leaves the list as it was and sets a nonzero error.
    QCOMPARE(names, QStringList{"x"});
    QVERIFY(device->LastErrCode() != 0);
}

void tst_DeviceSession::symbolicLinks() {
    TAMoblieDevice* device = arrive("links");
    QVERIFY(device->Connect());
    // The mode reports the link itself, while IsDirectory follows it to its target; a missing path
    // is not a folder.
    QCOMPARE(device->Get_st_ifmt("/var/linkToDir"), QString("S_IFLNK"));
    QVERIFY(device->IsDirectory("/var/linkToDir"));
    QVERIFY(!device->IsDirectory("/var/linkToFile"));
    QVERIFY(device->IsDirectory("/var/sub"));
    QVERIFY(!device->IsDirectory("/var/a.txt"));
    QVERIFY(!device->IsDirectory("/var/nothing"));
}

void tst_DeviceSession::fileSizes_data() {
    // The text the simulator reports as st_size; "-" means the key is removed.
    QTest::addColumn<QString>("reported");  // empty: the real size
    QTest::addColumn<int>("size32");
    QTest::addColumn<qint64>("size64");
    QTest::newRow("real size") << "" << 1000 << qint64(1000);
    QTest::newRow("blanks around") << " 2048 " << 2048 << qint64(2048);
    QTest::newRow("largest 32-bit") << "2147483647" << 2147483647 << qint64(2147483647);
    // 3000000000 is above 2147483647, so the 32-bit getter gives 0 while the 64-bit one keeps the
    // value.
    QTest::newRow("over 2 GiB") << "3000000000" << 0 << qint64(3000000000);
    // Text that does not parse as a number gives 0 from both getters.
    QTest::newRow("not a number") << "12kB" << 0 << qint64(0);
    QTest::newRow("missing size") << "-" << 0 << qint64(0);
}

void tst_DeviceSession::fileSizes() {
    QFETCH(QString, reported);
    QFETCH(int, size32);
    QFETCH(qint64, size64);
    TAMoblieDevice* device = arrive("sizes");
    QVERIFY(device->Connect());
    // An empty value removes the key, which is how a missing "st_size" is played.
    if (!reported.isEmpty())
        QVERIFY(m_sim.reportSize("sizes", "/var/b.bin", reported == "-" ? "" : reported.toStdString()));
    QCOMPARE(device->GetFileSize("/var/b.bin"), size32);
    QCOMPARE(device->GetFileSize64("/var/b.bin"), size64);
    // Seeded with values that GetFileInfo must overwrite.
    qint32 size = -1;
    bool directory = true;
    device->GetFileInfo("/var/b.bin", size, directory);
    QCOMPARE(size, size32);
    QVERIFY(!directory);
}

void tst_DeviceSession::fileTypes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    // GetFileType codes: 1 file, 2 folder, 5 pipe, 6 link, 9 no information. Exists is false only
    // for 9.
    QTest::newRow("file") << "/var/a.txt" << 1;
    QTest::newRow("folder") << "/var/sub" << 2;
    QTest::newRow("pipe") << "/var/pipe" << 5;
    QTest::newRow("link") << "/var/linkToFile" << 6;
    QTest::newRow("no information") << "/var/none" << 9;
}

void tst_DeviceSession::fileTypes() {
    QFETCH(QString, path);
    QFETCH(int, type);
    TAMoblieDevice* device = arrive("types");
    QVERIFY(device->Connect());
    QCOMPARE(device->GetFileType(path), type);
    QCOMPARE(device->Exists(path), type != 9);
}

void tst_DeviceSession::createRemoveRename() {
    TAMoblieDevice* device = arrive("editor");
    QVERIFY(device->Connect());
    // Relative names below resolve against /var.
    device->setCurrentDirectory("/var");
    QVERIFY(device->CreateDirectory("made"));
    QVERIFY(QFileInfo(phonePath("/var/made")).isDir());
    simphone::writeFile(phonePath("/var/made/inner/f.txt"), "f");
    simphone::writeFile(phonePath("/var/made/g.txt"), "g");
    // The source is relative and the target absolute; the folder moves with its contents.
    QVERIFY(device->Rename("made", "/var/renamed"));
    QVERIFY(QFileInfo(phonePath("/var/renamed/g.txt")).isFile());
    // A folder that is not empty does not go without recursion.
    QVERIFY(!device->DeleteDirectory("renamed"));
    // Deleting a file that does not exist returns false.
    QVERIFY(!device->DeleteFile("/var/renamed/none.txt"));
    QVERIFY(device->DeleteFile("/var/renamed/g.txt"));
    QVERIFY(!QFile::exists(phonePath("/var/renamed/g.txt")));
    // With recursion, the folder goes together with everything inside it.
    QVERIFY(device->DeleteDirectory("renamed", true));
    QVERIFY(!QFileInfo::exists(phonePath("/var/renamed")));
    QVERIFY(device->DeleteDirectory("/var/sub", false) == false);  // holds "deeper"
    // The root of any path is "/".
    QCOMPARE(device->GetDirectoryRoot("/var/whatever"), QString("/"));
}

void tst_DeviceSession::recursiveDeleteOfAFileRemovesNothing() {
    TAMoblieDevice* device = arrive("keeper");
    QVERIFY(device->Connect());
    // A recursive delete of a plain file returns true but leaves the file in place; without
    // recursion it returns false.
    QVERIFY(device->DeleteDirectory("/var/a.txt", true));
    QVERIFY(QFile::exists(phonePath("/var/a.txt")));
    QVERIFY(!device->DeleteDirectory("/var/a.txt"));
}

void tst_DeviceSession::deviceInfoLines() {
    TAMoblieDevice* device = arrive("info");
    QVERIFY(device->Connect());
    const QString info = device->GetDeviceInfo();
    // key=value lines ending in CRLF, starting with the model and ending with a final CRLF.
    QVERIFY(info.startsWith("Model=iPhone4,1\r\n"));
    QVERIFY(info.contains("\r\nFSFreeBytes="));
    QVERIFY(info.endsWith("\r\n"));
}

void tst_DeviceSession::keyValueMapReplacesAndRemoves() {
    TAMoblieDevice* device = arrive("pairs");
    QVERIFY(device->Connect());
    QStringList pairs{"st_size=1", "other=kept"};
    // Keys already in the list are replaced in place, unrelated ones kept, and new ones such as
    // st_ifmt added, with no key appearing twice.
    device->GetFileInfo("/var/a.txt", pairs);
    QCOMPARE(TAMoblieDevice::valueOf(pairs, "st_size"), QString("5"));
    QCOMPARE(TAMoblieDevice::valueOf(pairs, "other"), QString("kept"));
    QCOMPARE(TAMoblieDevice::valueOf(pairs, "st_ifmt"), QString("S_IFREG"));
    QCOMPARE(pairs.filter("st_size=").size(), 1);
    QVERIFY(m_sim.reportSize("pairs", "/var/a.txt", ""));
    device->GetFileInfo("/var/a.txt", pairs);
    // Once the simulator drops st_size, the earlier st_size entry is removed from the list.
    QVERIFY(pairs.filter("st_size=").isEmpty());
}

QTEST_GUILESS_MAIN(tst_DeviceSession)
#include "tst_DeviceSession.moc"
