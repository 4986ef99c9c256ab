/*
 * Tests how a stored chat row becomes the text shown in the browser. MessageBody::decode unpacks
 * zstd-compressed bodies under a per-message cap and an unpack budget shared across a chat's rows.
 * MessageRowText strips a group member's prefix, names the sender and applies the reader's labels
 * for XML kinds. ChatRowTexts hands out one MessageRowText per chat hash, each with member names
 * and a fresh budget. raw() builds rows as the message statement returns them, so shown() sees the
 * same sender, mes0 and type0 columns. Unreadable bodies must become one fixed placeholder, never
 * partial or replacement-character text.
 */
#include "ZstdFrames.h"

#include "browse/ChatRowTexts.h"
#include "browse/MessageBody.h"
#include "browse/MessageRowText.h"
#include "store/Md5Hex.h"

#include <QTest>

#include <zstd.h>

// Registering Raw as a metatype lets it serve as a QTest data column.
Q_DECLARE_METATYPE(MessageRowText::Raw)

namespace {
// The placeholder expected wherever a body cannot be read.
const QString kUnreadable = QStringLiteral("[压缩消息，暂无法读取]");

// Bytes wrapped as a QByteArray variant, the form a blob column arrives in.
QVariant blob(const QByteArray& bytes) {
    return QVariant(bytes);
}

// A plain zstd frame of the text's UTF-8 bytes.
QByteArray packed(const QString& text) {
    return ZstdFrames::compress(text.toUtf8());
}

GroupMemberNames members() {
    // wxid_a has a name in the group's list, and wxid_b only through the contact lookup. Any other
    // user gets an empty name, so shown() falls back to the user name.
    return GroupMemberNames({{"wxid_a", "Al in group"}}, [](const QString& user) {
        return user == "wxid_b" ? QStringLiteral("Bob's <contact> name") : QString();
    });
}

// type0 as the message statement gives it.
QVariant statementLabel(int type) {
    // Mirrors the statement's type0 case: types it does not list give a null variant, as the SQL
    // would.
    const QHash<int, QString> labels = {{47, "Emoji"}, {40, "系统"}, {3, "图片"},  {1, "文字"},
                                        {35, "邮件"},  {34, "语音"}, {50, "视频"}, {10000, "提示"}};
    return labels.contains(type) ? QVariant(labels.value(type)) : QVariant();
}

// des 0 or 1 becomes the statement's des0 label and any other value becomes null. mes0 is content
// when one is given, else the raw message, as the case returns message for unlisted types.
MessageRowText::Raw raw(int des, int type, const QVariant& message, const QVariant& compression = {},
                        const QVariant& content = {}) {
    const QVariant sender = des == 0 ? QVariant("我") : des == 1 ? QVariant("对方") : QVariant();
    QVariant mes0 = content;
    if (!mes0.isValid())
        mes0 = message;
    return {des, type, message, compression, sender, mes0, statementLabel(type), {}};
}

// A link app message (subtype 5) with no prefix; its fromusername is what names the sender in a
// group.
const QString kLink =
    "<?xml version=\"1.0\"?>\n<msg>\n\t<appmsg appid=\"\" sdkver=\"0\">\n\t\t<title><![CDATA[标题]]>"
    "</title>\n\t\t<des>描述</des>\n\t\t<type>5</type>\n\t\t<url>https://a</url>\n\t</appmsg>\n"
    "\t<fromusername>wxid_a</fromusername>\n</msg>";
}  // namespace

class TestMessageRowText : public QObject {
    Q_OBJECT
  private slots:
    // When changed is false, decode leaves the variant alone; otherwise text is the expected
    // result.
    void decodeBodies_data() {
        QTest::addColumn<QVariant>("message");
        QTest::addColumn<QVariant>("compression");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QVariant>("text");

        const QString long500 = QString("长消息 ").repeated(500);
        // Plain text with no compression column, or a 0 in it, is left unchanged.
        QTest::newRow("plain text, no column") << QVariant("hello") << QVariant() << false << QVariant();
        QTest::newRow("plain text, column 0") << QVariant("hello") << QVariant(0) << false << QVariant();
        // A null message is not decoded, even when it carries a compression mark.
        QTest::newRow("null message") << QVariant() << QVariant(4) << false << QVariant();
        QTest::newRow("plain zstd text (4)")
            << blob(packed("你好 zstd")) << QVariant(4) << true << QVariant("你好 zstd");
        QTest::newRow("plain zstd of a blob (5)")
            << blob(packed(long500)) << QVariant(5) << true << QVariant(long500);
        // The mark may arrive as the text "4" and is read as the number.
        QTest::newRow("mark as text digits") << blob(packed("x")) << QVariant("4") << true << QVariant("x");
        // Frames that need a dictionary cannot be unpacked here, so marks 2 and 3 give the
        // placeholder.
        QTest::newRow("dictionary row (2)") << blob(ZstdFrames::withDictionaryId(packed("secret")))
                                            << QVariant(2) << true << QVariant(kUnreadable);
        QTest::newRow("dictionary row of a blob (3)") << blob(ZstdFrames::withDictionaryId(packed("secret")))
                                                      << QVariant(3) << true << QVariant(kUnreadable);
        // The frame's own dictionary id overrides a mark of 4.
        QTest::newRow("marked 4 but holds a dictionary frame")
            << blob(ZstdFrames::withDictionaryId(packed("secret"))) << QVariant(4) << true
            << QVariant(kUnreadable);
        // An unknown mark gives the placeholder even for a valid frame.
        QTest::newRow("unknown kind (6)")
            << blob(packed("x")) << QVariant(6) << true << QVariant(kUnreadable);
        // With no mark, the frame's magic bytes alone lead to unpacking.
        QTest::newRow("magic without a column, plain frame")
            << blob(packed("unmarked")) << QVariant() << true << QVariant("unmarked");
        QTest::newRow("magic without a column, dictionary frame")
            << blob(ZstdFrames::withDictionaryId(packed("unmarked"))) << QVariant() << true
            << QVariant(kUnreadable);
        QTest::newRow("frame cut short")
            << blob(packed(long500).left(20)) << QVariant(4) << true << QVariant(kUnreadable);
        QTest::newRow("not zstd at all")
            << blob("plain bytes") << QVariant(4) << true << QVariant(kUnreadable);
        QTest::newRow("unpacks to bytes that are no UTF-8")
            << blob(ZstdFrames::compress("\xff\xfe\x28\xb5")) << QVariant(4) << true << QVariant(kUnreadable);
        // An uncompressed blob is shown as text only if it is valid UTF-8.
        QTest::newRow("uncompressed UTF-8 blob")
            << blob("blob 文字") << QVariant() << true << QVariant("blob 文字");
        QTest::newRow("uncompressed blob, no UTF-8")
            << blob("\x80\x81") << QVariant(0) << true << QVariant(kUnreadable);
        // SQLite handed compressed bytes out as text: they are lost, the placeholder stands.
        QTest::newRow("zstd bytes read as text")
            << QVariant(QString::fromUtf8(packed("lost"))) << QVariant() << true << QVariant(kUnreadable);
        // Text marked as compressed has no bytes to unpack and shows the placeholder.
        QTest::newRow("marked text") << QVariant("odd") << QVariant(4) << true << QVariant(kUnreadable);
    }

    void decodeBodies() {
        QFETCH(QVariant, message);
        QFETCH(QVariant, compression);
        QFETCH(bool, changed);
        QFETCH(QVariant, text);
        const MessageBody::Decoded decoded = MessageBody::decode(message, compression);
        QCOMPARE(decoded.changed, changed);
        if (!changed)
            return;
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.unreadable, text == QVariant(kUnreadable));
        // No result may contain U+FFFD: invalid UTF-8 goes to the placeholder instead of lossy
        // text.
        QVERIFY(!decoded.text.toString().contains(QChar::ReplacementCharacter));
    }

    void oversizedFrameIsRefused() {
        // Highly compressible, so the frame is small but unpacks past the cap.
        const QByteArray huge(MessageBody::kMaxUnpackedBytes + 1, 'a');
        const MessageBody::Decoded decoded = MessageBody::decode(ZstdFrames::compress(huge), 4);
        QVERIFY(decoded.unreadable);
    }

    // The unpacked bytes of one reading of a chat are bounded as a whole: rows are unpacked in turn
    // until the budget is spent, and every compressed row after that shows the placeholder.
    // Rows are given as <kind><length>: z a zstd frame of that many bytes once unpacked, p that much
    // plain text; the pattern says per row r (read) or u (placeholder).
    void unpackBudget_data() {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<qint64>("left");
        QTest::newRow("within the budget")
            << qint64(1000) << QStringList{"z400", "z400"} << "rr" << qint64(200);
        QTest::newRow("exactly the budget")
            << qint64(800) << QStringList{"z400", "z400"} << "rr" << qint64(0);
        // The row that would pass the budget spends the rest of it; later rows, even small ones,
        // are not unpacked at all.
        QTest::newRow("a row past what is left")
            << qint64(1000) << QStringList{"z400", "z400", "z400", "z10"} << "rruu" << qint64(0);
        // The 2000-byte row exceeds the 1000 left, so it takes the rest and is refused; the
        // 10-byte row after it finds nothing.
        QTest::newRow("a small row after a large refused one")
            << qint64(1000) << QStringList{"z2000", "z10"} << "uu" << qint64(0);
        // With a zero budget, plain rows are still read, while a 1-byte frame is refused.
        QTest::newRow("plain rows cost nothing")
            << qint64(0) << QStringList{"p400", "z1", "p400"} << "rur" << qint64(0);
    }

    void unpackBudget() {
        QFETCH(qint64, budget);
        QFETCH(QStringList, rows);
        QFETCH(QString, pattern);
        // A single budget object is passed to every decode in turn; remaining is read with load().
        MessageBody::UnpackBudget spent(budget);
        QString seen;
        for (const QString& row : rows) {
            const QByteArray text(row.mid(1).toInt(), 'a');
            const bool zstd = row.startsWith('z');
            const MessageBody::Decoded decoded =
                zstd ? MessageBody::decode(blob(ZstdFrames::compress(text)), 4, &spent)
                     : MessageBody::decode(blob(text), {}, &spent);
            // Every compressed row reports changed, whether it was read or replaced by the
            // placeholder.
            QVERIFY(!zstd || decoded.changed);
            seen += decoded.unreadable ? 'u' : 'r';
            if (!decoded.unreadable)
                QCOMPARE(decoded.text.toString().toUtf8(), text);
        }
        QCOMPARE(seen, pattern);
        // remaining is clamped at zero before comparing, so a refused row may leave it at zero or
        // below.
        QTEST(qMax<qint64>(0, spent.remaining.load()), "left");
    }

    // A chat of small frames that each unpack to almost the per-message cap: the chat's rows stop
    // at the chat's budget, and the next reading of the chat (forChat again) has the whole budget.
    void chatBudgetAcrossRows() {
        const QByteArray big(MessageBody::kMaxUnpackedBytes - 1, 'a');
        const QVariant frame = blob(ZstdFrames::compress(big));
        // The frame is stored in under 4096 bytes, so the limit that stops later rows is the
        // unpacked size, not the stored size.
        QVERIFY(frame.toByteArray().size() < 4096);
        // For example, a kChatBytes of 3.5 caps would give 3 readable rows; requiring 1 to 7 makes
        // the eight rows always run past the budget.
        const qint64 readable = MessageBody::UnpackBudget::kChatBytes / big.size();
        QVERIFY(readable >= 1 && readable < 8);
        ChatRowTexts texts(ChatRowTexts::Contacts{}, {});
        // The second forChat must start with a full budget, or it would show no rows.
        for (int reading = 0; reading < 2; ++reading) {
            const MessageRowText chat = texts.forChat(Md5Hex("wxid_friend"));
            qint64 shown = 0;
            for (int row = 0; row < 8; ++row) {
                // A received text row marked 4.
                const MessageRowText::Shown out = chat.shown(raw(1, 1, frame, 4));
                if (out.message != QVariant(kUnreadable))
                    ++shown;
                else
                    QCOMPARE(out.content, QVariant(kUnreadable));
            }
            QCOMPARE(shown, readable);
        }
    }

    void splitPrefix_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("content");
        // Only the first line can be a prefix: the name before ":\n" becomes the member and the
        // rest becomes the content.
        QTest::newRow("plain") << "wxid_a:\nhello"
                               << "wxid_a"
                               << "hello";
        QTest::newRow("content with its own colon line") << "wxid_a:\nnote:\nmore"
                                                         << "wxid_a"
                                                         << "note:\nmore";
        QTest::newRow("content that is XML") << "wxid_a:\n<msg/>"
                                             << "wxid_a"
                                             << "<msg/>";
        // A prefix with nothing after it does not count; splitSenderPrefix returns false.
        QTest::newRow("nothing after it") << "wxid_a:\n"
                                          << ""
                                          << "";
        QTest::newRow("no prefix") << "hello"
                                   << ""
                                   << "";
        // The rows show that a first line containing spaces, an empty name, or "\r\n" in place of
        // "\n" is not taken as a prefix.
        QTest::newRow("a sentence with a colon") << "Note this:\nthe end"
                                                 << ""
                                                 << "";
        QTest::newRow("empty name") << ":\nhello"
                                    << ""
                                    << "";
        QTest::newRow("carriage return") << "wxid_a:\r\nhello"
                                         << ""
                                         << "";
    }

    void splitPrefix() {
        QFETCH(QString, text);
        QFETCH(QString, member);
        QFETCH(QString, content);
        QString gotMember;
        QString gotContent;
        // The return value is true only for rows that expect a member, and the out-parameters are
        // checked only then.
        QCOMPARE(MessageRowText::splitSenderPrefix(text, &gotMember, &gotContent), !member.isEmpty());
        if (!member.isEmpty()) {
            QCOMPARE(gotMember, member);
            QCOMPARE(gotContent, content);
        }
    }

    void shownRows_data() {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<MessageRowText::Raw>("row");
        QTest::addColumn<QVariant>("sender");
        QTest::addColumn<QVariant>("content");
        QTest::addColumn<QVariant>("message");

        const QString group = "123@chatroom";
        // The group's own list comes first, then the contact name, then the bare user name.
        QTest::newRow("member with a group name")
            << group << raw(1, 1, "wxid_a:\nhi all") << QVariant("Al in group") << QVariant("hi all")
            << QVariant("hi all");
        QTest::newRow("member known as a contact")
            << group << raw(1, 1, "wxid_b:\nhi") << QVariant("Bob's <contact> name") << QVariant("hi")
            << QVariant("hi");
        QTest::newRow("member known by user name only")
            << group << raw(1, 1, "wxid_c:\nhi") << QVariant("wxid_c") << QVariant("hi") << QVariant("hi");
        // A chat ending in @im.chatroom is treated as a group too.
        QTest::newRow("im.chatroom group") << "9@im.chatroom" << raw(1, 1, "wxid_a:\nhi")
                                           << QVariant("Al in group") << QVariant("hi") << QVariant("hi");
        QTest::newRow("received without a prefix") << group << raw(1, 1, "no prefix") << QVariant("对方")
                                                   << QVariant("no prefix") << QVariant("no prefix");
        // Sent rows (des 0) are never split.
        QTest::newRow("sent row keeps its text") << group << raw(0, 1, "wxid_a:\nmine") << QVariant("我")
                                                 << QVariant("wxid_a:\nmine") << QVariant("wxid_a:\nmine");
        // System text (10000) keeps both texts: content is mes0 with its @ and message is the raw
        // body, neither split.
        QTest::newRow("system text keeps its text")
            << group << raw(1, 10000, "wxid_a:\njoined", {}, "@wxid_a:\njoined") << QVariant("对方")
            << QVariant("@wxid_a:\njoined") << QVariant("wxid_a:\njoined");
        // A des of 2 has a null sender and is not split.
        QTest::newRow("sender mark other than 0 or 1")
            << group << raw(2, 1, "wxid_a:\nodd") << QVariant() << QVariant("wxid_a:\nodd")
            << QVariant("wxid_a:\nodd");
        // A picture is split for the sender and message, while content keeps the placeholder mes0.
        QTest::newRow("picture keeps its placeholder, sender named")
            << group << raw(1, 3, "wxid_a:\n<msg><img/></msg>", {}, "@双击打开图片")
            << QVariant("Al in group") << QVariant("@双击打开图片") << QVariant("<msg><img/></msg>");
        QTest::newRow("no group: a prefix-like text stays")
            << "wxid_friend" << raw(1, 1, "wxid_a:\nhi") << QVariant("对方") << QVariant("wxid_a:\nhi")
            << QVariant("wxid_a:\nhi");
        // The body is decoded before the prefix is split.
        QTest::newRow("compressed group row: decoded, then named")
            << group << raw(1, 1, blob(packed("wxid_a:\n压缩的话")), 4) << QVariant("Al in group")
            << QVariant("压缩的话") << QVariant("压缩的话");
        // A placeholder cannot be split, so the sender falls back to the other-side label.
        QTest::newRow("dictionary group row: placeholder, sender unknown")
            << group << raw(1, 1, blob(ZstdFrames::withDictionaryId(packed("wxid_a:\nx"))), 2)
            << QVariant("对方") << QVariant(kUnreadable) << QVariant(kUnreadable);
        // mes0 is "@" followed by the frame bytes read as text, as the SQL concatenation gives it;
        // shown() rebuilds it as "@" plus the decoded text.
        const QByteArray packedNotice = packed("notice text");
        QTest::newRow("compressed system text keeps its @")
            << "wxid_friend"
            << raw(1, 10000, blob(packedNotice), 4, QVariant("@" + QString::fromUtf8(packedNotice)))
            << QVariant("对方") << QVariant("@notice text") << QVariant("notice text");
        // Voice keeps the placeholder in content, while message is decoded.
        QTest::newRow("compressed voice keeps its placeholder")
            << "wxid_friend" << raw(1, 34, blob(packed("<voicemsg/>")), 4, "@双击播放语音")
            << QVariant("对方") << QVariant("@双击播放语音") << QVariant("<voicemsg/>");
    }

    void shownRows() {
        QFETCH(QString, chat);
        QFETCH(MessageRowText::Raw, row);
        QFETCH(QVariant, sender);
        QFETCH(QVariant, content);
        QFETCH(QVariant, message);
        // The chat name passed here decides whether prefixes are split.
        const MessageRowText texts(chat, members());
        const MessageRowText::Shown shown = texts.shown(row);
        QCOMPARE(shown.sender, sender);
        QCOMPARE(shown.content, content);
        QCOMPARE(shown.message, message);
    }

    // Kinds stored as XML: the label and text the reader gives, in any chat, with group senders
    // from the prefix or else from <fromusername>; notices name nobody.
    void kindRows_data() {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<MessageRowText::Raw>("row");
        QTest::addColumn<QVariant>("sender");
        QTest::addColumn<QVariant>("label");
        QTest::addColumn<QVariant>("content");
        QTest::addColumn<QVariant>("message");

        const QString group = "123@chatroom";
        const QString friendChat = "wxid_friend";
        // The link's text is the label, then the title, then the description on the next line.
        QTest::newRow("link in a friend's chat")
            << friendChat << raw(1, 49, kLink) << QVariant("对方") << QVariant("[链接]")
            << QVariant("[链接] 标题\n描述") << QVariant(kLink);
        QTest::newRow("sent link in a group")
            << group << raw(0, 49, kLink) << QVariant("我") << QVariant("[链接]")
            << QVariant("[链接] 标题\n描述") << QVariant(kLink);
        QTest::newRow("group link with the prefix")
            << group << raw(1, 49, "wxid_b:\n" + kLink) << QVariant("Bob's <contact> name")
            << QVariant("[链接]") << QVariant("[链接] 标题\n描述") << QVariant(kLink);
        // Without a prefix, <fromusername>wxid_a</fromusername> gives the group name "Al in
        // group".
        QTest::newRow("group link without the prefix: named by fromusername")
            << group << raw(1, 49, kLink) << QVariant("Al in group") << QVariant("[链接]")
            << QVariant("[链接] 标题\n描述") << QVariant(kLink);
        QTest::newRow("compressed group link")
            << group << raw(1, 49, blob(packed("wxid_b:\n" + kLink)), 4) << QVariant("Bob's <contact> name")
            << QVariant("[链接]") << QVariant("[链接] 标题\n描述") << QVariant(kLink);
        // An undecodable body gets no label and shows the placeholder.
        QTest::newRow("dictionary-compressed app message: placeholder, no label")
            << group << raw(1, 49, blob(ZstdFrames::withDictionaryId(packed(kLink))), 2) << QVariant("对方")
            << QVariant() << QVariant(kUnreadable) << QVariant(kUnreadable);
        const QString video = "<msg><videomsg playlength=\"65\" fromusername=\"wxid_b\"/></msg>";
        // playlength 65 seconds is shown as 1:05.
        QTest::newRow("group video named by its fromusername")
            << group << raw(1, 43, video) << QVariant("Bob's <contact> name") << QVariant("[视频]")
            << QVariant("[视频] 1:05") << QVariant(video);
        const QString recall =
            "<sysmsg type=\"revokemsg\"><revokemsg><replacemsg><![CDATA[\"Al\" 撤回了一条消息]]>"
            "</replacemsg></revokemsg></sysmsg>";
        // A prefix naming the group itself names nobody, so the sender stays the other-side label.
        QTest::newRow("group notice with the group's prefix names nobody")
            << group << raw(1, 10002, group + ":\n" + recall) << QVariant("对方") << QVariant("[系统消息]")
            << QVariant("\"Al\" 撤回了一条消息") << QVariant(recall);
        QTest::newRow("notice in a friend's chat")
            << friendChat << raw(1, 10002, recall) << QVariant("对方") << QVariant("[系统消息]")
            << QVariant("\"Al\" 撤回了一条消息") << QVariant(recall);
        const QString card = "<msg username=\"wxid_c\" nickname=\"Cy\"/>";
        QTest::newRow("card") << friendChat << raw(0, 42, card) << QVariant("我") << QVariant("[名片]")
                              << QVariant("[名片] Cy") << QVariant(card);
        // An unknown type gets no label and keeps its text.
        QTest::newRow("unknown type, plain text: unchanged")
            << friendChat << raw(1, 9999, "plain") << QVariant("对方") << QVariant() << QVariant("plain")
            << QVariant("plain");
        // A null app message stays null in every column.
        QTest::newRow("null app message") << friendChat << raw(1, 49, QVariant()) << QVariant("对方")
                                          << QVariant() << QVariant() << QVariant();
        // The statement's own types keep their label and text, also when their body is XML.
        QTest::newRow("mail keeps the stored text")
            << friendChat << raw(1, 35, "<msg><title>t</title></msg>") << QVariant("对方") << QVariant("邮件")
            << QVariant("<msg><title>t</title></msg>") << QVariant("<msg><title>t</title></msg>");
        // Types the statement labels, such as Emoji, keep its label and placeholder.
        QTest::newRow("sticker keeps its placeholder")
            << friendChat << raw(1, 47, "<msg><emoji/></msg>", {}, "@Emoji") << QVariant("对方")
            << QVariant("Emoji") << QVariant("@Emoji") << QVariant("<msg><emoji/></msg>");
    }

    void kindRows() {
        QFETCH(QString, chat);
        QFETCH(MessageRowText::Raw, row);
        QFETCH(QVariant, sender);
        QFETCH(QVariant, label);
        QFETCH(QVariant, content);
        QFETCH(QVariant, message);
        const MessageRowText texts(chat, members());
        const MessageRowText::Shown shown = texts.shown(row);
        QCOMPARE(shown.sender, sender);
        QCOMPARE(shown.typeLabel, label);
        QCOMPARE(shown.content, content);
        QCOMPARE(shown.message, message);
    }

    void chatsFoundByHash() {
        QStringList warnings;
        QStringList askedRoomData;
        ChatRowTexts::Contacts contacts;
        // Contact names come from displayName, group member lists from roomData, and chatHash maps
        // each listed user to the hash forChat is given.
        contacts.displayName = [](const QString& user) {
            return user == "wxid_b" ? QString("Bob") : QString();
        };
        contacts.roomData = [&askedRoomData](const QString& group) {
            askedRoomData << group;
            if (group == "good@chatroom")
                // Held inside other bytes, as a contact blob's field holds it.
                return QStringLiteral(
                    "\x12\x05owner<RoomData><Member UserName=\"wxid_a\"><DisplayName>Al</DisplayName>"
                    "</Member></RoomData>\x38\x01");
            if (group == "bad@chatroom")
                return QStringLiteral("<RoomData><Member UserName=\"wxid_a\"><DisplayName>Al</Member>");
            return QString();
        };
        contacts.chatHash = [](const QString& user) { return Md5Hex(user); };
        // Only the listed users can be found by hash; warnings go to the callback.
        ChatRowTexts texts(contacts, {"wxid_b", "good@chatroom", "bad@chatroom", "plain@chatroom"},
                           [&warnings](const QString& text) { warnings << text; });
        const auto senderIn = [&](const QString& group, const QString& member) {
            return texts.forChat(Md5Hex(group)).shown(raw(1, 1, member + ":\nhi")).sender.toString();
        };
        // A user without a group suffix, or a hash not among the listed users, gives a non-group
        // chat.
        QVERIFY(!texts.forChat(Md5Hex("wxid_b")).isGroupChat());
        QVERIFY(!texts.forChat(Md5Hex("unlisted@chatroom")).isGroupChat());
        QCOMPARE(senderIn("good@chatroom", "wxid_a"), QString("Al"));
        QCOMPARE(senderIn("good@chatroom", "wxid_b"), QString("Bob"));
        QCOMPARE(senderIn("plain@chatroom", "wxid_a"), QString("wxid_a"));
        // The damaged list is skipped: contact names and user names still serve, one warning names it.
        QCOMPARE(senderIn("bad@chatroom", "wxid_a"), QString("wxid_a"));
        QCOMPARE(senderIn("bad@chatroom", "wxid_b"), QString("Bob"));
        // Asking again gives the same result without a second warning or lookup.
        QCOMPARE(senderIn("bad@chatroom", "wxid_a"), QString("wxid_a"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.at(0).contains("bad@chatroom"));
        // roomData is asked only once for the damaged group, so a failed parse is remembered too.
        QCOMPARE(askedRoomData.count("bad@chatroom"), 1);
    }
};

// No application object is needed, since ChatRowTexts takes plain callbacks.
QTEST_APPLESS_MAIN(TestMessageRowText)
#include "tst_MessageRowText.moc"
