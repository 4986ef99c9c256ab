// The newer layout of talvik-fixture: what the viewer reads is there and says what it should.
#include "RecordFixture.h"
#include "store/AccountScan.h"
#include "store/AccountStore.h"
#include "store/Md5Hex.h"
#include "store/OwnerAccount.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <zstd.h>

class TestModernFixture : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void oneAccountOfEachLayout();
    void compressedRows();
    void groupAndOwner();

  private:
    // Folder of the second account (index 1). Under Layout::Both this is the newer-layout account:
    // oneAccountOfEachLayout finds four message shard files and WCDB_Contact.sqlite in its DB
    // folder, and finds neither in the first account's.
    QString modernAccount() const {
        return StoreLayout::accountPath(m_built.recordFolder, m_built.accountCodes.at(1));
    }
    QTemporaryDir m_dir;
    fixture::BuiltFolder m_built;
};

// Builds one record folder in the temporary directory, shared by all three tests. Layout::Both
// gives one account of each layout, media files are left out, and each chat gets 20 messages.
void TestModernFixture::initTestCase() {
    fixture::Options options;
    options.layout = fixture::Options::Layout::Both;
    options.withMedia = false;
    options.messagesPerChat = 20;
    m_built = fixture::buildRecordFolder(m_dir.path(), options);
}

void TestModernFixture::oneAccountOfEachLayout() {
    const QString oldDb = StoreLayout::accountPath(m_built.recordFolder, m_built.accountCodes.at(0)) + "DB/";
    // The first account has no message shards and no separate contact file, so it serves as the
    // contrast for the checks on the second.
    QVERIFY(StoreLayout::messageShardPaths(oldDb).isEmpty());
    QVERIFY(!QFile::exists(oldDb + "WCDB_Contact.sqlite"));
    const QString db = modernAccount() + "DB/";
    QCOMPARE(StoreLayout::messageShardPaths(db).size(), 4);
    QVERIFY(QFile::exists(db + "WCDB_Contact.sqlite"));

    AccountStore store;
    store.open(StoreLayout::databasePath(modernAccount()));
    // Loads the contact list without the flag set. The newer account must be read from its contact
    // file, skip nothing, and yield exactly as many friend rows as the fixture wrote for it.
    const AccountStore::LoadResult result = store.LoadWXlist(false);
    QVERIFY(store.usesContactFile());
    QVERIFY(result.skipped.isEmpty());
    const FriendRows rows = store.friendList();
    QCOMPARE(rows.rows.size(), m_built.contacts.at(1).size());
    int withTime = 0;
    // A null Last0ChatT counts as 0 and any other value as 1, so withTime is the number of
    // contacts with a last chat time.
    for (int i = 0; i < rows.rows.size(); ++i)
        withTime += rows.value(i, "Last0ChatT").isNull() ? 0 : 1;
    QCOMPARE(withTime, 7);  // eight chats, the last one empty
}

void TestModernFixture::compressedRows() {
    // The second contact's chat ends with one plain-zstd row and one dictionary row.
    const QString user = m_built.contacts.at(1).at(1).userName;
    AccountStore store;
    store.open(StoreLayout::databasePath(modernAccount()));
    // Only rows with a non-zero WCDB_CT_Message are selected, in CreateTime order. Exactly two are
    // expected, since the third step must fail.
    Statement rows =
        store.database().prepare("select Message, WCDB_CT_Message from " + StoreLayout::chatTableName(user) +
                                 " where WCDB_CT_Message<>0 order by CreateTime");
    QVERIFY(rows.step());
    // A row whose type value is 4 holds a plain zstd frame. It decompresses with no dictionary
    // into a 256-byte buffer, and the buffer is cut to the returned size only after the error
    // check.
    QCOMPARE(rows.int64(1), 4);
    const QByteArray plain = rows.value(0).toByteArray();
    QByteArray text(256, '\0');
    const size_t size =
        ZSTD_decompress(text.data(), size_t(text.size()), plain.constData(), size_t(plain.size()));
    QVERIFY(!ZSTD_isError(size));
    text.resize(qsizetype(size));
    QCOMPARE(QString::fromUtf8(text), QString("这条消息以 zstd 压缩保存"));
    QVERIFY(rows.step());
    // A row whose type value is 2 starts with the zstd frame magic and names dictionary ID 5.
    // Decompressing it without that dictionary must report an error.
    QCOMPARE(rows.int64(1), 2);
    const QByteArray dictionary = rows.value(0).toByteArray();
    QVERIFY(dictionary.startsWith(QByteArray::fromHex("28b52ffd")));
    QCOMPARE(ZSTD_getDictID_fromFrame(dictionary.constData(), size_t(dictionary.size())), 5u);
    QVERIFY(ZSTD_isError(ZSTD_decompress(text.data(), size_t(text.size()), dictionary.constData(),
                                         size_t(dictionary.size()))));
    QVERIFY(!rows.step());
}

void TestModernFixture::groupAndOwner() {
    AccountStore store;
    store.open(StoreLayout::databasePath(modernAccount()));
    store.LoadWXlist(false);
    const ContactDirectory& contacts = store.contactDirectory();
    // Room data keeps the XML escaping as stored, so the test looks for &amp; rather than a bare
    // ampersand.
    QVERIFY(contacts.roomData("5201314@chatroom").contains("<DisplayName>小A &amp; 朋友</DisplayName>"));
    QCOMPARE(contacts.displayName("wxid_member_b"), QString("成员B"));
    QCOMPARE(contacts.displayName("bob_smith"), QString("Bob"));
    // For the newer account the owner's user name, hashed with Md5Hex, must equal that account's
    // folder code. For the first account nothing is found.
    const OwnerAccount owner = OwnerAccount::find(m_built.recordFolder, m_built.accountCodes.at(1));
    QCOMPARE(Md5Hex(owner.userName), m_built.accountCodes.at(1));
    QVERIFY(!owner.nickName.isEmpty());
    QVERIFY(OwnerAccount::find(m_built.recordFolder, m_built.accountCodes.at(0)).isEmpty());
}

QTEST_APPLESS_MAIN(TestModernFixture)
#include "tst_ModernFixture.moc"
