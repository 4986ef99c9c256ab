// Importing computer backups: plain, encrypted and old-format backups made by the fixture's
// builder must come out byte-identical to the record folder they were made from; hostile paths,
// missing or damaged files, a wrong password and a cancel must never leave a half-made folder or
// write outside the new one.

#include "BackupBuilder.h"
#include "FolderSnapshot.h"
#include "RecordFixture.h"
#include "backup/BackupCipher.h"
#include "backup/BackupEntries.h"
#include "backup/BackupImport.h"
#include "backup/BackupInfo.h"
#include "backup/BackupKeybag.h"
#include "backup/PlistNode.h"
#include "base/UserError.h"

#include <QtTest>

#include <chrono>
#include <limits>
#include <optional>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using fixture::BackupBuilder;

namespace {
// These are the domains the builder files entries under. kApp holds the records under Documents;
// what kGroup holds comes out under Shared/ in the imported folder.
const QString kApp = BackupEntries::appDomain();
const QString kGroup = BackupEntries::groupDomain();
// It holds non-ASCII characters; wrongPasswordWritesNothing uses the same text with its last
// character dropped.
const QByteArray kPassword = "correct horse 电池";

// One call of the log hook, kept so a test can pick out the lines of one kind afterwards.
struct Logged {
    QString text;
    BackupImport::LogKind kind;
};

// Writes big-endian, most significant byte first, keeping only the low size bytes. For example,
// be(0x0102, 4) gives 00 00 01 02, and be(0x1FF, 1) gives FF.
QByteArray be(quint64 value, int size) {
    QByteArray bytes;
    for (int i = size - 1; i >= 0; --i)
        bytes.append(static_cast<char>(value >> (8 * i)));
    return bytes;
}

// A binary property list of the objects given encoded (four-byte references, eight-byte offsets);
// object 0 is the top.
QByteArray binaryObjects(const QList<QByteArray>& objects) {
    // Objects follow the eight-byte header in list order, and each one's starting offset is noted
    // for the offset table.
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(static_cast<quint64>(out.size()));
        out.append(object);
    }
    // The offset table starts right after the last object, and the trailer points back to it.
    const quint64 table = static_cast<quint64>(out.size());
    for (const quint64 offset : offsets)
        out.append(be(offset, 8));
    // The 32-byte trailer holds six unused bytes, offset size 8 and reference size 4, then the
    // object count, top object 0 and the table's offset, each as eight bytes.
    out.append(QByteArray(6, '\0'));
    out.append(static_cast<char>(8));
    out.append(static_cast<char>(4));
    out.append(be(static_cast<quint64>(objects.size()), 8));
    out.append(be(0, 8));
    out.append(be(table, 8));
    return out;
}

// A container object: 0xA array, 0xD dictionary (keys, then values).
QByteArray container(int type, const QList<quint32>& refs) {
    // A dictionary's refs hold keys and then values, so its count is half their number; {1, 2, 3,
    // 4} is two pairs.
    const int count = type == 0xD ? refs.size() / 2 : refs.size();
    QByteArray out;
    // Counts up to 14 fit in the marker's low nibble. From 15 on, the nibble is 0xF and a
    // four-byte integer (marker 0x12) carries the count, as for the 1000-child array in
    // nestingIsBounded.
    if (count < 15) {
        out.append(static_cast<char>(type << 4 | count));
    } else {
        out.append(static_cast<char>(type << 4 | 0xF));
        out.append(static_cast<char>(0x12));
        out.append(be(static_cast<quint64>(count), 4));
    }
    // Every reference is four bytes, matching the reference size that binaryObjects writes into
    // the trailer.
    for (const quint32 ref : refs)
        out.append(be(ref, 4));
    return out;
}

// A list of arrays only: object i holds the objects children[i].
QByteArray binaryArrays(const QList<QList<quint32>>& children) {
    QList<QByteArray> objects;
    for (const QList<quint32>& list : children)
        objects.append(container(0xA, list));
    return binaryObjects(objects);
}

// Arrays nested depth deep, each holding the next.
QByteArray nestedBinary(int depth) {
    // The last array is left empty and every other one holds only the next index, so depth 3 gives
    // 0 holding 1 and 1 holding 2.
    QList<QList<quint32>> children(depth);
    for (int i = 0; i + 1 < depth; ++i)
        children[i] = {static_cast<quint32>(i + 1)};
    return binaryArrays(children);
}

// A Manifest.plist that says it is encrypted, with arrays nested depth deep under "Lockdown".
QByteArray encryptedManifestNested(int depth) {
    // Object 0 is a dictionary with keys 1 and 2 and values 3 and 4. IsEncrypted maps to the
    // boolean true (0x09) and Lockdown to object 4, the first array. 0x5B and 0x58 mark ASCII
    // strings of 11 and 8 characters.
    QList<QByteArray> objects{container(0xD, {1, 2, 3, 4}),
                              "\x5B"
                              "IsEncrypted",
                              "\x58"
                              "Lockdown",
                              "\x09"};
    // Each array lands at index objects.size() and refers to the one appended after it,
    // objects.size() + 1; the last one is empty.
    for (int i = 0; i < depth; ++i)
        objects.append(container(0xA, i + 1 < depth ? QList<quint32>{static_cast<quint32>(objects.size() + 1)}
                                                    : QList<quint32>{}));
    return binaryObjects(objects);
}

// Opens depth arrays and then closes them all, so the nesting is depth arrays inside the plist
// element.
QByteArray nestedXml(int depth) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" +
           QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "\n</plist>\n";
}

// A keybag (tag, length, value records) with the value of the n-th record of a tag edited.
QByteArray editTag(const QByteArray& bag, const QByteArray& tag, int occurrence,
                   const std::function<QByteArray(const QByteArray&)>& edit) {
    QByteArray out;
    int seen = 0;
    // Walks whole records only: a tail shorter than the eight header bytes is dropped from the
    // output.
    for (qsizetype at = 0; at + 8 <= bag.size();) {
        const QByteArray name = bag.mid(at, 4);
        // The length is big-endian. mid() clips a length that runs past the end, so a cut-short
        // last record keeps the bytes that remain.
        const quint32 length = qFromBigEndian<quint32>(bag.constData() + at + 4);
        QByteArray value = bag.mid(at + 8, length);
        at += 8 + length;
        // seen counts only matching tags, because the && skips the increment for the others;
        // occurrence 0 edits the first record of the tag.
        if (name == tag && seen++ == occurrence)
            value = edit(value);
        // The length is rewritten from the edited value, so the records after a shortened value
        // stay aligned; cutting a value to 20 bytes writes 20.
        out += name + be(static_cast<quint64>(value.size()), 4) + value;
    }
    return out;
}

QByteArray flipped(const QByteArray& value, qsizetype at) {
    QByteArray bytes = value;
    // XOR with 0x40 changes one bit, so the value keeps its length and only its content is wrong.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    return bytes;
}
}  // namespace

// Each test builds its own backup with the fixture builder inside m_work and imports it into
// m_store. It then checks the store's contents, the logged lines and the result.
class tst_BackupImport : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void importIsByteIdentical_data();
    void importIsByteIdentical();
    void wrongPasswordWritesNothing();
    void hostilePathsAreSkipped_data();
    void hostilePathsAreSkipped();
    void missingAndDamagedFilesAreCounted_data();
    void missingAndDamagedFilesAreCounted();
    void sizesBeyondTheSignedRange_data();
    void sizesBeyondTheSignedRange();
    void nestingIsBounded_data();
    void nestingIsBounded();
    void deepPropertyListsDoNotStopTheProgram_data();
    void deepPropertyListsDoNotStopTheProgram();
    void damagedKeybagIsNamed_data();
    void damagedKeybagIsNamed();
    void cancelStopsTheKeyDerivation();
    void slicedDerivationMatchesTheLibrary_data();
    void slicedDerivationMatchesTheLibrary();
    void staleFoldersOfDeadImportsAreRemoved_data();
    void staleFoldersOfDeadImportsAreRemoved();
    void cancelRemovesThePartialFolder();
    void existingFolderIsRefused();
    void unreadableManifestIsNamed_data();
    void unreadableManifestIsNamed();
    void encryptedOldFormatIsRefusedClearly();
    void keyUnwrapFollowsRfc3394();
    void backupsAreFoundInAFolderOfBackups();

  private:
    // Runs one import of backup into m_store/name with the hooks below, using the shared stop
    // token.
    BackupImport::Result import(const QString& backup, const QString& name, QByteArray* password = nullptr);
    // The message of the UserError an import throws; empty when it throws none.
    QString refusal(const QString& backup, const QString& name, QByteArray* password = nullptr);
    // Returns the texts of the logged lines of one kind, in the order they were logged.
    QStringList logTexts(BackupImport::LogKind kind) const;
    // Gives the comma-joined names directly inside the store, hidden ones included, so a hidden
    // leftover folder shows up too; an empty string means the import left nothing behind.
    QString storeEntries() const;

    QTemporaryDir m_records;  // the fixture record folder every backup is made from
    // Recreated in init() for every test function and data row, so each starts with an empty
    // store.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_store;
    // Every line the import logged during the current test, in order.
    QList<Logged> m_log;
    // The last progress report, empty until the import reports once.
    std::optional<BackupImport::Progress> m_lastProgress;
    // Shared by import(), its log hook and the thread that cancels the key derivation; init()
    // resets it so one test's stop does not carry into the next.
    StopToken m_stop;
    // At -1 the count of copied files, which is never negative, never matches, so no stop is
    // requested.
    int m_stopAfterCopied = -1;  // the import is stopped once this many files are copied
};

void tst_BackupImport::initTestCase() {
    fixture::Options options;
    options.accounts = 2;
    options.contacts = 4;
    options.chatContacts = 2;
    options.messagesPerChat = 10;
    // Built once and only read afterwards, since every test either compares against it or copies
    // from it.
    fixture::buildRecordFolder(m_records.path(), options);
    // An empty file and an empty folder must come over too.
    QFile(m_records.filePath("empty.dat")).open(QIODevice::WriteOnly);
    QDir(m_records.path()).mkpath("empty-folder");
}

void tst_BackupImport::init() {
    m_work = std::make_unique<QTemporaryDir>();
    m_store = m_work->filePath("store");
    QDir().mkpath(m_store);
    m_log.clear();
    m_lastProgress.reset();
    m_stop.reset();
    m_stopAfterCopied = -1;
}

BackupImport::Result tst_BackupImport::import(const QString& backup, const QString& name,
                                              QByteArray* password) {
    BackupImport::Hooks hooks;
    // Each log call is recorded. Once the FileCopied count reaches m_stopAfterCopied, the stop is
    // requested from inside the import's own hook, while the copy is still running.
    hooks.log = [this](const QString& text, BackupImport::LogKind kind) {
        m_log.append({text, kind});
        if (kind == BackupImport::LogKind::FileCopied &&
            logTexts(BackupImport::LogKind::FileCopied).size() == m_stopAfterCopied)
            m_stop.requestStop();
    };
    hooks.progress = [this](const BackupImport::Progress& progress) { m_lastProgress = progress; };
    BackupImport importer(hooks);
    // The target is the store path plus name, and the import creates it itself;
    // existingFolderIsRefused shows that a folder already there is refused.
    return importer.run(BackupInfo::read(backup), m_store + "/" + name, password, m_stop);
}

QString tst_BackupImport::refusal(const QString& backup, const QString& name, QByteArray* password) {
    // Only UserError is caught, so JobStopped and any other exception still leave the test; a run
    // that succeeds gives an empty string.
    try {
        import(backup, name, password);
    } catch (const UserError& error) {
        return error.message();
    }
    return {};
}

QStringList tst_BackupImport::logTexts(BackupImport::LogKind kind) const {
    QStringList texts;
    for (const Logged& line : m_log)
        if (line.kind == kind)
            texts.append(line.text);
    return texts;
}

QString tst_BackupImport::storeEntries() const {
    return QDir(m_store).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(",");
}

void tst_BackupImport::importIsByteIdentical_data() {
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("mbdb");
    QTest::newRow("plain Manifest.db") << false << false;
    QTest::newRow("encrypted Manifest.db") << true << false;
    QTest::newRow("plain Manifest.mbdb") << false << true;
}

void tst_BackupImport::importIsByteIdentical() {
    QFETCH(bool, encrypted);
    QFETCH(bool, mbdb);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = encrypted;
    options.password = kPassword;
    options.mbdb = mbdb;
    BackupBuilder builder(backup, options);
    // The records go under Documents of the app domain, and the snapshot comparison below expects
    // them back at the root of the new folder.
    builder.addTree(kApp, "Documents", m_records.path());
    // This file of the app domain lies outside Documents and must not appear in the import, which
    // the snapshot comparison would catch.
    builder.addFile(kApp, "Library/Preferences/com.tencent.xin.plist", "not part of the records");
    // The group domain's folder and file come out under Shared/ and are checked separately below.
    builder.addDirectory(kGroup, "share");
    builder.addFile(kGroup, "share/sessionData.archive", QByteArray(1000, 'g'));
    builder.finish();

    const BackupInfo info = BackupInfo::read(backup);
    QCOMPARE(info.encrypted, encrypted);
    QCOMPARE(info.format, mbdb ? BackupInfo::Format::Mbdb : BackupInfo::Format::ManifestDb);
    QCOMPARE(info.deviceName, QString("测试的 iPhone"));
    QCOMPARE(info.date.toUTC(), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));

    // A copy, since the import wipes the buffer it is handed.
    QByteArray password = kPassword;
    const BackupImport::Result result = import(backup, "导入", &password);
    const QString target = m_store + "/导入";
    QCOMPARE(result.failed, 0);
    QCOMPARE(result.skipped, 0);
    QCOMPARE(result.recordFolder, target);
    // The buffer is cleared after use on every row, plain backups included.
    QVERIFY(password.isEmpty());
    // Shared/ is left out of the imported side, so the snapshots differ only if record files or
    // folders do, the empty file and empty folder included.
    const FolderSnapshot::Files imported =
        FolderSnapshot::take(target, FolderSnapshot::Folders::Listed, "Shared/");
    const FolderSnapshot::Files records =
        FolderSnapshot::take(m_records.path(), FolderSnapshot::Folders::Listed);
    QVERIFY2(imported == records, qPrintable(FolderSnapshot::difference(records, imported)));
    QFile group(target + "/Shared/group.com.tencent.xin/share/sessionData.archive");
    QVERIFY(group.open(QIODevice::ReadOnly));
    QCOMPARE(group.readAll(), QByteArray(1000, 'g'));
    // Only the new folder stays in the store; nothing hidden is left beside it.
    QCOMPARE(storeEntries(), QString("导入"));
    // Two accounts, as initTestCase asked the fixture for.
    QCOMPARE(result.accounts.size(), 2);
    QVERIFY(logTexts(BackupImport::LogKind::Done).value(0).startsWith("导入结束！！！"));
}

void tst_BackupImport::wrongPasswordWritesNothing() {
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = true;
    options.password = kPassword;
    BackupBuilder builder(backup, options);
    builder.addTree(kApp, "Documents", m_records.path());
    builder.finish();

    // The right password minus its last character.
    QByteArray wrong = "correct horse 电";
    try {
        import(backup, "wrong", &wrong);
        QFAIL("a wrong password was accepted");
    } catch (const UserError& error) {
        QCOMPARE(error.message(), QString("备份密码不正确"));
    }
    // Even a rejected password is wiped.
    QVERIFY(wrong.isEmpty());
    QCOMPARE(storeEntries(), QString());
    QVERIFY(logTexts(BackupImport::LogKind::FileCopied).isEmpty());
    // No log line may quote the password, not even part of it.
    for (const Logged& line : m_log)
        QVERIFY2(!line.text.contains("correct horse"), qPrintable(line.text));

    // An encrypted backup given no password is refused as well, and still nothing is written.
    QVERIFY_THROWS_EXCEPTION(UserError, import(backup, "none", nullptr));
    QCOMPARE(storeEntries(), QString());
}

void tst_BackupImport::hostilePathsAreSkipped_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("climbs out of Documents") << kApp << QByteArray("Documents/../../../escaped");
    QTest::newRow("climbs inside") << kApp << QByteArray("Documents/a/../../escaped");
    QTest::newRow("absolute") << kApp << QByteArray("/tmp/escaped");
    // The explicit length keeps the NUL and the .txt after it, where a plain char* would end the
    // name at the NUL: 10 + 7 + 1 + 4 = 22 bytes.
    QTest::newRow("NUL inside") << kApp << QByteArray("Documents/escaped\0.txt", 22);
    // Dot and empty components are refused even though this path would stay inside Documents.
    QTest::newRow("dot component") << kApp << QByteArray("Documents/./escaped");
    QTest::newRow("empty component") << kApp << QByteArray("Documents//escaped");
    // The group domain has no Documents prefix, so its paths are checked on their own.
    QTest::newRow("group climbs out") << kGroup << QByteArray("../../escaped");
    QTest::newRow("group absolute") << kGroup << QByteArray("/escaped");
}

void tst_BackupImport::hostilePathsAreSkipped() {
    QFETCH(QString, domain);
    QFETCH(QByteArray, path);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    BackupBuilder builder(backup, options);
    // A good file beside the hostile one shows that the import goes on after a skip.
    builder.addFile(kApp, "Documents/good.txt", "good");
    builder.addFile(domain, path, "hostile");
    builder.finish();

    const BackupImport::Result result = import(backup, "hostile");
    QCOMPARE(result.copied, 1);
    QCOMPARE(result.skipped, 1);
    QCOMPARE(result.failed, 0);
    const QStringList skipped = logTexts(BackupImport::LogKind::Skipped);
    QCOMPARE(skipped.size(), 1);
    QVERIFY(skipped.first().startsWith("跳过不安全的路径："));
    // The NUL in the hostile name must not reach the log text.
    QVERIFY(!skipped.first().contains(QChar(0)));
    // Nothing anywhere in the work folder but the backup and the one new record folder.
    QCOMPARE(storeEntries(), QString("hostile"));
    // The work folder holds only backup and store, so nothing landed beside the store either.
    QCOMPARE(QDir(m_work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(","),
             QString("backup,store"));
    QCOMPARE(FolderSnapshot::take(m_store + "/hostile", FolderSnapshot::Folders::Listed),
             (QMap<QString, QByteArray>{{"good.txt", "good"}}));
    // For the absolute rows the file must not exist at its own path either.
    QVERIFY(!QFile::exists("/tmp/escaped"));
}

void tst_BackupImport::missingAndDamagedFilesAreCounted_data() {
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("plain, missing") << false << "missing"
                                    << "备份里没有这个文件";
    // Plain rows list 5000 bytes. truncate removes 32, leaving 4968, and grow appends 100, giving
    // 5100.
    QTest::newRow("plain, shorter than listed") << false << "truncate"
                                                << "应为 5000 字节，实为 4968 字节";
    QTest::newRow("plain, longer than listed") << false << "grow"
                                               << "应为 5000 字节，实为 5100 字节";
    QTest::newRow("encrypted, missing") << true << "missing"
                                        << "备份里没有这个文件";
    // Encrypted content is listed as 5008 bytes, which is 5000 rounded up to whole 16-byte blocks
    // (313 × 16). Cutting 32 leaves 4976, and cutting one block leaves 4992.
    QTest::newRow("encrypted, truncated") << true << "truncate"
                                          << "备份里有 4976 字节，按清单应有 5008 字节";
    QTest::newRow("encrypted, one block short") << true << "truncate16"
                                                << "备份里有 4992 字节，按清单应有 5008 字节";
    // Changing the last byte damages the final block, so decryption fails rather than the size
    // check.
    QTest::newRow("encrypted, flipped last block") << true << "flip"
                                                   << "解密失败";
    // Links and special files are never read: a link could take bytes from anywhere, a device or a
    // FIFO would never end.
    QTest::newRow("plain, link to a file outside") << false << "link outside"
                                                   << "是链接";
    QTest::newRow("encrypted, link to a file outside") << true << "link outside"
                                                       << "是链接";
    QTest::newRow("plain, link to /dev/zero") << false << "link to /dev/zero"
                                              << "是链接";
    QTest::newRow("encrypted, link to /dev/zero") << true << "link to /dev/zero"
                                                  << "是链接";
    QTest::newRow("plain, FIFO") << false << "fifo"
                                 << "不是普通文件";
    QTest::newRow("encrypted, FIFO") << true << "fifo"
                                     << "不是普通文件";
    // Only a plain row: here the whole content folder of the damaged file becomes a link.
    QTest::newRow("plain, content folder is a link") << false << "folder link"
                                                     << "是链接";
}

void tst_BackupImport::missingAndDamagedFilesAreCounted() {
    QFETCH(bool, encrypted);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = encrypted;
    options.password = kPassword;
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    // The damaged file sits in a sub-folder between two files that must still be copied, so one
    // failure does not stop the rest.
    builder.addFile(kApp, "Documents/b/damaged.bin", QByteArray(5000, 'd'));
    builder.addFile(kApp, "Documents/c.txt", "last");
    builder.finish();
    // This is where the builder stored the file's bytes inside the backup; each damage below works
    // on this path.
    const QString content = builder.contentPath(kApp, "Documents/b/damaged.bin");
    const QString outside = m_work->filePath("outside");
    QFile file(content);
    if (damage == "missing") {
        QVERIFY(file.remove());
    } else if (damage == "truncate") {
        QVERIFY(file.resize(file.size() - 32));
    } else if (damage == "truncate16") {
        QVERIFY(file.resize(file.size() - 16));
    } else if (damage == "grow") {
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(100, 'x'));
        file.close();
    } else if (damage == "flip") {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() - 1));
        const char last = file.read(1).at(0);
        QVERIFY(file.seek(file.size() - 1));
        file.write(QByteArray(1, static_cast<char>(last ^ 0x55)));
        file.close();
    } else if (damage == "link outside") {
        // The very bytes the backup holds, moved out of it: only the link makes them wrong.
        QVERIFY(QFile::rename(content, outside));
        QVERIFY(QFile::link(outside, content));
    } else if (damage == "link to /dev/zero") {
        QVERIFY(file.remove());
        QVERIFY(QFile::link("/dev/zero", content));
    } else if (damage == "fifo") {
        QVERIFY(file.remove());
        QCOMPARE(::mkfifo(QFile::encodeName(content).constData(), 0600), 0);
    } else {
        const QString folder = QFileInfo(content).path();
        // The other two files must live in other content folders, or moving this one would take
        // them too and change the counts below.
        for (const QByteArray other : {"Documents/a.txt", "Documents/c.txt"})
            QVERIFY(QFileInfo(builder.contentPath(kApp, other)).path() != folder);
        QVERIFY(QDir().rename(folder, outside));
        QVERIFY(QFile::link(outside, folder));
    }

    QByteArray password = kPassword;
    const BackupImport::Result result = import(backup, "damaged", &password);
    QCOMPARE(result.copied, 2);
    QCOMPARE(result.failed, 1);
    const QStringList failed = logTexts(BackupImport::LogKind::FileFailed);
    QCOMPARE(failed.size(), 1);
    // A failed line starts with the path relative to Documents and two spaces, then gives the
    // reason.
    QVERIFY2(failed.first().startsWith("b/damaged.bin  "), qPrintable(failed.first()));
    QVERIFY2(failed.first().contains(reason), qPrintable(failed.first()));
    QCOMPARE(logTexts(BackupImport::LogKind::Incomplete), QStringList{"导入结束，但有 1 个文件失败！！！"});
    QVERIFY(logTexts(BackupImport::LogKind::Done).isEmpty());
    const QMap<QString, QByteArray> tree =
        FolderSnapshot::take(m_store + "/damaged", FolderSnapshot::Folders::Listed);
    QCOMPARE(tree.value("a.txt"), QByteArray("first"));
    QCOMPARE(tree.value("c.txt"), QByteArray("last"));
    // A file that fails its check is not left behind with wrong bytes, plain or decrypted.
    QVERIFY(!tree.contains("b/damaged.bin"));
    QCOMPARE(storeEntries(), QString("damaged"));
}

void tst_BackupImport::sizesBeyondTheSignedRange_data() {
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<quint64>("size");
    const quint64 signedMax = std::numeric_limits<qint64>::max();
    const quint64 unsignedMax = std::numeric_limits<quint64>::max();
    QTest::newRow("plain, 2^63-1") << false << signedMax;
    QTest::newRow("plain, 2^64-1") << false << unsignedMax;
    QTest::newRow("encrypted, 2^63-1") << true << signedMax;
    QTest::newRow("encrypted, 2^64-1") << true << unsignedMax;
    // 2^64 − 9 rounded up to a multiple of 16 is 2^64, one past the largest quint64, so the padded
    // size cannot be held in 64 bits.
    QTest::newRow("encrypted, padding past 2^64") << true << unsignedMax - 8;
}

void tst_BackupImport::sizesBeyondTheSignedRange() {
    QFETCH(bool, encrypted);
    QFETCH(quint64, size);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = encrypted;
    options.password = kPassword;
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    // The last argument is the size listed for the file; the content itself stays at 5000 bytes.
    builder.addFile(kApp, "Documents/big.bin", QByteArray(5000, 'b'), size);
    builder.addFile(kApp, "Documents/c.txt", "last");
    builder.finish();

    QByteArray password = kPassword;
    const BackupImport::Result result = import(backup, "big", &password);
    QCOMPARE(result.copied, 2);
    QCOMPARE(result.failed, 1);
    QVERIFY2(logTexts(BackupImport::LogKind::FileFailed).value(0).startsWith("big.bin  "),
             qPrintable(logTexts(BackupImport::LogKind::FileFailed).value(0)));
    // The failed file is not left in the new folder.
    QVERIFY(!QFile::exists(m_store + "/big/big.bin"));
    // The stated total never wraps round to a negative count.
    QVERIFY(m_lastProgress);
    QVERIFY(m_lastProgress->bytesTotal > 0);
    QVERIFY(m_lastProgress->bytesDone <= m_lastProgress->bytesTotal);
}

void tst_BackupImport::nestingIsBounded_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("within");
    // 200 levels are within the bound and 300 are not, so these rows sit on either side of it.
    QTest::newRow("binary, 200 deep") << nestedBinary(200) << true;
    QTest::newRow("binary, 300 deep") << nestedBinary(300) << false;
    QTest::newRow("binary, 100000 deep") << nestedBinary(100000) << false;
    QTest::newRow("binary, a dictionary 200 deep") << encryptedManifestNested(196) << true;
    QTest::newRow("binary, a dictionary 300 deep") << encryptedManifestNested(296) << false;
    // Object 0 holds 1 and object 1 holds 0, a loop with no end, which must count as beyond the
    // bound.
    QTest::newRow("binary, a loop") << binaryArrays({{1}, {0}}) << false;
    // Sixty levels each holding the next one twice: 2^60 copies if read out.
    QList<QList<quint32>> doubling(60);
    for (int i = 0; i + 1 < 60; ++i)
        doubling[i] = {static_cast<quint32>(i + 1), static_cast<quint32>(i + 1)};
    QTest::newRow("binary, shared twice per level") << binaryArrays(doubling) << false;
    // One array holds 1000 empty arrays: that is 1001 objects but only two levels, so width alone
    // is no reason to refuse.
    QList<QList<quint32>> wide(1);
    for (quint32 i = 1; i <= 1000; ++i) {
        wide[0].append(i);
        wide.append(QList<quint32>{});
    }
    QTest::newRow("binary, wide and flat") << binaryArrays(wide) << true;
    QTest::newRow("XML, 200 deep") << nestedXml(200) << true;
    QTest::newRow("XML, 300 deep") << nestedXml(300) << false;
    // Self-closing elements open no level, so 2000 of them side by side stay within the bound.
    QTest::newRow("XML, empty elements do not nest")
        << QByteArray("<plist>" + QByteArray("<array/><dict/>").repeated(1000) + "</plist>") << true;
}

void tst_BackupImport::nestingIsBounded() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, within);
    QCOMPARE(Plist::nestingWithinBound(bytes), within);
    // What is within the bound is read; what is not is refused before the parser sees it.
    QCOMPARE(Plist::parse(bytes).isNull(), !within);
}

void tst_BackupImport::deepPropertyListsDoNotStopTheProgram_data() {
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refused");  // empty: the import runs
    QTest::addColumn<int>("failed");
    // Built once and shared by four rows.
    const QByteArray binary = nestedBinary(100000);
    // An unreadable Info.plist does not stop the import: refused stays empty and no file fails.
    QTest::newRow("Info.plist, binary") << false << "Info.plist" << binary << QString() << 0;
    QTest::newRow("Info.plist, XML") << false << "Info.plist" << nestedXml(100000) << QString() << 0;
    QTest::newRow("encrypted, Info.plist") << true << "Info.plist" << binary << QString() << 0;
    // Here the deep list is the encrypted backup's Manifest.plist, and the import is refused
    // outright with this message.
    QTest::newRow("encrypted, Manifest.plist") << true << "Manifest.plist" << encryptedManifestNested(100000)
                                               << "备份的 Manifest.plist 已损坏，无法读取；请重新备份" << 0;
    // A record that cannot be read gives no size: a plain file is copied as it is, an encrypted
    // one cannot be checked.
    QTest::newRow("plain, file record") << false << "record" << binary << QString() << 0;
    QTest::newRow("encrypted, file record") << true << "record" << binary << QString() << 1;
}

void tst_BackupImport::deepPropertyListsDoNotStopTheProgram() {
    QFETCH(bool, encrypted);
    QFETCH(QString, where);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refused);
    QFETCH(int, failed);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = encrypted;
    options.password = kPassword;
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.addFile(kApp, "Documents/deep.bin", "deep");
    // The deep list replaces this one file's record, so only deep.bin is affected.
    if (where == "record")
        builder.replaceFileBlob(kApp, "Documents/deep.bin", bytes);
    builder.finish();
    // The other places are overwritten after finish(), replacing what the builder wrote there.
    if (where != "record") {
        QFile file(backup + "/" + where);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // The folder still counts as a backup when Info.plist cannot be parsed.
    QCOMPARE(BackupInfo::read(backup).isBackup(), true);
    QByteArray password = kPassword;
    QCOMPARE(refusal(backup, "deep", &password), refused);
    // A refused import must leave the store empty; the checks after this apply only to imports
    // that ran.
    if (!refused.isEmpty()) {
        QCOMPARE(storeEntries(), QString());
        return;
    }
    QCOMPARE(storeEntries(), QString("deep"));
    const QMap<QString, QByteArray> tree =
        FolderSnapshot::take(m_store + "/deep", FolderSnapshot::Folders::Listed);
    QCOMPARE(tree.value("a.txt"), QByteArray("first"));
    QCOMPARE(logTexts(BackupImport::LogKind::FileFailed).size(), failed);
    // The encrypted record gives no size to check, so that file fails and is absent; the plain one
    // is copied as it is.
    QCOMPARE(tree.contains("deep.bin"), failed == 0);
    // The decrypted manifest went with the half-made folder.
    QCOMPARE(tree.keys(), failed == 0 ? QStringList({"a.txt", "deep.bin"}) : QStringList({"a.txt"}));
}

void tst_BackupImport::damagedKeybagIsNamed_data() {
    using Damage = std::function<void(QByteArray&, QByteArray&)>;
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("message");
    // Sets the first record of the tag to 0xFFFFFFF0, which the expected message quotes in decimal
    // as 4294967280.
    const auto rounds = [](const char* tag) {
        return Damage([tag](QByteArray& bag, QByteArray&) {
            bag = editTag(bag, tag, 0, [](const QByteArray&) { return be(0xFFFFFFF0u, 4); });
        });
    };
    QTest::newRow("DPIC near 2^32") << rounds("DPIC") << "要求 4294967280 轮密钥推导（DPIC）";
    QTest::newRow("ITER near 2^32") << rounds("ITER") << "要求 4294967280 轮密钥推导（ITER）";
    // The second WPKY record gets one bit flipped at byte 9; its length stays the same, so only
    // the content is wrong.
    QTest::newRow("one class key damaged") << Damage([](QByteArray& bag, QByteArray&) {
        bag = editTag(bag, "WPKY", 1, [](const QByteArray& value) { return flipped(value, 9); });
    }) << BackupImport::damagedKeybagMessage();
    // The third WPKY record is cut to 20 bytes, a length the keybag must reject by itself.
    QTest::newRow("class key cut short") << Damage([](QByteArray& bag, QByteArray&) {
        bag = editTag(bag, "WPKY", 2, [](const QByteArray& value) { return value.left(20); });
    }) << "类密钥的长度不对";
    QTest::newRow("ManifestKey damaged")
        << Damage([](QByteArray&, QByteArray& key) { key = flipped(key, 12); })
        << BackupImport::damagedKeybagMessage();
}

void tst_BackupImport::damagedKeybagIsNamed() {
    using Damage = std::function<void(QByteArray&, QByteArray&)>;
    QFETCH(Damage, damage);
    QFETCH(QString, message);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = true;
    options.password = kPassword;
    // Each row's damage receives the keybag bytes and the manifest key, and changes one of them.
    options.damage = damage;
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.finish();

    // With the right password: the backup is what is wrong, and the message must say so.
    QByteArray password = kPassword;
    const QString said = refusal(backup, "keybag", &password);
    QVERIFY2(said.contains(message), qPrintable(said));
    // With the right password the message must blame the backup, not the password.
    QVERIFY(!said.contains(BackupImport::wrongPasswordMessage()));
    QVERIFY(password.isEmpty());
    QCOMPARE(storeEntries(), QString());
}

void tst_BackupImport::cancelStopsTheKeyDerivation() {
    // Within the bound, but minutes of work: a cancel must not wait for it.
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = true;
    options.password = kPassword;
    // kMaxRounds is still within the bound, so the derivation starts and runs long instead of
    // being refused at once.
    options.damage = [](QByteArray& bag, QByteArray&) {
        bag = editTag(bag, "DPIC", 0, [](const QByteArray&) { return be(BackupKeybag::kMaxRounds, 4); });
    };
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.finish();

    // The rounds no longer match the password, so a derivation that ran to its end would be
    // refused as a wrong password instead of cancelled.
    QByteArray password = kPassword;
    // Requests the stop from another thread 100 ms in, while the derivation is still running.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_stop.requestStop();
    });
    // The stop must surface as JobStopped, not as a wrong-password UserError.
    QVERIFY_THROWS_EXCEPTION(JobStopped, import(backup, "cancelled", &password));
    stopper.join();
    QVERIFY(password.isEmpty());
    QCOMPARE(storeEntries(), QString());
    QCOMPARE(logTexts(BackupImport::LogKind::Cancelled).size(), 1);
}

void tst_BackupImport::slicedDerivationMatchesTheLibrary_data() {
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<quint64>("rounds");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");  // hex; empty: what the library derives
    // RFC 6070.
    QTest::newRow("RFC 6070, 4096 rounds")
        << QByteArray("SHA1") << QByteArray("password") << QByteArray("salt") << quint64(4096) << 20
        << QByteArray("4b007901b765489abead49d926f721d065a429c1");
    QTest::newRow("RFC 6070, two blocks")
        << QByteArray("SHA1") << QByteArray("passwordPASSWORDpassword")
        << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << quint64(4096) << 25
        << QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    QTest::newRow("SHA-256, one round")
        << QByteArray("SHA256") << kPassword << QByteArray("salt") << quint64(1) << 32 << QByteArray();
    QTest::newRow("SHA-256, slices and a rest")
        << QByteArray("SHA256") << kPassword << QByteArray(20, 's') << quint64(10001) << 32 << QByteArray();
    QTest::newRow("SHA-1, the backup's second stage")
        << QByteArray("SHA1") << QByteArray(32, '\x7f') << QByteArray(20, 't') << quint64(10000) << 32
        << QByteArray();
    QTest::newRow("empty password") << QByteArray("SHA256") << QByteArray() << QByteArray("salt")
                                    << quint64(5000) << 32 << QByteArray();
}

void tst_BackupImport::slicedDerivationMatchesTheLibrary() {
    QFETCH(QByteArray, digest);
    QFETCH(QByteArray, secret);
    QFETCH(QByteArray, salt);
    QFETCH(quint64, rounds);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);
    // Derived with no stop check, as the reference the sliced run must match.
    const QByteArray library = BackupCipher::pbkdf2(digest.constData(), secret, salt, rounds, length);
    QCOMPARE(library.size(), length);
    if (!expected.isEmpty())
        QCOMPARE(library.toHex(), expected);
    // Starts true, so the check below shows that the call cleared it.
    bool stopped = true;
    int asked = 0;
    const QByteArray sliced = BackupCipher::pbkdf2(
        digest.constData(), secret, salt, rounds, length,
        [&] {
            ++asked;
            return false;
        },
        &stopped);
    QVERIFY(!stopped);
    QCOMPARE(sliced.toHex(), library.toHex());
    // The check is asked only above 4096 rounds. The 4096-round rows run in one slice, while 10001
    // is two full slices of 4096 plus a rest of 1809.
    QCOMPARE(asked > 0, rounds > 4096);
    // Stopped at the first slice: nothing derived, and said so.
    const QByteArray stoppedKey = BackupCipher::pbkdf2(
        digest.constData(), secret, salt, rounds, length, [] { return true; }, &stopped);
    QCOMPARE(stopped, rounds > 4096);
    QCOMPARE(stoppedKey.isEmpty(), rounds > 4096);
}

void tst_BackupImport::staleFoldersOfDeadImportsAreRemoved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    // The pattern for a stale folder: hidden, then a name, then .importing- and a six-character
    // suffix; the name may itself hold dots.
    QTest::newRow("ours, its import gone") << ".old.importing-Ab12Cd"
                                           << "marked" << true;
    QTest::newRow("ours, name with dots") << ".记录.v2.importing-zZ9yY8"
                                          << "marked" << true;
    QTest::newRow("no marker") << ".old.importing-Ab12Cd"
                               << "plain" << false;
    QTest::newRow("marker held by a running import") << ".old.importing-Ab12Cd"
                                                     << "locked" << false;
    QTest::newRow("marker is a link") << ".old.importing-Ab12Cd"
                                      << "marker link" << false;
    QTest::newRow("not hidden") << "old.importing-Ab12Cd"
                                << "marked" << false;
    // Only four characters follow importing-, so this folder is not taken for a stale one.
    QTest::newRow("other suffix") << ".old.importing-Ab12"
                                  << "marked" << false;
    QTest::newRow("a link to a marked folder") << ".old.importing-Ab12Cd"
                                               << "folder link" << false;
}

void tst_BackupImport::staleFoldersOfDeadImportsAreRemoved() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    const QString backup = m_work->filePath("backup");
    BackupBuilder builder(backup, {});
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.finish();

    const QString stale = m_store + "/" + name;
    const QString elsewhere = m_work->filePath("elsewhere");
    // For the folder-link row the data lives in elsewhere, and stale is only a link to it.
    const QString folder = kind == "folder link" ? elsewhere : stale;
    // Holds a file of decrypted text, the kind of content a dead import leaves; removing the
    // folder must take all of it.
    QVERIFY(QDir().mkpath(folder + "/decrypted"));
    QFile data(folder + "/decrypted/message.db");
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("plain text of a decrypted backup");
    data.close();
    if (kind == "folder link")
        QVERIFY(QFile::link(elsewhere, stale));
    // The marker file is what sets a dead import's folder apart from any other hidden folder, so
    // the plain row, which has none, keeps its folder.
    const QString marker = folder + "/.talvik-importing";
    if (kind == "marker link") {
        QFile target(m_work->filePath("marker-target"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        // The marker here is a link to a regular file, and a link is not accepted as a marker.
        QVERIFY(QFile::link(target.fileName(), marker));
    } else if (kind != "plain") {
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    int held = -1;
    if (kind == "locked") {
        // flock locks belong to the open file description, so this lock conflicts with the
        // import's own attempt even inside the same process; it is released only after the import.
        held = ::open(QFile::encodeName(marker).constData(), O_RDONLY);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);
    }

    // The stale folders are dealt with by an import into the same store under another name.
    QCOMPARE(import(backup, "new").copied, 1);
    if (held >= 0)
        ::close(held);
    QCOMPARE(QFileInfo::exists(stale), !removed);
    QStringList entries = storeEntries().split(",");
    entries.sort();
    QStringList expected{"new"};
    if (!removed)
        expected.append(name);
    expected.sort();
    QCOMPARE(entries, expected);
    const QStringList info = logTexts(BackupImport::LogKind::Info);
    // The Info line names the removed folder; none is logged when the folder stays.
    QCOMPARE(info.contains("已删除之前中断的导入留下的目录：" + name), removed);
    // Whatever a link pointed at stays as it was.
    if (kind == "folder link")
        QVERIFY(QFile::exists(elsewhere + "/decrypted/message.db"));
}

void tst_BackupImport::cancelRemovesThePartialFolder() {
    const QString backup = m_work->filePath("backup");
    BackupBuilder builder(backup, {});
    // Forty files of 100000 bytes, each filled with one letter, so plenty of work remains when the
    // stop comes.
    for (int i = 0; i < 40; ++i)
        builder.addFile(kApp, "Documents/f" + QByteArray::number(i), QByteArray(100000, char('a' + i % 26)));
    builder.finish();

    // The hook requests the stop once five files are reported copied.
    m_stopAfterCopied = 5;
    QVERIFY_THROWS_EXCEPTION(JobStopped, import(backup, "cancelled"));
    const qsizetype copied = logTexts(BackupImport::LogKind::FileCopied).size();
    // Files copied after the request but before the import notices it are allowed, so only a range
    // is checked.
    QVERIFY(copied > 0);
    QVERIFY(copied < 40);
    QCOMPARE(storeEntries(), QString());
    QCOMPARE(logTexts(BackupImport::LogKind::Cancelled).size(), 1);
}

void tst_BackupImport::existingFolderIsRefused() {
    const QString backup = m_work->filePath("backup");
    BackupBuilder builder(backup, {});
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.finish();
    QCOMPARE(import(backup, "twice").copied, 1);
    // Removing a.txt makes any write by the second import visible: had it copied into the old
    // folder, the file would be back.
    QVERIFY(QFile(m_store + "/twice/a.txt").remove());
    QVERIFY_THROWS_EXCEPTION(UserError, import(backup, "twice"));
    QVERIFY(!QFile::exists(m_store + "/twice/a.txt"));
    // The first import's folder stays, and nothing new is added beside it.
    QCOMPARE(storeEntries(), QString("twice"));
}

// A manifest SQLite cannot read is named as the backup's manifest, in the one text the window and
// the command line both show; nothing is left behind.
void tst_BackupImport::unreadableManifestIsNamed_data() {
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    QTest::newRow("encrypted, decrypted to garbage") << true;
}

void tst_BackupImport::unreadableManifestIsNamed() {
    QFETCH(bool, encrypted);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = encrypted;
    options.password = kPassword;
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.finish();
    QFile manifest(backup + "/Manifest.db");
    QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 4096 bytes of 'x' carry no database header, so SQLite cannot open them; for the encrypted
    // row these bytes are decrypted to garbage first.
    manifest.write(QByteArray(4096, 'x'));
    manifest.close();

    QByteArray password = kPassword;
    const QString said = refusal(backup, "garbage", encrypted ? &password : nullptr);
    QVERIFY2(said.startsWith("备份清单 Manifest.db 无法读取："), qPrintable(said));
    // The message must give a reason after the prefix, not the prefix alone.
    QVERIFY(said.size() > QString("备份清单 Manifest.db 无法读取：").size());
    QCOMPARE(storeEntries(), QString());
}

void tst_BackupImport::encryptedOldFormatIsRefusedClearly() {
    const QString backup = m_work->filePath("old");
    BackupBuilder::Options options;
    options.mbdb = true;
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.finish();
    // An old backup that says it is encrypted.
    fixture::BackupBuilder::Options encrypted;
    encrypted.encrypted = true;
    encrypted.password = kPassword;
    const QString other = m_work->filePath("other");
    // A second, empty encrypted backup, made only to supply a Manifest.plist that says it is
    // encrypted.
    BackupBuilder keyed(other, encrypted);
    keyed.finish();
    QVERIFY(QFile::remove(backup + "/Manifest.plist"));
    QVERIFY(QFile::copy(other + "/Manifest.plist", backup + "/Manifest.plist"));

    QByteArray password = kPassword;
    try {
        import(backup, "old", &password);
        QFAIL("an encrypted old backup was accepted");
    } catch (const UserError& error) {
        QVERIFY2(error.message().contains("格式太旧"), qPrintable(error.message()));
    }
    QVERIFY(password.isEmpty());
    QCOMPARE(storeEntries(), QString());
}

void tst_BackupImport::keyUnwrapFollowsRfc3394() {
    // RFC 3394 section 4.6: 256 bits of key data with a 256-bit key encryption key.
    const QByteArray kek =
        QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    const QByteArray key =
        QByteArray::fromHex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F");
    const QByteArray wrapped = QByteArray::fromHex(
        "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21");
    QCOMPARE(BackupCipher::unwrap(kek, wrapped), key);
    QByteArray damaged = wrapped;
    // One bit is changed in the wrapped data, so the unwrap's integrity check must fail and return
    // an empty key rather than wrong bytes.
    damaged[5] = static_cast<char>(damaged[5] ^ 1);
    QVERIFY(BackupCipher::unwrap(kek, damaged).isEmpty());
}

void tst_BackupImport::backupsAreFoundInAFolderOfBackups() {
    const QString folder = m_work->filePath("MobileSync/Backup");
    for (const char* id : {"00008030-0001", "00008030-0002"}) {
        BackupBuilder builder(folder + "/" + id, {});
        builder.addFile(kApp, "Documents/a.txt", "a");
        builder.finish();
    }
    // A sub-folder that is no backup, which the search must pass over.
    QDir().mkpath(folder + "/not-a-backup");
    const QList<BackupInfo> found = BackupInfo::find(folder);
    QCOMPARE(found.size(), 2);
    // A backup folder given directly is found as the one backup it is.
    QCOMPARE(BackupInfo::find(folder + "/00008030-0002").size(), 1);
    QVERIFY(BackupInfo::find(folder + "/not-a-backup").isEmpty());
}

QTEST_GUILESS_MAIN(tst_BackupImport)
#include "tst_BackupImport.moc"
