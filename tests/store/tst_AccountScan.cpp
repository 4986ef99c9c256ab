/*
 * Checks AccountScan's two directory listings against folders and files made in a fresh temporary
 * directory. ScanFolders is expected to return every subfolder name, hidden ones included.
 * ScanAccounts is expected to return only folder names exactly 32 characters long, leaving out the
 * all-zero name. Files never appear in either list. A missing path, an empty path or a path to a
 * regular file give empty lists, and the optional callback of ScanAccounts is expected to run once
 * for each directory entry.
 */
#include "store/AccountScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAccountScan : public QObject {
    Q_OBJECT
  private slots:
    void entries_data();
    void entries();
    void missingFolder();
    void pumpsBetweenEntries();
};

void TestAccountScan::entries_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QStringList>("allFolders");
    const QString zero(32, '0');
    const QString account = "0123456789abcdef0123456789abcdef";
    // 31 letters plus one CJK character, which is a single UTF-16 unit, make 32 characters: the
    // name counts although it is not hexadecimal, so the rule is on length, not content.
    const QString notHex = QString(31, 'z') + QStringLiteral("我");
    const QString short31(31, 'a');
    const QString file32(32, 'f');
    // Of these four folders only the 32-character hexadecimal one is an account; the 32-character
    // file is not a folder, so it is in neither list.
    QTest::newRow("the usual mix") << QStringList{zero, account, short31, "Library"} << QStringList{file32}
                                   << QStringList{account} << QStringList{zero, account, short31, "Library"};
    QTest::newRow("non-hexadecimal names count")
        << QStringList{notHex, account} << QStringList{} << QStringList{notHex, account}
        << QStringList{notHex, account};
    // One character too many: listed among the folders but not among the accounts.
    QTest::newRow("33 characters") << QStringList{account + "0"} << QStringList{} << QStringList{}
                                   << QStringList{account + "0"};
    QTest::newRow("only files") << QStringList{} << QStringList{file32, "MM.sqlite"} << QStringList{}
                                << QStringList{};
    // A leading dot makes the folder hidden on Unix, yet with 32 characters it still counts in
    // both lists.
    QTest::newRow("hidden account folder")
        << QStringList{"." + QString(31, 'b')} << QStringList{} << QStringList{"." + QString(31, 'b')}
        << QStringList{"." + QString(31, 'b')};
}

void TestAccountScan::entries() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QStringList, accounts);
    QFETCH(QStringList, allFolders);
    // Each row gets its own empty directory, removed when dir goes out of scope.
    QTemporaryDir dir;
    for (const QString& name : folders)
        QVERIFY(QDir(dir.path()).mkdir(name));
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The file system's order is not promised: compare as sets.
    QStringList found = AccountScan::ScanAccounts(dir.path());
    found.sort();
    accounts.sort();
    QCOMPARE(found, accounts);
    QStringList all = AccountScan::ScanFolders(dir.path());
    all.sort();
    allFolders.sort();
    QCOMPARE(all, allFolders);
}

void TestAccountScan::missingFolder() {
    QTemporaryDir dir;
    QVERIFY(AccountScan::ScanAccounts(dir.filePath("nothing here")).isEmpty());
    QVERIFY(AccountScan::ScanFolders(dir.filePath("nothing here")).isEmpty());
    // An empty QString is treated like a missing folder.
    QVERIFY(AccountScan::ScanAccounts(QString()).isEmpty());
    QFile file(dir.filePath("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file in place of the folder gives no entries either.
    QVERIFY(AccountScan::ScanFolders(dir.filePath("plain")).isEmpty());
}

void TestAccountScan::pumpsBetweenEntries() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QString(32, 'c'));
    QDir(dir.path()).mkdir("other");
    QFile file(dir.filePath("f"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    int calls = 0;
    // Two folders and one file: the callback runs for every entry, matching or not, so 3 calls are
    // expected.
    AccountScan::ScanAccounts(dir.path(), [&calls] { ++calls; });
    QCOMPARE(calls, 3);
}

QTEST_APPLESS_MAIN(TestAccountScan)
#include "tst_AccountScan.moc"
