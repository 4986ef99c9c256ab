/*
 * Runs the talvik-export program as a child process against generated record folders and checks
 * its exit codes, standard output, standard error and the files it writes. runExporter starts the
 * binary found under TALVIK_BIN_DIR, optionally with a TZ override, waits for it to finish and
 * packs the exit code and both streams into a Result. initTestCase builds one shared record folder
 * with two accounts and sets XDG_CACHE_HOME, which every child process inherits. Slots that change
 * a database or need an unusual layout copy that folder or build their own under the same
 * temporary directory. Exported files go under out/ in that directory.
 */
#include "ArchiveReader.h"
#include "FolderSnapshot.h"
#include "SheetReader.h"

#include "RecordFixture.h"
#include "store/Database.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one run; the default code of -1 is what is left when the program did not finish in
// time.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Blocks until the program exits or the time limit passes, then returns its exit code with
// standard output and standard error decoded as UTF-8.
Result runExporter(const QStringList& arguments, const QString& timeZone = QString()) {
    QProcess process;
    // An empty zone keeps the inherited environment. Otherwise the system environment, which
    // includes the XDG_CACHE_HOME set in initTestCase, is copied and TZ is added, so the child
    // computes local days and clock times in that zone.
    if (!timeZone.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TZ", timeZone);
        process.setProcessEnvironment(environment);
    }
    // The path is built from TALVIK_BIN_DIR at every call; initTestCase has already failed the run
    // if no program is there.
    process.start(qEnvironmentVariable("TALVIK_BIN_DIR") + "/talvik-export", arguments);
    Result result;
    // 240000 ms is four minutes. On timeout the Result keeps code -1 and empty streams, which no
    // slot expects, so the slot fails.
    if (!process.waitForFinished(240000))
        return result;
    // A crash is mapped to -2, which can never match the expected 0, 1 or 2.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

}  // namespace

// Qt test class whose private slots run in declaration order after initTestCase; the fixture
// fields below are shared by every slot.
class tst_CommandLineExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Generated record folder with its account codes and per-account contacts, used as the
    // expected data.
    fixture::BuiltFolder m_folder;
    // First account's code; the slots check against m_folder.contacts.at(0), the contacts of that
    // same account.
    QString m_account;

    // Every export target lives under out/, which initTestCase creates.
    QString out(const QString& name) const { return m_dir.filePath("out/" + name); }

  private slots:
    // Stops the whole run early when the program is missing, instead of failing each slot on its
    // own.
    void initTestCase() {
        QVERIFY(QFile::exists(qEnvironmentVariable("TALVIK_BIN_DIR") + "/talvik-export"));
        // The search index goes to the cache folder: a temporary one here.
        qputenv("XDG_CACHE_HOME", m_dir.filePath("cache").toUtf8());
        // Two accounts with five contacts each, three of them with chats of 40 messages. The
        // counts in later slots, such as pages per chat, follow from these.
        fixture::Options options;
        options.accounts = 2;
        options.contacts = 5;
        options.chatContacts = 3;
        options.messagesPerChat = 40;
        m_folder = fixture::buildRecordFolder(m_dir.filePath("records"), options);
        m_account = m_folder.accountCodes.at(0);
        // Single-file targets under out/ need their folder to exist unless a slot tests folder
        // creation itself.
        QDir().mkpath(m_dir.filePath("out"));
    }

    // The listing prints one account code per line, so it must match the fixture's codes after
    // sorting.
    void accounts() {
        const Result result = runExporter({"accounts", m_folder.recordFolder});
        QCOMPARE(result.code, 0);
        QStringList expected = m_folder.accountCodes;
        expected.sort();
        QCOMPARE(result.out.split('\n', Qt::SkipEmptyParts), expected);
    }

    // Each listing line has four tab-separated fields: the user name first and the message count
    // last.
    void chatsStoreLastChatTimes() {
        const Result result = runExporter({"chats", m_folder.recordFolder, m_account});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
        // Every contact gets a line, including those without a chat table.
        QCOMPARE(lines.size(), m_folder.contacts.at(0).size());
        int withMessages = 0;
        for (const QString& line : lines) {
            const QStringList fields = line.split('\t');
            QCOMPARE(fields.size(), 4);
            for (const fixture::Contact& contact : m_folder.contacts.at(0)) {
                // Lines are matched to contacts by user name. A contact without a chat table must
                // report zero messages.
                if (contact.userName == fields.at(0))
                    QCOMPARE(fields.at(3).toLongLong(),
                             contact.hasChatTable ? qint64(contact.messages.size()) : 0);
            }
            // The comparison adds 1 for a chat with messages and 0 for one without.
            withMessages += fields.at(3).toInt() > 0;
        }
        QVERIFY(withMessages > 0);
        // Newest chat first, so a chat with messages leads.
        QVERIFY(lines.at(0).split('\t').at(3).toInt() > 0);
        // Listing chats also writes Last0ChatT into the account database. The number of rows where
        // it is set must equal the number of chats that have messages.
        Database db;
        db.open(StoreLayout::databasePath(StoreLayout::accountPath(m_folder.recordFolder, m_account)));
        Statement stored = db.prepare("select count(*) from Friend where Last0ChatT is not null");
        QVERIFY(stored.step());
        QCOMPARE(int(stored.int64(0)), withMessages);
    }

    // Needs the external python reader, so it is skipped rather than failed when that reader is
    // absent.
    void chatAsSpreadsheet() {
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        const Result chats = runExporter({"chats", m_folder.recordFolder, m_account});
        // The first listing line is the newest chat, and chatsStoreLastChatTimes shows that this
        // chat has messages.
        const QStringList first = chats.out.split('\n').at(0).split('\t');
        const Result result = runExporter(
            {"chat", m_folder.recordFolder, m_account, first.at(0), "--format", "xls", "-o", out("one.xls")});
        QCOMPARE(result.code, 0);
        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(out("one.xls"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        // One row per message plus a header row; with 40 messages that gives 41 rows.
        QCOMPARE(sheets.at(0).rows.size(), first.at(3).toInt() + 1);
        // Column 2 of the header row holds the message text heading.
        QCOMPARE(sheets.at(0).rows.at(0).value(2), "内容");
        // Oldest first: the times never go backwards.
        for (int r = 2; r < sheets.at(0).rows.size(); ++r)
            QVERIFY(sheets.at(0).rows.at(r - 1).value(3) <= sheets.at(0).rows.at(r).value(3));
    }

    // Runs the same check for both spreadsheet formats.
    void longCellCutIsReported_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("xls") << "xls";
        QTest::newRow("xlsx") << "xlsx";
    }
    void longCellCutIsReported() {
        QFETCH(QString, format);
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        // A copy of the records with one text message of 40,000 characters.
        const QString records = m_dir.filePath("long-" + format);
        // Works on a copy so that editing a message does not change the shared folder other slots
        // read.
        QVERIFY(QProcess::execute("cp", {"-r", m_folder.recordFolder, records}) == 0);
        // The first field of the first listing line is the user name of the newest chat.
        const QString user = runExporter({"chats", records, m_account}).out.section('\t', 0, 0);
        Database db;
        db.open(StoreLayout::databasePath(StoreLayout::accountPath(records, m_account)));
        const QString table = StoreLayout::chatTableName(user);
        // 39999 'x' followed by one emoji, which QString stores as two UTF-16 units.
        const QString longText = QString(39999, QChar('x')) + QString("😀");
        // Only the oldest message of Type 1 is replaced, so exactly one cell in the export is too
        // long.
        db.prepare(QString("update \"%1\" set Message = ?1 where MesLocalID = "
                           "(select min(MesLocalID) from \"%1\" where Type = 1)")
                       .arg(table))
            .bind(1, longText)
            .step();
        // The database is closed before the child process opens the same file.
        db.close();

        const QString target = out("long." + format);
        const Result result =
            runExporter({"chat", records, m_account, user, "--format", format, "-o", target});
        QCOMPARE(result.code, 0);
        // The over-long cell is reported on standard error and the export still succeeds.
        QVERIFY2(result.err.contains("有 1 个单元格的内容超过 32767 个字符"), qPrintable(result.err));
        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(target, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int cut = 0;
        for (const QStringList& row : sheets.at(0).rows)
            cut += row.value(2) == QString(32767, QChar('x'));
        QCOMPARE(cut, 1);
    }

    // With --per-page 15 the program prints one path per page, and the -o path itself is never
    // written.
    void chatAsPages() {
        const Result chats = runExporter({"chats", m_folder.recordFolder, m_account});
        const QStringList first = chats.out.split('\n').at(0).split('\t');
        const Result result =
            runExporter({"chat", m_folder.recordFolder, m_account, first.at(0), "--format", "pages",
                         "--per-page", "15", "--style", "3", "-o", out("paged.html")});
        QCOMPARE(result.code, 0);
        const QStringList pages = result.out.split('\n', Qt::SkipEmptyParts);
        const int messages = first.at(3).toInt();
        // Pages are rounded up. For example, 40 messages give (40 + 14) / 15 = 3 pages.
        QCOMPARE(pages.size(), (messages + 14) / 15);
        int blocks = 0;
        for (const QString& page : pages) {
            const QByteArray bytes = fixture::readBytes(page);
            QVERIFY(bytes.contains("Talvik page style 3"));
            // Each message produces one block with this class, so the blocks across all pages must
            // add up to the message count.
            blocks += int(bytes.count("class=\"t1tr1\""));
        }
        QCOMPARE(blocks, messages);
        QVERIFY(!QFile::exists(out("paged.html")));
    }

    // For each format: the file name to write and a byte sequence that file is expected to
    // contain.
    void missingFolderIsMade_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("html") << "html"
                              << "x.html" << QByteArray("<table");
        QTest::newRow("xls") << "xls"
                             << "x.xls" << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("xlsx") << "xlsx"
                              << "x.xlsx" << QByteArray("PK");
        QTest::newRow("pages") << "pages"
                               << "paged.html" << QByteArray("class=\"t1tr1\"");
    }
    void missingFolderIsMade() {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // Any existing chat will do; this takes the first one listed.
        const QString user = runExporter({"chats", m_folder.recordFolder, m_account}).out.section('\t', 0, 0);
        // Every format makes the folders it is told to write into, however deep.
        const QString target = out("new-" + format + "/deeper/" + name);
        // The target's folder must not exist beforehand; otherwise the slot would not test folder
        // creation.
        QVERIFY(!QFileInfo::exists(QFileInfo(target).absolutePath()));
        const Result result = runExporter({"chat", m_folder.recordFolder, m_account, user, "--format", format,
                                           "--per-page", "0", "-o", target});
        QCOMPARE(result.code, 0);
        // For single-file output, standard output is exactly the written path.
        QCOMPARE(result.out.trimmed(), target);
        QVERIFY(fixture::readBytes(target).contains(content));
    }

    // A plain file where the folder would be created makes folder creation fail.
    void folderThatCannotBeMade() {
        const QString user = runExporter({"chats", m_folder.recordFolder, m_account}).out.section('\t', 0, 0);
        // A file stands where the folder would go: refused with the file named, nothing written.
        const QString blocker = out("plain-file");
        fixture::writeBytes(blocker, "keep");
        const QString target = blocker + "/x.xls";
        const Result result =
            runExporter({"chat", m_folder.recordFolder, m_account, user, "--format", "xls", "-o", target});
        // Exit code 1 is a runtime failure, unlike the usage errors in usageErrors, which exit
        // with 2.
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.startsWith("talvik-export: 无法写入文件 " + target), qPrintable(result.err));
        // The blocking file must be left as it was.
        QCOMPARE(fixture::readBytes(blocker), QByteArray("keep"));
    }

    // The @ placeholders in the arguments are replaced in badInput. The target column names a file
    // under out/ that must not exist afterwards; an empty target skips that check.
    void badInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("target");
        // What the one line on standard error says; the account's own errors are in Chinese, as
        // the window shows them.
        QTest::addColumn<QString>("says");
        // The first two rows fail before any output is chosen, so they have no target.
        QTest::newRow("missing folder") << QStringList{"chats", "/no/such/folder", "x"} << QString()
                                        << "找不到记录文件夹 /no/such/folder";
        QTest::newRow("unknown account")
            << QStringList{"chats", "@records", "ffffffffffffffffffffffffffffffff"} << QString()
            << "里没有帐号 ffffffffffffffffffffffffffffffff";
        QTest::newRow("unknown user") << QStringList{"chat",     "@records", "@account", "nobody",
                                                     "--format", "xls",      "-o",       "@out/nobody.xls"}
                                      << "nobody.xls"
                                      << "这个帐号里没有联系人 nobody";
        QTest::newRow("bad format") << QStringList{"chat",     "@records", "@account", "@user",
                                                   "--format", "doc",      "-o",       "@out/doc.doc"}
                                    << "doc.doc"
                                    << "--format takes";
        // A file stands where the target's folder would be made.
        QTest::newRow("unwritable target")
            << QStringList{"chat",     "@records", "@account", "@user",
                           "--format", "html",     "-o",       "@out/a-file/x.html"}
            << "a-file/x.html"
            << "x.html";
        QTest::newRow("bad style") << QStringList{"chat",  "@records", "@account", "@user", "--format",
                                                  "pages", "--style",  "9",        "-o",    "@out/s.html"}
                                   << "s.html"
                                   << "--style takes";
    }
    // Every row must fail with exit code 1 and exactly one line on standard error.
    void badInput() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, target);
        QFETCH(QString, says);
        // Runs the listing first so the @user placeholder becomes a real chat; rows with unknown
        // input still need a valid chat for their other arguments.
        const QString user = runExporter({"chats", m_folder.recordFolder, m_account}).out.section('\t', 0, 0);
        // Rewritten for every row. It is the file that blocks the target folder in the
        // unwritable-target row.
        fixture::writeBytes(out("a-file"), "not a folder");
        for (QString& argument : arguments) {
            // Each argument is edited in place, so the QStringList from QFETCH carries the real
            // paths.
            argument.replace("@records", m_folder.recordFolder).replace("@account", m_account);
            argument.replace("@out/", m_dir.filePath("out/")).replace("@user", user);
        }
        const Result result = runExporter(arguments);
        QCOMPARE(result.code, 1);
        // A message spread over several lines, or several messages, would fail this count.
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY(result.err.startsWith("talvik-export: "));
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        if (!target.isEmpty())
            QVERIFY(!QFile::exists(out(target)));
    }

    // A contact file that cannot be read (here a folder in its place) leaves the account without
    // contacts: the file is named on standard error and no command reports success.
    void unreadableContactFile() {
        // Builds its own record folder with one account in the newer layout.
        const QString record = m_dir.filePath("nocontacts");
        const QString code(32, 'd');
        const QString account = StoreLayout::accountPath(record, code);
        QDir().mkpath(account + "DB");
        fixture::ModernContact friendWithChat;
        friendWithChat.userName = "wxid_chat";
        friendWithChat.nickName = "Chat";
        friendWithChat.shard = 1;
        friendWithChat.messages = {{1600000000, 1, 1, "hi", 0, 1600000000, 0}};
        fixture::createModernAccount(account, {friendWithChat}, 1);
        const QString contactFile = QDir(account).filePath("DB/WCDB_Contact.sqlite");
        // The contact file is swapped for a folder of the same name, so opening it as a database
        // fails.
        QVERIFY(QFile::remove(contactFile));
        QVERIFY(QDir().mkpath(contactFile));
        // Both the listing and the full export must exit with 1 and name the skipped file.
        for (const QStringList& arguments :
             {QStringList{"chats", record, code},
              QStringList{"all", record, code, "--format", "html", "-o", out("nocontacts")}}) {
            const Result result = runExporter(arguments);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains("skipped: WCDB_Contact.sqlite："), qPrintable(result.err));
        }
    }

    // Chats in message files beyond the ten one connection attaches are listed and exported.
    void chatsBeyondTenMessageFiles() {
        // Twelve contacts, each given its own shard i, so their messages sit in twelve separate
        // files.
        const QString record = m_dir.filePath("twelve");
        const QString code(32, 'e');
        const QString account = StoreLayout::accountPath(record, code);
        QDir().mkpath(account + "DB");
        QList<fixture::ModernContact> contacts;
        for (int i = 1; i <= 12; ++i) {
            fixture::ModernContact contact;
            contact.userName = QString("wxid_s%1").arg(i);
            contact.nickName = QString("S%1").arg(i);
            contact.shard = i;
            contact.messages = {{1600000000 + i, 1, 1, QString("text in %1").arg(i), 0, 1600000000 + i, 0}};
            contacts << contact;
        }
        // The third argument matches the shard count.
        fixture::createModernAccount(account, contacts, 12);
        const Result listed = runExporter({"chats", record, code});
        QCOMPARE(listed.code, 0);
        // No message file may be reported as skipped.
        QVERIFY2(!listed.err.contains("skipped"), qPrintable(listed.err));
        QVERIFY(listed.out.contains("wxid_s12\tS12\t"));
        // wxid_s12 has the latest time, 1600000012, so it leads the listing with its one message.
        QVERIFY(listed.out.section('\n', 0, 0).endsWith("\t1"));
        const QString target = out("twelve.html");
        const Result exported =
            runExporter({"chat", record, code, "wxid_s12", "--format", "html", "-o", target});
        QCOMPARE(exported.code, 0);
        // Exporting that chat reads the twelfth file.
        QVERIFY(fixture::readBytes(target).contains("text in 12"));
    }

    // Exit code 2 means a usage error: no arguments, or "chat" without its account and user.
    void usageErrors() {
        QCOMPARE(runExporter({}).code, 2);
        QCOMPARE(runExporter({"chat", m_folder.recordFolder}).code, 2);
        // Rejected days: a month without a leading zero, a date that does not exist, a word, and
        // extra text after a valid date.
        for (const QString day : {"2024-3-31", "2024-02-30", "yesterday", "2024-03-31;drop"}) {
            const Result result = runExporter({"all", m_folder.recordFolder, m_account, "--format", "html",
                                               "--from", day, "-o", out("bad-day")});
            QCOMPARE(result.code, 2);
            QVERIFY2(result.err.contains("--from takes a day as YYYY-MM-DD"), qPrintable(result.err));
            // A rejected day must stop the run before any output folder is made.
            QVERIFY(!QFileInfo::exists(out("bad-day")));
        }
    }

    // search: one line per hit, newest first, fields escaped as the chats listing does; the exit
    // code says whether anything was found.
    void search() {
        // Uses a separate record folder, so its account cannot clash with other slots that use the
        // same code.
        const QString record = m_dir.filePath("searched");
        const QString code(32, 'e');
        const QString account = StoreLayout::accountPath(record, code);
        QDir().mkpath(account + "DB");
        fixture::Contact ann;
        ann.userName = "wxid_ann";
        ann.nickName = "Ann";
        ann.hasChatTable = true;
        // 2024-03-31 00:30 and 23:30 in Berlin (a 23-hour day), then the next morning.
        ann.messages = {{1711841400, 0, 1, "地址是 Main St\t5\nsecond line", 1, 1},
                        {1711920600, 1, 1, "那个地址呢？ 100%", 2, 2},
                        {1711962000, 1, 3, "<msg><img 地址=\"x\"/></msg>", 3, 3}};
        fixture::Contact group;
        group.userName = "9@chatroom";
        group.nickName = "Group";
        group.hasChatTable = true;
        group.messages = {{1711900000, 1, 1, "wxid_zed:\n群里的地址", 1, 1}};
        // Both contacts go into one account database in the older layout.
        fixture::createAccountDatabase(account, {ann, group});

        // Berlin local time is used for the printed clock times and for --from and --to.
        const Result all = runExporter({"search", record, code, "地址"}, "Europe/Berlin");
        QCOMPARE(all.code, 0);
        const QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
        // Hits are ordered newest first: 1711920600, then 1711900000, then 1711841400. The group's
        // time 1711900000 is 20600 s before 23:30 CEST, which is 17:46:40 and prints as 17:46. The
        // group sender comes from the text's "wxid_zed:" prefix, which is removed from the text.
        // The tab and line break in the first text are printed as \t and \n. The type 3 message
        // has the word only inside its markup and is not a hit.
        QCOMPARE(lines, (QStringList{"wxid_ann\t2\t2024-03-31 23:30\t对方\t那个地址呢？ 100%",
                                     "9@chatroom\t1\t2024-03-31 17:46\twxid_zed\t群里的地址",
                                     "wxid_ann\t1\t2024-03-31 00:30\t我\t地址是 Main St\\t5\\nsecond line"}));

        // --chat restricts the hits to that one chat: a single line.
        const Result one = runExporter({"search", record, code, "地址", "--chat", "9@chatroom"});
        QCOMPARE(one.out.count('\n'), 1);
        QVERIFY(one.out.startsWith("9@chatroom\t1\t"));
        const Result day = runExporter(
            {"search", record, code, "地址", "--from", "2024-03-31", "--to", "2024-03-31"}, "Europe/Berlin");
        // All three hits fall on 2024-03-31 in Berlin, including the one at 00:30 local, which is
        // still 30 March in UTC.
        QCOMPARE(day.out.count('\n'), 3);
        const Result late =
            runExporter({"search", record, code, "地址", "--from", "2024-04-01"}, "Europe/Berlin");
        // No hits gives exit code 1 and empty output, not an error message.
        QCOMPARE(late.code, 1);
        QCOMPARE(late.out, "");
        // Typed wildcards and FTS5 words are plain text.
        QCOMPARE(runExporter({"search", record, code, "0%"}).code, 0);
        QCOMPARE(runExporter({"search", record, code, "地_"}).code, 1);
        QCOMPARE(runExporter({"search", record, code, "地址 OR x"}).code, 1);
        QCOMPARE(runExporter({"search", record, code, "\""}).code, 1);
        QCOMPARE(runExporter({"search", record, code, "none at all"}).code, 1);
        // A missing or empty query is a usage error.
        QCOMPARE(runExporter({"search", record, code}).code, 2);
        QCOMPARE(runExporter({"search", record, code, ""}).code, 2);
        QCOMPARE(runExporter({"search", record, code, "地址", "--from", "31.03.2024"}).code, 2);
        // The index lives in the cache folder, never in the record folder.
        QVERIFY(!QDir(m_dir.filePath("cache/talvik/search")).isEmpty());
        // The account's DB folder still holds only the message database, so searching added
        // nothing beside it.
        QCOMPARE(QDir(account + "DB").entryList(QDir::Files), QStringList{"MM.sqlite"});
    }

    // --from/--to keep the messages of those local days, for each format, in a zone whose days
    // are not all 24 hours long; a chat with nothing in the range is left out of "all".
    void dateRange_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("xls") << "xls";
        QTest::newRow("xlsx") << "xlsx";
        QTest::newRow("html") << "html";
        QTest::newRow("pages") << "pages";
    }
    void dateRange() {
        QFETCH(QString, format);
        // html and pages need no reader, so only the spreadsheet rows can be skipped.
        if ((format == "xls" || format == "xlsx") && SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        const QString record = m_dir.filePath("dated-" + format);
        const QString code(32, 'd');
        const QString account = StoreLayout::accountPath(record, code);
        QDir().mkpath(account + "DB");
        fixture::Contact dated;
        dated.userName = "wxid_dated";
        dated.nickName = "Dated";
        dated.hasChatTable = true;
        // Europe/Berlin: 2024-03-31 has 23 hours.
        dated.messages = {{1711839599, 0, 1, "before-the-day", 1, 1},
                          {1711839600, 1, 1, "first-of-the-day", 2, 2},
                          {1711922399, 0, 1, "last-of-the-day", 3, 3},
                          {1711922400, 1, 1, "after-the-day", 4, 4}};
        fixture::Contact old;
        old.userName = "wxid_old";
        old.nickName = "Old";
        old.hasChatTable = true;
        // The later --to 2013-06-07 run expects nothing from this chat, so this message falls
        // after that day in Berlin.
        old.messages = {{1370700309, 0, 1, "long-ago", 1, 1}};
        fixture::createAccountDatabase(account, {dated, old});

        const QString folder = m_dir.filePath("dated-out-" + format);
        // The whole account is written into a folder, and each written file is printed on its own
        // line.
        const Result result = runExporter({"all", record, code, "--format", format, "--from", "2024-03-31",
                                           "--to", "2024-03-31", "-o", folder},
                                          "Europe/Berlin");
        QCOMPARE(result.code, 0);
        const QStringList files = result.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(!files.isEmpty());
        QString content;
        for (const QString& file : files) {
            // A chat with nothing in the range gets no file at all.
            QVERIFY2(!file.contains("wxid_old"), qPrintable(file));
            if (format == "xls" || format == "xlsx") {
                // Spreadsheet cells are flattened to text so the same checks apply to every
                // format.
                QString error;
                for (const ReadSheet& sheet : SheetReader::read(file, &error))
                    for (const QStringList& row : sheet.rows)
                        content += row.join('\t') + '\n';
                QVERIFY2(error.isEmpty(), qPrintable(error));
            } else {
                content += QString::fromUtf8(fixture::readBytes(file));
            }
        }
        QVERIFY(content.contains("first-of-the-day"));
        QVERIFY(content.contains("last-of-the-day"));
        QVERIFY(!content.contains("before-the-day"));
        QVERIFY(!content.contains("after-the-day"));
        QVERIFY(!content.contains("long-ago"));

        // One chat with nothing in the range is an error of its own.
        const Result empty = runExporter({"chat", record, code, "wxid_old", "--format", format, "--to",
                                          "2013-06-07", "-o", m_dir.filePath("empty-" + format)},
                                         "Europe/Berlin");
        QCOMPARE(empty.code, 1);
        QVERIFY2(empty.err.contains("wxid_old：到 2013-06-07 为止没有消息"), qPrintable(empty.err));
    }

    // Every chat with a table and at least one message gets one HTML file under out/all.
    void allChats() {
        const Result result =
            runExporter({"all", m_folder.recordFolder, m_account, "--format", "html", "-o", out("all")});
        QCOMPARE(result.code, 0);
        const QStringList files = result.out.split('\n', Qt::SkipEmptyParts);
        int expected = 0;
        for (const fixture::Contact& contact : m_folder.contacts.at(0))
            expected += contact.hasChatTable && !contact.messages.isEmpty();
        QCOMPARE(files.size(), expected);
        for (const QString& file : files) {
            QVERIFY(file.startsWith(out("all/")));
            QVERIFY(fixture::readBytes(file).contains("</table>"));
        }
        // Progress goes to standard error as a counter, and its final step reads "[n/n]".
        QVERIFY(result.err.contains(QString("[%1/%1]").arg(expected)));
    }

    // User names that read the same as file names, one too long for any file system, one with a
    // tab and a line break, and one chat that cannot be written: every other chat gets a file of
    // its own, the bad one is reported and skipped, and the listing keeps one line per chat.
    void allKeepsEveryChat() {
        const QString record = m_dir.filePath("crafted");
        const QString code(32, 'c');
        const QString account = StoreLayout::accountPath(record, code);
        QDir().mkpath(account + "DB");
        // "wxid_a.b", "wxid_a_b" and "WXID_A_B" differ only by punctuation or case. The fourth
        // name is 10000 characters. The fifth holds a tab, a line break and a backslash. "blocked"
        // is the chat made unwritable below.
        const QStringList users{
            "wxid_a.b", "wxid_a_b", "WXID_A_B", "wxid_" + QString(9995, 'x'), "tab\tname\nline\\end",
            "blocked"};
        QList<fixture::Contact> contacts;
        for (int i = 0; i < users.size(); ++i) {
            fixture::Contact contact;
            contact.userName = users.at(i);
            // Each nickname has a tab, to check that the listing escapes the second field too.
            contact.nickName = "nick\t" + QString::number(i);
            contact.hasChatTable = true;
            // A distinct text per chat lets the slot find which file holds which chat.
            contact.messages = {{1370671509 + i, 0, 1, QString("message of chat %1").arg(i), 1, 100 + i}};
            contacts.append(contact);
        }
        fixture::createAccountDatabase(account, contacts);

        const Result listing = runExporter({"chats", record, code});
        QCOMPARE(listing.code, 0);
        const QStringList lines = listing.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), users.size());
        QStringList listed;
        for (const QString& line : lines) {
            const QStringList fields = line.split('\t');
            QCOMPARE(fields.size(), 4);
            // The tab in a nickname is printed as backslash-t, so each line still splits into four
            // fields.
            QVERIFY(fields.at(1).startsWith("nick\\t"));
            listed.append(fields.at(0));
        }
        // The backslash is doubled and the tab and line break are escaped, so the user name stays
        // on one line.
        QVERIFY(listed.contains("tab\\tname\\nline\\\\end"));

        const QString folder = m_dir.filePath("crafted-out");
        // A folder named blocked.html takes the place of that chat's file, so only that write
        // fails.
        QDir().mkpath(folder + "/blocked.html");
        const Result result = runExporter({"all", record, code, "--format", "html", "-o", folder});
        // One failed chat makes the run exit with 1, yet every other chat is still written.
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains("talvik-export: blocked: "), qPrintable(result.err));
        const QStringList files = result.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(files.size(), users.size() - 1);
        QCOMPARE(QSet<QString>(files.begin(), files.end()).size(), files.size());
        QSet<QString> lowerNames;
        for (const QString& file : files) {
            QVERIFY(file.startsWith(folder + "/"));
            // Every file name stays under 100 characters, so the 10000-character user name is
            // shortened.
            QVERIFY2(QFileInfo(file).fileName().size() < 100, qPrintable(file));
            lowerNames.insert(QFileInfo(file).fileName().toLower());
        }
        // File names must also differ ignoring case, so the names that differ only by case cannot
        // overwrite each other on a case-insensitive file system.
        QCOMPARE(lowerNames.size(), files.size());
        // Each chat's own message is in one of the files: nothing was overwritten.
        for (int i = 0; i + 1 < users.size(); ++i) {
            int holding = 0;
            for (const QString& file : files)
                holding += fixture::readBytes(file).contains(QString("message of chat %1").arg(i).toUtf8());
            QVERIFY2(holding == 1, qPrintable(users.at(i).left(20)));
        }
    }

    void chatAsJsonAndText_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("json") << "json";
        QTest::newRow("txt") << "txt";
    }
    // --no-media must write only the chat file itself.
    void chatAsJsonAndText() {
        QFETCH(QString, format);
        const QString user = runExporter({"chats", m_folder.recordFolder, m_account}).out.section('\t', 0, 0);
        QDir().mkpath(out("plain"));
        const QString target = out("plain/one." + format);
        const Result result = runExporter(
            {"chat", m_folder.recordFolder, m_account, user, "--format", format, "--no-media", "-o", target});
        QCOMPARE(result.code, 0);
        // Standard output is the path and one newline, nothing else.
        QCOMPARE(result.out, target + "\n");
        const QByteArray bytes = fixture::readBytes(target);
        if (format == "json") {
            // The JSON must parse and name the exported chat's user, with at least one message.
            const JsonArchive archive = JsonArchive::parse(bytes);
            QCOMPARE(archive.error, QString());
            QCOMPARE(archive.chat().value("user_name").toString(), user);
            QVERIFY(!archive.messages().isEmpty());
        } else {
            // The text form must contain a blank line followed by a line starting with "20".
            QVERIFY(bytes.contains("\n\n20"));
        }
        // No media were asked for.
        QCOMPARE(QDir(out("plain")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    // all --format json: an index.json naming every file; --update adds nothing when nothing is
    // new, refuses another format, and waits for (then refuses) a folder another export holds.
    void allAsJsonThenUpdate() {
        // Every run in this slot writes into the same folder, so each step sees what the previous
        // one left.
        const QString folder = out("all-json");
        const QStringList base{"all", m_folder.recordFolder, m_account, "-o", folder};
        const Result first = runExporter(base + QStringList{"--format", "json"});
        QCOMPARE(first.code, 0);
        const QJsonArray chats = JsonArchive::read(folder + "/index.json").chats();
        // index.json lists exactly as many chats as the first run printed files, and each listed
        // file exists.
        QCOMPARE(chats.size(), first.out.split('\n', Qt::SkipEmptyParts).size());
        for (const QJsonValue& chat : chats)
            QVERIFY(QFile::exists(folder + "/" + chat.toObject().value("file").toString()));

        const Result again = runExporter(base + QStringList{"--format", "json", "--update"});
        QCOMPARE(again.code, 0);
        // An update with nothing new prints no paths and still exits with 0.
        QCOMPARE(again.out, QString());

        const Result refused = runExporter(base + QStringList{"--format", "txt", "--update"});
        QCOMPARE(refused.code, 1);
        // The error names both the stored format and the requested one.
        QVERIFY2(refused.err.contains("json") && refused.err.contains("txt"), qPrintable(refused.err));

        // Takes the lock file the program uses in the output folder without waiting. The lock is
        // held until the slot ends, so the update below finds it taken.
        QLockFile held(folder + "/talvik-export.lock");
        QVERIFY(held.tryLock(0));
        const Result locked = runExporter(base + QStringList{"--format", "json", "--update"});
        QCOMPARE(locked.code, 1);
        QVERIFY2(locked.err.contains("另一个 Talvik 正在导出"), qPrintable(locked.err));
    }

    // chat --update: the first run writes the file and the manifest beside it, a run with nothing
    // new writes nothing, new messages go into a part of their own (pages: onto the pages) and
    // nothing written before changes; another format or another name for the chat is refused.
    void chatUpdateAddsOnlyTheNew_data() {
        // Each row pairs a format with another format that the update must refuse for it.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("other");
        QTest::newRow("json") << "json"
                              << "txt";
        QTest::newRow("txt") << "txt"
                             << "json";
        QTest::newRow("pages") << "pages"
                               << "json";
    }
    void chatUpdateAddsOnlyTheNew() {
        QFETCH(QString, format);
        QFETCH(QString, other);
        // A fresh folder per row, so appending messages never touches the shared fixture.
        QTemporaryDir dir;
        fixture::Options options;
        options.accounts = 1;
        options.contacts = 3;
        options.chatContacts = 1;
        // One chat with 12 messages and no media, so the counts below are small and exact.
        options.messagesPerChat = 12;
        options.withMedia = false;
        const fixture::BuiltFolder built = fixture::buildRecordFolder(dir.filePath("records"), options);
        const QString account = built.accountCodes.at(0);
        const QString user = runExporter({"chats", built.recordFolder, account}).out.section('\t', 0, 0);
        QVERIFY(!user.isEmpty());
        // The pages format writes .html files.
        const QString extension = format == "pages" ? "html" : format;
        const QString folder = dir.filePath("out");
        const QString target = folder + "/mine." + extension;
        // Every run in this slot adds --update and --no-media; only the format and target change.
        const QStringList base{"chat", built.recordFolder, account, user, "--update", "--no-media"};
        const auto exportAs = [&](const QString& chosen, const QString& file) {
            return runExporter(base + QStringList{"--format", chosen, "-o", file});
        };
        // Snapshot of the output folder as file name to contents, used to compare the folder
        // between runs.
        const auto files = [&folder] { return FolderSnapshot::take(folder); };

        const Result first = exportAs(format, target);
        QVERIFY2(first.code == 0, qPrintable(first.err));
        QCOMPARE(first.out, target + "\n");
        // The first run writes exactly the chat file and the manifest beside it.
        QCOMPARE(files().keys(), (QStringList{"mine." + extension, "talvik-export.manifest.json"}));

        const Result nothingNew = exportAs(format, target);
        QVERIFY2(nothingNew.code == 0, qPrintable(nothingNew.err));
        // Nothing new means no output path and no file change; this snapshot is the baseline for
        // the append below.
        QCOMPARE(nothingNew.out, QString());
        const QMap<QString, QByteArray> before = files();

        const QString database =
            StoreLayout::databasePath(StoreLayout::accountPath(built.recordFolder, account));
        QList<fixture::Message> added;
        // Three messages at 2000000001 to 2000000003, newer than any existing one, with des
        // alternating 1, 0, 1. The "<b>" checks that the text is kept as written.
        for (int i = 1; i <= 3; ++i) {
            fixture::Message message;
            message.createTime = 2000000000 + i;
            message.des = i % 2;
            message.message = QStringLiteral("新消息 %1 <b>").arg(i);
            added.append(message);
        }
        fixture::appendMessages(database, user, added);
        const Result second = exportAs(format, target);
        QVERIFY2(second.code == 0, qPrintable(second.err));
        const QMap<QString, QByteArray> after = files();
        // Pages are rewritten in place: the same path is printed, and each new message appears
        // once, not duplicated.
        if (format == "pages") {
            QCOMPARE(second.out, target + "\n");
            const QString page = QString::fromUtf8(after.value("mine.html"));
            for (int i = 1; i <= 3; ++i)
                QCOMPARE(page.count(QStringLiteral("新消息 %1").arg(i)), 1);
        } else {
            // Other formats write the new messages into a second part, mine.2.<ext>, and leave the
            // first file byte for byte as before.
            const QString part = folder + "/mine.2." + extension;
            QCOMPARE(second.out, part + "\n");
            QCOMPARE(after.value("mine." + extension), before.value("mine." + extension));
            const QString text = QString::fromUtf8(after.value("mine.2." + extension));
            for (int i = 1; i <= 3; ++i)
                QVERIFY2(text.contains(QStringLiteral("新消息 %1 <b>").arg(i)), qPrintable(text));
            if (format == "json") {
                const JsonArchive part = JsonArchive::parse(after.value("mine.2.json"));
                // The part file records part number 2 and holds only the three new messages.
                QCOMPARE(part.part(), 2);
                QCOMPARE(part.messages().size(), 3);
            } else {
                // The text part's header counts just the three new messages.
                QVERIFY(text.contains("消息数：3\n"));
            }
        }
        const QJsonObject manifest =
            QJsonDocument::fromJson(after.value("talvik-export.manifest.json")).object();
        const QJsonObject chat = manifest.value("chats").toObject().value(user).toObject();
        QCOMPARE(chat.value("base_name").toString(), "mine");
        // The manifest totals 12 + 3 = 15 messages and keeps the newest time, 2000000003.
        QCOMPARE(chat.value("messages").toInteger(), 15);
        QCOMPARE(chat.value("last_time").toInteger(), 2000000003);

        // Refused, and nothing in the folder changes.
        const Result otherFormat = exportAs(other, folder + "/mine." + (other == "pages" ? "html" : other));
        QCOMPARE(otherFormat.code, 1);
        QVERIFY2(otherFormat.err.contains(format) && otherFormat.err.contains(other) &&
                     otherFormat.err.contains("请选择相同的格式和选项"),
                 qPrintable(otherFormat.err));
        // The same chat under another base name is refused; the error names the existing file.
        const Result otherName = exportAs(format, folder + "/yours." + extension);
        QCOMPARE(otherName.code, 1);
        QVERIFY2(otherName.err.contains("mine." + extension), qPrintable(otherName.err));
        // An unknown contact is refused before anything is written.
        const Result unknown = runExporter({"chat", built.recordFolder, account, "wxid_nobody", "--update",
                                            "--format", format, "-o", target});
        QCOMPARE(unknown.code, 1);
        QVERIFY2(unknown.err.contains("这个帐号里没有联系人 wxid_nobody"), qPrintable(unknown.err));
        // None of the three refused runs changed any file in the folder.
        QCOMPARE(files(), after);
    }
};

// Builds main without creating a Q(Core)Application; the slots need only QProcess and file access.
QTEST_APPLESS_MAIN(tst_CommandLineExport)
#include "tst_CommandLineExport.moc"
