// The transfer window and its naming dialog, driven like a user would, against the simulated phone.

#include "SimPhone.h"

#include "RecordFixture.h"
#include "ScriptedDialogs.h"
#include "base/IniSettings.h"
#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"
#include "device/NamingDialog.h"
#include "device/TransferWindow.h"
#include "store/AccountScan.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Every test opens the window fresh. init() builds a new settings file, scripted dialogs, parent
// window, busy window and context. cleanup() deletes any window still open, then drops the parent
// and resets the simulated phone, so no device or log line carries over to the next test.
class tst_TransferWindow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showingReportsBinding_data();
    void showingReportsBinding();
    void phoneConnectsAndLeaves();
    void failedConnectLogsNothing();
    void secondPhoneBecomesCurrent();
    void startRefusals_data();
    void startRefusals();
    void fullTransfer();
    void doubleClickCopiesLine();
    void problemLinkOpensWebSitePage();
    void tutorialLinkClosesAndOpensHelp();
    void saveLogAsUtf8();
    void closingEndsTheSession();
    void naming_data();
    void naming();

  private:
    // Opens the window through openTransferWindow, which also stores it in m_window, with a help
    // callback that only counts calls. The zero-length wait lets queued start-up work run, so the
    // first log lines are already there when a test reads them.
    TForm14* openWindow();
    // Answers the naming dialog once it is up: types text and presses the button, or closes it.
    void answerNaming(const QString& text, bool closeBox = false);
    // Drops the first eleven characters of each line: the eight of the hh:mm:ss time plus the
    // three spaces after it. Rows then compare by message alone.
    QStringList logTexts() const;
    // Icon number of each row, read through TForm14::logIcon in row order, so it lines up index
    // for index with logTexts().
    QList<int> logIcons() const;

    // Kept for the whole run, because the simulated phone control built in initTestCase lives in
    // it.
    QTemporaryDir m_control;
    // Replaced in initTestCase by the control over m_control. Tests drive arrivals, leavings,
    // property values and call results through it.
    simdevice::SimControl m_sim{""};
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<IniSettings> m_settings;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<QWidget> m_mainWindow;
    // Owned by m_mainWindow as a child, so it is freed whenever init() replaces or cleanup()
    // resets the parent.
    TForm7* m_busy = nullptr;
    std::unique_ptr<AppContext> m_context;
    // A QPointer, so it turns null when the window deletes itself after closing; tests wait for
    // that with QTRY_VERIFY(!m_window).
    QPointer<TForm14> m_window;
    int m_helpOpened = 0;
};

void tst_TransferWindow::initTestCase() {
    m_sim = simphone::control(m_control);
}

void tst_TransferWindow::init() {
    simphone::useLayout("full");
    m_folder = std::make_unique<QTemporaryDir>();
    // The settings file sits in the per-test folder, so a value one test writes, such as the web
    // site address, is gone for the next.
    m_settings = std::make_unique<IniSettings>(m_folder->path() + "/VeskWX.Dat");
    m_dialogs = ScriptedDialogs();
    m_mainWindow = std::make_unique<QWidget>();
    m_busy = new TForm7(m_mainWindow.get());
    // QWidget::setParent with only a parent resets the window flags; passing the widget's current
    // flags makes m_mainWindow its owner without changing them.
    m_busy->setParent(m_mainWindow.get(), m_busy->windowFlags());
    // Transfers land under Documents/WxRecList in the per-test folder; tests look for the named
    // folders under transferStore.
    m_context = std::make_unique<AppContext>(
        AppContext{*m_settings, m_dialogs, m_busy, m_folder->path() + "/Documents/WxRecList"});
    m_helpOpened = 0;
}

void tst_TransferWindow::cleanup() {
    // The window is deleted first, and pending events are processed before the parent is dropped,
    // so work posted during the test runs while its owners still exist.
    if (m_window)
        delete m_window;
    QCoreApplication::processEvents();
    m_mainWindow.reset();
    m_sim.reset();
}

TForm14* tst_TransferWindow::openWindow() {
    TForm14* window =
        openTransferWindow(m_window, *m_context, m_mainWindow.get(), [this] { ++m_helpOpened; });
    QTest::qWait(0);
    return window;
}

void tst_TransferWindow::answerNaming(const QString& text, bool closeBox) {
    // Queued with a zero timeout because the click under test opens the dialog modally and blocks
    // in its own event loop. The timer fires inside that loop, where the dialog is the active
    // modal widget. A failing QVERIFY here returns only from the lambda.
    QTimer::singleShot(0, [text, closeBox] {
        auto* dialog = qobject_cast<TForm15*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (closeBox) {
            dialog->close();
            return;
        }
        // Typing and clicking go through the same slot a user triggers, so trimming and the name
        // checks run as they would in use.
        dialog->Edit1()->setText(text);
        dialog->cxButton1()->click();
    });
}

QStringList tst_TransferWindow::logTexts() const {
    QStringList texts;
    for (int row = 0; row < m_window->cxListView1()->count(); ++row)
        texts.append(m_window->cxListView1()->item(row)->text().mid(11));
    return texts;
}

QList<int> tst_TransferWindow::logIcons() const {
    QList<int> icons;
    for (int row = 0; row < m_window->cxListView1()->count(); ++row)
        icons.append(TForm14::logIcon(m_window->cxListView1(), row));
    return icons;
}

// Each row picks a simulated library layout and an optional subscription result. Every expected
// line has one icon: 17 with the success line, 19 with waiting, and 15 with either failure.
void tst_TransferWindow::showingReportsBinding_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("subscribeResult");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("icons");
    QTest::newRow("bound and subscribed")
        << "full"
        << "" << QStringList{"初始化模块成功...", "等待连接手机..."} << QList<int>{17, 19};
    QTest::newRow("no library") << "broken"
                                << "" << QStringList{"初始化模块失败...请确保您已经安装iTunes(V10以上版本)"}
                                << QList<int>{15};
    QTest::newRow("subscription refused")
        << "full"
        << "0xE8000063" << QStringList{"初始化模块成功...", "无法订阅，相关服务故障或未能启动服务！"}
        << QList<int>{17, 15};
}

void tst_TransferWindow::showingReportsBinding() {
    QFETCH(QString, layout);
    QFETCH(QString, subscribeResult);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, icons);
    simphone::useLayout(layout.toUtf8().constData());
    // Set only while the window opens, where the subscription result shows up in the log, and
    // cleared at once so later tests subscribe normally.
    qputenv("TALVIK_SIMDEVICE_SUBSCRIBE_RESULT", subscribeResult.toUtf8());
    TForm14* window = openWindow();
    qunsetenv("TALVIK_SIMDEVICE_SUBSCRIBE_RESULT");
    QCOMPARE(window->windowTitle(), QString("一键传输 Beta0.7"));
    QVERIFY(window->isModal() || window->windowModality() == Qt::ApplicationModal);
    QCOMPARE(logTexts(), lines);
    QCOMPARE(logIcons(), icons);
    // Every line starts with the time and three spaces.
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d   ")
                .match(window->cxListView1()->item(0)->text())
                .hasMatch());
    // In every row, failures are reported in the log only; no message box is raised.
    QVERIFY(m_dialogs.boxes.isEmpty());
}

void tst_TransferWindow::phoneConnectsAndLeaves() {
    openWindow();
    QTemporaryDir phone;
    QVERIFY(m_sim.arrive("one", phone.path().toStdString()));
    QVERIFY(m_sim.set("one", "DeviceName", "   "));
    QVERIFY(m_sim.set("one", "PhoneNumber", "13800138000"));
    // The event is waiting on the window's thread, not handled on the library's.
    QCOMPARE(m_window->cxListView1()->count(), 2);
    // Counts: two start-up lines plus five connect lines make 7. Leaving adds two lines for 9, and
    // arriving again adds five more for 14.
    QTRY_COMPARE(m_window->cxListView1()->count(), 7);
    QCOMPARE(logTexts().mid(2), (QStringList{"iPhone 已经连接!", "越狱状态：已越狱", "序列号：SIMone",
                                             "系统版本：6.1.3", "本机号码：13800138000"}));
    QCOMPARE(logIcons().mid(2), (QList<int>{20, 21, 17, 17, 17}));
    QVERIFY(PhoneConnected);
    QVERIFY(m_window->FDevice()->Connected());

    QVERIFY(m_sim.leave("one"));
    QTRY_COMPARE(m_window->cxListView1()->count(), 9);
    QCOMPARE(logTexts().mid(7), (QStringList{"iPhone 已经断开连接!", "等待连接手机..."}));
    QCOMPARE(logIcons().mid(7), (QList<int>{18, 19}));
    QVERIFY(!PhoneConnected);
    // Back again: connected anew.
    QVERIFY(m_sim.arrive("one", phone.path().toStdString()));
    QTRY_COMPARE(m_window->cxListView1()->count(), 14);
    QVERIFY(PhoneConnected);
    // On the second arrival the device reports ReConnect as true.
    QVERIFY(m_window->FDevice()->ReConnect());
}

void tst_TransferWindow::failedConnectLogsNothing() {
    openWindow();
    QTemporaryDir phone;
    // The window connects on its own thread, after the arrival was announced: the phone refuses
    // the pairing by then.
    QVERIFY(m_sim.arrive("untrusted", phone.path().toStdString()));
    QVERIFY(m_sim.result("untrusted", "AMDeviceIsPaired", 0));
    // Waits until the window has taken the device. The refused pairing adds no connect lines, and
    // LastErrCode stays zero.
    QTRY_VERIFY(m_window->FDevice());
    QCOMPARE(logTexts(), (QStringList{"初始化模块成功...", "等待连接手机..."}));
    QVERIFY(!m_window->FDevice()->Connected());
    QCOMPARE(m_window->FDevice()->LastErrCode(), 0u);
    QVERIFY(!PhoneConnected);
}

// The third argument of arrive marks the second phone as not jailbroken. With 2 start-up lines and
// five per phone the log reaches 12. Rows 2 to 6 belong to the first phone and 7 to 11 to the
// second, so row 8 is the second phone's jailbreak status.
void tst_TransferWindow::secondPhoneBecomesCurrent() {
    openWindow();
    QTemporaryDir first, second;
    QVERIFY(m_sim.arrive("first", first.path().toStdString()));
    QVERIFY(m_sim.arrive("second", second.path().toStdString(), false));
    QTRY_COMPARE(m_window->cxListView1()->count(), 12);
    // The later arrival becomes FDevice, the module's device at index 1.
    QCOMPARE(m_window->FDevice(), m_window->module()->GetDevice(1));
    QCOMPARE(logTexts().at(8), QString("越狱状态：未越狱"));
    // Start now works on the second phone, which is not jailbroken.
    answerNaming("name");
    m_window->cxButton1Click();
    QCOMPARE(logTexts().last(), QString("未越狱设备请【手动传输】，方法请查看帮助！"));
    QCOMPARE(logIcons().last(), 23);
}

// The icon column is read only when a line is expected. Closing the naming dialog logs nothing, so
// its icon is 0.
void tst_TransferWindow::startRefusals_data() {
    QTest::addColumn<bool>("phone");
    QTest::addColumn<bool>("jailbroken");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<QString>("line");  // empty: nothing logged
    QTest::addColumn<int>("icon");
    QTest::newRow("dialog closed") << true << true << true << "" << 0;
    QTest::newRow("no phone") << false << true << false << "还没有和手机建立连接" << 2;
    QTest::newRow("not jailbroken") << true << false << false << "未越狱设备请【手动传输】，方法请查看帮助！"
                                    << 23;
}

void tst_TransferWindow::startRefusals() {
    QFETCH(bool, phone);
    QFETCH(bool, jailbroken);
    QFETCH(bool, closeBox);
    QFETCH(QString, line);
    QFETCH(int, icon);
    openWindow();
    QTemporaryDir folder;
    if (phone) {
        QVERIFY(m_sim.arrive("refused", folder.path().toStdString(), jailbroken));
        QTRY_VERIFY(PhoneConnected);
    }
    // The count is taken after any connection has finished, so only lines logged by the click are
    // measured.
    const int before = m_window->cxListView1()->count();
    answerNaming("refused", closeBox);
    m_window->cxButton1Click();
    QCOMPARE(m_window->cxListView1()->count(), before + (line.isEmpty() ? 0 : 1));
    if (!line.isEmpty()) {
        QCOMPARE(logTexts().last(), line);
        QCOMPARE(logIcons().last(), icon);
    }
    // No row creates the transfer folder named in the dialog.
    QVERIFY(!QFileInfo::exists(m_context->transferStore + "/refused"));
}

void tst_TransferWindow::fullTransfer() {
    openWindow();
    QTemporaryDir phone;
    // The phone folder has the layout of an app container: a MicroMessenger.app folder beside a
    // Documents record folder. The fixture builds that folder with one account and adds a
    // 300000-byte file.
    const QString container = phone.path() + "/User/Applications/C0FFEE";
    QDir().mkpath(container + "/MicroMessenger.app");
    fixture::Options options;
    options.accounts = 1;
    options.contacts = 3;
    options.chatContacts = 2;
    options.messagesPerChat = 4;
    const fixture::BuiltFolder built = fixture::buildRecordFolder(container + "/Documents", options);
    simphone::writeFile(container + "/Documents/big.bin", simphone::pattern(300000));
    QVERIFY(m_sim.arrive("full", phone.path().toStdString()));
    QTRY_VERIFY(PhoneConnected);

    bool busyShown = false, windowDisabled = false, tipSeen = false;
    qint64 maximumSeen = 0;
    QTimer probe;
    // The zero-interval timer fires whenever the event loop runs during the click. Each firing
    // samples busy-window visibility, whether the window is enabled, the busy tip and the largest
    // progress maximum; the results are checked once after the click.
    connect(&probe, &QTimer::timeout, [&] {
        busyShown = busyShown || m_busy->isVisible();
        windowDisabled = windowDisabled || !m_window->isEnabled();
        tipSeen = tipSeen || m_busy->tip() == "正在传输记录，请不要断开手机数据线...";
        maximumSeen = qMax(maximumSeen, m_window->progressMaximum());
    });
    probe.start(0);
    // The typed name has spaces around it. TransferName is expected trimmed to 记录 1, and the
    // folder under transferStore takes that name.
    answerNaming("  记录 1  ");
    m_window->cxButton1Click();
    probe.stop();

    QVERIFY(busyShown);
    QVERIFY(windowDisabled);
    QVERIFY(tipSeen);
    // The largest progress maximum sampled equals big.bin's 300000 bytes. Afterwards the bar is
    // back at 0, the busy window is hidden and the window is enabled again.
    QCOMPARE(maximumSeen, qint64(300000));
    QVERIFY(!m_busy->isVisible());
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_window->pbFileTrans()->value(), 0);
    QCOMPARE(TransferName, QString("记录 1"));
    QCOMPARE(logTexts().last(), QString("传输结束！！！"));
    QCOMPARE(logIcons().last(), 6);
    const QString local = m_context->transferStore + "/记录 1";
    QCOMPARE(AccountScan::ScanAccounts(local), built.accountCodes);
    QFile copy(local + "/big.bin");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), simphone::pattern(300000));
    // Copied files are logged by name. logTexts() strips the time, so the line reads exactly
    // big.bin.
    QVERIFY(logTexts().contains("big.bin"));
}

void tst_TransferWindow::doubleClickCopiesLine() {
    openWindow();
    QListWidget* log = m_window->cxListView1();
    // With no selected line, the double-click handler neither copies anything nor shows a box.
    log->clearSelection();
    m_window->cxListView1DblClick();
    QVERIFY(m_dialogs.boxes.isEmpty());
    QVERIFY(m_dialogs.clipboard.isEmpty());

    log->setCurrentRow(1);
    const QRect line = log->visualItemRect(log->item(1));
    // A real double-click on row 1 copies the full line, time prefix included, and confirms with
    // exactly one box.
    QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, line.center());
    QTRY_COMPARE(m_dialogs.boxes.size(), 1);
    QCOMPARE(m_dialogs.clipboard, log->item(1)->text());
    QVERIFY(m_dialogs.clipboard.endsWith("   等待连接手机..."));
    QCOMPARE(m_dialogs.lastCaption(), QString("提示"));
    QCOMPARE(m_dialogs.lastText(), QString("消息已经复制到剪贴板"));
}

void tst_TransferWindow::problemLinkOpensWebSitePage() {
    openWindow();
    // Without a WebSite setting the link opens nothing. Once the setting is present, the FAQ page
    // path and anchor are appended to it.
    m_window->cxLabel2Click();
    QVERIFY(m_dialogs.openedUrls.isEmpty());
    m_settings->writeString("Servers", "WebSite", "https://talvik.example");
    m_window->cxLabel2Click();
    QCOMPARE(m_dialogs.openedUrls, QStringList{"https://talvik.example/wx-FaQ.html#7"});
}

void tst_TransferWindow::tutorialLinkClosesAndOpensHelp() {
    openWindow();
    // The tutorial link calls the help callback once. The window then closes and deletes itself,
    // and the active device module is cleared.
    m_window->cxLabel3Click();
    QCOMPARE(m_helpOpened, 1);
    QTRY_VERIFY(!m_window);
    QCOMPARE(ActiveDeviceModule(), nullptr);
}

void tst_TransferWindow::saveLogAsUtf8() {
    openWindow();
    const QString path = m_folder->path() + "/log.txt";
    // saveAnswers scripts the path the save dialog returns. The file holds one line per log row,
    // full text with time, and is read here as UTF-8.
    m_dialogs.saveAnswers = {path};
    m_window->N1Click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], m_window->cxListView1()->item(0)->text());
    QVERIFY(lines[1].endsWith("   等待连接手机..."));
}

void tst_TransferWindow::closingEndsTheSession() {
    openWindow();
    QTemporaryDir phone;
    QVERIFY(m_sim.arrive("closing", phone.path().toStdString()));
    QTRY_VERIFY(PhoneConnected);
    // Reading the calls here leaves only those made by closing for the comparison after close():
    // stopping the session, then disconnecting.
    m_sim.calls("closing");
    m_window->close();
    // The connection flag, the active module and the function table are all cleared by close()
    // itself, before the window is gone.
    QVERIFY(!PhoneConnected);
    QCOMPARE(ActiveDeviceModule(), nullptr);
    QCOMPARE(DeviceFuncTable, nullptr);
    QCOMPARE(QString::fromStdString(m_sim.calls("closing")),
             QString("AMDeviceStopSession,AMDeviceDisconnect"));
    QTRY_VERIFY(!m_window);
    // Events after closing reach nobody.
    QVERIFY(m_sim.leave("closing"));
    // The ten-millisecond wait gives the leaving event time to be delivered after the window is
    // gone.
    QTest::qWait(10);
}

// typed is what goes into the edit box. existing creates a folder with the trimmed name
// beforehand, and answerOk is the scripted answer to the overwrite question. Every rejected name
// leaves TransferName empty.
void tst_TransferWindow::naming_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("answerOk");
    QTest::addColumn<QString>("caption");  // of the box shown, empty: none
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("accepted");  // TransferName after, empty: the dialog stays open

    const QString forbidden = "目录名称不能包含 / \\ : * ? \" < > | ";
    QTest::newRow("plain name") << "八月十八" << false << true << ""
                                << ""
                                << "八月十八";
    QTest::newRow("trimmed") << "  a b  " << false << true << ""
                             << ""
                             << "a b";
    QTest::newRow("blanks only") << "   " << false << true << "警告"
                                 << "起个名字吧！"
                                 << "";
    QTest::newRow("slash") << "a/b" << false << true << "错误" << forbidden << "";
    QTest::newRow("backslash") << "a\\b" << false << true << "错误" << forbidden << "";
    QTest::newRow("colon") << "a:b" << false << true << "错误" << forbidden << "";
    QTest::newRow("asterisk") << "a*" << false << true << "错误" << forbidden << "";
    QTest::newRow("question mark") << "?" << false << true << "错误" << forbidden << "";
    QTest::newRow("quote") << "\"q\"" << false << true << "错误" << forbidden << "";
    QTest::newRow("angle brackets") << "<a>" << false << true << "错误" << forbidden << "";
    QTest::newRow("bar") << "a|b" << false << true << "错误" << forbidden << "";
    // Names made only of dots, even with blanks around them as in " .. ", are refused with the
    // same message as the forbidden characters.
    QTest::newRow("dot") << "." << false << true << "错误" << forbidden << "";
    QTest::newRow("dot dot") << " .. " << false << true << "错误" << forbidden << "";
    QTest::newRow("existing, overwrite") << "old" << true << true << "警告"
                                         << "已存在同名目录，需要覆盖吗？"
                                         << "old";
    QTest::newRow("existing, cancel") << "old" << true << false << "警告"
                                      << "已存在同名目录，需要覆盖吗？"
                                      << "";
}

// The dialog is built directly on the store folder and the scripted dialogs, with no parent. Its
// button slot is called directly, so no modal loop is involved.
void tst_TransferWindow::naming() {
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(bool, answerOk);
    QFETCH(QString, caption);
    QFETCH(QString, boxText);
    QFETCH(QString, accepted);
    if (existing)
        QVERIFY(QDir().mkpath(m_context->transferStore + "/" + typed.trimmed()));
    m_dialogs.answers = {answerOk ? Dialogs::Answer::Ok : Dialogs::Answer::Cancel};
    // Starting from a stale value shows that a refused name resets TransferName to empty instead
    // of leaving the earlier value.
    TransferName = "stale";
    TForm15 dialog(m_context->transferStore, m_dialogs, nullptr);
    QCOMPARE(dialog.windowTitle(), QString("起个名吧"));
    QCOMPARE(dialog.size(), QSize(434, 110));
    dialog.show();
    dialog.Edit1()->setText(typed);
    dialog.cxButton1Click();
    QCOMPARE(TransferName, accepted);
    // An accepted name closes the dialog with Accepted; a refused one keeps it visible with result
    // 0.
    QCOMPARE(dialog.result(), accepted.isEmpty() ? 0 : int(QDialog::Accepted));
    QCOMPARE(dialog.isVisible(), accepted.isEmpty());
    QCOMPARE(m_dialogs.boxes.size(), caption.isEmpty() ? 0 : 1);
    if (!caption.isEmpty()) {
        QCOMPARE(m_dialogs.lastCaption(), caption);
        QCOMPARE(m_dialogs.lastText(), boxText);
        // An error caption goes with the error icon, a warning caption with the warning icon.
        const Dialogs::Icon icon = caption == "错误" ? Dialogs::Icon::Error : Dialogs::Icon::Warning;
        QCOMPARE(m_dialogs.boxes.last().icon, icon);
    }
}

QTEST_MAIN(tst_TransferWindow)
#include "tst_TransferWindow.moc"
