/*
 * Builds a generated record folder, exports a chat or a whole account as HTML pages, then opens
 * each page in headless Chromium and checks the figures a probe page reports. exportChat produces
 * the pages and the expected row count. probe places a probe page beside the exported page, runs
 * Chromium with every host name unresolvable, and reads back the JSON the probe left in the dumped
 * DOM. consoleErrors sifts Chromium's stderr for page faults. initTestCase must find a chromium
 * executable first, or every test is skipped; all runs share one browser profile under m_dir.
 */
#include "RecordFixture.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "export/AccountExport.h"
#include "export/MediaExport.h"
#include "export/ModelExportRows.h"
#include "export/PageTemplates.h"
#include "export/PagedExport.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Exported pages opened from disk in headless Chromium, offline.
class tst_PagesInBrowser : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the chromium executable found by initTestCase; the tests only run when it is
    // non-empty.
    QString m_chromium;

    // What one browser run yields: result is empty when no marked JSON was found, and log holds
    // stderr or a timeout note.
    struct Probe {
        QJsonObject result;
        QString log;
    };

    // The exported file's name is passed as the probe URL's query string, so the probe can open it
    // from its own folder. File access between local files is allowed, and all host names map to
    // nothing, so any network fetch fails. The virtual time budget lets page scripts run before
    // the DOM is dumped.
    Probe probe(const QString& page, const QString& probePage = QStringLiteral("chromium_probe.html")) {
        const QString folder = QFileInfo(page).absolutePath();
        // QFile::copy does not overwrite an existing file, so a probe left by an earlier run,
        // possibly of the other kind, would stay without this removal.
        QFile::remove(folder + "/probe.html");
        QFile::copy(QStringLiteral(TALVIK_EXPORT_TEST_DIR "/") + probePage, folder + "/probe.html");
        QProcess chromium;
        chromium.start(m_chromium,
                       {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                        "--allow-file-access-from-files", "--host-resolver-rules=MAP * ~NOTFOUND",
                        "--no-proxy-server", "--user-data-dir=" + m_dir.filePath("profile"),
                        "--enable-logging=stderr", "--v=0", "--virtual-time-budget=20000", "--dump-dom",
                        QUrl::fromLocalFile(folder + "/probe.html").toString() + "?" +
                            QUrl::toPercentEncoding(QFileInfo(page).fileName())});
        Probe probe;
        // Waits up to three minutes; on timeout the process is killed and reaped, and the empty
        // result makes the caller's isEmpty check fail with this log.
        if (!chromium.waitForFinished(180000)) {
            chromium.kill();
            chromium.waitForFinished();
            probe.log = "chromium did not finish";
            return probe;
        }
        const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
        probe.log = QString::fromUtf8(chromium.readAllStandardError());
        // The JSON lies between the markers RESULT and END; start + 6 skips the six letters of
        // RESULT. For "RESULT{\"blocks\":25}END" only the braces part is parsed. If either marker
        // is missing, result stays empty.
        const qsizetype start = dom.indexOf("RESULT");
        const qsizetype end = dom.indexOf("END", start);
        if (start >= 0 && end > start)
            probe.result = QJsonDocument::fromJson(dom.mid(start + 6, end - start - 6).toUtf8()).object();
        return probe;
    }

    // Console lines that tell of a fault in the page (not Chromium's own start-up chatter).
    static QStringList consoleErrors(const QString& log) {
        QStringList errors;
        for (const QString& line : log.split('\n')) {
            // A line counts as a fault if it is a console message not from probe.html, an uncaught
            // exception or a file that could not be loaded.
            if ((line.contains("CONSOLE") && !line.contains("probe.html")) || line.contains("Uncaught") ||
                line.contains("ERR_FILE_NOT_FOUND"))
                errors.append(line);
        }
        return errors;
    }

    // pages are the paths returned by PagedExport::run; rows is the model's row count, which
    // includes the appended hostile message.
    struct Exported {
        QStringList pages;
        int rows = 0;
    };

    // Exports the chat with the most messages of a generated record folder (plus one hostile text)
    // as pages of perPage messages.
    static Exported exportChat(const QString& work, int style, int perPage, qint64 bigChat) {
        const QString library = qEnvironmentVariable("TALVIK_BIN_DIR");
        fixture::Options options;
        options.accounts = 1;
        options.contacts = 3;
        options.chatContacts = 1;
        options.messagesPerChat = 60;
        options.bigChatMessages = bigChat;
        // Each style gets its own seed, so the styles are tried on different generated data.
        options.seed = quint32(style);
        const fixture::BuiltFolder built = fixture::buildRecordFolder(work + "/records", options);
        const QString account = StoreLayout::accountPath(built.recordFolder, built.accountCodes.at(0));
        fixture::Contact chat;
        // Takes the contact with a chat table and the most messages; because of the strict
        // comparison, ties keep the earlier contact.
        for (const fixture::Contact& contact : built.contacts.at(0)) {
            if (contact.hasChatTable && contact.messages.size() > chat.messages.size())
                chat = contact;
        }
        // When a big chat is requested, the account's first contact is used instead of the largest
        // one.
        if (bigChat > 0)
            chat = built.contacts.at(0).at(0);
        // A text that tries to break out of the page stays text.
        fixture::appendMessages(
            StoreLayout::databasePath(account), chat.userName,
            {{2000000000, 1, 1, "<script>document.title='owned'</script></table>[微笑][NO]", 0, 0}});

        Database db;
        db.open(StoreLayout::databasePath(account));
        MessageModel model;
        model.setDatabase(&db);
        // The model is opened after the hostile message is appended, so that message is among the
        // exported rows.
        model.open(MessageQuery::fullMessageStatement(Md5Hex(chat.userName)));

        const QString out = work + "/out/";
        QDir().mkpath(out);
        MediaExport::Settings settings;
        settings.accountPath = account;
        settings.chatHash = Md5Hex(chat.userName);
        // The stamp is the CreateTime of the model's first row.
        settings.stamp = model.field(0, "CreateTime").toString();
        settings.outputFolder = out;
        settings.conversion.libraryFolder = library;
        settings.conversion.tempFolder = work;
        MediaExport media(settings);
        PagedExport::Options pageOptions;
        pageOptions.chosenFile = out + "chat.html";
        pageOptions.perPage = perPage;
        pageOptions.displayName = "群<聊>";
        pageOptions.pageTemplate = PageTemplates::builtin(style);
        pageOptions.audioHelpUrl = "#";
        ModelExportRows source(model);
        PagedExport run(pageOptions, media);
        // The row count is read after the export has run over the model.
        return {run.run(source), model.rowCount()};
    }

  private slots:
    void initTestCase() {
        m_chromium = QStandardPaths::findExecutable("chromium");
        if (m_chromium.isEmpty())
            QSKIP("chromium is not installed");
    }

    void exportedPagesWorkOffline_data() {
        QTest::addColumn<int>("style");
        // One data row per built-in style, numbered from 1 up to kStyleCount.
        for (int style = 1; style <= PageTemplates::kStyleCount; ++style)
            QTest::newRow(qPrintable(QString("style %1").arg(style))) << style;
    }
    void exportedPagesWorkOffline() {
        QFETCH(int, style);
        const QString library = qEnvironmentVariable("TALVIK_BIN_DIR");
        QTemporaryDir work;
        const Exported exported = exportChat(work.path(), style, 25, 0);
        const QStringList& pages = exported.pages;
        const int rows = exported.rows;
        // More than 25 rows guarantees at least two pages; (rows + 24) / 25 rounds up, e.g. 61
        // rows give 85 / 25 = 3 pages.
        QVERIFY(rows > 25);
        QCOMPARE(pages.size(), (rows + 24) / 25);

        int blocks = 0;
        int pictures = 0;
        int audios = 0;
        for (int n = 0; n < pages.size(); ++n) {
            const Probe seen = probe(pages.at(n));
            QVERIFY2(!seen.result.isEmpty(), qPrintable(seen.log.right(2000)));
            QVERIFY2(!seen.result.contains("failure"), qPrintable(seen.result.value("failure").toString()));
            const QStringList errors = consoleErrors(seen.log);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            const int onPage = seen.result.value("blocks").toInt();
            // Every page but the last holds 25 blocks, and the last holds the rest: with 61 rows,
            // page n = 2 holds 61 - 50 = 11.
            QCOMPARE(onPage, n + 1 < pages.size() ? 25 : rows - 25 * n);
            // Every block is the owner's, the other side's, or a notice that belongs to nobody.
            QCOMPARE(seen.result.value("mine").toInt() + seen.result.value("theirs").toInt() +
                         seen.result.value("notices").toInt(),
                     onPage);
            // A short page carries exactly one script element, unlike the long page checked below.
            QCOMPARE(seen.result.value("scripts").toInt(), 1);
            QCOMPARE(seen.result.value("picturesDecoded").toInt(), seen.result.value("pictures").toInt());
            QVERIFY(seen.result.value("hoverClass").toBool());
            QVERIFY(seen.result.value("hoverCleared").toBool());
            // The gallery checks apply only to pages where the probe reported a gallery at all.
            if (seen.result.contains("galleryOpen")) {
                QVERIFY(seen.result.value("galleryOpen").toBool());
                QVERIFY(seen.result.value("galleryShows").toBool());
                QVERIFY(seen.result.value("followedLink").toBool());
            }
            // Audio loading is only checked when TALVIK_BIN_DIR names a converter library folder.
            if (!library.isEmpty())
                QCOMPARE(seen.result.value("audiosLoaded").toInt(), seen.result.value("audios").toInt());
            // Top and bottom rows each link every other page.
            QCOMPARE(seen.result.value("pageLinks").toInt(), 2 * (pages.size() - 1));
            // Each page link must also reach an existing page file, not just be present.
            QCOMPARE(seen.result.value("pageLinksResolved").toInt(), 2 * (pages.size() - 1));
            blocks += onPage;
            pictures += seen.result.value("pictures").toInt();
            audios += seen.result.value("audios").toInt();
        }
        // The per-page counts together must cover every row once, and the whole chat must hold at
        // least one picture and one audio.
        QCOMPARE(blocks, rows);
        QVERIFY(pictures > 0);
        QVERIFY(audios > 0);
    }

    // The whole-account export's index: every chat's link loads its page, every avatar decodes,
    // and the last time's heading turns the order round.
    void indexWorksOffline() {
        QTemporaryDir work;
        fixture::Options options;
        options.accounts = 1;
        options.contacts = 6;
        options.chatContacts = 4;
        options.messagesPerChat = 30;
        const fixture::BuiltFolder built = fixture::buildRecordFolder(work.filePath("records"), options);
        // Exports every chat of the account's first code as pages of 20 messages, with the index
        // at result.index.
        ChatExport exporter(built.recordFolder, built.accountCodes.at(0));
        AccountExport::Options exportOptions;
        exportOptions.format = ChatExport::Format::Pages;
        exportOptions.pages.perPage = 20;
        exportOptions.pages.converterFolder = qEnvironmentVariable("TALVIK_BIN_DIR");
        const AccountExport::Result result =
            AccountExport(exporter, work.filePath("out"), exportOptions).run();
        // At least two chats are needed for the sort-order checks to mean anything.
        QVERIFY2(result.chats >= 2, qPrintable(QString::number(result.chats)));
        // The index gets its own probe page, which reports rows, links, avatars and the ordering
        // before and after a click.
        const Probe seen = probe(result.index, QStringLiteral("chromium_index_probe.html"));
        QVERIFY2(!seen.result.isEmpty(), qPrintable(seen.log.right(2000)));
        QVERIFY2(!seen.result.contains("failure"), qPrintable(seen.result.value("failure").toString()));
        const QStringList errors = consoleErrors(seen.log);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // Index rows, links and resolved links each match the number of exported chats.
        QCOMPARE(seen.result.value("rows").toInt(), result.chats);
        QCOMPARE(seen.result.value("links").toInt(), result.chats);
        QCOMPARE(seen.result.value("linksResolved").toInt(), result.chats);
        QVERIFY(seen.result.value("avatars").toInt() > 0);
        QCOMPARE(seen.result.value("avatarsDecoded").toInt(), seen.result.value("avatars").toInt());
        QVERIFY(seen.result.value("newestFirst").toBool());
        QVERIFY(seen.result.value("oldestFirstAfterClick").toBool());
        // Clicking the heading reorders the rows without dropping any.
        QCOMPARE(seen.result.value("rowsAfterClick").toInt(), result.chats);
    }

    // A long page is written with pauses for the browser's parser between its blocks; the page
    // must keep every block inside the message table and behave as a short one.
    void longPageKeepsItsStructure() {
        QTemporaryDir work;
        // A perPage of 1000 against a 900-message big chat puts the whole chat on a single long
        // page.
        const Exported exported = exportChat(work.path(), 1, 1000, 900);
        QCOMPARE(exported.pages.size(), 1);
        const Probe seen = probe(exported.pages.at(0));
        QVERIFY2(!seen.result.isEmpty(), qPrintable(seen.log.right(2000)));
        QVERIFY2(!seen.result.contains("failure"), qPrintable(seen.result.value("failure").toString()));
        const QStringList errors = consoleErrors(seen.log);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(seen.result.value("blocks").toInt(), exported.rows);
        // blocksInTable equal to blocks shows that no block ended up outside the message table.
        QCOMPARE(seen.result.value("blocksInTable").toInt(), exported.rows);
        QCOMPARE(seen.result.value("mine").toInt() + seen.result.value("theirs").toInt() +
                     seen.result.value("notices").toInt(),
                 exported.rows);
        QVERIFY(seen.result.value("notices").toInt() > 0);
        // More than one script element, whereas a short page carries exactly one.
        QVERIFY(seen.result.value("scripts").toInt() > 1);
        QVERIFY(seen.result.value("hoverClass").toBool());
        QVERIFY(seen.result.value("galleryOpen").toBool());
        // Every audio on the long page must be set to play on demand, and at least one must exist.
        QCOMPARE(seen.result.value("audiosPlayOnDemand").toInt(), seen.result.value("audiosAll").toInt());
        QVERIFY(seen.result.value("audiosAll").toInt() > 0);
    }
};

// No QApplication is created; the test functions run in their declared order after initTestCase.
QTEST_APPLESS_MAIN(tst_PagesInBrowser)
#include "tst_PagesInBrowser.moc"
