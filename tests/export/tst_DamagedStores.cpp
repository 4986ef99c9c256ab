// Damaged and unusual account stores, opened the way the window and the command-line exporter open
// them (ChatExport: last-chat times, friend list, one chat exported). Each case says what must
// happen: the store opens and its chats show, or it is refused with a message. The store's files
// stay as they were unless the case's behaviour writes (the added column and the stored times).

#include "WriteProtect.h"
#include "base/UserError.h"
#include "export/ChatExport.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Damaged, unusual and locked account stores are built, each store is opened with ChatExport, and
// the result is checked against a table of expected outcomes. Each Case's build lambda writes a
// database file at the path StoreLayout gives for one account and may return a Holder that keeps a
// lock or write protection alive. openOrRefuse then opens the store, lists its chats and exports
// alice's chat to HTML. It compares any refusal message, the listed contacts and the exported text
// with the Case. After the Holder is released, it checks that the store's files changed only in
// the ways the Case allows.
const QString kAccount = "0123456789abcdef0123456789abcdef";
// Alice's chat table is named Chat_ followed by the MD5 hex of her user name, and every builder
// that adds a chat uses this name.
const QString kChat = "Chat_" + Md5Hex("alice");
// These are the chat table's usual columns. Builders reuse the string and edit it, for example
// dropping PRIMARY KEY or adding extra columns, to make the unusual layouts.
const QString kChatColumns =
    "MesLocalID INTEGER PRIMARY KEY, MesSvrID INTEGER, CreateTime INTEGER, Message TEXT, Status INTEGER, "
    "ImgStatus INTEGER, Type INTEGER, Des INTEGER";

// Something a case keeps alive while the store is opened: a lock held by another connection, a
// write protection.
using Holder = std::shared_ptr<void>;

// Cases are built by position, so trailing fields that are left out keep the defaults below. For
// example, "no Friend_Ext table" gives only the name, build, shows and refusal, so it keeps writes
// = true and is checked by content rather than by bytes.
struct Case {
    const char* name;
    // This writes the store at the given database path before ChatExport opens it. A non-null
    // Holder stays alive until the case's checks inside the block are done.
    std::function<Holder(const QString& databasePath)> build;
    bool shows = true;
    QString refusal = {};        // a piece of the message when the store is refused
    int contacts = 2;            // listed when it shows
    QStringList texts = {};      // what alice's exported chat holds
    QString exportRefusal = {};  // a piece of the message when her chat cannot be exported
    // When true, the rows are compared before and after with the Last0ChatT column ignored. When
    // false, the database file and its -wal file must stay byte for byte the same.
    bool writes = true;          // the column is added and the times stored
};

void exec(Database& db, const QString& sql) {
    db.exec(sql);
}

// The file is truncated to zero bytes before it is opened, so every builder starts from an empty
// file even where an earlier build left data at the path.
Database& openNew(Database& db, const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.close();
    db.open(path);
    return db;
}

// Friend, Friend_Ext, alice with a chat of three texts and bob without one.
void contacts(Database& db, const QString& friendColumns = "UsrName TEXT, NickName TEXT, Sex INTEGER") {
    exec(db, "CREATE TABLE Friend (" + friendColumns + ")");
    exec(db, "CREATE TABLE Friend_Ext (UsrName TEXT, ConRemark TEXT, ConStrRes2 TEXT)");
    exec(db, "INSERT INTO Friend (UsrName, NickName) VALUES ('alice', 'Alice'), ('bob', 'Bob')");
    exec(db, "INSERT INTO Friend_Ext (UsrName, ConRemark) VALUES ('alice', ''), ('bob', '')");
}

// The tail is appended after the closing parenthesis, which is how " WITHOUT ROWID" reaches the
// CREATE TABLE. The insert names five columns, so any replacement column list must keep them.
void chat(Database& db, const QString& columns = kChatColumns, const QString& tail = QString()) {
    exec(db, "CREATE TABLE " + kChat + " (" + columns + ")" + tail);
    // The three texts hello, world and bye form the 'all' list that most cases expect to find in
    // the export.
    exec(db, "INSERT INTO " + kChat +
                 " (MesLocalID, CreateTime, Message, Type, Des) VALUES (1, 1600000000, 'hello', 1, 0), "
                 "(2, 1600000100, 'world', 1, 1), (3, 1600000200, 'bye', 1, 0)");
}

Holder goodStore(const QString& path) {
    Database db;
    openNew(db, path);
    contacts(db);
    chat(db);
    return {};
}

// QFile closes when it goes out of scope, so the bytes are on disk before the caller goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, so a -wal file that is missing both
    // before and after compares as equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A second connection holding a lock until the case ends.
Holder lockedBy(const QString& path, const QString& begin) {
    // The connection is returned as the Holder, and the shared_ptr<void> keeps it, and with it the
    // open transaction, alive until the holder is released.
    auto db = std::make_shared<Database>();
    db->open(path);
    db->exec(begin);
    // A write inside the transaction makes sure the connection actually holds its lock, whatever
    // the begin statement was.
    db->exec("CREATE TABLE IF NOT EXISTS Other (x)");
    return db;
}

const QList<Case>& cases() {
    // The table is built once, on first use, so the data function and the test function see the
    // same indexes.
    static const QList<Case> table = [] {
        const QStringList all = {"hello", "world", "bye"};
        QList<Case> t;
        t.append({"good store", goodStore, true, {}, 2, all});
        t.append({"not SQLite",
                  [](const QString& p) {
                      // 4096 bytes of 'x' have no SQLite header, so opening the file must fail.
                      writeBytes(p, QByteArray(4096, 'x'));
                      return Holder();
                  },
                  false,
                  "not a database",
                  0,
                  {},
                  {},
                  false});
        t.append({"truncated",
                  [](const QString& p) {
                      {
                          Database db;
                          openNew(db, p);
                          contacts(db);
                          chat(db);
                          // 200 extra rows are added, each with a 500-digit zero-padded message,
                          // which makes at least 100000 bytes of text. Cutting the file in half
                          // then removes pages that the header still counts.
                          exec(
                              db,
                              "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 200) "
                              "INSERT INTO " +
                                  kChat +
                                  " (CreateTime, Message) SELECT 1600000300 + v, printf('%0500d', v) FROM n");
                      }
                      const QByteArray whole = readBytes(p);
                      writeBytes(p, whole.left(whole.size() / 2));
                      return Holder();
                  },
                  false,
                  "malformed",
                  0,
                  {},
                  {},
                  false});
        t.append({"empty file",
                  [](const QString& p) {
                      // An empty file opens as a database with no tables, so the refusal is
                      // expected to name the missing Friend table.
                      writeBytes(p, {});
                      return Holder();
                  },
                  false,
                  "Friend",
                  0,
                  {},
                  {},
                  false});
        t.append({"a folder in place of the database",
                  [](const QString& p) {
                      // A directory is created at the database path itself, so the path exists but
                      // is not a file.
                      QDir().mkpath(p);
                      return Holder();
                  },
                  false,
                  "不存在！请重新传输！",
                  0,
                  {},
                  {},
                  false});
        t.append({"read-only file",
                  [](const QString& p) {
                      goodStore(p);
                      auto guard = std::make_shared<WriteProtect>(p);
                      // An empty Holder here means the protection could not be applied.
                      // openOrRefuse then skips the case rather than testing a writable file.
                      return guard->ok() ? Holder(guard) : Holder();
                  },
                  true,
                  {},
                  2,
                  all,
                  {},
                  false});
        t.append({"read-only folder",
                  [](const QString& p) {
                      goodStore(p);
                      // The directory holding the database is protected, not the file, so SQLite
                      // cannot create journal or -wal files next to the database.
                      auto guard = std::make_shared<WriteProtect>(QFileInfo(p).absolutePath());
                      return guard->ok() ? Holder(guard) : Holder();
                  },
                  true,
                  {},
                  2,
                  all,
                  {},
                  false});
        t.append({"no Friend table",
                  [](const QString& p) {
                      Database db;
                      openNew(db, p);
                      chat(db);
                      return Holder();
                  },
                  false,
                  "no such table: Friend",
                  0,
                  {},
                  {},
                  false});
        t.append({"no Friend_Ext table",
                  [](const QString& p) {
                      goodStore(p);
                      Database db;
                      db.open(p);
                      // The store is built complete and then the table is dropped, so Friend and
                      // the chat are still present.
                      exec(db, "DROP TABLE Friend_Ext");
                      return Holder();
                  },
                  false, "Friend_Ext"});
        t.append({"no chat table",
                  [](const QString& p) {
                      Database db;
                      // With no Chat_ table, the store must still open and list both friends, but
                      // exporting alice has to be refused with the given message.
                      openNew(db, p);
                      contacts(db);
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  {},
                  "没有东西可以导出"});
        t.append({"Friend without NickName",
                  [](const QString& p) {
                      Database db;
                      openNew(db, p);
                      // Friend has UsrName and Sex but no NickName, so contacts() cannot be used,
                      // because its insert names NickName.
                      exec(db, "CREATE TABLE Friend (UsrName TEXT, Sex INTEGER)");
                      exec(db, "CREATE TABLE Friend_Ext (UsrName TEXT, ConRemark TEXT, ConStrRes2 TEXT)");
                      exec(db, "INSERT INTO Friend (UsrName) VALUES ('alice'), ('bob')");
                      chat(db);
                      return Holder();
                  },
                  false, "NickName"});
        t.append({"chat table without Des",
                  [](const QString& p) {
                      Database db;
                      openNew(db, p);
                      contacts(db);
                      // This is the usual column list without Des, and only one row is inserted.
                      exec(db, "CREATE TABLE " + kChat +
                                   " (MesLocalID INTEGER PRIMARY KEY, MesSvrID INTEGER, CreateTime INTEGER, "
                                   "Message TEXT, Status INTEGER, ImgStatus INTEGER, Type INTEGER)");
                      exec(db, "INSERT INTO " + kChat +
                                   " (CreateTime, Message, Type) VALUES (1600000000, 'hello', 1)");
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  {},
                  "Des"});
        t.append({"extra columns",
                  [](const QString& p) {
                      Database db;
                      openNew(db, p);
                      // Extra columns are placed before, between and after the expected ones, so
                      // reading by position would pick the wrong values.
                      contacts(
                          db,
                          "UsrName TEXT, Extra1 BLOB, NickName TEXT, Sex INTEGER, Extra2 TEXT DEFAULT 'x'");
                      chat(db, "Extra0 TEXT DEFAULT 'e', " + kChatColumns + ", Extra9 REAL DEFAULT 1.5");
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  all});
        t.append({"NULLs",
                  [](const QString& p) {
                      goodStore(p);
                      Database db;
                      db.open(p);
                      // The contact with a NULL UsrName is still listed, which is why this case
                      // expects 3 contacts. Row 4 has only its MesLocalID set, and row 2 loses its
                      // Type and Des.
                      exec(db, "INSERT INTO Friend (UsrName, NickName, Sex) VALUES (NULL, NULL, NULL)");
                      exec(db, "INSERT INTO Friend_Ext (UsrName) VALUES (NULL)");
                      exec(db, "INSERT INTO " + kChat + " (MesLocalID) VALUES (4)");
                      exec(db, "UPDATE " + kChat + " SET Type = NULL, Des = NULL WHERE MesLocalID = 2");
                      return Holder();
                  },
                  true,
                  {},
                  3,
                  all});
        t.append(
            {"non-UTF-8 bytes and NULs",
             [](const QString& p) {
                 goodStore(p);
                 Database db;
                 db.open(p);
                 // These byte strings are stored as TEXT that is not valid UTF-8, and one of them
                 // has a NUL inside it. The last row holds a raw BLOB. The export must still
                 // contain the three original texts and one more.
                 exec(db,
                      "UPDATE Friend SET NickName = CAST(x'416cff69fe6365' AS TEXT) WHERE UsrName = 'alice'");
                 exec(db, "INSERT INTO " + kChat +
                              " (CreateTime, Message, Type, Des) VALUES (1600000300, "
                              "CAST(x'6b656570006c6f7374' AS "
                              "TEXT), 1, 0), (1600000400, CAST(x'c3ff80e4b8ad' AS TEXT), 1, 1), "
                              "(1600000500, x'00ff', 1, 1)");
                 return Holder();
             },
             true,
             {},
             2,
             {"hello", "world", "bye", "keep"}});
        t.append({"wrong column types",
                  [](const QString& p) {
                      goodStore(p);
                      Database db;
                      db.open(p);
                      // Sex gets text and NickName gets a real, which SQLite stores as given. The
                      // new rows put text, a blob and non-integer values in integer columns, and
                      // the integer 42 in Message.
                      exec(db, "UPDATE Friend SET Sex = 'female', NickName = 12.5");
                      exec(db, "INSERT INTO " + kChat +
                                   " (CreateTime, Message, Type, Des) VALUES ('yesterday', 42, '1', 'me'), "
                                   "(x'01', 'blob time', 1.0, 0)");
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  {"hello", "world", "bye", "42", "blob time"}});
        t.append({"negative and huge times",
                  [](const QString& p) {
                      goodStore(p);
                      Database db;
                      db.open(p);
                      // These times are -1, the largest 64-bit integer and a real far beyond that
                      // range, and each message must still appear in the export.
                      exec(db, "INSERT INTO " + kChat +
                                   " (CreateTime, Message, Type, Des) VALUES (-1, 'before 1970', 1, 0), "
                                   "(9223372036854775807, 'far future', 1, 1), (1e300, 'real time', 1, 0)");
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  {"hello", "world", "bye", "before 1970", "far future", "real time"}});
        t.append({"duplicated MesLocalID",
                  [](const QString& p) {
                      Database db;
                      openNew(db, p);
                      contacts(db);
                      // Without PRIMARY KEY, MesLocalID can repeat, and all three rows are then
                      // set to 1.
                      chat(db, QString(kChatColumns).replace("INTEGER PRIMARY KEY", "INTEGER"));
                      exec(db, "UPDATE " + kChat + " SET MesLocalID = 1");
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  all});
        t.append({"Friend with a rowid column",
                  [](const QString& p) {
                      Database db;
                      openNew(db, p);
                      // A declared column named rowid hides the built-in rowid, so a query that
                      // asks for rowid gets this column, which defaults to 5 for both friends.
                      contacts(db, "UsrName TEXT, NickName TEXT, Sex INTEGER, rowid INTEGER DEFAULT 5");
                      chat(db);
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  all});
        t.append(
            {"Friend without rowid",
             [](const QString& p) {
                 Database db;
                 openNew(db, p);
                 // Friend has no rowid at all, and Friend_Ext gets no rows, so remarks are missing
                 // for both friends.
                 exec(db,
                      "CREATE TABLE Friend (UsrName TEXT PRIMARY KEY, NickName TEXT, Sex INTEGER) WITHOUT "
                      "ROWID");
                 exec(db, "CREATE TABLE Friend_Ext (UsrName TEXT, ConRemark TEXT, ConStrRes2 TEXT)");
                 exec(db, "INSERT INTO Friend (UsrName, NickName) VALUES ('alice', 'Alice'), ('bob', 'Bob')");
                 chat(db);
                 return Holder();
             },
             true,
             {},
             2,
             all});
        Case chatRowid{"chat table with a rowid column",
                       [](const QString& p) {
                           Database db;
                           openNew(db, p);
                           contacts(db);
                           chat(db, kChatColumns + ", rowid INTEGER");
                           return Holder();
                       },
                       true,
                       {},
                       2,
                       all};
        t.append(chatRowid);
        Case chatWithoutRowid{"chat table without rowid",
                              [](const QString& p) {
                                  Database db;
                                  openNew(db, p);
                                  contacts(db);
                                  chat(db, kChatColumns, " WITHOUT ROWID");
                                  return Holder();
                              },
                              true,
                              {},
                              2,
                              all};
        t.append(chatWithoutRowid);
        // Another program is writing: reading works, the times stay in memory.
        t.append({"reserved by another connection",
                  [](const QString& p) {
                      goodStore(p);
                      return lockedBy(p, "BEGIN IMMEDIATE");
                  },
                  true,
                  {},
                  2,
                  all,
                  {},
                  false});
        t.append({"locked by another connection",
                  [](const QString& p) {
                      goodStore(p);
                      return lockedBy(p, "BEGIN EXCLUSIVE");
                  },
                  false,
                  "locked",
                  0,
                  {},
                  {},
                  false});
        // A copy taken while the phone app had it open: the chat lives only in the -wal file.
        t.append({"WAL database with its -wal file",
                  [](const QString& p) {
                      const QString staging = p + ".staging";
                      Database db;
                      // The store is built under a staging name so that a second copy can be taken
                      // of the file and its -wal while this connection is still open.
                      openNew(db, staging);
                      exec(db, "PRAGMA journal_mode=WAL");
                      // With automatic checkpoints off, the tables and rows written after the
                      // switch to WAL stay in the -wal file instead of being copied into the main
                      // file.
                      exec(db, "PRAGMA wal_autocheckpoint=0");
                      contacts(db);
                      chat(db);
                      // The copy is made before close, because closing the last connection can
                      // checkpoint the -wal into the main file and remove it.
                      QFile::copy(staging, p);
                      QFile::copy(staging + "-wal", p + "-wal");
                      db.close();
                      QFile::remove(staging);
                      return Holder();
                  },
                  true,
                  {},
                  2,
                  all});
        return t;
    }();
    return table;
}

// Every table's rows as text, the added Last0ChatT left out, read from a copy so that the store's
// own files (a -wal among them) stay untouched.
QString contentOf(const QString& path, const QString& scratch) {
    // Any earlier scratch copy is removed first, so a -wal left there by an earlier call cannot be
    // paired with a new main file.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    const QString copy = scratch + "/copy.sqlite";
    // The -wal file is copied next to the main file under the matching name, so opening the copy
    // still sees rows that exist only in the -wal.
    for (const char* suffix : {"", "-wal"}) {
        if (QFile::exists(path + suffix))
            QFile::copy(path + suffix, copy + suffix);
    }
    QString out;
    Database db;
    db.open(copy);
    QStringList tables;
    Statement list = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (list.step())
        tables << list.text(0);
    for (const QString& table : tables) {
        QStringList columns;
        Statement info = db.prepare("SELECT name FROM pragma_table_info(?)");
        info.bind(1, table);
        while (info.step()) {
            // Last0ChatT is the column the exporter may add, so leaving it out lets a store with
            // that column added compare equal to the one before.
            if (info.text(0) != "Last0ChatT")
                columns << "quote(\"" + info.text(0) + "\")";
        }
        Statement rows =
            db.prepare("SELECT " + columns.join(" || ',' || ") + " FROM \"" + table + "\" ORDER BY 1");
        out += table + ":";
        while (rows.step())
            out += rows.text(0) + ";";
        out += "\n";
    }
    return out;
}

}  // namespace

class TestDamagedStores : public QObject {
    Q_OBJECT
  private slots:
    void openOrRefuse_data();
    void openOrRefuse();
};

void TestDamagedStores::openOrRefuse_data() {
    QTest::addColumn<int>("index");
    // Each case becomes a data row named after it, and only its index is passed, because Case
    // holds a std::function.
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases().at(i).name) << i;
}

void TestDamagedStores::openOrRefuse() {
    QFETCH(int, index);
    const Case& c = cases().at(index);
    QTemporaryDir dir;
    const QString records = dir.filePath("records");
    // The database path is taken from StoreLayout, so it matches where ChatExport looks for the
    // account under records.
    const QString accountPath = StoreLayout::accountPath(records, kAccount);
    const QString database = StoreLayout::databasePath(accountPath);
    QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
    QString before;
    QByteArray bytesBefore;
    QByteArray walBefore;
    {
        Holder held = c.build(database);
        // The protection is tested by the case's name: a read-only case whose build returned no
        // Holder could not be protected on this file system.
        if (QString(c.name).startsWith("read-only") && !held)
            QSKIP("this file system cannot protect a file from the owner");
        bytesBefore = readBytes(database);
        walBefore = readBytes(database + "-wal");
        // Content is read before ChatExport runs, and only for cases that may write. The others
        // are compared by raw bytes.
        if (c.writes)
            before = contentOf(database, dir.filePath("before"));

        QString refusal;
        QStringList listed;
        QString exported;
        QString exportRefusal;
        // A refusal while opening or listing skips the export. A refusal from the export alone is
        // caught by the inner try and recorded separately.
        try {
            ChatExport store(records, kAccount);
            for (const ChatExport::Chat& chat : store.chats())
                listed << chat.userName;
            const QString target = dir.filePath("out/alice.html");
            QDir().mkpath(dir.filePath("out"));
            try {
                // The out directory is created first, and the exported HTML is read back as UTF-8
                // so the expected texts can be searched in it.
                store.exportChat("alice", ChatExport::Format::Html, target, {});
                exported = QString::fromUtf8(readBytes(target));
            } catch (const UserError& error) {
                exportRefusal = error.message();
            }
        } catch (const UserError& error) {
            refusal = error.message();
        }

        if (!c.shows) {
            // An empty expected refusal would match any message, so every refused case gives a
            // piece of the expected text.
            QVERIFY2(refusal.contains(c.refusal), qPrintable("refused with: " + refusal));
        } else {
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            QCOMPARE(listed.size(), c.contacts);
            // Only alice must be among the listed contacts. The other listed names are counted but
            // not checked.
            QVERIFY(listed.contains("alice"));
            if (!c.exportRefusal.isEmpty()) {
                QVERIFY2(exportRefusal.contains(c.exportRefusal),
                         qPrintable("export refused with: " + exportRefusal));
            } else {
                QVERIFY2(exportRefusal.isEmpty(), qPrintable(exportRefusal));
                for (const QString& text : c.texts)
                    QVERIFY2(exported.contains(text), qPrintable(text));
            }
        }
    }
    // Expected rows are compared by content, because the store may legitimately gain the
    // Last0ChatT column and stored times. Cases that must not write are compared by raw bytes
    // instead.
    if (c.writes)
        QCOMPARE(contentOf(database, dir.filePath("after")), before);
    else {
        QVERIFY(readBytes(database) == bytesBefore);
        QVERIFY(readBytes(database + "-wal") == walBefore);
    }
}

QTEST_GUILESS_MAIN(TestDamagedStores)
#include "tst_DamagedStores.moc"
