/*
 * Tests the hooks that let the online notices show or hide a window's transfer action, export
 * panel and advert picture strip. Each test builds a fresh Window whose controls start hidden and
 * gets hooks for it from makeWindowHooks. Some tests call those hooks directly. Others drive an
 * OnlineNotices object built by make against a LocalServer that serves update answers, and wait
 * for its end signals before checking the controls. init gives every test a new temporary folder,
 * an IniSettings file inside it and fresh ScriptedDialogs, whose boxes and openedUrls lists the
 * tests check.
 */
#include "LocalServer.h"
#include "ScriptedDialogs.h"
#include "base/IniSettings.h"
#include "online/OnlineNotices.h"
#include "online/OnlineWindowHooks.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Encodes an 8 by 4 blue picture as PNG in memory. Tests append text after these bytes and then
// check for the 8 by 4 size, which shows that the picture was read from its content.
QByteArray pngBytes() {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The controls the notices steer, laid out as in the main window and hidden as it starts.
struct Window {
    QWidget window;
    // Starts hidden; setTransferItemVisible is the hook that shows it.
    QAction* dxBarButton23 = new QAction("一键传输   ", &window);
    QWidget* Panel10 = new QWidget(&window);
    QWidget* Panelimg = new QWidget(&window);
    QLabel* Image6 = new QLabel(Panelimg);

    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(Panel10);
        layout->addWidget(Panelimg);
        // 41 is the strip's height before any advert is shown. A shown advert changes it to the
        // requested height, such as 60 or 52. nonPictureLeavesStripHidden checks that a failed
        // showAdvert keeps the maximum at 41.
        Panelimg->setFixedHeight(41);
        dxBarButton23->setVisible(false);
        Panel10->setVisible(false);
        Panelimg->setVisible(false);
        window.show();
    }
    // Each call builds a new OnlineHooks over the same widgets, so a test may call it more than
    // once.
    OnlineHooks hooks() { return makeWindowHooks(&window, dxBarButton23, Panel10, Panelimg, Image6); }
    // True only when all three controls are hidden and the label holds no pixmap. This is the
    // state of a fresh Window.
    bool allHidden() const {
        return !dxBarButton23->isVisible() && !Panel10->isVisible() && !Panelimg->isVisible() &&
               Image6->pixmap().isNull();
    }
};

}  // namespace

class TestOnlineWindowHooks : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void switchesShowControls();
    void advertShownByContent();
    void nonPictureLeavesStripHidden();
    void noServerShowsExportAndTransfer();
    void answerWithoutSwitchesKeepsItemsHidden();
    void unreachableServerKeepsItemsHidden();
    void answerShowsItemsAndPicture();
    void quitEndsEventLoop();

  private:
    std::unique_ptr<OnlineNotices> make(Window& window, const QStringList& servers);
    QString writeFile(const QString& name, const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<IniSettings> m_settings;
    ScriptedDialogs m_dialogs;
};

void TestOnlineWindowHooks::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The settings file lives in the per-test folder, so nothing stored by one test reaches the
    // next.
    m_settings = std::make_unique<IniSettings>(m_dir->filePath("VeskWX.Dat"));
    m_dialogs = ScriptedDialogs();
}

std::unique_ptr<OnlineNotices> TestOnlineWindowHooks::make(Window& window, const QStringList& servers) {
    OnlineConfig config;
    config.updateServers = servers;
    config.tempFolder = m_dir->path();
    // Five seconds stays under the ten-second signal waits used below, so a stalled fetch ends the
    // check before the test gives up.
    config.fetch.timeout = 5s;
    return std::make_unique<OnlineNotices>(*m_settings, m_dialogs, window.hooks(), config);
}

QString TestOnlineWindowHooks::writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

void TestOnlineWindowHooks::switchesShowControls() {
    Window w;
    OnlineHooks hooks = w.hooks();
    QCOMPARE(hooks.parent, &w.window);
    hooks.setTransferItemVisible(true);
    hooks.setExportPanelVisible(true);
    hooks.setAdvertHandCursor();
    QVERIFY(w.dxBarButton23->isVisible());
    QVERIFY(w.Panel10->isVisible());
    // The hand cursor is set while the strip itself stays hidden.
    QCOMPARE(w.Image6->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!w.Panelimg->isVisible());
}

void TestOnlineWindowHooks::advertShownByContent() {
    Window w;
    // A PNG under a JPEG name, with the marker the server appends.
    const QString path = writeFile("banner.jpg", pngBytes() + "[UpdateInfo]");
    // Succeeds even though the name says JPEG and text follows the image. The strip then takes the
    // height passed in.
    QVERIFY(w.hooks().showAdvert(path, 60));
    QVERIFY(w.Panelimg->isVisible());
    QCOMPARE(w.Panelimg->height(), 60);
    QCOMPARE(w.Image6->pixmap().size(), QSize(8, 4));
}

void TestOnlineWindowHooks::nonPictureLeavesStripHidden() {
    Window w;
    const QString path = writeFile("ad.png", "[UpdateInfo]\nnot a picture");
    QVERIFY(!w.hooks().showAdvert(path, 60));
    // A file that does not exist also returns false and changes nothing.
    QVERIFY(!w.hooks().showAdvert(m_dir->filePath("missing.png"), 60));
    QVERIFY(w.allHidden());
    QCOMPARE(w.Panelimg->maximumHeight(), 41);
}

void TestOnlineWindowHooks::noServerShowsExportAndTransfer() {
    Window w;
    // With no servers the check fails at once, without waiting for a signal. That failure still
    // shows both export and transfer and opens no box.
    auto notices = make(w, {});
    notices->startUpdateCheck();
    QCOMPARE(notices->updateStage(), CheckState::Stage::Failed);
    QVERIFY(w.dxBarButton23->isVisible());
    QVERIFY(w.Panel10->isVisible());
    QVERIFY(!w.Panelimg->isVisible());
    QVERIFY(m_dialogs.boxes.isEmpty());
}

void TestOnlineWindowHooks::answerWithoutSwitchesKeepsItemsHidden() {
    LocalServer server;
    // "no" and "Yes" are not the exact "yes", so both items stay hidden even though the check ends
    // Done.
    server.serve("/wx/update/index.php", "[UpdateInfo]\nonekey=no\nSExbut=Yes\n");
    Window w;
    auto notices = make(w, {server.url("/")});
    QSignalSpy ended(notices.get(), &OnlineNotices::updateCheckEnded);
    notices->startUpdateCheck();
    QVERIFY(ended.wait(10000));
    QCOMPARE(notices->updateStage(), CheckState::Stage::Done);
    QVERIFY(w.allHidden());
}

void TestOnlineWindowHooks::unreachableServerKeepsItemsHidden() {
    Window w;
    QString closed;
    {
        // The server is destroyed at the end of this block, so the address points at a port that
        // no longer listens.
        LocalServer gone;
        closed = gone.url("/");
    }
    auto notices = make(w, {closed});
    QSignalSpy ended(notices.get(), &OnlineNotices::updateCheckEnded);
    notices->startUpdateCheck();
    QVERIFY(ended.wait(10000));
    // Unlike the no-server case, an unreachable server leaves every item hidden and opens no box.
    QCOMPARE(notices->updateStage(), CheckState::Stage::Failed);
    QVERIFY(w.allHidden());
    QVERIFY(m_dialogs.boxes.isEmpty());
}

void TestOnlineWindowHooks::answerShowsItemsAndPicture() {
    LocalServer server;
    // The content type says GIF while the body is PNG plus the marker.
    server.serve("/pics/ad.gif", pngBytes() + "[UpdateInfo]", "image/gif");
    server.serve("/wx/update/index.php",
                 ("[UpdateInfo]\nonekey=yes\nSExbut=yes\nadheight=52\nadurl=https://ads.example.org/\n"
                  "adpic=" +
                  server.url("/pics/ad.gif") + "\n")
                     .toUtf8());
    Window w;
    auto notices = make(w, {server.url("/")});
    // Waits for the advert check rather than the update check, so the picture named by adpic has
    // been shown before the checks run.
    QSignalSpy advertEnded(notices.get(), &OnlineNotices::advertCheckEnded);
    notices->startUpdateCheck();
    QVERIFY(advertEnded.wait(10000));
    QVERIFY(w.dxBarButton23->isVisible());
    QVERIFY(w.Panel10->isVisible());
    QVERIFY(w.Panelimg->isVisible());
    QCOMPARE(w.Panelimg->height(), 52);
    QVERIFY(!w.Image6->pixmap().isNull());
    QCOMPARE(w.Image6->cursor().shape(), Qt::PointingHandCursor);
    // A click opens the adurl from the answer through the dialogs object, which records the
    // address.
    notices->Image6Click();
    QCOMPARE(m_dialogs.openedUrls, QStringList{"https://ads.example.org/"});
}

void TestOnlineWindowHooks::quitEndsEventLoop() {
    Window w;
    OnlineHooks hooks = w.hooks();
    QTimer::singleShot(0, [&] { hooks.quit(); });
    // Ends the loop with another code if quitting did not.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    safety.start(5000);
    // exec returns 0 only when hooks.quit ended the loop; the safety timer turns a missed quit
    // into exit code 3 instead of a hang.
    QCOMPARE(QCoreApplication::exec(), 0);
}

QTEST_MAIN(TestOnlineWindowHooks)
#include "tst_OnlineWindowHooks.moc"
