/*
 * Tests FetchMarkedText and DownloadMarkedFile against a LocalServer on the loopback address.
 * FetchMarkedText returns the decoded body when it contains the marker, and an "{@Error}" string
 * otherwise. It throws FetchError only for addresses that are not web addresses.
 * DownloadMarkedFile returns false on every failure and writes the target file only when the body
 * carries "[UpdateInfo]". Before each test, init() gives a fresh temporary folder and server, so
 * the server's request log and the folder listing show exactly what one test did. FetchOptions
 * carries the timeout and an optional cancel flag into both calls.
 */
#include "LocalServer.h"
#include "online/HttpFetch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

class TestHttpFetch : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void fetchDecodesAndTestsMarker_data();
    void fetchDecodesAndTestsMarker();
    void fetchFollowsRedirection();
    void fetchReportsServerErrors_data();
    void fetchReportsServerErrors();
    void fetchReportsRefusedConnection();
    void redirectionToLocalFileIsRefused();
    void silentServerGivesUpAfterTimeout();
    void nonWebAddressesAreNotFetched_data();
    void nonWebAddressesAreNotFetched();
    void downloadSavesOnlyMarkedBodies_data();
    void downloadSavesOnlyMarkedBodies();
    void failedDownloadKeepsEarlierFile_data();
    void failedDownloadKeepsEarlierFile();
    void downloadIntoMissingFolderFails();
    void cancelledDownloadWritesNothing();

  private:
    // Hidden files are included, so a leftover partial or dot-named temporary file would also show
    // up; the failure tests use this to prove nothing at all was written.
    QStringList folderEntries() const {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Every download in these tests goes to this one name, so the folder listing can be compared
    // with just {"UpDate.ini"}.
    QString target() const { return m_dir->filePath("UpDate.ini"); }
    // Five seconds is long enough for a loopback answer, and a broken request fails the test in
    // seconds instead of hanging it.
    static FetchOptions quick() {
        FetchOptions options;
        options.timeout = 5s;
        return options;
    }

    // Held through unique_ptr so init() can replace both before every test, and
    // fetchReportsRefusedConnection can destroy the server partway through.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalServer> m_server;
};

// Runs before each test function; replacing the pointers destroys the previous test's folder and
// server first.
void TestHttpFetch::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<LocalServer>();
    // A positive port means the server is listening before any request is made.
    QVERIFY(m_server->port() > 0);
}

void TestHttpFetch::fetchDecodesAndTestsMarker_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("expected");

    // The exact text FetchMarkedText returns when a body arrives but lacks the marker; it stays
    // apart from transport errors.
    const QString notExpected = "{@Error}Is not expected to return information";
    // With utf8 true the body is decoded as UTF-8, and the expected text is the decoded result.
    QTest::newRow("utf-8 with marker") << QByteArray("<b>{@title}</b>\xE4\xBD\xA0\xE5\xA5\xBD") << true
                                       << "{@title}" << QString("<b>{@title}</b>你好");
    // "你好" in code page 936 around the marker.
    QTest::newRow("cp936 with marker")
        << QByteArray("\xC4\xE3{@title}\xBA\xC3") << false << "{@title}" << QString("你{@title}好");
    // The marker itself is Chinese, so the search runs on the decoded text and not on the raw
    // bytes.
    QTest::newRow("cp936 marker in Chinese")
        << QByteArray("ok \xC4\xE3\xBA\xC3") << false << "你好" << QString("ok 你好");
    // The same code page 936 bytes decoded as UTF-8 no longer contain the marker, so the body
    // counts as unmarked.
    QTest::newRow("cp936 body read as utf-8")
        << QByteArray("ok \xC4\xE3\xBA\xC3") << true << "你好" << notExpected;
    QTest::newRow("marker absent") << QByteArray("<html>maintenance</html>") << true << "{@title}"
                                   << notExpected;
    // An empty body is reported as a missing marker, not as a failed request.
    QTest::newRow("empty body") << QByteArray() << false << "{@title}" << notExpected;
}

void TestHttpFetch::fetchDecodesAndTestsMarker() {
    QFETCH(QByteArray, body);
    QFETCH(bool, utf8);
    QFETCH(QString, marker);
    QFETCH(QString, expected);
    m_server->serve("/ExportHtml/header.php", body, "text/html");
    // The query string does not stop the handler for the bare path from matching.
    QCOMPARE(FetchMarkedText(m_server->url("/ExportHtml/header.php?20130608"), marker, utf8, quick()),
             expected);
}

void TestHttpFetch::fetchFollowsRedirection() {
    m_server->server().Get("/old", [](const httplib::Request&, httplib::Response& response) {
        // set_redirect without a status uses httplib's default redirect code; the next hop uses
        // 301, so both kinds are followed.
        response.set_redirect("/moved/again");
    });
    m_server->server().Get("/moved/again", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new", 301);
    });
    m_server->serve("/new", "[UpdateInfo]\nAppVerCode=1\n", "text/plain");

    QCOMPARE(FetchMarkedText(m_server->url("/old"), "[UpdateInfo]", true, quick()),
             QString("[UpdateInfo]\nAppVerCode=1\n"));
    QVERIFY(DownloadMarkedFile(m_server->url("/old"), target(), quick()));
    // The request log shows that each call follows both hops on its own: three requests per call,
    // six in all, with nothing cached between calls.
    QCOMPARE(m_server->targets(),
             QStringList({"/old", "/moved/again", "/new", "/old", "/moved/again", "/new"}));
}

void TestHttpFetch::fetchReportsServerErrors_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    // The error text is "{@Error}" followed by the status code and its reason phrase.
    QTest::newRow("not found") << 404 << "{@Error}404 Not Found";
    QTest::newRow("server error") << 500 << "{@Error}500 Internal Server Error";
    QTest::newRow("forbidden") << 403 << "{@Error}403 Forbidden";
}

void TestHttpFetch::fetchReportsServerErrors() {
    QFETCH(int, status);
    QFETCH(QString, expected);
    // The error page itself carries the marker: a failed request must not pass for an answer.
    m_server->server().Get("/fail", [status](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content("{@title} [UpdateInfo]", "text/html");
    });
    QCOMPARE(FetchMarkedText(m_server->url("/fail"), "{@title}", true, quick()), expected);
    QVERIFY(!DownloadMarkedFile(m_server->url("/fail"), target(), quick()));
    // Not even an empty or partial file is left behind.
    QVERIFY(folderEntries().isEmpty());
}

void TestHttpFetch::fetchReportsRefusedConnection() {
    const QString closed = m_server->url("/x");
    m_server.reset();  // nothing listens on that port any more

    const QString result = FetchMarkedText(closed, "{@title}", true, quick());
    // "{@Error}" alone is eight characters, so the result must carry some detail beyond the
    // prefix.
    QVERIFY2(result.startsWith("{@Error}") && result.size() > 8, qPrintable(result));
    // A refused connection must not be reported as the missing-marker message.
    QVERIFY(!result.contains("Is not expected"));
    QVERIFY(!DownloadMarkedFile(closed, target(), quick()));
    QVERIFY(folderEntries().isEmpty());
}

void TestHttpFetch::redirectionToLocalFileIsRefused() {
    QFile secret(m_dir->filePath("secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    // The file carries both markers, so following the redirect would make both calls succeed; only
    // refusing the redirect makes them fail.
    secret.write("[UpdateInfo] {@title}");
    secret.close();
    const std::string location = "file://" + secret.fileName().toStdString();
    m_server->server().Get("/trap", [location](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(location);
    });

    const QString result = FetchMarkedText(m_server->url("/trap"), "{@title}", true, quick());
    QVERIFY2(result.startsWith("{@Error}"), qPrintable(result));
    // None of the file's content leaks into the error text.
    QVERIFY(!result.contains("{@title}"));
    QVERIFY(!DownloadMarkedFile(m_server->url("/trap"), target(), quick()));
    QVERIFY(!QFile::exists(target()));
}

void TestHttpFetch::silentServerGivesUpAfterTimeout() {
    // If the timeout did not work, the held answer (which carries both markers) would arrive once
    // the server is released below and the calls would succeed.
    m_server->serveHeld("/slow", "[UpdateInfo] {@title}");
    FetchOptions options;
    // The timeout is shorter than the server's hold, which lasts until release() below.
    options.timeout = 300ms;

    const QString result = FetchMarkedText(m_server->url("/slow"), "{@title}", true, options);
    QVERIFY2(result.startsWith("{@Error}"), qPrintable(result));
    // The error names the timeout rather than some other failure.
    QVERIFY2(result.contains("timed out", Qt::CaseInsensitive), qPrintable(result));
    QVERIFY(!DownloadMarkedFile(m_server->url("/slow"), target(), options));
    m_server->release();
    // No file remains even after the held answer has been let go.
    QVERIFY(folderEntries().isEmpty());
}

void TestHttpFetch::nonWebAddressesAreNotFetched_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("local file") << "file:///etc/hostname";
    QTest::newRow("ftp") << "ftp://127.0.0.1/UpDate.ini";
    QTest::newRow("no scheme") << "127.0.0.1/wx/update/index.php?20130608";
    QTest::newRow("empty") << "";
    // The scheme is accepted but there is no host, so the address is still refused.
    QTest::newRow("no host") << "http:///wx/update/index.php";
}

void TestHttpFetch::nonWebAddressesAreNotFetched() {
    QFETCH(QString, address);
    // These addresses raise FetchError instead of returning an "{@Error}" string, while the
    // download below reports the same case as false.
    QVERIFY_THROWS_EXCEPTION(FetchError, FetchMarkedText(address, "{@title}", true, quick()));
    QVERIFY(!DownloadMarkedFile(address, target(), quick()));
    QVERIFY(folderEntries().isEmpty());
}

void TestHttpFetch::downloadSavesOnlyMarkedBodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("saved");

    // CRLF line ends are kept byte for byte in the saved file.
    QTest::newRow("information file") << QByteArray("[UpdateInfo]\r\nAppVerCode=20130701\r\n") << true;
    // The marker may sit anywhere in the body, not only at its start.
    QTest::newRow("marker mid-body") << QByteArray("junk\n[UpdateInfo]\nonekey=yes") << true;
    // A JPEG ends with FF D9; D9 is a lead byte of code page 936 that could swallow the "[".
    QByteArray picture("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\x00\xFF\xD9", 16);
    // The marker after the picture bytes must still be found for the body to be saved.
    QTest::newRow("picture with marker appended") << picture + "[UpdateInfo]" << true;
    QTest::newRow("picture without marker") << picture << false;
    // The marker match is case-sensitive.
    QTest::newRow("marker in other case") << QByteArray("[updateinfo]\nAppVerCode=1") << false;
    // A body that is only a cut-off marker is refused.
    QTest::newRow("cut marker") << QByteArray("[UpdateInf") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestHttpFetch::downloadSavesOnlyMarkedBodies() {
    QFETCH(QByteArray, body);
    QFETCH(bool, saved);
    m_server->serve("/wx/update/index.php", body);

    // Saved bodies must match byte for byte, and the target must be the only file in the folder,
    // so no temporary copy is left beside it.
    QCOMPARE(DownloadMarkedFile(m_server->url("/wx/update/index.php?20130608"), target(), quick()), saved);
    if (saved) {
        QFile file(target());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(folderEntries(), QStringList{"UpDate.ini"});
    } else {
        QVERIFY(folderEntries().isEmpty());
    }
}

void TestHttpFetch::failedDownloadKeepsEarlierFile_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("unmarked answer") << "/unmarked";
    QTest::newRow("missing page") << "/missing";
}

void TestHttpFetch::failedDownloadKeepsEarlierFile() {
    QFETCH(QString, path);
    // Served in both rows but requested only by "unmarked answer"; "/missing" gets no handler and
    // so answers 404.
    m_server->serve("/unmarked", "AppVerCode=20990101");
    QFile earlier(target());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("[UpdateInfo]\nearlier=1\n");
    earlier.close();

    // A refused download must neither replace nor delete the earlier file.
    QVERIFY(!DownloadMarkedFile(m_server->url(path), target(), quick()));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("[UpdateInfo]\nearlier=1\n"));
    // No temporary file is left beside the kept one.
    QCOMPARE(folderEntries(), QStringList{"UpDate.ini"});
}

void TestHttpFetch::downloadIntoMissingFolderFails() {
    m_server->serve("/ok", "[UpdateInfo]");
    // Missing parent folders are not created: the call fails and nothing is written.
    QVERIFY(!DownloadMarkedFile(m_server->url("/ok"), m_dir->filePath("no/such/UpDate.ini"), quick()));
    // A folder in place of the file, as when a picture address ends with "/".
    QVERIFY(!DownloadMarkedFile(m_server->url("/ok"), m_dir->path(), quick()));
    // Neither attempt leaves anything in the temporary folder.
    QVERIFY(folderEntries().isEmpty());
}

void TestHttpFetch::cancelledDownloadWritesNothing() {
    m_server->serveHeld("/held", "[UpdateInfo]");
    std::atomic_bool cancel{false};
    FetchOptions options;
    // The 30-second timeout is far longer than the 200 ms cancel, so only the cancel can end the
    // wait early.
    options.timeout = 30s;
    options.cancel = &cancel;
    // Sets the flag from another thread while the download below blocks this one, which is why the
    // flag is atomic.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    const bool saved = DownloadMarkedFile(m_server->url("/held"), target(), options);
    // Released only now: without the cancel the download would have waited for this answer.
    m_server->release();
    // The thread must be joined before it is destroyed, or std::thread would terminate the
    // program.
    stopper.join();
    QVERIFY(!saved);
    QVERIFY(folderEntries().isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpFetch)
#include "tst_HttpFetch.moc"
