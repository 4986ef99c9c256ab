/*
 * Tests OnlineNotices. It asks each configured update server in turn, on a worker thread, for its
 * "[UpdateInfo]" answer. It then applies that answer on the window thread through OnlineHooks and
 * Dialogs: feature switches, a version offer, a notice, an advert picture and a quit request.
 * Before each test, init() provides a fresh temporary folder, settings file, log, dialogs and
 * LocalServer. make() installs hooks that write into the same log as LoggingDialogs, so one
 * expected list checks both which effects happen and their order. A hook that runs off the
 * application's thread leaves an "off-thread" entry, which makes such a call fail the comparison.
 * runCheck blocks on updateCheckEnded; the last tests destroy an OnlineNotices mid-transfer to
 * check that it stops without applying anything.
 */
#include "LocalServer.h"
#include "ScriptedDialogs.h"
#include "base/AppPaths.h"
#include "base/IniSettings.h"
#include "base/UserError.h"
#include "online/OnlineNotices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Records boxes and opened addresses into the same log as the window hooks, to check their order.
class LoggingDialogs : public ScriptedDialogs {
  public:
    // Keeps a reference to the fixture's m_log; m_dialogs is declared after m_log, so it is
    // destroyed first and the reference never dangles.
    explicit LoggingDialogs(QStringList& log) : m_log(log) {}
    Answer messageBox(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                      Buttons buttons) override {
        // The "box:caption:text" form is what the expected lists in answerSteersWindow spell out.
        m_log.append("box:" + caption + ":" + text);
        // Passing the call on lets ScriptedDialogs still record it in boxes and return its
        // scripted answer.
        return ScriptedDialogs::messageBox(parent, caption, text, icon, buttons);
    }
    bool openUrl(const QString& url) override {
        m_log.append("open:" + url);
        // Also recorded in openedUrls by ScriptedDialogs, which advertClick checks.
        return ScriptedDialogs::openUrl(url);
    }

  private:
    QStringList& m_log;
};

// An 8 x 4 red picture encoded as PNG in memory: a valid image that QImageReader in the showAdvert
// hook can read back.
QByteArray pngBytes() {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The path and query asked of every update server, appended to each server's base address; the
// request logs are compared against base plus this.
const QString kRequest = "wx/update/index.php?20130608";

}  // namespace

class TestOnlineNotices : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void noUpdateServerMeansNoNetwork();
    void settingsNameTheServers();
    void failingServersAreSilent();
    void laterServerAnswers();
    void answerSteersWindow_data();
    void answerSteersWindow();
    void noticeShownOncePerText();
    void advertDownloadedThenReused();
    void advertWithoutMarkerIsRefused();
    void advertAddressEndingInSlash();
    void advertNameStaysInTempFolder();
    void advertClick_data();
    void advertClick();
    void failedSettingsWriteStillCleansUp();
    void closingWhileFetchingStopsQuietly();
    void closingWhileAnswerWaitsDropsIt();

  private:
    // Builds an OnlineNotices on the fixture's settings and dialogs with logging hooks, the given
    // servers and the test's temporary folder; it does not start a check.
    std::unique_ptr<OnlineNotices> make(const QStringList& servers, std::chrono::milliseconds timeout = 5s);
    // Starts the check and waits until it has been applied or has failed.
    bool runCheck(OnlineNotices& notices);
    // Puts the marker in front of the body so it counts as a valid answer, served where a server
    // based at "/up/" is asked.
    void answerWith(const QByteArray& body) {
        m_server->serve("/up/wx/update/index.php", "[UpdateInfo]\n" + body);
    }
    // Hidden files count too, so a leftover temporary download would show up.
    QStringList tempFiles() const { return QDir(m_temp).entryList(QDir::Files | QDir::Hidden); }
    // Filters the request log to one prefix, so advert downloads can be counted apart from the
    // update requests.
    QStringList targetsUnder(const QString& prefix) const {
        QStringList found;
        for (const QString& target : m_server->targets())
            if (target.startsWith(prefix))
                found.append(target);
        return found;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_temp;
    std::unique_ptr<IniSettings> m_settings;
    QStringList m_log;
    std::unique_ptr<LoggingDialogs> m_dialogs;
    std::unique_ptr<LocalServer> m_server;
};

void TestOnlineNotices::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The temporary folder given to OnlineNotices, kept apart from the settings file in the parent
    // folder.
    m_temp = m_dir->filePath("tmp");
    QVERIFY(QDir().mkpath(m_temp));
    // A fresh settings file per test function, so a notice hash stored by one test cannot suppress
    // a box in another.
    m_settings = std::make_unique<IniSettings>(m_dir->filePath("VeskWX.Dat"));
    m_log.clear();
    m_dialogs = std::make_unique<LoggingDialogs>(m_log);
    m_server = std::make_unique<LocalServer>();
}

// Destroys the server after each test, which also ends any answer a test left held.
void TestOnlineNotices::cleanup() {
    m_server.reset();
}

std::unique_ptr<OnlineNotices> TestOnlineNotices::make(const QStringList& servers,
                                                       std::chrono::milliseconds timeout) {
    OnlineHooks hooks;
    // Compares the calling thread with the application's thread; an entry logged elsewhere gets
    // the "off-thread" prefix, so every expected list without that prefix also proves the hook ran
    // on the window thread.
    auto onWindowThread = [this](const QString& entry) {
        m_log.append(QThread::currentThread() == QCoreApplication::instance()->thread()
                         ? entry
                         : "off-thread " + entry);
    };
    hooks.setTransferItemVisible = [onWindowThread](bool on) {
        onWindowThread(on ? "transfer:on" : "transfer:off");
    };
    hooks.setExportPanelVisible = [onWindowThread](bool on) {
        onWindowThread(on ? "export:on" : "export:off");
    };
    hooks.setAdvertHandCursor = [onWindowThread] { onWindowThread("hand"); };
    // Logs the file name and the height, and reports success only when the file decodes as a
    // picture.
    hooks.showAdvert = [onWindowThread](const QString& path, int height) {
        onWindowThread(QString("advert:%1:%2").arg(QFileInfo(path).fileName()).arg(height));
        return !QImageReader(path).read().isNull();
    };
    hooks.quit = [onWindowThread] { onWindowThread("quit"); };
    OnlineConfig config;
    config.updateServers = servers;
    config.tempFolder = m_temp;
    config.fetch.timeout = timeout;
    // The hooks are moved in, so the lambdas stay valid as long as OnlineNotices needs them, while
    // m_log and the settings must outlive it.
    return std::make_unique<OnlineNotices>(*m_settings, *m_dialogs, std::move(hooks), config);
}

bool TestOnlineNotices::runCheck(OnlineNotices& notices) {
    // The spy is connected before the start call, so an emission made inside startUpdateCheck
    // itself, as with no servers, is not missed.
    QSignalSpy ended(&notices, &OnlineNotices::updateCheckEnded);
    notices.startUpdateCheck();
    // True when the signal came during the start call or within ten seconds after it.
    return !ended.isEmpty() || ended.wait(10000);
}

void TestOnlineNotices::noUpdateServerMeansNoNetwork() {
    auto notices = make({});
    QSignalSpy ended(notices.get(), &OnlineNotices::updateCheckEnded);
    notices->startUpdateCheck();
    // No event loop runs between the start call and this check, so the signal must have been
    // emitted during the start call.
    QCOMPARE(ended.count(), 1);  // at once, without a thread
    QCOMPARE(notices->updateStage(), CheckState::Stage::Failed);
    // Nothing can switch the two features on, so they show.
    QCOMPARE(m_log, QStringList({"transfer:on", "export:on"}));
    QVERIFY(tempFiles().isEmpty());
    m_log.clear();
    // With no answer there is no advert address, so a click neither logs nor opens anything.
    notices->Image6Click();
    QVERIFY(m_log.isEmpty());
}

void TestOnlineNotices::settingsNameTheServers() {
    answerWith("SExbut=yes\n");
    m_settings->writeString("Servers", "UpdateServer2", m_server->url("/up"));
    // TMPDIR is pointed into the test's folder so that AppPaths::tempFolder, and with it the
    // information file, lands under m_temp.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_temp.toUtf8());
    OnlineHooks hooks;
    // Only the export hook is set, the one hook this answer uses.
    hooks.setExportPanelVisible = [this](bool on) { m_log.append(on ? "export:on" : "export:off"); };
    // Built without a config, so the server list comes from the settings entry written above.
    OnlineNotices notices(*m_settings, *m_dialogs, hooks);
    const QString infoPath = notices.informationFilePath();
    const bool ran = runCheck(notices);
    // Restored before QVERIFY, which could return early and leave TMPDIR changed for the later
    // tests.
    qputenv("TMPDIR", oldTemp);
    QVERIFY(ran);
    // The answer goes to the run's private folder inside the system's temporary folder.
    QCOMPARE(QFileInfo(infoPath).absolutePath(), QFileInfo(AppPaths::tempFolder()).absoluteFilePath());
    QCOMPARE(QFileInfo(QFileInfo(infoPath).absolutePath()).absolutePath(),
             QFileInfo(m_temp).absoluteFilePath());
    // The base "/up" has no trailing slash, yet the request still has one between the base and the
    // request path.
    QCOMPARE(m_server->targets(), QStringList{"/up/" + kRequest});
    QCOMPARE(m_log, QStringList{"export:on"});
}

void TestOnlineNotices::failingServersAreSilent() {
    QString closed;
    {
        LocalServer gone;
        // The server is destroyed when the block ends, so this address has nothing listening.
        closed = gone.url("/");
    }
    m_server->serve("/unmarked/wx/update/index.php", "AppVerCode=20990101\nonekey=yes");
    auto notices = make({closed, m_server->url("/missing/"), m_server->url("/unmarked/")});
    QVERIFY(runCheck(*notices));
    QCOMPARE(notices->updateStage(), CheckState::Stage::Failed);
    // The closed server leaves no entry in the log; the other two are each asked once, in the
    // order listed.
    QCOMPARE(m_server->targets(), QStringList({"/missing/" + kRequest, "/unmarked/" + kRequest}));
    // No hook ran and no box appeared, so failures stay silent.
    QVERIFY(m_log.isEmpty());
    QVERIFY(tempFiles().isEmpty());

    // A failed check may run again later.
    answerWith("onekey=yes");
    // Replacing the pointer destroys the failed instance first; the new one's check then succeeds.
    notices = make({m_server->url("/up/")});
    QVERIFY(runCheck(*notices));
    QCOMPARE(notices->updateStage(), CheckState::Stage::Done);
}

void TestOnlineNotices::laterServerAnswers() {
    answerWith("onekey=yes\n");
    auto notices = make({m_server->url("/down/"), m_server->url("/up/"), m_server->url("/never/")});
    QVERIFY(runCheck(*notices));
    QCOMPARE(notices->updateStage(), CheckState::Stage::Done);
    // "/down/" has no handler and answers 404, "/up/" answers, and "/never/" is never asked
    // because the first marked answer ends the search.
    QCOMPARE(m_server->targets(), QStringList({"/down/" + kRequest, "/up/" + kRequest}));
    QCOMPARE(m_log, QStringList{"transfer:on"});
    // The downloaded information file is removed once it has been applied.
    QVERIFY(!QFile::exists(notices->informationFilePath()));
    QVERIFY(tempFiles().isEmpty());

    // Once applied, showing the window again asks no server.
    notices->startUpdateCheck();
    // Gives a wrongly started second fetch time to reach the server before the count is checked.
    QTest::qWait(100);
    QCOMPARE(m_server->targets().size(), 2);
}

void TestOnlineNotices::answerSteersWindow_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("expected");

    // The offer box expected whenever AppVerCode is above the program's own code; the
    // equal-version row shows that code is 20130608.
    const QString offer = "box:提示:程序已有新版本，请下载升级！\r当前版本号：20130608\r新版本号：20130701";
    // onekey turns on the transfer item, SExbut the export panel, and adurl the hand cursor.
    QTest::newRow("switches") << QByteArray("onekey=yes\nSExbut=yes\nadurl=https://ads.example.org/")
                              << QStringList{"transfer:on", "export:on", "hand"};
    // Only a lowercase "yes" switches anything on, and the five-character adurl "http:" sets no
    // hand cursor.
    QTest::newRow("switches need exact yes")
        << QByteArray("onekey=Yes\nSExbut=1\nadurl=http:") << QStringList{};
    // A newer code shows the offer, then opens upUrl.
    QTest::newRow("new version") << QByteArray("AppVerCode=20130701\nupUrl=https://example.org/dl")
                                 << QStringList{offer, "open:https://example.org/dl"};
    // An AppExt list containing the program's own code suppresses the offer even though AppVerCode
    // is higher.
    QTest::newRow("own code listed")
        << QByteArray("AppVerCode=20130701\nAppExt=20130101,20130608\nupUrl=https://x.org/") << QStringList{};
    QTest::newRow("equal version") << QByteArray("AppVerCode=20130608\nupUrl=https://x.org/")
                                   << QStringList{};
    // The tip is appended to the offer text, and quit comes only after the offer and the opened
    // page.
    QTest::newRow("quit after offer")
        << QByteArray("AppVerCode=20130701\nUptip=修复闪退\nupUrl=https://example.org/dl\nQuit=yes")
        << QStringList{offer + "\r更新内容：修复闪退", "open:https://example.org/dl", "quit"};
    // Quit is ignored when no offer was made.
    QTest::newRow("quit without offer") << QByteArray("AppVerCode=20130608\nQuit=yes") << QStringList{};
    // The one-character tip is not appended, and the two-character page is not opened.
    QTest::newRow("short tip and page")
        << QByteArray("AppVerCode=20130701\nUptip=x\nupUrl=ab") << QStringList{offer};
    // A page that is not a web address is not opened, but quit still follows the offer.
    QTest::newRow("download page not web")
        << QByteArray("AppVerCode=20130701\nupUrl=file:///C:/setup.exe\nQuit=yes")
        << QStringList{offer, "quit"};
    // Spaces around the notice and the page are trimmed before use.
    QTest::newRow("notice with page")
        << QByteArray("alertnoticm= 服务器维护 \nalerturl= https://example.org/n ")
        << QStringList{"box:提示:服务器维护", "open:https://example.org/n"};
    QTest::newRow("notice with script page")
        << QByteArray("alertnoticm=服务器维护\nalerturl=javascript:alert(1)")
        << QStringList{"box:提示:服务器维护"};
    QTest::newRow("notice with program page")
        << QByteArray("alertnoticm=服务器维护\nalerturl=C:\\Windows\\x.exe")
        << QStringList{"box:提示:服务器维护"};
    // A notice of one character shows no box and opens no page.
    QTest::newRow("one-character notice")
        << QByteArray("alertnoticm=x\nalerturl=https://example.org/n") << QStringList{};
    // The effects come in this order, notice, switches, then offer, even though AppVerCode is
    // first in the answer.
    QTest::newRow("notice, switches, then offer")
        << QByteArray("AppVerCode=20130701\nalertnoticm=注意\nonekey=yes\nSExbut=yes")
        << QStringList{"box:提示:注意", "transfer:on", "export:on", offer};
}

void TestOnlineNotices::answerSteersWindow() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, expected);
    answerWith(answer);
    auto notices = make({m_server->url("/up/")});
    QVERIFY(runCheck(*notices));
    QCOMPARE(m_log, expected);
    // Every box shown by an answer uses the information icon.
    for (const ScriptedDialogs::Box& box : m_dialogs->boxes)
        QCOMPARE(box.icon, Dialogs::Icon::Information);
    QCOMPARE(notices->updateStage(), CheckState::Stage::Done);
    // The information file is removed in every row.
    QVERIFY(tempFiles().isEmpty());
}

void TestOnlineNotices::noticeShownOncePerText() {
    const QStringList texts = {"今天维护", "今天维护", "明天维护", "今天维护"};
    // Cumulative box counts: m_dialogs lives across all four runs, because init runs only once per
    // test function.
    const QList<int> boxesAfter = {1, 1, 2, 3};
    for (int run = 0; run < texts.size(); ++run) {
        // The same text twice shows one box; a changed text shows again, and so does a return to
        // an earlier text, since only the last text's hash is kept.
        answerWith("alertnoticm=" + texts[run].toUtf8());
        auto notices = make({m_server->url("/up/")});  // a new run of the program
        QVERIFY(runCheck(*notices));
        QCOMPARE(m_dialogs->boxes.size(), boxesAfter[run]);
        // After a suppressed run the last box is the earlier one with the same text, so this holds
        // on every run.
        QCOMPARE(m_dialogs->lastText(), texts[run]);
        // The stored value is the hex MD5 of the notice's UTF-8 bytes, kept under
        // Global/ShowNotic.
        QCOMPARE(m_settings->readString("Global", "ShowNotic", ""),
                 QString(QCryptographicHash::hash(texts[run].toUtf8(), QCryptographicHash::Md5).toHex()));
    }
}

void TestOnlineNotices::advertDownloadedThenReused() {
    // The marker is appended because advert downloads, like update answers, are saved only when
    // the body carries "[UpdateInfo]".
    const QByteArray picture = pngBytes() + "[UpdateInfo]";
    m_server->serve("/pics/ad.png", picture, "image/png");
    // adheight 60 reaches showAdvert as the height.
    answerWith(("adpic=" + m_server->url("/pics/ad.png") + "\nadheight=60\n").toUtf8());

    // Both runs share the temporary folder and the server, so the second run finds the first run's
    // file.
    for (int run = 0; run < 2; ++run) {
        m_log.clear();
        auto notices = make({m_server->url("/up/")});
        QSignalSpy advertEnded(notices.get(), &OnlineNotices::advertCheckEnded);
        QVERIFY(runCheck(*notices));
        // The advert ends on its own signal, which may come after the update check has ended, so
        // it is awaited separately.
        QVERIFY(!advertEnded.isEmpty() || advertEnded.wait(10000));
        QCOMPARE(notices->advertStage(), CheckState::Stage::Done);
        QCOMPARE(m_log, QStringList{"advert:ad.png:60"});
        // The saved file takes the last part of the address's path as its name.
        QCOMPARE(tempFiles(), QStringList{"ad.png"});
        QFile saved(QDir(m_temp).filePath("ad.png"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), picture);
        // The second run finds the picture in the temporary folder and downloads nothing.
        QCOMPARE(targetsUnder("/pics/"), QStringList{"/pics/ad.png"});
    }
}

void TestOnlineNotices::advertWithoutMarkerIsRefused() {
    m_server->serve("/pics/ad.png", pngBytes(), "image/png");
    answerWith(("adpic=" + m_server->url("/pics/ad.png") + "\n").toUtf8());
    auto notices = make({m_server->url("/up/")});
    QSignalSpy advertEnded(notices.get(), &OnlineNotices::advertCheckEnded);
    QVERIFY(runCheck(*notices));
    QVERIFY(!advertEnded.isEmpty() || advertEnded.wait(10000));
    // The picture was fetched once but refused for lacking the marker, so nothing is saved and
    // showAdvert is never called.
    QCOMPARE(notices->advertStage(), CheckState::Stage::Failed);
    QCOMPARE(targetsUnder("/pics/"), QStringList{"/pics/ad.png"});
    QVERIFY(m_log.isEmpty());
    QVERIFY(tempFiles().isEmpty());
}

void TestOnlineNotices::advertAddressEndingInSlash() {
    m_server->serve("/pics/", pngBytes() + "[UpdateInfo]", "image/png");
    answerWith(("adpic=" + m_server->url("/pics/") + "\nonekey=yes\n").toUtf8());
    auto notices = make({m_server->url("/up/")});
    QSignalSpy advertEnded(notices.get(), &OnlineNotices::advertCheckEnded);
    QVERIFY(runCheck(*notices));
    // Counted right after runCheck with no further wait: an address ending in "/" fails before any
    // request, and the signal has already come.
    QCOMPARE(advertEnded.count(), 1);
    QCOMPARE(notices->advertStage(), CheckState::Stage::Failed);
    QVERIFY(targetsUnder("/pics/").isEmpty());
    // The failed advert does not stop the rest of the answer from being applied.
    QCOMPARE(m_log, QStringList{"transfer:on"});
    // AllEntries also rules out a folder being created in the temporary folder.
    QCOMPARE(QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

void TestOnlineNotices::advertNameStaysInTempFolder() {
    m_server->serve("/pics/ad.png", pngBytes() + "[UpdateInfo]", "image/png");
    // The address carries "../" components; the saved name reduces to its last part inside the
    // temporary folder.
    answerWith(("adpic=" + m_server->url("/pics/ad.png?name=../../escaped.png") + "\n").toUtf8());
    auto notices = make({m_server->url("/up/")});
    QSignalSpy advertEnded(notices.get(), &OnlineNotices::advertCheckEnded);
    QVERIFY(runCheck(*notices));
    QVERIFY(!advertEnded.isEmpty() || advertEnded.wait(10000));
    QCOMPARE(tempFiles(), QStringList{"escaped.png"});
    QVERIFY(!QFile::exists(m_dir->filePath("escaped.png")));
    QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath("../escaped.png")));
    // No adheight is given, so showAdvert receives 45.
    QCOMPARE(m_log, QStringList{"advert:escaped.png:45"});
}

void TestOnlineNotices::advertClick_data() {
    QTest::addColumn<QString>("adurl");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("web page") << "https://ads.example.org/x" << QStringList{"https://ads.example.org/x"};
    // Six characters that begin like a web address are still not opened.
    QTest::newRow("six characters") << "http:x" << QStringList{};
    QTest::newRow("local file") << "file:///etc/passwd" << QStringList{};
    QTest::newRow("script") << "javascript:alert(1)" << QStringList{};
    QTest::newRow("program") << "C:\\Windows\\system32\\cmd.exe" << QStringList{};
}

void TestOnlineNotices::advertClick() {
    QFETCH(QString, adurl);
    QFETCH(QStringList, opened);
    answerWith(("adurl=" + adurl + "\n").toUtf8());
    auto notices = make({m_server->url("/up/")});
    // Before any answer there is no advert address, so the click opens nothing.
    notices->Image6Click();  // before any answer: nothing
    QVERIFY(m_dialogs->openedUrls.isEmpty());
    QVERIFY(runCheck(*notices));
    notices->Image6Click();
    QCOMPARE(m_dialogs->openedUrls, opened);
}

void TestOnlineNotices::failedSettingsWriteStillCleansUp() {
    // A folder where the settings file should be: every write is refused.
    QVERIFY(QDir().mkpath(m_dir->filePath("locked")));
    // The settings path is a folder, so every settings write fails.
    m_settings = std::make_unique<IniSettings>(m_dir->filePath("locked"));
    auto notices = make({});
    // The test writes the information file itself and hands it to ShowUpDate directly, without a
    // network check.
    const QString path = notices->informationFilePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[UpdateInfo]\nalertnoticm=通知\nonekey=yes\n");
    file.close();

    // The failed settings write surfaces as UserError, yet the file is still deleted, the stage
    // still reaches Done, and no box is shown.
    QVERIFY_THROWS_EXCEPTION(UserError, notices->ShowUpDate(path));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(notices->updateStage(), CheckState::Stage::Done);
    QVERIFY(m_dialogs->boxes.isEmpty());
}

void TestOnlineNotices::closingWhileFetchingStopsQuietly() {
    m_server->serveHeld("/up/wx/update/index.php", "[UpdateInfo]\nonekey=yes\n");
    // Longer than the server holds its answer: only the cancel can end the transfer early.
    auto notices = make({m_server->url("/up/")}, 30s);
    const QString path = notices->informationFilePath();
    notices->startUpdateCheck();
    // Waits until the server has received the request, so the transfer is in flight when the
    // object is destroyed.
    QTRY_COMPARE(m_server->targets().size(), 1);
    // Destroying OnlineNotices must cancel the worker's transfer.
    notices.reset();
    // Released only now: a transfer that went on would save the answer and leave the file behind.
    m_server->release();
    // Gives a transfer that was not cancelled time to finish and write its file.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(path));
    // No hook ran, so nothing from the answer was applied.
    QVERIFY(m_log.isEmpty());
}

void TestOnlineNotices::closingWhileAnswerWaitsDropsIt() {
    answerWith("onekey=yes\nalertnoticm=通知\n");
    auto notices = make({m_server->url("/up/")});
    const QString path = notices->informationFilePath();
    notices->startUpdateCheck();
    // Without running the event loop: the worker saves the answer, then waits for this thread.
    for (int i = 0; i < 500 && !QFile::exists(path); ++i)
        QThread::msleep(10);
    // The worker has saved the answer and is now waiting for the window thread, which is blocked
    // in this loop.
    QVERIFY(QFile::exists(path));
    // Extra time for the worker to reach its wait after saving.
    QThread::msleep(100);
    notices.reset();  // must let the waiting worker go rather than hang
    QTest::qWait(100);
    // The waiting answer was dropped: no hook ran and no box was shown, even though the answer
    // asked for both.
    QVERIFY(m_log.isEmpty());
    QVERIFY(m_dialogs->boxes.isEmpty());
}

QTEST_GUILESS_MAIN(TestOnlineNotices)
#include "tst_OnlineNotices.moc"
