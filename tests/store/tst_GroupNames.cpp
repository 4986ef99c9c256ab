/*
 * Covers group member names from three sides. RoomData::parse turns the member list XML into a
 * hash from user name to group display name. RoomData::extract cuts that XML out of stored contact
 * values. GroupMemberNames chooses between a group name, a looked-up contact name and the user
 * name. The last test builds an old-layout account database and checks the ContactDirectory that
 * AccountStore reads from its Friend and Friend_Ext tables, including member lists kept in text or
 * in a blob. parse returns no value for damaged XML, and the tests compare the hash only when it
 * does return one.
 */
#include "store/AccountStore.h"
#include "store/Database.h"
#include "store/GroupMemberNames.h"
#include "store/RoomData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Names = QHash<QString, QString>;

class TestGroupNames : public QObject {
    Q_OBJECT
  private slots:
    // Only members with a non-blank DisplayName enter the hash, and other elements such as Flag
    // and MaxCount are ignored. A row that is not well-formed expects no hash at all, so its names
    // column is left empty.
    void parseRoomData_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<Names>("names");

        QTest::newRow("members with and without a group name")
            << "<RoomData><Member UserName=\"wxid_a\"><DisplayName>Al in group</DisplayName></Member>"
               "<Member UserName=\"wxid_b\"><Flag>1</Flag></Member>"
               "<Member UserName=\"wxid_c\"><DisplayName>  </DisplayName></Member>"
               "<MaxCount>500</MaxCount></RoomData>"
            << true << Names{{"wxid_a", "Al in group"}};
        // An empty Member must not take the next member's name.
        QTest::newRow("a name only belongs to its own member")
            << "<RoomData><Member UserName=\"wxid_a\"></Member><Member UserName=\"wxid_b\">"
               "<DisplayName>Bo</DisplayName></Member></RoomData>"
            << true << Names{{"wxid_b", "Bo"}};
        // Entities are decoded in the attribute too, so the key is we&ird.
        QTest::newRow("entities, quotes and a line break come back as characters")
            << "<RoomData><Member UserName=\"we&amp;ird\"><DisplayName>&lt;b&gt; \"Q\" &amp; 'x'\nnext"
               "</DisplayName></Member></RoomData>"
            << true << Names{{"we&ird", "<b> \"Q\" & 'x'\nnext"}};
        QTest::newRow("a declaration before the root")
            << "<?xml version=\"1.0\"?><RoomData><Member UserName=\"u\"><DisplayName>N</DisplayName>"
               "</Member></RoomData>"
            << true << Names{{"u", "N"}};
        // Each damaged row makes parse return nothing rather than the names read so far.
        QTest::newRow("cut short") << "<RoomData><Member UserName=\"wxid_a\"><DisplayName>Al" << false
                                   << Names{};
        QTest::newRow("tags that do not match")
            << "<RoomData><Member UserName=\"a\"><DisplayName>A</Member></RoomData>" << false << Names{};
        QTest::newRow("a bare ampersand")
            << "<RoomData><Member UserName=\"a&b\"/></RoomData>" << false << Names{};
        QTest::newRow("no RoomData at all") << "<other/>" << false << Names{};
        // Nesting beyond the bound is refused as damaged (the list is skipped with the one warning);
        // at the bound it still reads.
        const auto nested = [](const QString& inner, int depth) {
            return QStringLiteral("<x>").repeated(depth) + inner + QStringLiteral("</x>").repeated(depth);
        };
        const QString member = "<Member UserName=\"u\"><DisplayName>N</DisplayName></Member>";
        QTest::newRow("members nested 100,000 deep")
            << "<RoomData>" + nested(member, 100000) + "</RoomData>" << false << Names{};
        QTest::newRow("a display name nested 100,000 deep")
            << "<RoomData><Member UserName=\"u\"><DisplayName>" + nested("N", 100000) +
                   "</DisplayName></Member></RoomData>"
            << false << Names{};
        QTest::newRow("roots nested 100,000 deep")
            << QStringLiteral("<RoomData>").repeated(100000) + QStringLiteral("</RoomData>").repeated(100000)
            << false << Names{};
        // RoomData, Member and DisplayName add three levels to the kMaxDepth minus 3 wrappers, so
        // the display name sits exactly at kMaxDepth.
        QTest::newRow("nested up to the bound")
            << "<RoomData>" + nested(member, RoomData::kMaxDepth - 3) + "</RoomData>" << true
            << Names{{"u", "N"}};
    }

    void parseRoomData() {
        QFETCH(QString, xml);
        QFETCH(bool, wellFormed);
        QFETCH(Names, names);
        const std::optional<Names> parsed = RoomData::parse(xml);
        QCOMPARE(parsed.has_value(), wellFormed);
        if (parsed)
            QCOMPARE(*parsed, names);
    }

    // extract must find the XML among surrounding bytes and stop at the end of the list, leaving
    // out the trailing field. A single length byte is a valid varint here because the XML is
    // shorter than 128 bytes.
    void extractFromStoredValues() {
        const QByteArray xml = "<RoomData><Member UserName=\"u\"/></RoomData>";
        // A protobuf field around the XML, as a contact blob keeps it: tag, varint length, bytes.
        const QByteArray wrapped = QByteArray(
                                       "\x0a\x03"
                                       "a;b"
                                       "\x32",
                                       5) +
                                   char(xml.size()) + xml + "\x38\x01";
        QCOMPARE(RoomData::extract(wrapped), QString::fromUtf8(xml));
        // A plain semicolon member list holds no RoomData, so nothing is extracted.
        QCOMPARE(RoomData::extract("wxid_a;wxid_b"), QString());
        // An unterminated list is handed on whole, so that parsing calls it damaged.
        const QString cut = RoomData::extract("junk<RoomData><Member UserName=\"u\">");
        QCOMPARE(cut, QString("<RoomData><Member UserName=\"u\">"));
        QVERIFY(!RoomData::parse(cut));
    }

    // The lookup answers only for wxid_a and wxid_b; recording each call shows which members reach
    // it and how often.
    void memberNameFallbacks() {
        QStringList asked;
        const GroupMemberNames names(Names{{"wxid_a", "Al in group"}}, [&asked](const QString& user) {
            asked << user;
            return user == "wxid_a" || user == "wxid_b" ? QStringLiteral("contact ") + user : QString();
        });
        QCOMPARE(names.name("wxid_a"), QString("Al in group"));
        QCOMPARE(names.name("wxid_b"), QString("contact wxid_b"));
        // The lookup gives nothing for wxid_c, so the user name itself becomes the name.
        QCOMPARE(names.name("wxid_c"), QString("wxid_c"));
        QCOMPARE(names.name("wxid_b"), QString("contact wxid_b"));
        // The group name wins without a look-up; each other member is looked up once.
        QCOMPARE(asked, QStringList({"wxid_b", "wxid_c"}));
        // Without a hash or a lookup, every member is named by user name.
        QCOMPARE(GroupMemberNames().name("wxid_x"), QString("wxid_x"));
    }

    // The directory the program names group members by, read from the old layout's tables.
    void oldLayoutDirectory() {
        QTemporaryDir dir;
        const QString path = dir.filePath("MM.sqlite");
        QFile(path).open(QIODevice::WriteOnly);
        Database db;
        db.open(path);
        db.exec("create table Friend (UsrName text, NickName text)");
        db.exec(
            "create table Friend_Ext (UsrName text, ConRemark text, ConChatRoomMem text, ConStrRes1 text, "
            "ConStrRes2 text, ConStrRes3 blob)");
        // Quotes, a tag character, an ampersand and a line break in a user name, used both as a
        // contact and as a group name.
        const QString quoted = "o'neil\"<&>\nx";
        Statement addFriend = db.prepare("insert into Friend values (?,?)");
        Statement addExt = db.prepare("insert into Friend_Ext values (?,?,?,?,?,?)");
        // Both statements are reused for every row, so each is reset before it is bound again. The
        // four bindNull calls leave the member list columns empty for plain contacts.
        const auto add = [&](const QString& user, const QVariant& nick, const QVariant& remark) {
            addFriend.reset();
            addFriend.bind(1, user).bind(2, nick).step();
            addExt.reset();
            addExt.bind(1, user).bind(2, remark).bindNull(3).bindNull(4).bindNull(5).bindNull(6).step();
        };
        // A remark is used as stored, surrounding spaces included; a blank or null remark falls
        // back to the nickname.
        add("remarked", "Nick", "  Remark ");
        add("blank_remark", "Nick2", "   ");
        add("null_remark", "Nick3", QVariant());
        add("nothing", "", "");
        add(quoted, "Quoted nick", QVariant());

        const QByteArray xml =
            "<RoomData><Member UserName=\"m\"><DisplayName>M</DisplayName></Member></RoomData>";
        // Groups are contacts too: a Friend row each, the member list in one of the Friend_Ext fields.
        for (const QString& group : {QString("g1@chatroom"), QString("g2@chatroom"), quoted + "@chatroom"}) {
            addFriend.reset();
            addFriend.bind(1, group).bindNull(2).step();
        }
        // g1 keeps only a semicolon member list, which holds no RoomData, so its roomData reads
        // empty.
        db.exec("insert into Friend_Ext (UsrName, ConChatRoomMem) values ('g1@chatroom', 'm;n')");
        Statement inStrRes =
            db.prepare("insert into Friend_Ext (UsrName, ConChatRoomMem, ConStrRes3) values (?,?,?)");
        // g2's XML lies in the ConStrRes3 blob, after three leading bytes.
        inStrRes.bind(1, QString("g2@chatroom"))
            .bind(2, QString("m;n"))
            .bind(3, QVariant(QByteArray("\x12\x01x", 3) + xml));
        inStrRes.step();
        Statement inMembers = db.prepare("insert into Friend_Ext (UsrName, ConChatRoomMem) values (?,?)");
        // The odd-named group keeps its XML directly in ConChatRoomMem, which roomData returns as
        // is.
        inMembers.bind(1, quoted + "@chatroom").bind(2, QString::fromUtf8(xml));
        inMembers.step();

        AccountStore store;
        // The store opens the same file read-only while db still holds it open.
        store.open(path, Database::Mode::ReadOnly);
        const ContactDirectory& contacts = store.contactDirectory();
        QCOMPARE(contacts.displayName("remarked"), QString("  Remark "));
        QCOMPARE(contacts.displayName("blank_remark"), QString("Nick2"));
        QCOMPARE(contacts.displayName("null_remark"), QString("Nick3"));
        // Neither a remark nor a nickname: the user name, as the friend list shows it.
        QCOMPARE(contacts.displayName("nothing"), QString("nothing"));
        QCOMPARE(contacts.displayName("unknown"), QString());
        QCOMPARE(contacts.displayName(quoted), QString("Quoted nick"));

        QCOMPARE(contacts.roomData("g1@chatroom"), QString());
        // Inside a blob: the directory keeps the stored value, and the list is cut out of it on reading.
        QCOMPARE(RoomData::extract(contacts.roomData("g2@chatroom").toUtf8()), QString::fromUtf8(xml));
        QCOMPARE(contacts.roomData(quoted + "@chatroom"), QString::fromUtf8(xml));

        // A store without these tables answers with nothing rather than failing.
        db.exec("drop table Friend_Ext");
        // A fresh store over the changed file: Friend still exists but Friend_Ext does not, and
        // both look-ups answer empty.
        AccountStore without;
        without.open(path, Database::Mode::ReadOnly);
        QCOMPARE(without.contactDirectory().displayName("remarked"), QString());
        QCOMPARE(without.contactDirectory().roomData("g2@chatroom"), QString());
    }
};

QTEST_APPLESS_MAIN(TestGroupNames)
#include "tst_GroupNames.moc"
