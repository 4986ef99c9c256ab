// Importing computer backups: plain, encrypted and old-format backups made by the fixture's
// builder must come out byte-identical to the record folder they were made from; hostile paths,
// missing or damaged files, a wrong password and a cancel must never leave a half-made folder or
// write outside the new one.

#include "BackupBuilder.h"
#include "BackupTestTree.h"
#include "RecordFixture.h"
#include "backup/BackupCipher.h"
#include "backup/BackupEntries.h"
#include "backup/BackupImport.h"
#include "backup/BackupInfo.h"
#include "base/UserError.h"

#include <QtTest>

using fixture::BackupBuilder;

namespace {
const QString kApp = BackupEntries::appDomain();
const QString kGroup = BackupEntries::groupDomain();
const QByteArray kPassword = "correct horse 电池";

struct Logged {
    QString text;
    BackupImport::LogKind kind;
};
}  // namespace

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
    void cancelRemovesThePartialFolder();
    void existingFolderIsRefused();
    void encryptedOldFormatIsRefusedClearly();
    void keyUnwrapFollowsRfc3394();
    void backupsAreFoundInAFolderOfBackups();

  private:
    BackupImport::Result import(const QString& backup, const QString& name, QByteArray* password = nullptr,
                                std::function<bool()> keepGoing = {});
    QStringList logTexts(BackupImport::LogKind kind) const;
    QString storeEntries() const;

    QTemporaryDir m_records;  // the fixture record folder every backup is made from
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_store;
    QList<Logged> m_log;
};

void tst_BackupImport::initTestCase() {
    fixture::Options options;
    options.accounts = 2;
    options.contacts = 4;
    options.chatContacts = 2;
    options.messagesPerChat = 10;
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
}

BackupImport::Result tst_BackupImport::import(const QString& backup, const QString& name,
                                              QByteArray* password, std::function<bool()> keepGoing) {
    BackupImport::Hooks hooks;
    hooks.log = [this](const QString& text, BackupImport::LogKind kind) { m_log.append({text, kind}); };
    hooks.keepGoing = std::move(keepGoing);
    BackupImport importer(hooks);
    return importer.run(BackupInfo::read(backup), m_store + "/" + name, password);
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
    builder.addTree(kApp, "Documents", m_records.path());
    builder.addFile(kApp, "Library/Preferences/com.tencent.xin.plist", "not part of the records");
    builder.addDirectory(kGroup, "share");
    builder.addFile(kGroup, "share/sessionData.archive", QByteArray(1000, 'g'));
    builder.finish();

    const BackupInfo info = BackupInfo::read(backup);
    QCOMPARE(info.encrypted, encrypted);
    QCOMPARE(info.format, mbdb ? BackupInfo::Format::Mbdb : BackupInfo::Format::ManifestDb);
    QCOMPARE(info.deviceName, QString("测试的 iPhone"));
    QCOMPARE(info.date.toUTC(), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));

    QByteArray password = kPassword;
    const BackupImport::Result result = import(backup, "导入", &password);
    const QString target = m_store + "/导入";
    QCOMPARE(result.failed, 0);
    QCOMPARE(result.skipped, 0);
    QCOMPARE(result.recordFolder, target);
    QVERIFY(password.isEmpty());
    QCOMPARE(treeOf(target, "Shared/"), treeOf(m_records.path()));
    QFile group(target + "/Shared/group.com.tencent.xin/share/sessionData.archive");
    QVERIFY(group.open(QIODevice::ReadOnly));
    QCOMPARE(group.readAll(), QByteArray(1000, 'g'));
    QCOMPARE(storeEntries(), QString("导入"));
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

    QByteArray wrong = "correct horse 电";
    try {
        import(backup, "wrong", &wrong);
        QFAIL("a wrong password was accepted");
    } catch (const UserError& error) {
        QCOMPARE(error.message(), QString("备份密码不正确"));
    }
    QVERIFY(wrong.isEmpty());
    QCOMPARE(storeEntries(), QString());
    QVERIFY(logTexts(BackupImport::LogKind::FileCopied).isEmpty());
    for (const Logged& line : m_log)
        QVERIFY2(!line.text.contains("correct horse"), qPrintable(line.text));

    QVERIFY_THROWS_EXCEPTION(UserError, import(backup, "none", nullptr));
    QCOMPARE(storeEntries(), QString());
}

void tst_BackupImport::hostilePathsAreSkipped_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("climbs out of Documents") << kApp << QByteArray("Documents/../../../escaped");
    QTest::newRow("climbs inside") << kApp << QByteArray("Documents/a/../../escaped");
    QTest::newRow("absolute") << kApp << QByteArray("/tmp/escaped");
    QTest::newRow("NUL inside") << kApp << QByteArray("Documents/escaped\0.txt", 22);
    QTest::newRow("dot component") << kApp << QByteArray("Documents/./escaped");
    QTest::newRow("empty component") << kApp << QByteArray("Documents//escaped");
    QTest::newRow("group climbs out") << kGroup << QByteArray("../../escaped");
    QTest::newRow("group absolute") << kGroup << QByteArray("/escaped");
}

void tst_BackupImport::hostilePathsAreSkipped() {
    QFETCH(QString, domain);
    QFETCH(QByteArray, path);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    BackupBuilder builder(backup, options);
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
    QVERIFY(!skipped.first().contains(QChar(0)));
    // Nothing anywhere in the work folder but the backup and the one new record folder.
    QCOMPARE(storeEntries(), QString("hostile"));
    QCOMPARE(QDir(m_work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(","),
             QString("backup,store"));
    QCOMPARE(treeOf(m_store + "/hostile"), (QMap<QString, QByteArray>{{"good.txt", "good"}}));
    QVERIFY(!QFile::exists("/tmp/escaped"));
}

void tst_BackupImport::missingAndDamagedFilesAreCounted_data() {
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("damage");
    QTest::newRow("plain, missing") << false << "missing";
    QTest::newRow("plain, shorter than listed") << false << "truncate";
    QTest::newRow("encrypted, missing") << true << "missing";
    QTest::newRow("encrypted, truncated") << true << "truncate";
    QTest::newRow("encrypted, flipped last block") << true << "flip";
}

void tst_BackupImport::missingAndDamagedFilesAreCounted() {
    QFETCH(bool, encrypted);
    QFETCH(QString, damage);
    const QString backup = m_work->filePath("backup");
    BackupBuilder::Options options;
    options.encrypted = encrypted;
    options.password = kPassword;
    BackupBuilder builder(backup, options);
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.addFile(kApp, "Documents/b/damaged.bin", QByteArray(5000, 'd'));
    builder.addFile(kApp, "Documents/c.txt", "last");
    builder.finish();
    const QString content = builder.contentPath(kApp, "Documents/b/damaged.bin");
    QFile file(content);
    if (damage == "missing") {
        QVERIFY(file.remove());
    } else if (damage == "truncate") {
        QVERIFY(file.resize(file.size() - 32));
    } else {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() - 1));
        const char last = file.read(1).at(0);
        QVERIFY(file.seek(file.size() - 1));
        file.write(QByteArray(1, static_cast<char>(last ^ 0x55)));
        file.close();
    }

    QByteArray password = kPassword;
    const BackupImport::Result result = import(backup, "damaged", &password);
    QCOMPARE(result.copied, 2);
    QCOMPARE(result.failed, 1);
    const QStringList failed = logTexts(BackupImport::LogKind::FileFailed);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().startsWith("b/damaged.bin  "), qPrintable(failed.first()));
    QCOMPARE(logTexts(BackupImport::LogKind::Incomplete), QStringList{"导入结束，但有 1 个文件失败！！！"});
    QVERIFY(logTexts(BackupImport::LogKind::Done).isEmpty());
    const QMap<QString, QByteArray> tree = treeOf(m_store + "/damaged");
    QCOMPARE(tree.value("a.txt"), QByteArray("first"));
    QCOMPARE(tree.value("c.txt"), QByteArray("last"));
    // A decrypted file that fails its check is not left behind with wrong bytes.
    if (encrypted || damage == "missing")
        QVERIFY(!tree.contains("b/damaged.bin"));
}

void tst_BackupImport::cancelRemovesThePartialFolder() {
    const QString backup = m_work->filePath("backup");
    BackupBuilder builder(backup, {});
    for (int i = 0; i < 40; ++i)
        builder.addFile(kApp, "Documents/f" + QByteArray::number(i), QByteArray(100000, char('a' + i % 26)));
    builder.finish();

    int calls = 0;
    const BackupImport::Result result = import(backup, "cancelled", nullptr, [&] {
        QTest::qWait(30);  // so the throttled pump calls again at once
        return ++calls < 5;
    });
    QVERIFY(result.cancelled);
    QVERIFY(result.copied > 0);
    QVERIFY(result.copied < 40);
    QCOMPARE(storeEntries(), QString());
    QCOMPARE(logTexts(BackupImport::LogKind::Cancelled).size(), 1);
}

void tst_BackupImport::existingFolderIsRefused() {
    const QString backup = m_work->filePath("backup");
    BackupBuilder builder(backup, {});
    builder.addFile(kApp, "Documents/a.txt", "first");
    builder.finish();
    QCOMPARE(import(backup, "twice").copied, 1);
    QVERIFY(QFile(m_store + "/twice/a.txt").remove());
    QVERIFY_THROWS_EXCEPTION(UserError, import(backup, "twice"));
    QVERIFY(!QFile::exists(m_store + "/twice/a.txt"));
    QCOMPARE(storeEntries(), QString("twice"));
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
    QDir().mkpath(folder + "/not-a-backup");
    const QList<BackupInfo> found = BackupInfo::find(folder);
    QCOMPARE(found.size(), 2);
    QCOMPARE(BackupInfo::find(folder + "/00008030-0002").size(), 1);
    QVERIFY(BackupInfo::find(folder + "/not-a-backup").isEmpty());
}

QTEST_GUILESS_MAIN(tst_BackupImport)
#include "tst_BackupImport.moc"
