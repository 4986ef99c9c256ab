// The fixture's chat of every message kind: bodies shaped as stored, its files where the phone keeps
// them, and the newer layout's chat list.
#include "KindsChat.h"
#include "RecordFixture.h"

#include "store/AccountStore.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace fixture;

namespace {

// The body without the "<member>:\n" of a received group row.
QString bodyOf(const Message& message) {
    // A row counts as prefixed only when it was received (des 1), its ":\n" is not at the start
    // and no '<' comes before it. That way an XML body that happens to contain ":\n" is left
    // whole. For example, "wxid_member_a:\n<msg/>" gives "<msg/>".
    const qsizetype colon = message.message.indexOf(QLatin1String(":\n"));
    if (message.des == 1 && colon > 0 && !message.message.left(colon).contains(QLatin1Char('<')))
        return message.message.mid(colon + 2);
    return message.message;
}

// The text of the first element of that name, or a null string.
QString elementText(const QString& xml, const QString& name) {
    // Reads forward to the first element with that name and returns its text, including the text
    // of child elements and any CDATA. On a parse error atEnd() becomes true, so the loop stops
    // and a null string is returned.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return {};
}

}  // namespace

class TestKindsChat : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void bodiesAreWellFormedAndCoverEveryKind();
    void receivedRowsCarryTheGroupPrefix();
    void filesLieWhereThePhoneKeepsThem();
    void sessionListNamesEveryChat();

  private:
    QTemporaryDir m_dir;
    QString m_account;
    ModernContact m_chat;
};

// Runs once for the whole class. The account folder is named by the MD5 of the owner's user name.
// The three contacts are the kinds chat, a group member of type 4 and a friend with no chat. The
// session database and the media files are written only after the account exists.
void TestKindsChat::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_account = StoreLayout::accountPath(m_dir.path(), Md5Hex(QStringLiteral("wxid_demo_owner_1")));
    m_chat = KindsChat::contact();
    ModernContact member;
    member.userName = QStringLiteral("wxid_member_a");
    member.nickName = QStringLiteral("阿A");
    member.type = 4;
    ModernContact friendWithoutChat;
    friendWithoutChat.userName = QStringLiteral("wxid_nochat");
    friendWithoutChat.nickName = QStringLiteral("无聊天");
    const QList<ModernContact> contacts{m_chat, member, friendWithoutChat};
    createModernAccount(m_account, contacts, 2);
    writeSessionDatabase(m_account, contacts);
    KindsChat::writeMedia(m_account);
}

void TestKindsChat::bodiesAreWellFormedAndCoverEveryKind() {
    QSet<int> types;
    QSet<int> appTypes;
    // Types 1 and 10000 hold plain text, so only the other bodies are parsed as XML, each through
    // to its end.
    for (const Message& message : m_chat.messages) {
        types.insert(message.type);
        if (message.type == 1 || message.type == 10000)
            continue;
        const QString body = bodyOf(message);
        QXmlStreamReader reader(body);
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY2(!reader.hasError(),
                 qPrintable(QStringLiteral("row %1: %2").arg(message.mesLocalId).arg(reader.errorString())));
        // For app messages, the first <type> element gives the app type, trimmed before
        // conversion.
        if (message.type == 49)
            appTypes.insert(elementText(body, QStringLiteral("type")).trimmed().toInt());
    }
    QCOMPARE(types, (QSet<int>{1, 3, 42, 43, 48, 49, 62, 10000, 10002}));
    QCOMPARE(appTypes, (QSet<int>{3, 5, 6, 19, 24, 33, 36, 51, 57, 62, 2000, 2001}));

    // The forwarded record holds a record of its own inside its CDATA.
    const QString forwarded = bodyOf(m_chat.messages.at(KindsChat::Id::Forwarded - 1));
    // Messages are read at Id - 1 because local ids run from 1 in list order, as
    // receivedRowsCarryTheGroupPrefix checks.
    const QString record = elementText(forwarded, QStringLiteral("recorditem"));
    QVERIFY(record.startsWith(QLatin1String("<recordinfo>")));
    QVERIFY(record.contains(QLatin1String("datatype=\"17\"")));
    QVERIFY(record.contains(QLatin1String("<recordxml><recordinfo>")));
    // A quote of a file carries the quoted message as escaped XML with its own group prefix.
    const QString quote = bodyOf(m_chat.messages.at(KindsChat::Id::QuoteOfFile - 1));
    // The quoted message sits escaped inside <content>. The reader unescapes it, so the text
    // starts with the raw "wxid_member_b:\n" prefix.
    QVERIFY(elementText(quote, QStringLiteral("content")).startsWith(QLatin1String("wxid_member_b:\n<msg>")));
}

void TestKindsChat::receivedRowsCarryTheGroupPrefix() {
    // Matches a user name of letters, digits and _ @ . - at the very start, followed by ":\n".
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z0-9_@.-]+:\n"));
    int received = 0;
    for (qsizetype i = 0; i < m_chat.messages.size(); ++i) {
        const Message& message = m_chat.messages.at(i);
        // Local ids equal list position plus one, the rule the other tests rely on when they read
        // at(Id - 1).
        QCOMPARE(message.mesLocalId, i + 1);
        if (message.des == 0) {
            QVERIFY(!prefix.match(message.message).hasMatch());
            continue;
        }
        ++received;
        // Every received row but the plain notice starts with a user name; the recall and the
        // invitation start with the group's own.
        if (message.type == 10000)
            QVERIFY(!prefix.match(message.message).hasMatch());
        else
            QVERIFY2(prefix.match(message.message).hasMatch(), qPrintable(message.message.left(40)));
    }
    QVERIFY(received > 10);
    // The recall's prefix is the group's own user name, followed directly by a sysmsg body.
    QVERIFY(m_chat.messages.at(KindsChat::Id::Recall - 1)
                .message.startsWith(KindsChat::userName() + QStringLiteral(":\n<sysmsg")));
}

void TestKindsChat::filesLieWhereThePhoneKeepsThem() {
    // Each chat's files sit under a folder named by the MD5 of its user name. The id helper turns
    // a local id into the name part of a path.
    const QString hash = Md5Hex(KindsChat::userName());
    const auto id = [](qint64 localId) { return QString::number(localId); };
    const QByteArray attachment = readBytes(StoreLayout::attachmentPath(
        m_account, hash, id(KindsChat::Id::File), KindsChat::attachmentExtension()));
    QVERIFY(attachment.startsWith("%PDF-1.4\n"));
    QVERIFY(attachment.endsWith("%%EOF\n"));
    const QString fileBody = bodyOf(m_chat.messages.at(KindsChat::Id::File - 1));
    // The file message's totallen must equal the attachment's size in bytes, and its title the
    // fixture's attachment title.
    QCOMPARE(elementText(fileBody, QStringLiteral("totallen")).toLongLong(), attachment.size());
    QCOMPARE(elementText(fileBody, QStringLiteral("title")), KindsChat::attachmentTitle());
    // OpenData/<hash> must hold exactly one file, so no extra attachment is written.
    QVERIFY(QDir(m_account + "OpenData/" + hash).entryList(QDir::Files) == QStringList{"13.pdf"});

    const QByteArray film = readBytes(StoreLayout::videoPath(m_account, hash, id(KindsChat::Id::Video)));
    // Bytes 4 to 7 of an MP4 file hold the "ftyp" box type, and the film must stay under 64 KiB.
    QCOMPARE(film.mid(4, 4), QByteArray("ftyp"));
    QVERIFY2(film.size() < 64 * 1024, qPrintable(QString::number(film.size())));
    QVERIFY(!QImage(StoreLayout::videoThumbnailPath(m_account, hash, id(KindsChat::Id::Video))).isNull());
    // VideoThumbOnly has a thumbnail but no film, and VideoNothing has neither file.
    QVERIFY(!QFile::exists(StoreLayout::videoPath(m_account, hash, id(KindsChat::Id::VideoThumbOnly))));
    QVERIFY(!QImage(StoreLayout::videoThumbnailPath(m_account, hash, id(KindsChat::Id::VideoThumbOnly)))
                 .isNull());
    for (const QString& path :
         {StoreLayout::videoPath(m_account, hash, id(KindsChat::Id::VideoNothing)),
          StoreLayout::videoThumbnailPath(m_account, hash, id(KindsChat::Id::VideoNothing))})
        QVERIFY(!QFile::exists(path));
    QVERIFY(
        !QImage(StoreLayout::locationThumbnailPath(m_account, hash, id(KindsChat::Id::Location))).isNull());
}

void TestKindsChat::sessionListNamesEveryChat() {
    Database db;
    db.open(m_account + "session/session.db");
    Statement rows =
        db.prepare("SELECT UsrName, CreateTime, ConStrRes1 FROM SessionAbstract ORDER BY UsrName");
    QStringList names;
    while (rows.step()) {
        names << rows.text(0);
        const QString hash = Md5Hex(rows.text(0));
        // ConStrRes1 is split after the first two hex digits of the chat's hash, so a hash "ab12…"
        // gives "/session/data/ab/12…". mid(1) drops the leading slash so the path joins onto the
        // account folder, whose path ends in a slash.
        QCOMPARE(rows.text(2), "/session/data/" + hash.left(2) + "/" + hash.mid(2));
        QVERIFY(QFile::exists(m_account + rows.text(2).mid(1)));
        // The chat's session CreateTime must equal the time of its last message.
        if (rows.text(0) == KindsChat::userName())
            QCOMPARE(rows.int64(1), m_chat.messages.constLast().createTime);
    }
    // Only chats that have a table are listed.
    QCOMPARE(names, QStringList{KindsChat::userName()});

    // The chat must also appear in the friend list that AccountStore loads from the account
    // database.
    AccountStore store;
    store.open(StoreLayout::databasePath(m_account));
    store.LoadWXlist(false);
    const FriendRows friends = store.friendList();
    bool listed = false;
    for (int i = 0; i < friends.rows.size(); ++i)
        listed = listed || friends.value(i, "UsrName").toString() == KindsChat::userName();
    QVERIFY(listed);
}

QTEST_GUILESS_MAIN(TestKindsChat)
#include "tst_KindsChat.moc"
