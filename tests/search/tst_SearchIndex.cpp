/*
 * Builds two accounts on disk, one in the old single-file layout and one in the newer layout with
 * shards. Their messages are written while the text a search should see in each one is recorded,
 * and SearchIndex is checked against a brute-force walk of that record. Other cases change the
 * store between or during updates, damage the index file, stop updates partway or rename chat
 * tables. They then check what the next update appends, compares, rereads or rebuilds, and that
 * every hit still points at the right row. Cases that change a store call buildAccounts under a
 * fresh name first, so each starts from untouched stores while sharing one index folder.
 */
#include "RecordFixture.h"
#include "browse/ChatBrowser.h"
#include "search/SearchIndex.h"
#include "search/SearchText.h"
#include "store/AccountStore.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A message of the fixture and the text a search must look at in it.
struct Row {
    // Account folder path, compared by expected() to pick the rows of one account.
    QString account;
    QString chat;  // user name
    qint64 localId;
    qint64 createTime;
    QString searched;  // empty: no text to find
};

// The server id reuses the local id, and compression stays 0 unless a case passes another value.
fixture::Message message(qint64 time, int des, int type, const QString& text, qint64 localId,
                         int compression = 0) {
    fixture::Message m;
    m.createTime = time;
    m.des = des;
    m.type = type;
    m.message = text;
    m.mesLocalId = localId;
    m.mesSvrId = localId;
    m.compression = compression;
    return m;
}

// Texts that carry every kind of query of the table below; "a-b" and "50 percent" are there so
// that a wildcard taken as one would find them.
const QStringList kTexts = {
    "你好世界 hello World",
    "HELLO there, 你们好",
    "emoji 😀😀😀 fun 🎉",
    "say \"quoted\" text",
    "a AND b NEAR(x y) *star* (paren",
    "100% sure a_b c\\d it's",
    "50 percent a-b",
    "世界和平",
};

// Base of every createTime. Each chat adds its own offset (Ann +id, the group +100+id, Bob
// +300+id, the room +500+id), so the chats' rows fall apart in time.
constexpr qint64 kT0 = 1700000000;

// ASCII letters without regard to case, the rest exactly: written out again here so the test does
// not lean on the code it checks.
QString lowerAscii(QString text) {
    // Only 'A'..'Z' move by 32 to lower case; every other character, including non-ASCII letters,
    // must match exactly.
    for (QChar& c : text)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

// Rows and hits are compared by chat user name and local id, e.g. "wxid_ann/1".
QString key(const QString& chat, qint64 localId) {
    return chat + '/' + QString::number(localId);
}

// A copy of the store file beside it with Ann's first message changed; empty on failure.
QString changedCopy(const QString& database) {
    const QString copy = database + ".new";
    // QFile::copy does not overwrite an existing file, so a leftover copy makes this return the
    // empty string.
    if (!QFile::copy(database, copy))
        return {};
    Database db;
    db.open(copy);
    // The table name is Chat_ plus the MD5 hex of the user name; id 1 is Ann's first kTexts row.
    db.exec("update Chat_" + Md5Hex("wxid_ann") + " set Message='换了内容' where MesLocalID=1");
    return copy;
}

}  // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Account folder paths built by StoreLayout from two 32-character ids; they are reset by each
    // buildAccounts call.
    QString m_oldAccount;
    QString m_modernAccount;
    // Every fixture message with the text a search is expected to find in it; expected() reads
    // only this list.
    QList<Row> m_rows;

    // Shared by every SearchIndex here; the file inside differs by account folder, as fileModes
    // checks.
    QString indexFolder() const { return m_dir.filePath("cache/search"); }

    // Builds both accounts anew under name.
    void buildAccounts(const QString& name) {
        // Old rows are dropped so that expected() sees only the accounts just built.
        m_rows.clear();
        const QString record = m_dir.filePath(name);
        m_oldAccount = StoreLayout::accountPath(record, QString(32, 'a'));
        m_modernAccount = StoreLayout::accountPath(record, QString(32, 'b'));
        // Creates the DB subfolders of both accounts before the fixtures write store files into
        // them.
        QDir().mkpath(m_oldAccount + "DB");
        QDir().mkpath(m_modernAccount + "DB");

        // Old layout: a one-to-one chat and a group whose received rows carry "<member>:\n".
        fixture::Contact ann;
        ann.userName = "wxid_ann";
        ann.nickName = "Ann";
        ann.hasChatTable = true;
        fixture::Contact group;
        group.userName = "123@chatroom";
        group.nickName = "Group";
        group.hasChatTable = true;
        // Ids run on across the chats of one account: Ann 1..8, her picture 9, her system text 10,
        // the group 11..18 and its own row 19.
        qint64 id = 1;
        for (const QString& text : kTexts) {
            // des follows id parity: odd ids get 1, even ids 0, which the sender filters and
            // sender labels rely on.
            ann.messages.append(message(kT0 + id, int(id % 2), 1, text, id));
            m_rows.append({m_oldAccount, ann.userName, id, kT0 + id, text});
            ++id;
        }
        ann.messages.append(message(kT0 + id, 1, 3, "<msg><img hello=\"你好\"/></msg>", id));
        // The picture's XML holds "hello" and "你好" in an attribute, yet the row is expected to
        // match nothing.
        m_rows.append({m_oldAccount, ann.userName, id, kT0 + id, ""});
        ++id;
        // A system text: searched without the grid's "@".
        ann.messages.append(message(kT0 + id, 1, 10000, "系统提示 Hello", id));
        m_rows.append({m_oldAccount, ann.userName, id, kT0 + id, "系统提示 Hello"});
        ++id;
        for (const QString& text : kTexts) {
            // The stored text starts with the member id and a newline, while the expected text
            // leaves that prefix out, so "wxid_" and "member:" must find no group rows.
            group.messages.append(message(kT0 + 100 + id, 1, 1, "wxid_member:\n" + text, id));
            m_rows.append({m_oldAccount, group.userName, id, kT0 + 100 + id, text});
            ++id;
        }
        // A des-0 group row carries no member prefix and is searched as written.
        group.messages.append(message(kT0 + 200, 0, 1, "我说你好", id));
        m_rows.append({m_oldAccount, group.userName, id, kT0 + 200, "我说你好"});
        fixture::createAccountDatabase(m_oldAccount, {ann, group});

        // Newer layout: chats in two shards, a compressed row, app messages, a group.
        fixture::ModernContact bob;
        bob.userName = "wxid_bob";
        bob.nickName = "Bob";
        bob.shard = 1;
        fixture::ModernContact room;
        room.userName = "456@chatroom";
        room.nickName = "Room";
        room.members = {"wxid_bob", "wxid_cat"};
        // Gives wxid_cat the display name that hitFields expects as the sender of room rows.
        room.roomData =
            "<RoomData><Member UserName=\"wxid_cat\"><DisplayName>Cat</DisplayName></Member></RoomData>";
        room.shard = 2;
        // Ids restart for the newer account: Bob 1..8, his link 9, the room 10..17.
        id = 1;
        for (const QString& text : kTexts) {
            // Only Bob's row 2 is written with compression 4; the others use 0.
            bob.messages.append(message(kT0 + 300 + id, int(id % 2), 1, text, id, id == 2 ? 4 : 0));
            m_rows.append({m_modernAccount, bob.userName, id, kT0 + 300 + id, text});
            ++id;
        }
        // A link: its title is searched, its XML is not.
        const QString app = "<msg><appmsg><title>你好 hello link</title><type>5</type></appmsg></msg>";
        bob.messages.append(message(kT0 + 400, 1, 49, app, id));
        // The expected text comes from the code under test, so the two checks below tie it to the
        // title and keep the XML out.
        m_rows.append({m_modernAccount, bob.userName, id, kT0 + 400, SearchText::textForSearch(49, app)});
        QVERIFY(m_rows.last().searched.contains("你好 hello link"));
        QVERIFY(!m_rows.last().searched.contains('<'));
        ++id;
        for (const QString& text : kTexts) {
            // Every third id in the room is written with compression 4.
            room.messages.append(
                message(kT0 + 500 + id, 1, 1, "wxid_cat:\n" + text, id, id % 3 == 0 ? 4 : 0));
            m_rows.append({m_modernAccount, room.userName, id, kT0 + 500 + id, text});
            ++id;
        }
        fixture::createModernAccount(m_modernAccount, {bob, room}, 2);
    }

    // The brute-force answer: every fixture row whose searched text holds the query.
    QStringList expected(const QString& account, const QString& text) const {
        // An empty query or an empty expected text matches nothing; otherwise the match ignores
        // ASCII case only.
        QStringList keys;
        for (const Row& row : m_rows)
            if (row.account == account && !text.isEmpty() && !row.searched.isEmpty() &&
                lowerAscii(row.searched).contains(lowerAscii(text)))
                keys.append(key(row.chat, row.localId));
        // Sorted, so that comparing with found() ignores the order of hits.
        keys.sort();
        return keys;
    }

    static QStringList found(const QList<SearchIndex::Hit>& hits) {
        QStringList keys;
        for (const SearchIndex::Hit& hit : hits)
            keys.append(key(hit.chatUserName, hit.localId));
        keys.sort();
        return keys;
    }

    // The FTS index names exactly the stored rows that hold each trigram: nothing stale, nothing
    // missing.
    static bool ftsAgreesWithDocs(const QString& indexPath, const QStringList& trigrams) {
        Database db;
        db.open(indexPath, Database::Mode::ReadOnly);
        for (const QString& trigram : trigrams) {
            QSet<qint64> fromFts;
            Statement fts = db.prepare("select rowid from fts where fts match ?1");
            // Quoted as one phrase, so FTS reads the trigram as plain text.
            fts.bind(1, '"' + trigram + '"');
            while (fts.step())
                fromFts.insert(fts.int64(0));
            QSet<qint64> fromDocs;
            // instr is case-sensitive and has no wildcards, so the trigrams passed in must be
            // exact substrings of the stored bodies.
            Statement docs = db.prepare("select id from docs where instr(body, ?1) > 0");
            docs.bind(1, trigram);
            while (docs.step())
                fromDocs.insert(docs.int64(0));
            // Sets are compared, so neither order nor duplicate rowids matter.
            if (fromFts != fromDocs) {
                qWarning() << trigram << "fts" << fromFts.size() << "docs" << fromDocs.size();
                return false;
            }
        }
        return true;
    }

    // Only the text is set, so kind, sender, dates and limit keep their defaults.
    static QList<SearchIndex::Hit> run(SearchIndex& index, const QString& text) {
        SearchIndex::Query query;
        query.text = text;
        return index.search(query);
    }

  private slots:
    void initTestCase() {
        // UTC makes the day range in filters and the formatted times fall on the fixed fixture
        // seconds.
        qputenv("TZ", "UTC");
        qputenv("XDG_CACHE_HOME", m_dir.filePath("xdg-cache").toUtf8());
        buildAccounts("records");
    }

    void queries_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese 1") << "你";
        QTest::newRow("chinese 2") << "你好";
        QTest::newRow("chinese 3") << "你好世";
        QTest::newRow("chinese 4") << "你好世界";
        QTest::newRow("chinese across a blank") << "界 h";
        QTest::newRow("ascii mixed case") << "hElLo";
        // Two characters, fewer than a trigram, and in a different case from the stored "HELLO"
        // and "hello".
        QTest::newRow("ascii 2 upper") << "HE";
        QTest::newRow("ascii 1") << "w";
        QTest::newRow("emoji 1") << "😀";
        QTest::newRow("emoji 3") << "😀😀😀";
        QTest::newRow("emoji and text") << "fun 🎉";
        QTest::newRow("fts AND") << "a AND b";
        QTest::newRow("fts AND alone") << "AND";
        QTest::newRow("fts NEAR") << "NEAR(x y)";
        QTest::newRow("fts star") << "*star*";
        QTest::newRow("star alone") << "*";
        QTest::newRow("paren") << "(paren";
        QTest::newRow("lone quote") << "\"";
        QTest::newRow("quoted") << "\"quoted\"";
        QTest::newRow("quote in trigram") << "y \"q";
        QTest::newRow("single quote") << "it's";
        QTest::newRow("percent") << "%";
        QTest::newRow("percent after digits") << "0% s";
        // Only the literal "50%" may match; read as a LIKE wildcard it would also find "50
        // percent".
        QTest::newRow("percent as wildcard would find more") << "50%";
        QTest::newRow("underscore") << "a_b";
        QTest::newRow("underscore alone") << "_";
        QTest::newRow("backslash") << "c\\d";
        // "wxid_" occurs only in the stripped group prefixes, so it must find nothing.
        QTest::newRow("group prefix is not searched") << "wxid_";
        QTest::newRow("member colon") << "member:";
        QTest::newRow("app message xml is not searched") << "appmsg";
        QTest::newRow("link title") << "o link";
        QTest::newRow("system text") << "系统提示";
        // No expected text holds "@", so this must find nothing.
        QTest::newRow("no at sign from the grid") << "@";
        // The picture row is expected to match nothing, whatever placeholder text it may be shown
        // with.
        QTest::newRow("picture placeholder") << "双击";
        QTest::newRow("no such text") << "不存在的文字";
    }

    // The index (and the scan for short texts) finds exactly the rows a plain walk finds, in
    // both layouts.
    void queries() {
        QFETCH(QString, text);
        // Both layouts share the query and the index folder; each update builds or refreshes that
        // account's own file.
        for (const QString& account : {m_oldAccount, m_modernAccount}) {
            SearchIndex index(account, indexFolder());
            QVERIFY(index.update());
            const QList<SearchIndex::Hit> hits = run(index, text);
            QCOMPARE(found(hits), expected(account, text));
            // Hits come newest first: createTime never rises along the list.
            for (qsizetype i = 1; i < hits.size(); ++i)
                QVERIFY(hits.at(i - 1).createTime >= hits.at(i).createTime);
        }
    }

    // The reference rule is SQLite's LIKE with the pattern the code makes.
    void likePatternIsLiteral_data() { queries_data(); }
    void likePatternIsLiteral() {
        QFETCH(QString, text);
        Database db;
        QFile(m_dir.filePath("like.sqlite")).open(QIODevice::WriteOnly);
        db.open(m_dir.filePath("like.sqlite"));
        // In SQL, '\\' is one backslash, the escape character that likePattern is checked against.
        Statement like = db.prepare("select ?1 like ?2 escape '\\'");
        for (const QString& body : kTexts) {
            like.reset();
            like.bind(1, body).bind(2, SearchText::likePattern(text));
            QVERIFY(like.step());
            // SQLite's LIKE folds only ASCII case, as lowerAscii does, so both the pattern and
            // SearchText::matches must agree with the plain rule for every text.
            QCOMPARE(like.int64(0) == 1, lowerAscii(body).contains(lowerAscii(text)));
            QCOMPARE(SearchText::matches(body, text), lowerAscii(body).contains(lowerAscii(text)));
        }
    }

    void hitFields() {
        SearchIndex index(m_modernAccount, indexFolder());
        QVERIFY(index.update());
        const QList<SearchIndex::Hit> hits = run(index, "世界和平");
        // "世界和平" is the eighth kTexts entry: Bob's id 8 and the room's id 17.
        QCOMPARE(hits.size(), 2);
        // Newest first: the group's row.
        QCOMPARE(hits.at(0).chatUserName, "456@chatroom");
        QCOMPARE(hits.at(0).chatHash, Md5Hex("456@chatroom"));
        // The sender is the room's display name for wxid_cat, not its user name.
        QCOMPARE(hits.at(0).sender, "Cat");
        // The member prefix is gone from the hit text.
        QCOMPARE(hits.at(0).text, "世界和平");
        QCOMPARE(hits.at(1).chatUserName, "wxid_bob");
        // Bob's id 8 is even, so des is 0 and the sender cell reads "我".
        QCOMPARE(hits.at(1).sender, "我");
        QCOMPARE(hits.at(1).localId, 8);
        QCOMPARE(hits.at(1).createTime, kT0 + 308);
    }

    void filters() {
        SearchIndex index(m_oldAccount, indexFolder());
        QVERIFY(index.update());
        SearchIndex::Query query;
        query.text = "你";
        // The group and one-to-one kinds must split all hits between them with nothing lost or
        // doubled.
        const int all = int(index.search(query).size());
        query.kind = SearchIndex::ChatKind::Group;
        const QList<SearchIndex::Hit> group = index.search(query);
        query.kind = SearchIndex::ChatKind::OneToOne;
        const QList<SearchIndex::Hit> single = index.search(query);
        QCOMPARE(group.size() + single.size(), all);
        for (const SearchIndex::Hit& hit : group)
            QCOMPARE(hit.chatUserName, "123@chatroom");
        for (const SearchIndex::Hit& hit : single)
            QCOMPARE(hit.chatUserName, "wxid_ann");
        query.kind = SearchIndex::ChatKind::All;
        // Sender::Me keeps only des-0 rows.
        query.sender = SearchIndex::Sender::Me;
        for (const SearchIndex::Hit& hit : index.search(query))
            QCOMPARE(hit.des, 0);
        QCOMPARE(index.search(query).size(), 2);  // "你们好" from ann (id 2 is even) and "我说你好"
        query.sender = SearchIndex::Sender::All;
        query.chatUserName = "wxid_ann";
        // Ann is the only one-to-one chat, so filtering by her user name must give what the
        // one-to-one kind gave.
        QCOMPARE(index.search(query).size(), single.size());
        query.chatUserName.clear();
        // The day of kT0 + 1 .. kT0 + 8 in UTC: one second range through DateRange's bounds.
        query.dates = DateRange(QDate(2023, 11, 14), QDate(2023, 11, 14));
        // The bounds are applied half-open, lower included and upper excluded, which the count
        // below mirrors.
        const qint64 lower = query.dates.lowerBound();
        const qint64 upper = query.dates.upperBound();
        int inRange = 0;
        for (const Row& row : m_rows)
            inRange += row.account == m_oldAccount && row.createTime >= lower && row.createTime < upper &&
                       row.searched.contains("你");
        QCOMPARE(index.search(query).size(), inRange);
        // A range before every fixture time finds nothing.
        query.dates = DateRange(QDate(2000, 1, 1), QDate(2000, 1, 2));
        QVERIFY(index.search(query).isEmpty());

        // A limit keeps the newest hits; the total counts them all.
        query.dates = DateRange();
        const QList<SearchIndex::Hit> everything = index.search(query);
        query.limit = 2;
        qint64 total = 0;
        // total receives the count before the limit, here every hit for "你".
        const QList<SearchIndex::Hit> newest = index.search(query, &total);
        QCOMPARE(total, everything.size());
        QCOMPARE(newest.size(), 2);
        QCOMPARE(newest.at(0).localId, everything.at(0).localId);
        QCOMPARE(newest.at(1).localId, everything.at(1).localId);
        // A limit above the number of hits returns them all, and total still equals that number.
        query.limit = 1000;
        QCOMPARE(index.search(query, &total).size(), everything.size());
        QCOMPARE(total, everything.size());
    }

    // A delete made through the program's own grid leaves the index at once; the next update then
    // finds nothing to compare.
    void deleteThroughTheProgram() {
        // A fresh account, so that this delete leaves the stores of other cases alone.
        buildAccounts("delete");
        SearchIndex index(m_oldAccount, indexFolder());
        QVERIFY(index.update());
        // "你好世界" is the first kTexts entry: Ann's id 1 and the group's id 11.
        QCOMPARE(run(index, "你好世界").size(), 2);

        AccountStore store;
        store.open(StoreLayout::databasePath(m_oldAccount));
        ChatBrowser browser;
        browser.setDatabase(&store.database());
        QVERIFY(browser.loadChat(Md5Hex("wxid_ann")));
        QCOMPARE(browser.messages().field(0, "MesLocalID").toInt(), 1);
        // The grid deletes the store row first; the index then drops the same chat hash and id, so
        // store and index agree again.
        browser.messages().deleteRow(0);
        index.removeMessage(Md5Hex("wxid_ann"), 1);
        QCOMPARE(found(run(index, "你好世界")), QStringList{key("123@chatroom", 11)});

        // The index's record of Ann already reflects the delete, so this update compares no chat
        // and rereads none.
        QVERIFY(index.update());
        QCOMPARE(index.lastUpdate().chatsCompared, 0);
        QCOMPARE(index.lastUpdate().chatsRead, 0);
        QCOMPARE(found(run(index, "你好世界")), QStringList{key("123@chatroom", 11)});
    }

    // Rows another program adds or deletes are found at the next update, by appending or by
    // comparing the ids of that chat only.
    void changesByAnotherProgram() {
        buildAccounts("others");
        SearchIndex index(m_modernAccount, indexFolder());
        QVERIFY(index.update());
        const QString shard1 = m_modernAccount + "DB/message_1.sqlite";
        // Ids 50 and 51 come after Bob's highest id 8, so the chat grows only at its end; 51 is
        // written with compression 4.
        fixture::appendModernMessages(shard1, "wxid_bob",
                                      {message(kT0 + 900, 1, 1, "新来的消息 NewOne", 50),
                                       message(kT0 + 901, 0, 1, "又一条 newone", 51, 4)});
        QVERIFY(index.update());
        // Only Bob's chat grew, so exactly one chat is appended and none is reread whole.
        QCOMPARE(index.lastUpdate().chatsAppended, 1);
        QCOMPARE(index.lastUpdate().chatsRead, 0);
        // "NEWONE" finds both "NewOne" and "newone" through ASCII case folding.
        QCOMPARE(found(run(index, "NEWONE")), (QStringList{key("wxid_bob", 50), key("wxid_bob", 51)}));

        {
            Database db;
            db.open(shard1);
            // Deletes the oldest id and id 50: the count falls by two while the highest id stays
            // 51, which only a comparison of ids can resolve.
            db.exec("delete from Chat_" + Md5Hex("wxid_bob") + " where MesLocalID in (1, 50)");
        }
        QVERIFY(index.update());
        QCOMPARE(index.lastUpdate().chatsCompared, 1);
        // Both missing ids, 1 and 50, leave the index, and no other chat is compared.
        QCOMPARE(index.lastUpdate().rowsRemoved, 2);
        QCOMPARE(found(run(index, "newone")), QStringList{key("wxid_bob", 51)});
        QVERIFY(!found(run(index, "你好世界")).contains(key("wxid_bob", 1)));
        QVERIFY(index.update());
        // Nothing has changed since, so there is nothing to append or compare.
        QCOMPARE(index.lastUpdate().chatsCompared + index.lastUpdate().chatsAppended, 0);
    }

    // A store file replaced by a new copy is read again, even when its rows count the same.
    void replacedStoreFile() {
        buildAccounts("replaced");
        SearchIndex index(m_oldAccount, indexFolder());
        QVERIFY(index.update());
        const QString database = StoreLayout::databasePath(m_oldAccount);
        const QString copy = changedCopy(database);
        QVERIFY(!copy.isEmpty());
        // The copy replaces the store file at once, so the index sees another file although every
        // chat keeps the same count and ids.
        QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(database).constData()) == 0);
        QVERIFY(index.update());
        // Both chats of the old account are read again whole.
        QCOMPARE(index.lastUpdate().chatsRead, 2);
        QCOMPARE(found(run(index, "换了内容")), QStringList{key("wxid_ann", 1)});
        // Ann's id 1 no longer holds "你好世界", so only the group's row remains.
        QCOMPARE(found(run(index, "你好世界")), QStringList{key("123@chatroom", 11)});
    }

    // A damaged file, one from another version and one of another account are built anew.
    void untrustedIndexRebuilt_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("other version") << "version";
        QTest::newRow("other account") << "account";
        QTest::newRow("fts table missing") << "fts";
    }
    void untrustedIndexRebuilt() {
        QFETCH(QString, damage);
        buildAccounts("damaged-" + damage);
        QString path;
        {
            SearchIndex index(m_oldAccount, indexFolder());
            QVERIFY(index.update());
            path = index.indexPath();
        }
        // The first two damages work on raw bytes; the others edit the index's own tables through
        // SQL.
        if (damage == "garbage" || damage == "cut") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (damage == "garbage") {
                // Overwrites 8192 bytes from offset 4096 with one repeated byte value.
                file.seek(4096);
                file.write(QByteArray(8192, '\x5a'));
            } else {
                // Cuts the file short at 5000 bytes.
                file.resize(5000);
            }
        } else {
            Database db;
            db.open(path);
            // The meta table keeps a version and an account value; changing either must make the
            // file be rejected.
            if (damage == "version")
                db.exec("update meta set value='0' where key='version'");
            else if (damage == "account")
                db.exec("update meta set value='ffff' where key='account'");
            else
                db.exec("drop table fts");
        }
        SearchIndex index(m_oldAccount, indexFolder());
        QVERIFY(index.update());
        // Every kind of damage ends in a new index whose hits equal the brute-force answer.
        QVERIFY(index.lastUpdate().createdAnew);
        QCOMPARE(found(run(index, "你好")), expected(m_oldAccount, "你好"));
    }

    void fileModes() {
        buildAccounts("modes");
        const QString folder = m_dir.filePath("fresh-cache/search");
        SearchIndex index(m_oldAccount, folder);
        QVERIFY(index.update());
        // The index file lies outside the account's record folder.
        QVERIFY(!index.indexPath().startsWith(m_dir.filePath("modes")));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(index.indexPath()).constData(), &info), 0);
        // The index file and its WAL file are open to their owner only, and the folder is 0700.
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(index.indexPath() + "-wal").constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        // Another account folder gets another file.
        SearchIndex other(m_modernAccount, folder);
        // The path is known without an update and differs per account folder.
        QVERIFY(other.indexPath() != index.indexPath());
    }

    // SQLite and the store find a chat table whatever the case of its name: so does the index,
    // and a hit names the chat by its user name and lower-case hash.
    void chatTableNameCase_data() {
        QTest::addColumn<QString>("table");
        const QString hash = Md5Hex("wxid_ann");
        QTest::newRow("upper-case digits") << "Chat_" + hash.toUpper();
        QTest::newRow("upper-case prefix") << "CHAT_" + hash;
        QTest::newRow("mixed") << "chat_" + hash.left(16).toUpper() + hash.mid(16);
    }
    void chatTableNameCase() {
        QFETCH(QString, table);
        // Spaces in the data tag become dashes, giving each data row its own record folder.
        buildAccounts("case-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        {
            Database db;
            db.open(StoreLayout::databasePath(m_oldAccount));
            // Through another name: SQLite refuses a new name that differs only in case.
            db.exec("alter table Chat_" + Md5Hex("wxid_ann") + " rename to renaming");
            db.exec("alter table renaming rename to \"" + table + '"');
        }
        SearchIndex index(m_oldAccount, indexFolder());
        QVERIFY(index.update());
        const QList<SearchIndex::Hit> hits = run(index, "你好世界");
        // The chat is found under every spelling of its table name, and hits are keyed by user
        // name.
        QCOMPARE(found(hits), (QStringList{key("123@chatroom", 11), key("wxid_ann", 1)}));
        for (const SearchIndex::Hit& hit : hits) {
            if (hit.chatUserName == "wxid_ann") {
                // chatHash stays the lower-case MD5 hex whatever the case of the table's name.
                QCOMPARE(hit.chatHash, Md5Hex("wxid_ann"));
                // Ann's id 1 is odd, so des is 1 and the sender cell reads "对方".
                QCOMPARE(hit.sender, "对方");
            }
        }
        // Unchanged since: nothing read again.
        QVERIFY(index.update());
        // The second update takes the renamed table for the same chat: nothing is reread and
        // nothing is removed.
        QCOMPARE(index.lastUpdate().chatsRead, 0);
        QCOMPARE(index.lastUpdate().chatsRemoved, 0);
    }

    // A chat in two files under names that differ only in case is read from the first, as the
    // window reads it.
    void chatInTwoFilesDifferingInCase() {
        buildAccounts("case-two-files");
        const QString hash = Md5Hex("wxid_bob");
        QString create;
        {
            Database shard1;
            shard1.open(m_modernAccount + "DB/message_1.sqlite");
            // Reads Bob's CREATE statement from shard 1 and upper-cases the hash, making a table
            // in shard 2 whose name differs only in case.
            Statement sql = shard1.prepare("select sql from sqlite_master where name=?1");
            sql.bind(1, "Chat_" + hash);
            QVERIFY(sql.step());
            create = sql.text(0).replace("Chat_" + hash, "Chat_" + hash.toUpper());
        }
        {
            Database shard2;
            shard2.open(m_modernAccount + "DB/message_2.sqlite");
            shard2.exec(create);
        }
        // The only row of the shard-2 table, with an id past Bob's highest.
        fixture::appendModernMessages(m_modernAccount + "DB/message_2.sqlite", "wxid_bob",
                                      {message(kT0 + 950, 1, 1, "只在第二个文件里 hidden", 60)});
        SearchIndex index(m_modernAccount, indexFolder());
        QVERIFY(index.update());
        // The shard-2 table is not read, so its row is never found.
        QVERIFY(run(index, "第二个文件").isEmpty());
        // Bob's shard-1 rows are still indexed next to the room's.
        QCOMPARE(found(run(index, "世界和平")), (QStringList{key("456@chatroom", 17), key("wxid_bob", 8)}));
    }

    // A cancelled build keeps what it committed and the next update finishes it.
    void cancelAndGoOn() {
        buildAccounts("cancel");
        SearchIndex index(m_modernAccount, indexFolder());
        // calls counts progress reports; a stop is requested once one chat is done.
        int calls = 0;
        StopToken stop;
        // update returns false when it has been stopped.
        QVERIFY(!index.update(stop, [&](const SearchIndex::Progress& p) {
            ++calls;
            if (p.chatsDone >= 1)
                stop.requestStop();
        }));
        QVERIFY(calls >= 2);
        QVERIFY(index.update());
        // The newer account has two chats, so only the one left unread is read now.
        QCOMPARE(index.lastUpdate().chatsRead, 1);
        QCOMPARE(found(run(index, "你")), expected(m_modernAccount, "你"));
    }

    // Stopped inside a chat: that chat is undone, the ones before it stay, the next update ends it.
    void cancelInsideAChat() {
        buildAccounts("cancel-inside");
        const QString database = StoreLayout::databasePath(m_oldAccount);
        // Adds 12000 generated rows to the group, starting at kT0 + 10000, so that reading it
        // reports progress many times.
        fixture::appendGeneratedMessages(database, "123@chatroom", 12000, kT0 + 10000, 7);
        SearchIndex index(m_oldAccount, indexFolder());
        bool stoppedInside = false;
        StopToken stop;
        QVERIFY(!index.update(stop, [&](const SearchIndex::Progress& p) {
            // The group is read second; rows reported before its end mean it is being read.
            stoppedInside = p.chatsDone == 1 && p.rowsIndexed > 100;
            if (stoppedInside)
                stop.requestStop();
        }));
        QVERIFY(stoppedInside);
        QVERIFY(index.update());
        // Only the group, whose read was undone, is read again.
        QCOMPARE(index.lastUpdate().chatsRead, 1);
        Database db;
        db.open(database, Database::Mode::ReadOnly);
        // The expected total comes straight from the store through LIKE, independent of the index.
        Statement count = db.prepare("select count(*) from Chat_" + Md5Hex("123@chatroom") +
                                     " where Type=1 and Message like '%晚安%'");
        QVERIFY(count.step());
        QVERIFY(count.int64(0) > 0);
        SearchIndex::Query query;
        query.text = "晚安";
        query.chatUserName = "123@chatroom";
        QCOMPARE(index.search(query).size(), count.int64(0));
    }

    // A chat read again whole (its store file replaced) and stopped halfway keeps the rows it had,
    // and the rows it had begun to add leave the FTS index too: the next chat's rows take their
    // ids, so a stale entry would point at them.
    void cancelWhileReadingAgain() {
        buildAccounts("cancel-again");
        SearchIndex index(m_oldAccount, indexFolder());
        QVERIFY(index.update());
        const QString database = StoreLayout::databasePath(m_oldAccount);
        // The changed copy gets the generated rows before it replaces the store, so the group is
        // both reread whole and long enough to stop inside.
        const QString copy = changedCopy(database);
        QVERIFY(!copy.isEmpty());
        fixture::appendGeneratedMessages(copy, "123@chatroom", 12000, kT0 + 10000, 7);
        QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(database).constData()) == 0);
        // Before the next update the index still holds the old contents of both chats.
        const QStringList before = found(run(index, "你好世界"));
        QCOMPARE(before, (QStringList{key("123@chatroom", 11), key("wxid_ann", 1)}));

        bool stoppedInside = false;
        StopToken stop;
        QVERIFY(!index.update(stop, [&](const SearchIndex::Progress& p) {
            stoppedInside = p.chatsDone == 1 && p.rowsIndexed > 100;
            if (stoppedInside)
                stop.requestStop();
        }));
        QVERIFY(stoppedInside);
        // Ann's chat, read before the stop, has lost the old text at id 1; the group keeps its old
        // rows, and none of its generated rows can be found.
        QCOMPARE(found(run(index, "你好世界")), QStringList{key("123@chatroom", 11)});
        QVERIFY(run(index, "路上注意").isEmpty());
        // For trigrams of the generated rows, the kept group text and Ann's new text, the FTS
        // entries name exactly the rows in docs.
        QVERIFY(ftsAgreesWithDocs(index.indexPath(), {"路上注", "你好世", "换了内"}));

        QVERIFY(index.update());
        // The group, whose reread was undone, is the only chat read again.
        QCOMPARE(index.lastUpdate().chatsRead, 1);
        QCOMPARE(found(run(index, "你好世界")), QStringList{key("123@chatroom", 11)});
        SearchIndex::Query query;
        query.text = "路上注意";
        query.chatUserName = "123@chatroom";
        Database store;
        store.open(database, Database::Mode::ReadOnly);
        Statement count = store.prepare("select count(*) from Chat_" + Md5Hex("123@chatroom") +
                                        " where Type=1 and Message like '%路上注意%'");
        QVERIFY(count.step());
        QVERIFY(count.int64(0) > 0);
        // Every store row with that text in the group is found, and the FTS entries still agree
        // with docs.
        QCOMPARE(index.search(query).size(), count.int64(0));
        QVERIFY(ftsAgreesWithDocs(index.indexPath(), {"路上注", "你好世", "换了内"}));
    }

    // Rows written to the store between two chats of a build: no hit points at a wrong message,
    // and the next update has them all.
    void storeChangesDuringTheBuild() {
        buildAccounts("during");
        SearchIndex index(m_oldAccount, indexFolder());
        const QString database = StoreLayout::databasePath(m_oldAccount);
        bool written = false;
        // A default StopToken never stops; the callback writes to the store once, after the first
        // chat is done.
        QVERIFY(index.update(StopToken(), [&](const SearchIndex::Progress& p) {
            if (p.chatsDone == 1 && !written) {
                written = true;
                // Ann, already read, and the group, not yet read, each get a new row, with ids 40
                // and 41.
                fixture::appendMessages(database, "wxid_ann",
                                        {message(kT0 + 999, 1, 1, "中途加入 during", 40)});
                fixture::appendMessages(database, "123@chatroom",
                                        {message(kT0 + 998, 1, 1, "wxid_member:\n中途加入 during", 41)});
            }
        }));
        QVERIFY(written);
        Database db;
        db.open(database, Database::Mode::ReadOnly);
        // Each hit must point at a store row whose message ends with the hit's text; endsWith
        // allows for the member prefix of group rows.
        auto checkHits = [&](const QList<SearchIndex::Hit>& hits) {
            for (const SearchIndex::Hit& hit : hits) {
                Statement row =
                    db.prepare("select Message from Chat_" + hit.chatHash + " where MesLocalID=?");
                row.bind(1, hit.localId);
                QVERIFY(row.step());
                QVERIFY(row.text(0).endsWith(hit.text));
            }
        };
        // Checks whatever this build took in, without requiring the new rows to be found yet.
        checkHits(run(index, "during"));
        // The next update brings in both new rows, and their hits still point at the right
        // messages.
        QVERIFY(index.update());
        const QList<SearchIndex::Hit> after = run(index, "中途加入");
        QCOMPARE(found(after), (QStringList{key("123@chatroom", 41), key("wxid_ann", 40)}));
        checkHits(after);
    }
};

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_SearchIndex.moc"
