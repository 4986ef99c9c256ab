/*
 * Checks the record folder that fixture::buildRecordFolder writes with default options by reading
 * it back through AccountScan, StoreLayout paths, Database and QImageReader. initTestCase builds
 * it once under a temporary directory and requires two accounts, each with a contact list. The
 * other tests compare the files on disk with m_built, the description the builder returns, so its
 * contacts and messages serve as the expected values. Most tests also count that the fixture
 * really carries the awkward cases it is meant to have, such as missing chat tables, missing
 * picture files or voice files, and contacts without extra rows. bigChatFillsTheFirstChatOnly
 * builds its own second folder beside the first.
 */
#include "RecordFixture.h"

#include "store/AccountScan.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

class TestRecordFolder : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void scanListsExactlyTheAccounts();
    void everyAccountHasItsDatabase();
    void contactCasesArePresent();
    void chatTablesMatchTheContacts();
    void picturesCoverEveryFormatAndGap();
    void voiceFilesAreHeaderlessFrames();
    void avatars();
    void bigChatFillsTheFirstChatOnly();

  private:
    QString accountPath(int account) const;
    QTemporaryDir m_dir;
    BuiltFolder m_built;
};

// Maps an account index to its folder through m_built.accountCodes. The index must lie within that
// list, which initTestCase fixes at two entries.
QString TestRecordFolder::accountPath(int account) const {
    return StoreLayout::accountPath(m_built.recordFolder, m_built.accountCodes.at(account));
}

void TestRecordFolder::initTestCase() {
    m_built = buildRecordFolder(m_dir.filePath("records"), Options{});
    QCOMPARE(m_built.accountCodes.size(), 2);
    QCOMPARE(m_built.contacts.size(), 2);
}

// Both lists are sorted because the order in which the scan lists accounts is not part of the
// check, only the set of names.
void TestRecordFolder::scanListsExactlyTheAccounts() {
    QStringList scanned = AccountScan::ScanAccounts(m_built.recordFolder);
    scanned.sort();
    QStringList expected = m_built.accountCodes;
    expected.sort();
    QCOMPARE(scanned, expected);

    // The entries that must be passed over are really there.
    const QDir folder(m_built.recordFolder);
    // The scan result above holds only the account codes, while these checks prove that entries it
    // had to pass over exist: a 32-character folder name, a 31-character folder and a 32-character
    // plain file.
    QVERIFY(QFileInfo(folder.filePath(QString(32, '0'))).isDir());
    bool shortFolder = false, longFile = false, nonHexAccount = false;
    for (const QFileInfo& info : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        shortFolder = shortFolder || (info.isDir() && info.fileName().size() == 31);
        longFile = longFile || (info.isFile() && info.fileName().size() == 32);
    }
    // At least one real account code must fail the 32-lowercase-hex pattern. Because scanned
    // equals accountCodes, the scan must still list that account.
    for (const QString& code : m_built.accountCodes)
        nonHexAccount = nonHexAccount || !QRegularExpression("^[0-9a-f]{32}$").match(code).hasMatch();
    QVERIFY(shortFolder && longFile && nonHexAccount);
}

// For each account, the Friend table must hold exactly as many rows as the fixture's contact list
// for that account.
void TestRecordFolder::everyAccountHasItsDatabase() {
    for (int a = 0; a < m_built.accountCodes.size(); ++a) {
        Database db;
        db.open(StoreLayout::databasePath(accountPath(a)), Database::Mode::ReadOnly);
        Statement count = db.prepare("select count(*) from Friend");
        QVERIFY(count.step());
        QCOMPARE(count.int64(0), m_built.contacts.at(a).size());
    }
}

void TestRecordFolder::contactCasesArePresent() {
    Database db;
    db.open(StoreLayout::databasePath(accountPath(0)), Database::Mode::ReadOnly);
    // The left join keeps contacts that have no Friend_Ext row and gives them a NULL in column 5.
    // noExtRow and bareContact depend on that NULL.
    Statement rows = db.prepare(
        "select Friend.UsrName, NickName, Sex, ConRemark, ConStrRes2, Friend_Ext.UsrName from Friend "
        "left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName");
    QSet<QString> sexes;
    int groups = 0;
    bool blankRemark = false, bob = false, bareContact = false, regionWithoutSign = false, signs = false,
         noExtRow = false, quote = false, chineseNick = false;
    while (rows.step()) {
        const QString user = rows.text(0);
        const QString nick = rows.text(1);
        const QString res2 = rows.text(4);
        // Sex is collected as text and a NULL becomes the word NULL, so the final set can require
        // the values 0, 1 and 2 as well as a missing one.
        sexes << (rows.isNull(2) ? "NULL" : rows.text(2));
        groups += user.endsWith("@chatroom");
        blankRemark = blankRemark || rows.text(3) == "  ";
        bob = bob || rows.text(3) == "Bob";
        // A bare contact has an empty nick name and a NULL remark but does have a Friend_Ext row.
        bareContact = bareContact || (nick.isEmpty() && rows.isNull(3) && !rows.isNull(5));
        regionWithoutSign =
            regionWithoutSign || (res2.contains("<province>Guangdong</province><city>Shenzhen</city>") &&
                                  !res2.contains("<sign>"));
        signs = signs || res2.contains("<sign>");
        noExtRow = noExtRow || rows.isNull(5);
        // A user name containing an apostrophe tests that queries built from user names still
        // work.
        quote = quote || user.contains('\'');
        chineseNick = chineseNick || nick.contains(QStringLiteral("王芳"));
    }
    QCOMPARE(sexes, (QSet<QString>{"0", "1", "2", "NULL"}));
    QVERIFY(groups >= 2);
    QVERIFY(blankRemark && bob && bareContact && regionWithoutSign && signs && noExtRow && quote &&
            chineseNick);
}

// For each contact of the first account, sqlite_master shows whether its chat table exists, and
// this must agree with hasChatTable. Every existing table must have one row per fixture message.
// At least one empty table, one missing table and two filled tables are required.
void TestRecordFolder::chatTablesMatchTheContacts() {
    Database db;
    db.open(StoreLayout::databasePath(accountPath(0)), Database::Mode::ReadOnly);
    int empty = 0, missing = 0, filled = 0;
    for (const Contact& contact : m_built.contacts.at(0)) {
        Statement exists = db.prepare("select count(*) from sqlite_master where type='table' and name=?");
        exists.bind(1, StoreLayout::chatTableName(contact.userName));
        QVERIFY(exists.step());
        QCOMPARE(exists.int64(0) == 1, contact.hasChatTable);
        if (!contact.hasChatTable) {
            ++missing;
            continue;
        }
        Statement count = db.prepare("select count(*) from " + StoreLayout::chatTableName(contact.userName));
        QVERIFY(count.step());
        QCOMPARE(count.int64(0), contact.messages.size());
        count.int64(0) == 0 ? ++empty : ++filled;
    }
    QVERIFY(empty >= 1 && missing >= 1 && filled >= 2);
}

// Looks at every message of type 3 in both accounts and at its three candidate files: full
// picture, partial picture and thumbnail, by index 0, 1 and 2. Any candidate that exists must
// decode. The full pictures together must cover exactly jpeg, png, gif and bmp, and each gap
// pattern must occur at least once.
void TestRecordFolder::picturesCoverEveryFormatAndGap() {
    QSet<QByteArray> fullFormats;
    int onlyPartial = 0, onlyThumbnail = 0, none = 0;
    for (int a = 0; a < m_built.accountCodes.size(); ++a) {
        for (const Contact& contact : m_built.contacts.at(a)) {
            for (const Message& message : contact.messages) {
                if (message.type != 3)
                    continue;
                const QStringList files = StoreLayout::pictureCandidates(
                    accountPath(a), Md5Hex(contact.userName), QString::number(message.mesLocalId));
                const bool full = QFileInfo::exists(files[0]), partial = QFileInfo::exists(files[1]),
                           thumb = QFileInfo::exists(files[2]);
                for (const QString& file : files) {
                    if (QFileInfo::exists(file))
                        QVERIFY2(!QImageReader(file).read().isNull(), qPrintable(file));
                }
                if (full)
                    fullFormats << QImageReader(files[0]).format();
                // The booleans add as 0 or 1, so each counter counts the messages with exactly
                // that combination of files.
                onlyPartial += !full && partial && !thumb;
                onlyThumbnail += !full && !partial && thumb;
                none += !full && !partial && !thumb;
            }
        }
    }
    QCOMPARE(fullFormats, (QSet<QByteArray>{"jpeg", "png", "gif", "bmp"}));
    QVERIFY(onlyPartial > 0 && onlyThumbnail > 0 && none > 0);
}

// For type 34 messages of the first account, a voice file that cannot be opened counts as missing.
// Each present file must lack the "#!AMR" header, consist of whole 32-byte frames (at least 50 of
// them, e.g. 1600 bytes), and start with the byte 0x3C.
void TestRecordFolder::voiceFilesAreHeaderlessFrames() {
    int present = 0, missing = 0;
    for (const Contact& contact : m_built.contacts.at(0)) {
        for (const Message& message : contact.messages) {
            if (message.type != 34)
                continue;
            QFile file(StoreLayout::voicePath(accountPath(0), Md5Hex(contact.userName),
                                              QString::number(message.mesLocalId)));
            if (!file.open(QIODevice::ReadOnly)) {
                ++missing;
                continue;
            }
            ++present;
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.startsWith("#!AMR"));
            QVERIFY(bytes.size() >= 32 * 50 && bytes.size() % 32 == 0);
            QCOMPARE(quint8(bytes.at(0)), quint8(0x3C));
        }
    }
    // Present files must outnumber missing ones, and at least one file must be missing.
    QVERIFY(present > missing && missing > 0);
}

// Any avatar that fails to read, including a missing file, counts as without. large needs both
// width and height above 132, which is met by at least one avatar.
void TestRecordFolder::avatars() {
    int with = 0, without = 0;
    bool large = false;
    for (const Contact& contact : m_built.contacts.at(0)) {
        QImageReader reader(StoreLayout::avatarPath(accountPath(0), Md5Hex(contact.userName)));
        const QImage image = reader.read();
        image.isNull() ? ++without : ++with;
        large = large || (image.width() > 132 && image.height() > 132);
    }
    QVERIFY(with > without && without > 0 && large);
}

// Builds a separate folder, "big", with two accounts and 20,000 big-chat messages. The first
// contact's chat table of the first account must hold exactly that many rows. Because media is
// off, there must be no Img or Usr folder.
void TestRecordFolder::bigChatFillsTheFirstChatOnly() {
    Options options;
    options.accounts = 2;
    options.bigChatMessages = 20'000;
    options.withMedia = false;
    const BuiltFolder built = buildRecordFolder(m_dir.filePath("big"), options);
    const QString first = StoreLayout::accountPath(built.recordFolder, built.accountCodes.at(0));
    const QString user = built.contacts.at(0).at(0).userName;
    Database db;
    db.open(StoreLayout::databasePath(first), Database::Mode::ReadOnly);
    Statement count = db.prepare("select count(*) from " + StoreLayout::chatTableName(user));
    QVERIFY(count.step());
    QCOMPARE(count.int64(0), 20'000);
    QVERIFY(!QFileInfo::exists(first + "Img"));
    QVERIFY(!QFileInfo::exists(first + "Usr"));
}

QTEST_GUILESS_MAIN(TestRecordFolder)
#include "tst_RecordFolder.moc"
