/*
 * Drives the main window TForm1 through a harness that provides a temporary settings file, record
 * folders of account codes and a dialogs object that records boxes, browse dialogs, clipboard,
 * sounds and opened links instead of showing them. Most tests first write Global/ShowHelp so that
 * the delayed help window stays out of the way. The tests cover control names, restoring folder
 * and account at start, the help timer, choosing folders, the copy and info labels, the shake that
 * opens the about window, the web site item and how an update server shows or hides two controls.
 */
#include "LocalServer.h"
#include "MainWindowHarness.h"
#include "app/AboutWindow.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "base/IniSettings.h"
#include "online/OnlineNotices.h"
#include "uikit/ClickableLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Account codes are 32 characters long; after sorting, A comes before B.
const QString kAccountA = QString(32, QLatin1Char('a'));
const QString kAccountB = QString(32, QLatin1Char('b'));

// The window's own tests start the way a first start does: no busy window yet and no answer
// about the help window.
struct Fixture : MainWindowHarness {
    // Without a busy window the tests reach TForm1 directly; without a help answer the help window
    // gets scheduled.
    Fixture() : MainWindowHarness({.busyWindow = false, .helpAnswered = false}) {}
};

// Records every place the window is moved to.
class MoveRecorder : public QObject {
  public:
    QList<QPoint> positions;
    // Returns false, so every move still reaches the window.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move)
            positions.append(static_cast<QMoveEvent*>(event)->pos());
        return false;
    }
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
  private slots:
    void controlsCarryTheirNames();
    void startUpRestore_data();
    void startUpRestore();
    void transferStoreFollowsRecdPrefix();
    void helpOpensHalfASecondAfterShowOnFirstStart();
    void helpStaysClosedWhenAlreadyDeclined();
    void rememberBoxWritesSetting();
    void selDsWritesPathEvenWhenNotRemembering();
    void selDCancelChangesNothing();
    void folderButtonBrowsesWhenTransferStoreEmpty();
    void copyWithEmptyAccountList();
    void copyPutsSelectedAccountOnClipboard();
    void accountCodeInfoBox();
    void shakeEndsWhereItStartedAndOpensAbout();
    void aboutWindowClosesByKey_data();
    void aboutWindowClosesByKey();
    void webSiteWithoutAddressInforms();
    void webSiteWithAddressOpensPage();
    void transferItemOpensOneTransferWindow();
    void exportAndTransferFollowTheUpdateServer_data();
    void exportAndTransferFollowTheUpdateServer();
};

// The widgets and actions must carry these object names, because findChild looks them up by name.
void TestMainWindow::controlsCarryTheirNames() {
    Fixture f;
    TForm1& window = f.makeWindow();
    const QStringList names = {
        "Panel8",  "Panel4",        "Image1",        "Image2",    "Label3",    "Label2",    "cxMemo1",
        "Image01", "Image02",       "Label4",        "cxGrid1",   "cxButton2", "Panelimg",  "Image6",
        "Panel2",  "Panel1",        "ComboBox1",     "ComboBox2", "Edit1",     "CheckBox1", "BitBtn6",
        "Label1",  "Panel10",       "cxButton1",     "Panel11",   "cxButton3", "cxGrid2",   "cxGrid3",
        "Panel5",  "cxButtonEdit1", "CheckBox2",     "cxLabel2",  "Image4",    "cxLabel4",  "ComboBox3",
        "Panel9",  "BitBtn5",       "cxBarEditItem3"};
    for (const QString& name : names)
        QVERIFY2(window.findChild<QWidget*>(name), qPrintable(name));
    for (const char* name :
         {"dxBarButton18", "dxBarButton23", "dxBarButton19", "dxBarButton22", "dxBarButton20"})
        QVERIFY2(window.findChild<QAction*>(name), name);
    // The trailing spaces are part of the expected texts.
    QCOMPARE(window.dxBarButton18()->text(), QString("打开已传输的微信目录   "));
    QCOMPARE(window.cxBarEditItem3()->text(), QString("使用Delete按键删除选中数据  "));
    QVERIFY(!window.dxBarButton23()->isVisible());
    QVERIFY(!window.BitBtn6()->isEnabled());
    QVERIFY(!window.cxButton2()->isEnabled());
    QVERIFY(window.Panel11()->isHidden());
    QVERIFY(window.cxGrid3()->isHidden());
    QVERIFY(window.cxButtonEdit1()->isReadOnly());
    QVERIFY(!window.ComboBox3()->isEditable());
    QCOMPARE(window.windowTitle(), QString("iosTalvik 130608"));
}

void TestMainWindow::startUpRestore_data() {
    QTest::addColumn<QString>("remember");  // empty: key missing
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("lastId");
    QTest::addColumn<bool>("expectRemember");
    QTest::addColumn<bool>("expectFolder");
    QTest::addColumn<QString>("expectAccount");

    // A missing Remember key counts as ticked, and the stored last id picks the second account.
    QTest::newRow("remember missing, last id second")
        << QString() << true << kAccountB << true << true << kAccountB;
    // With Remember "0" nothing is restored and the list stays empty, though Dirver/Path is kept,
    // as checked below.
    QTest::newRow("remember 0 keeps field empty") << "0" << true << kAccountB << false << false << QString();
    QTest::newRow("last id missing selects first") << "1" << true << QString() << true << true << kAccountA;
    // A last id of 32 'c' matches no account, so the first account is chosen.
    QTest::newRow("last id gone selects first")
        << "1" << true << QString(32, 'c') << true << true << kAccountA;
    // A missing folder leaves the path and the list empty, while the remember box still follows
    // the setting.
    QTest::newRow("folder gone leaves all empty") << "1" << false << kAccountA << true << false << QString();
}

void TestMainWindow::startUpRestore() {
    QFETCH(QString, remember);
    QFETCH(bool, folderExists);
    QFETCH(QString, lastId);
    QFETCH(bool, expectRemember);
    QFETCH(bool, expectFolder);
    QFETCH(QString, expectAccount);

    Fixture f;
    // ShowHelp true is the stored not-again answer, so no help window is scheduled.
    f.settings->writeBool("Global", "ShowHelp", true);
    if (!remember.isEmpty())
        f.settings->writeString("Global", "Remember", remember);
    const QString folder =
        folderExists ? f.recordFolder("rec", {kAccountA, kAccountB}) : f.dir.filePath("no-such-folder");
    f.settings->writeString("Dirver", "Path", folder);
    if (!lastId.isEmpty())
        f.settings->writeString("Dirver", "LastID", lastId);

    TForm1& window = f.makeWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.CheckBox2()->isChecked(), expectRemember);
    QCOMPARE(window.recordFolder(), expectFolder ? folder : QString());
    // When no account is expected, the combo's current text is empty.
    QCOMPARE(window.ComboBox3()->currentText(), expectAccount);
    if (expectFolder) {
        QStringList listed;
        for (int i = 0; i < window.ComboBox3()->count(); ++i)
            listed << window.ComboBox3()->itemText(i);
        // Sorted, since the order in which folders are listed is not fixed.
        listed.sort();
        QCOMPARE(listed, QStringList({kAccountA, kAccountB}));
    } else {
        QCOMPARE(window.ComboBox3()->count(), 0);
    }
    // Restoring must not count as choosing a folder.
    QCOMPARE(f.settings->readString("Dirver", "Path", "?"), folder);
    // A restore shows no message box, not even for a missing folder.
    QVERIFY(f.dialogs.boxes.isEmpty());
}

void TestMainWindow::transferStoreFollowsRecdPrefix() {
    Fixture f;
    f.settings->writeString("Global", "RecD", f.dir.filePath("data"));
    TForm1& window = f.makeWindow();
    // "WxRecList" is appended straight to RecD with no separator: ".../data" becomes
    // ".../dataWxRecList".
    QCOMPARE(window.transferStorePath(), f.dir.filePath("dataWxRecList"));
    // The shared context carries the same path for other windows.
    QCOMPARE(f.context->transferStore, window.transferStorePath());
}

void TestMainWindow::helpOpensHalfASecondAfterShowOnFirstStart() {
    Fixture f;
    TForm1& window = f.makeWindow();
    QElapsedTimer clock;
    clock.start();
    window.show();
    QVERIFY(window.helpTimer()->isActive());
    // The timer cannot fire early, so the first moment the window exists tells the delay.
    qint64 openedAt = -1;
    // Polls every 5 ms for up to 3 s and records the first moment the help window exists.
    while (clock.elapsed() < 3000) {
        if (window.helpWindow()) {
            openedAt = clock.elapsed();
            break;
        }
        QTest::qWait(5);
    }
    QVERIFY2(openedAt >= 0, "help window never opened");
    QVERIFY2(openedAt >= 450, qPrintable(QString::number(openedAt)));
    QVERIFY(!window.helpTimer()->isActive());
    QVERIFY(window.helpWindow()->isVisible());
    // A first start has no "ShowHelp" key: the help window's own box reads it as ticked.
    QVERIFY(window.helpWindow()->notAgainBox()->isChecked());

    // A second show of the same window must not start the timer again.
    window.helpWindow()->close();
    window.hide();
    window.show();
    QVERIFY(!window.helpTimer()->isActive());
}

void TestMainWindow::helpStaysClosedWhenAlreadyDeclined() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    window.show();
    QVERIFY(!window.helpTimer()->isActive());
    // Waits a full second, twice the help delay, to show that nothing opens later.
    QTest::qWait(1000);
    QVERIFY(!window.helpWindow());
    QVERIFY(!window.findChild<HelpWindow*>());
}

void TestMainWindow::rememberBoxWritesSetting() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    window.show();
    // Remember is missing here, so the box starts ticked.
    QVERIFY(window.CheckBox2()->isChecked());
    window.CheckBox2()->click();
    // Each click writes "0" or "1" at once, without waiting for the window to close.
    QCOMPARE(f.settings->readString("Global", "Remember", "?"), QString("0"));
    window.CheckBox2()->click();
    QCOMPARE(f.settings->readString("Global", "Remember", "?"), QString("1"));
}

void TestMainWindow::selDsWritesPathEvenWhenNotRemembering() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    f.settings->writeBool("Global", "Remember", false);
    f.settings->writeString("Dirver", "LastID", kAccountB);
    const QString folder = f.recordFolder("chosen", {kAccountA, kAccountB});
    // Two more folders, one of 32 zeros and one of only 31 characters, are left out of the list,
    // as the count of 2 below shows.
    QDir(folder).mkpath(QString(32, '0'));
    QDir(folder).mkpath(QString(31, 'd'));

    TForm1& window = f.makeWindow();
    window.show();
    QVERIFY(!window.CheckBox2()->isChecked());
    window.selDs(folder);

    QCOMPARE(window.recordFolder(), folder);
    QCOMPARE(window.ComboBox3()->count(), 2);
    // The stored last id is honoured even with Remember off.
    QCOMPARE(window.ComboBox3()->currentText(), kAccountB);
    QCOMPARE(f.settings->readString("Dirver", "Path", QString()), folder);

    // A second folder replaces the list, it does not add to it.
    const QString other = f.recordFolder("other", {QString(32, 'e')});
    window.selDs(other);
    QCOMPARE(window.ComboBox3()->count(), 1);
    QCOMPARE(window.ComboBox3()->currentText(), QString(32, 'e'));
    QCOMPARE(f.settings->readString("Dirver", "Path", QString()), other);
}

void TestMainWindow::selDCancelChangesNothing() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    const QString folder = f.recordFolder("first", {kAccountA});
    TForm1& window = f.makeWindow();
    window.selDs(folder);

    // An empty answer is how the recorder reports a cancelled browse.
    f.dialogs.folderAnswers = {QString()};
    window.selD();
    QCOMPARE(f.dialogs.browseTitles, QStringList({"请选择微信目录"}));
    // The browse dialog starts at the current record folder.
    QCOMPARE(f.dialogs.browseStarts, QStringList({folder}));
    QCOMPARE(window.recordFolder(), folder);
    QCOMPARE(window.ComboBox3()->currentText(), kAccountA);

    const QString next = f.recordFolder("second", {kAccountB});
    f.dialogs.folderAnswers = {next};
    window.selD();
    QCOMPARE(window.recordFolder(), next);
    QCOMPARE(window.ComboBox3()->currentText(), kAccountB);
    QCOMPARE(f.settings->readString("Dirver", "Path", QString()), next);
}

void TestMainWindow::folderButtonBrowsesWhenTransferStoreEmpty() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    // Transfer store missing: straight to the browse dialog.
    window.cxButtonEdit1Button()->click();
    QCOMPARE(f.dialogs.browseTitles.size(), 1);
    // Existing but empty: the same.
    QDir().mkpath(window.transferStorePath());
    window.dxBarButton18()->trigger();
    QCOMPARE(f.dialogs.browseTitles.size(), 2);
}

void TestMainWindow::copyWithEmptyAccountList() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    // The clipboard is filled first, to show that the copy overwrites it even with empty text.
    f.dialogs.clipboard = "left over";
    QTest::mouseClick(window.cxLabel4(), Qt::LeftButton);
    // With no account listed, empty text is copied and the success box still appears.
    QCOMPARE(f.dialogs.clipboard, QString());
    QCOMPARE(f.dialogs.boxes.size(), 1);
    QCOMPARE(f.dialogs.lastCaption(), QString("提示"));
    QCOMPARE(f.dialogs.lastText(), QString("用户码已经复制！"));
    QCOMPARE(f.dialogs.boxes.last().icon, Dialogs::Icon::Information);
}

void TestMainWindow::copyPutsSelectedAccountOnClipboard() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    f.settings->writeString("Dirver", "LastID", kAccountB);
    TForm1& window = f.makeWindow();
    window.selDs(f.recordFolder("rec", {kAccountA, kAccountB}));
    QTest::mouseClick(window.cxLabel4(), Qt::LeftButton);
    QCOMPARE(f.dialogs.clipboard, kAccountB);
    QCOMPARE(f.dialogs.lastText(), QString("用户码已经复制！"));
}

void TestMainWindow::accountCodeInfoBox() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    const QString expected =
        "用户码是微信用户名转化的，是微信官方转化的，是唯一的不变的。\r"
        "您的手机登录过几个微信账户就会生成几个用户码，可以下拉选择您需要查看的微信用户！";
    window.show();
    // The label and the image each show the same box, giving two in all.
    QTest::mouseClick(window.cxLabel2(), Qt::LeftButton);
    QTest::mouseClick(window.Image4(), Qt::LeftButton);
    QCOMPARE(f.dialogs.boxes.size(), 2);
    for (const auto& box : f.dialogs.boxes) {
        QCOMPARE(box.caption, QString("提示"));
        QCOMPARE(box.text, expected);
        QCOMPARE(box.icon, Dialogs::Icon::Information);
    }
}

void TestMainWindow::shakeEndsWhereItStartedAndOpensAbout() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Moves to a known point and waits 50 ms for the move to settle before reading the start
    // position.
    window.move(200, 150);
    QTest::qWait(50);
    const QPoint start = window.pos();

    MoveRecorder recorder;
    // The recorder is installed only around the trigger, so only the moves of the shake are seen.
    window.installEventFilter(&recorder);
    QElapsedTimer clock;
    clock.start();
    // The trigger returns only after the shake has ended, so took covers all of it: at least 7 × 4
    // × 20 = 560 ms.
    window.dxBarButton20()->trigger();
    const qint64 took = clock.elapsed();
    window.removeEventFilter(&recorder);

    QCOMPARE(window.pos(), start);
    QCOMPARE(f.dialogs.sounds, QStringList({"Shake"}));
    // Seven rounds of four 20 ms steps.
    QVERIFY2(took >= 7 * 4 * 20, qPrintable(QString::number(took)));
    QVERIFY(!recorder.positions.isEmpty());
    int minX = start.x(), minY = start.y(), maxX = start.x(), maxY = start.y();
    for (const QPoint& p : recorder.positions) {
        minX = qMin(minX, p.x());
        minY = qMin(minY, p.y());
        maxX = qMax(maxX, p.x());
        maxY = qMax(maxY, p.y());
    }
    // The shake moves up to 6 pixels left and up, and never right of or below the start.
    QCOMPARE(minX, start.x() - 6);
    QCOMPARE(minY, start.y() - 6);
    QCOMPARE(maxX, start.x());
    QCOMPARE(maxY, start.y());

    QVERIFY(window.aboutWindow());
    QVERIFY(window.aboutWindow()->isVisible());
    // Asking again while it is open keeps the one window.
    AboutWindow* first = window.aboutWindow();
    window.dxBarButton20()->trigger();
    // Triggering again while the about window is open keeps the one window.
    QCOMPARE(window.aboutWindow(), first);
    QCOMPARE(window.findChildren<AboutWindow*>().size(), 1);
}

void TestMainWindow::aboutWindowClosesByKey_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestMainWindow::aboutWindowClosesByKey() {
    QFETCH(int, key);
    // The about window is tested on its own, without the main window.
    AboutWindow about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    about.activateWindow();
    // The window must be active for the key click to reach it.
    QTRY_VERIFY(about.isActiveWindow());
    QTest::keyClick(&about, Qt::Key(key));
    QTRY_VERIFY(!about.isVisible());
}

void TestMainWindow::webSiteWithoutAddressInforms() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    window.dxBarButton22()->trigger();
    // With no WebSite set, no link is opened and a box is shown instead.
    QVERIFY(f.dialogs.openedUrls.isEmpty());
    QCOMPARE(f.dialogs.boxes.size(), 1);
    QCOMPARE(f.dialogs.lastCaption(), QString("提示"));
    QCOMPARE(f.dialogs.lastText(), QString("尚未设置官方网站地址。"));
}

void TestMainWindow::webSiteWithAddressOpensPage() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    f.settings->writeString("Servers", "WebSite", "http://example.test/talvik");
    TForm1& window = f.makeWindow();
    window.dxBarButton22()->trigger();
    // The page path and query are appended to the configured address.
    QCOMPARE(f.dialogs.openedUrls, QStringList({"http://example.test/talvik/wx.html?Menu20130608"}));
    QVERIFY(f.dialogs.boxes.isEmpty());
}

void TestMainWindow::transferItemOpensOneTransferWindow() {
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    TForm1& window = f.makeWindow();
    window.dxBarButton23()->trigger();
    // The transfer window is a child of the main window named Form14.
    auto* transfer = window.findChild<QWidget*>("Form14");
    QVERIFY(transfer);
    QVERIFY(transfer->isVisible());
    window.dxBarButton23()->trigger();
    // A second trigger while it is open does not make another one.
    QCOMPARE(window.findChildren<QWidget*>("Form14").size(), 1);
    transfer->close();
    // After closing, the child disappears, so the window is deleted on close.
    QTRY_VERIFY(!window.findChild<QWidget*>("Form14"));
}

void TestMainWindow::exportAndTransferFollowTheUpdateServer_data() {
    QTest::addColumn<QString>("server");  // "none", "closed" or the answer served
    QTest::addColumn<bool>("shown");
    // With no update server set, both controls are shown.
    QTest::newRow("no update server") << "none" << true;
    QTest::newRow("server switches both on") << "[UpdateInfo]\nonekey=yes\nSExbut=yes\n" << true;
    // An answer without the two keys hides both controls.
    QTest::newRow("server answers without them") << "[UpdateInfo]\nAppVerCode=20130608\n" << false;
    QTest::newRow("server does not answer") << "closed" << false;
}

void TestMainWindow::exportAndTransferFollowTheUpdateServer() {
    QFETCH(QString, server);
    QFETCH(bool, shown);
    LocalServer http;  // made first so that it outlives the window, which the harness holds
    Fixture f;
    f.settings->writeBool("Global", "ShowHelp", true);
    if (server == "closed") {
        // This server lives only inside the block, so its address is written after it has gone and
        // nobody answers there.
        LocalServer gone;
        f.settings->writeString("Servers", "UpdateServer1", gone.url("/"));
    } else if (server != "none") {
        http.serve("/wx/update/index.php", server.toUtf8());
        f.settings->writeString("Servers", "UpdateServer1", http.url("/"));
    }
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // TMPDIR points at the test folder only while the window is made and the check runs; the old
    // value is restored afterwards.
    qputenv("TMPDIR", f.dir.path().toUtf8());
    TForm1& window = f.makeWindow();
    auto* online = window.findChild<OnlineNotices*>();
    QVERIFY(online);
    QSignalSpy ended(online, &OnlineNotices::updateCheckEnded);
    window.show();
    // The check may already have ended during show, so the spy is read first and only then waited
    // on, for up to 10 s.
    const bool checked = !ended.isEmpty() || ended.wait(10000);
    qputenv("TMPDIR", oldTemp);
    QVERIFY(checked);
    QCOMPARE(window.dxBarButton23()->isVisible(), shown);
    QCOMPARE(window.Panel10()->isVisible(), shown);
    // In no row, not even a silent server, does the check show a message box.
    QVERIFY(f.dialogs.boxes.isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
