// The window that imports computer backups, driven like a user would: listing backups, the naming
// rules, the password, cancelling, making a backup with a stand-in for the backup tool, and the way
// in from the transfer window.

#include "BackupBuilder.h"
#include "RecordFixture.h"
#include "ScriptedDialogs.h"
#include "backup/BackupEntries.h"
#include "backup/BackupKeybag.h"
#include "base/IniSettings.h"
#include "device/BackupImportWindow.h"
#include "device/BackupPasswordDialog.h"
#include "device/NamingDialog.h"
#include "device/TransferWindow.h"
#include "uikit/AppContext.h"
#include "uikit/BusyWindow.h"
#include "uikit/ClickableLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {
const QByteArray kPassword = "备份 password";

// Acts on the next modal dialog of type T once it is up.
template <typename T>
void whenModal(std::function<void(T*)> act) {
    // The timer has no parent and polls every 10 ms. The click that opens a modal dialog blocks in
    // that dialog's own event loop, and this timer keeps firing inside that loop, so it is armed
    // before the click and acts once the dialog is up. If no dialog of type T appears, it keeps
    // polling.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // qobject_cast yields null when the top modal widget is of another type, such as a message
        // box, so such dialogs are passed over and polling goes on.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer stops before act runs. act may click buttons that start or end further
            // event loops, and a still-running timer could fire on the same dialog again
            // meanwhile.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Arms one answer for the next naming dialog: the name goes into Edit1, then cxButton1 is clicked.
// Call it before the click that opens the dialog, because that click does not return until the
// dialog is gone.
void answerName(const QString& name) {
    whenModal<TForm15>([name](TForm15* dialog) {
        dialog->Edit1()->setText(name);
        dialog->cxButton1()->click();
    });
}

// Arms one answer for the next password dialog. The bytes are read back as UTF-8, so kPassword's
// non-ASCII characters reach the window unchanged and match the password the backup was built
// with.
void answerPassword(const QByteArray& password) {
    whenModal<BackupPasswordDialog>([password](BackupPasswordDialog* dialog) {
        dialog->passwordEdit()->setText(QString::fromUtf8(password));
        dialog->okButton()->click();
    });
}
}  // namespace

class tst_BackupImportWindow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsAndImports();
    void encryptedAsksForThePassword();
    void namingRules_data();
    void namingRules();
    void answeringNoKeepsTheWindow();
    void cancelRemovesThePartialFolder();
    void cancelStopsThePasswordCheck();
    void importRunsBesideTheWindow();
    void openingRemovesWhatADeadImportLeft();
    void pickedFolderIsListed();
    void makesABackupThenImports();
    void backupToolFailureIsShown_data();
    void backupToolFailureIsShown();
    void transferWindowLeadsHere();

  private:
    // Each test gets a fresh temporary folder from init, so the records store starts out missing
    // or empty.
    QString store() const { return m_folder->path() + "/Documents/WxRecList"; }
    // The backup root is derived from the store by the window's own helper, so backups that
    // makeBackup puts there are the ones the window lists when it opens.
    QString backupRoot() const { return BackupImportWindow::backupRoot(store()); }
    void makeBackup(const QString& folder, bool encrypted, int extraFiles = 0);
    QStringList logTexts() const;
    BackupImportWindow* openWindow();

    // Built once in initTestCase, then copied into the Documents tree of every backup a test
    // makes.
    QTemporaryDir m_records;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<IniSettings> m_settings;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<AppContext> m_context;
    // A guarded pointer, so cleanup's delete does nothing once the window has already been
    // destroyed. openBackupImportWindow is handed this same pointer.
    QPointer<BackupImportWindow> m_window;
    // Paths passed to the open callback are collected here instead of being opened, so tests can
    // check whether the callback fired and with which folder.
    QStringList m_opened;
};

void tst_BackupImportWindow::initTestCase() {
    // Kept small: one account, three contacts and one chat contact with five messages, without
    // media, so every import in this file copies only a small tree.
    fixture::Options options;
    options.accounts = 1;
    options.contacts = 3;
    options.chatContacts = 1;
    options.messagesPerChat = 5;
    options.withMedia = false;
    fixture::buildRecordFolder(m_records.path(), options);
}

void tst_BackupImportWindow::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    // The settings file sits inside the per-test folder, so no setting carries over from one test
    // to the next.
    m_settings = std::make_unique<IniSettings>(m_folder->path() + "/VeskWX.Dat");
    // Clears queued answers and recorded boxes; tests count boxes and read the last one.
    m_dialogs = ScriptedDialogs();
    m_mainWindow = std::make_unique<QWidget>();
    auto* busy = new TForm7(m_mainWindow.get());
    // Passing the busy window's own flags back to setParent keeps it a separate top-level window
    // while the main window owns it and deletes it.
    busy->setParent(m_mainWindow.get(), busy->windowFlags());
    m_context = std::make_unique<AppContext>(AppContext{*m_settings, m_dialogs, busy, store()});
    m_opened.clear();
}

void tst_BackupImportWindow::cleanup() {
    // Pending events run after the delete, before the main window that parents the busy window
    // goes away.
    delete m_window;
    QCoreApplication::processEvents();
    // Only the cancel test sets the pause; unsetting it here keeps later tests running at full
    // speed.
    qunsetenv("TALVIK_TEST_IMPORT_PAUSE_MS");
    m_mainWindow.reset();
}

void tst_BackupImportWindow::makeBackup(const QString& folder, bool encrypted, int extraFiles) {
    fixture::BackupBuilder::Options options;
    options.encrypted = encrypted;
    options.password = kPassword;
    // The encrypted and plain backups get different device names; listsAndImports tells the rows
    // apart by that first column.
    options.deviceName = encrypted ? "加密的手机" : "普通的手机";
    fixture::BackupBuilder builder(folder, options);
    // The whole records folder goes into the app domain under Documents.
    builder.addTree(BackupEntries::appDomain(), "Documents", m_records.path());
    // Each extra file holds 200000 bytes. For example, 300 files add 60,000,000 bytes, enough work
    // for a cancel to land while files remain.
    for (int i = 0; i < extraFiles; ++i)
        builder.addFile(BackupEntries::appDomain(), "Documents/bulk/f" + QByteArray::number(i),
                        QByteArray(200000, 'b'));
    builder.finish();
}

BackupImportWindow* tst_BackupImportWindow::openWindow() {
    BackupImportWindow* window = openBackupImportWindow(
        m_window, *m_context, m_mainWindow.get(), [this](const QString& path) { m_opened.append(path); });
    // Lets pending events run first, so the listing and any cleanup logged when the window opens
    // are in place when the test reads them.
    QTest::qWait(0);
    return window;
}

QStringList tst_BackupImportWindow::logTexts() const {
    QStringList texts;
    for (int row = 0; row < m_window->log()->count(); ++row)
        texts.append(m_window->log()->item(row)->text().mid(11));
    return texts;
}

void tst_BackupImportWindow::listsAndImports() {
    makeBackup(backupRoot() + "/00008030-PLAIN", false);
    makeBackup(backupRoot() + "/00008030-LOCKED", true);
    BackupImportWindow* window = openWindow();
    // Both backups under the backup root are listed, whether encrypted or not.
    QCOMPARE(window->backupList()->topLevelItemCount(), 2);
    QStringList rows;
    for (int row = 0; row < 2; ++row) {
        const QTreeWidgetItem* item = window->backupList()->topLevelItem(row);
        // Columns 0 to 2 hold device name, backup time and the encrypted mark.
        rows.append(item->text(0) + "|" + item->text(1) + "|" + item->text(2));
    }
    // The listing order is not assumed, so rows are sorted before comparing.
    rows.sort();
    // The list shows local time to the minute. Both backups were built at the same fixed UTC
    // moment, so both rows show this same text.
    const QString date =
        QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm");
    QCOMPARE(rows, (QStringList{"加密的手机|" + date + "|是", "普通的手机|" + date + "|否"}));

    // The plain backup is picked by its folder name, because row order is not known; choosing it
    // means no password dialog appears.
    for (int row = 0; row < 2; ++row)
        if (window->backups().at(row).folder.endsWith("PLAIN"))
            window->backupList()->setCurrentItem(window->backupList()->topLevelItem(row));
    // The blanks around the name are trimmed: the folder checked below has none.
    answerName("  三月的记录  ");
    window->importButton()->click();
    // Counts copied-file rows: a 32-hex-digit folder followed by a slash, or a bare name with no
    // slash.
    const int copied = logTexts().filter(QRegularExpression("^0{32}/|^[0-9a-f]{32}/|^[^/]+$")).size();
    QVERIFY(copied > 0);
    QVERIFY2(logTexts().last().startsWith("导入结束！！！共 "), qPrintable(logTexts().last()));
    QVERIFY(window->progressLabel()->text().startsWith("文件 "));
    // Only the closing question is shown. No answer is queued, and the scripted reply leads to the
    // records being opened, as m_opened shows.
    QCOMPARE(m_dialogs.boxes.size(), 1);
    QCOMPARE(m_dialogs.boxes.last().text, QString("导入完成，要打开新的记录目录“三月的记录”吗？"));
    QCOMPARE(m_opened, QStringList{store() + "/三月的记录"});
    QVERIFY(QFileInfo(store() + "/三月的记录").isDir());
    // "是" closes this window: the main window opens the records.
    QVERIFY(!window->isVisible());
    // The buttons are restored after the import: import enabled again, cancel disabled.
    QVERIFY(window->importButton()->isEnabled());
    QVERIFY(!window->cancelButton()->isEnabled());
}

void tst_BackupImportWindow::answeringNoKeepsTheWindow() {
    makeBackup(backupRoot() + "/00008030-PLAIN", false);
    BackupImportWindow* window = openWindow();
    window->backupList()->setCurrentItem(window->backupList()->topLevelItem(0));
    answerName("留着窗口");
    // A queued No answers the closing question; the question is still asked, but the callback
    // stays silent.
    m_dialogs.answers.append(Dialogs::Answer::No);
    window->importButton()->click();
    QCOMPARE(m_dialogs.boxes.last().text, QString("导入完成，要打开新的记录目录“留着窗口”吗？"));
    QVERIFY(m_opened.isEmpty());
    QVERIFY(window->isVisible());
    QVERIFY(window->isEnabled());
}

void tst_BackupImportWindow::encryptedAsksForThePassword() {
    makeBackup(backupRoot() + "/00008030-LOCKED", true);
    BackupImportWindow* window = openWindow();
    // Both answers are armed before one click. Each timer waits for its own dialog type, so they
    // pair up with the naming dialog and the password dialog whichever opens first.
    answerName("加密");
    answerPassword("wrong");
    window->importButton()->click();
    QCOMPARE(m_dialogs.lastCaption(), QString("错误"));
    QCOMPARE(m_dialogs.lastText(), QString("备份密码不正确"));
    QCOMPARE(logTexts().last(), QString("备份密码不正确"));
    // A refused password leaves no target folder behind, so the same name can be used again on the
    // second try.
    QVERIFY(!QFileInfo::exists(store() + "/加密"));
    // The mistyped password text never appears in the log.
    for (const QString& line : logTexts())
        QVERIFY(!line.contains("wrong"));

    answerName("加密");
    answerPassword(kPassword);
    window->importButton()->click();
    QVERIFY(logTexts().last().startsWith("导入结束！！！"));
    QVERIFY(QFileInfo(store() + "/加密").isDir());

    // Cancelling the password asks nothing further and writes nothing.
    answerName("再来");
    // Rejecting the password dialog must end the import quietly.
    whenModal<BackupPasswordDialog>([](BackupPasswordDialog* dialog) { dialog->reject(); });
    // The box count is taken now so the check afterwards proves no further box was shown.
    const int boxes = m_dialogs.boxes.size();
    window->importButton()->click();
    QCOMPARE(m_dialogs.boxes.size(), boxes);
    QVERIFY(!QFileInfo::exists(store() + "/再来"));
}

void tst_BackupImportWindow::namingRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    // A name of blanks only is trimmed to nothing and gets a warning rather than an error.
    QTest::newRow("blank") << "   "
                           << "警告"
                           << "起个名字吧！";
    QTest::newRow("slash") << "a/b"
                           << "错误"
                           << "目录名称不能包含 / \\ : * ? \" < > | ";
    // ".." is refused with the same error text as the forbidden characters.
    QTest::newRow("dot dot") << ".."
                             << "错误"
                             << "目录名称不能包含 / \\ : * ? \" < > | ";
    // This name matches the folder that namingRules creates before opening the window.
    QTest::newRow("existing") << "已有"
                              << "警告"
                              << "已存在同名目录，请换一个名字！";
}

void tst_BackupImportWindow::namingRules() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    makeBackup(backupRoot() + "/00008030-PLAIN", false);
    // The existing folder has content, so the check below proves a refused name touched nothing
    // inside it.
    QDir().mkpath(store() + "/已有/keep");
    BackupImportWindow* window = openWindow();
    bool stayedOpen = false;
    // After OK is clicked, the test records whether the naming dialog is still visible; a refused
    // name keeps it open. Closing it then ends the attempt. stayedOpen is captured by reference,
    // which holds because the handler runs inside the import click, before that click returns.
    whenModal<TForm15>([&, name](TForm15* dialog) {
        dialog->Edit1()->setText(name);
        dialog->cxButton1()->click();
        stayedOpen = dialog->isVisible();
        dialog->close();
    });
    window->importButton()->click();
    QVERIFY(stayedOpen);
    QCOMPARE(m_dialogs.lastCaption(), caption);
    QCOMPARE(m_dialogs.lastText(), text);
    // Hidden entries are listed too, so this also proves no hidden partial import folder was left
    // beside the existing one.
    QCOMPARE(QDir(store()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"已有"});
    QVERIFY(QFileInfo::exists(store() + "/已有/keep"));
    // A refused name is rejected before anything is logged.
    QVERIFY(logTexts().isEmpty());
}

void tst_BackupImportWindow::cancelRemovesThePartialFolder() {
    makeBackup(backupRoot() + "/00008030-PLAIN", false, 300);
    // The import runs beside the window: slowed down, so the cancel comes while files remain.
    qputenv("TALVIK_TEST_IMPORT_PAUSE_MS", "5");
    BackupImportWindow* window = openWindow();
    // Each new log row checks the count. Once it passes 20 while cancel is still enabled, cancel
    // is clicked. The enabled check stops later rows, such as the cancel message itself, from
    // clicking again.
    connect(window->log()->model(), &QAbstractItemModel::rowsInserted, window, [window] {
        if (window->log()->count() > 20 && window->cancelButton()->isEnabled())
            window->cancelButton()->click();
    });
    answerName("取消");
    window->importButton()->click();
    QCOMPARE(logTexts().last(), QString("导入已取消，未完成的目录已删除"));
    // The store is left with no entries at all, hidden ones included: the partial folder is
    // removed as a whole.
    QVERIFY(QDir(store()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // A cancelled import asks no closing question and opens nothing.
    QVERIFY(m_dialogs.boxes.isEmpty());
    QVERIFY(m_opened.isEmpty());
}

void tst_BackupImportWindow::cancelStopsThePasswordCheck() {
    // A keybag asking for as many rounds as is still believable: minutes of derivation.
    fixture::BackupBuilder::Options options;
    options.encrypted = true;
    options.password = kPassword;
    // The damage hook finds the "DPIC" tag in the keybag and overwrites, in big-endian, the 32-bit
    // value that starts 8 bytes after it with kMaxRounds. The second buffer is left as it is.
    options.damage = [](QByteArray& bag, QByteArray&) {
        const qsizetype at = bag.indexOf("DPIC");
        QVERIFY(at >= 0);
        qToBigEndian<quint32>(BackupKeybag::kMaxRounds, bag.data() + at + 8);
    };
    fixture::BackupBuilder builder(backupRoot() + "/00008030-SLOW", options);
    // One tiny file is enough, because the import is stopped during the password check, before any
    // copying.
    builder.addFile(BackupEntries::appDomain(), "Documents/a.txt", "a");
    builder.finish();
    BackupImportWindow* window = openWindow();
    // When the password-check row is logged, cancel is clicked 100 ms later, once the derivation
    // is under way. The button is the context object, so the shot is dropped if the button is
    // gone.
    connect(window->log()->model(), &QAbstractItemModel::rowsInserted, window, [window] {
        if (window->log()->item(window->log()->count() - 1)->text().contains("正在验证备份密码"))
            QTimer::singleShot(100, window->cancelButton(), &QPushButton::click);
    });
    answerName("取消验证");
    answerPassword(kPassword);
    window->importButton()->click();
    // Cancelled, not refused once the rounds ran out (they no longer fit the password).
    QCOMPARE(logTexts().last(), QString("导入已取消，未完成的目录已删除"));
    QVERIFY(m_dialogs.boxes.isEmpty());
    // Cancel is disabled again once the cancelled import has finished.
    QVERIFY(!window->cancelButton()->isEnabled());
    QVERIFY(QDir(store()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The window's thread held up for as long as a whole import takes: the import still comes to its
// end meanwhile, and what it reported reaches the log once the window runs again.
void tst_BackupImportWindow::importRunsBesideTheWindow() {
    // Fifty extra files make the copy take long enough that finishing during the hold means it ran
    // off the window's thread.
    makeBackup(backupRoot() + "/00008030-PLAIN", false, 50);
    BackupImportWindow* window = openWindow();
    const QString made = store() + "/旁边";
    bool finishedWhileHeld = false;
    connect(window->log()->model(), &QAbstractItemModel::rowsInserted, window, [&, window] {
        // Only the row reporting the file count starts the hold; every other row returns at once.
        if (!window->log()->item(window->log()->count() - 1)->text().contains("个文件，"))
            return;
        QElapsedTimer held;
        held.start();
        // The GUI thread sleeps here and processes no events. The target folder can only appear if
        // the import works on another thread. The 10-second bound keeps a failing run from
        // hanging.
        while (!QFileInfo::exists(made) && held.elapsed() < 10000)
            QThread::msleep(5);
        finishedWhileHeld = QFileInfo::exists(made);
    });
    answerName("旁边");
    // A queued No keeps the window open and the callback silent after the closing question.
    m_dialogs.answers.append(Dialogs::Answer::No);
    window->importButton()->click();
    QVERIFY(finishedWhileHeld);
    // Rows the import reported during the hold are added once events run again, so the finish row
    // still comes last.
    QVERIFY(logTexts().last().startsWith("导入结束！！！共 "));
    QCOMPARE(m_dialogs.boxes.last().text, QString("导入完成，要打开新的记录目录“旁边”吗？"));
}

void tst_BackupImportWindow::openingRemovesWhatADeadImportLeft() {
    // The folder follows the naming pattern of an import in progress, holds the marker file and a
    // database, and is meant to be removed on open.
    const QString stale = store() + "/.旧.importing-Q1w2E3";
    QVERIFY(QDir().mkpath(stale + "/Documents"));
    QFile marker(stale + "/.talvik-importing");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QFile decrypted(stale + "/Documents/MM.sqlite");
    QVERIFY(decrypted.open(QIODevice::WriteOnly));
    decrypted.write("decrypted");
    decrypted.close();
    // Not ours: no marker.
    QVERIFY(QDir().mkpath(store() + "/.别人的.importing-Q1w2E3"));

    // Opening the window alone is enough to remove it; no button is clicked.
    openWindow();
    QVERIFY(!QFileInfo::exists(stale));
    // The same naming pattern without the marker file is left alone.
    QVERIFY(QFileInfo::exists(store() + "/.别人的.importing-Q1w2E3"));
    // Exactly one log row, naming the removed folder.
    QCOMPARE(logTexts(), QStringList{"已删除之前中断的导入留下的目录：.旧.importing-Q1w2E3"});
}

void tst_BackupImportWindow::pickedFolderIsListed() {
    const QString elsewhere = m_folder->path() + "/Other computer/MobileSync/Backup";
    makeBackup(elsewhere + "/00008030-A", false);
    makeBackup(elsewhere + "/00008030-B", true);
    BackupImportWindow* window = openWindow();
    // Backups outside the backup root are not listed when the window opens.
    QCOMPARE(window->backupList()->topLevelItemCount(), 0);
    // Each pick takes the next folder from the scripted answers. From this folder the window finds
    // no backup, shows the message below and lists nothing.
    m_dialogs.folderAnswers = {m_folder->path()};
    window->pickFolderClick();
    QCOMPARE(m_dialogs.lastText(), QString("这个文件夹里没有找到手机备份（Manifest.db）！"));
    QCOMPARE(window->backupList()->topLevelItemCount(), 0);
    // Picking the folder that holds both backups lists the two of them.
    m_dialogs.folderAnswers = {elsewhere};
    window->pickFolderClick();
    QCOMPARE(window->backupList()->topLevelItemCount(), 2);
    // The same folder again adds nothing twice.
    m_dialogs.folderAnswers = {elsewhere + "/00008030-A"};
    window->pickFolderClick();
    QCOMPARE(window->backupList()->topLevelItemCount(), 2);
}

void tst_BackupImportWindow::makesABackupThenImports() {
    // The variable is set in this process, so the tool started by the window inherits it and picks
    // its behaviour from it.
    qputenv("FAKE_BACKUP_MODE", "success");
    BackupImportWindow* window = openWindow();
    // The window runs the test tool from TALVIK_TEST_DIR instead of the real backup program.
    window->setBackupProgram(qEnvironmentVariable("TALVIK_TEST_DIR") + "/fake_idevicebackup2");
    // The make button goes on to an import of the new backup, which asks for a name like the
    // import button does.
    answerName("新备份");
    window->makeButton()->click();
    const QStringList lines = logTexts();
    QVERIFY(lines.contains("备份成功"));
    QVERIFY(
        lines.contains("备份完成：" + QDir::toNativeSeparators(backupRoot() + "/00008030-001A2B3C4D5E802E")));
    QVERIFY(lines.last().startsWith("导入结束！！！"));
    QCOMPARE(window->backupList()->topLevelItemCount(), 1);
    // The scripted reply to the closing question opens the new records folder.
    QCOMPARE(m_opened, QStringList{store() + "/新备份"});
}

void tst_BackupImportWindow::backupToolFailureIsShown_data() {
    // Each row pairs a tool mode with the message the window must show for it.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("not trusted") << QByteArray("untrusted")
                                 << "手机拒绝了备份：请解锁手机，并在手机上点“信任此电脑”后再试";
    QTest::newRow("no phone") << QByteArray("nodevice") << "没有找到手机：请用数据线连接手机并解锁";
}

void tst_BackupImportWindow::backupToolFailureIsShown() {
    QFETCH(QByteArray, mode);
    QFETCH(QString, message);
    qputenv("FAKE_BACKUP_MODE", mode);
    BackupImportWindow* window = openWindow();
    window->setBackupProgram(qEnvironmentVariable("TALVIK_TEST_DIR") + "/fake_idevicebackup2");
    // No name is armed; the failure is reported before any import starts.
    window->makeButton()->click();
    QCOMPARE(logTexts().last(), message);
    // The tool's English status line is not left in the Chinese log.
    for (const QString& line : logTexts())
        QVERIFY2(!line.contains("No device found"), qPrintable(line));
    // The same message also appears in a box.
    QCOMPARE(m_dialogs.lastText(), message);
    // A failed backup does not even create the records store.
    QVERIFY(!QFileInfo::exists(store()));
    // The make button is enabled again, so the user can retry.
    QVERIFY(window->makeButton()->isEnabled());
}

void tst_BackupImportWindow::transferWindowLeadsHere() {
    QPointer<TForm14> transfer;
    // The empty callback is enough; this test only follows the link.
    TForm14* window = openTransferWindow(transfer, *m_context, m_mainWindow.get(), {});
    QTest::qWait(0);
    QCOMPARE(window->backupLink()->text(), QString("从电脑备份导入"));
    QString caption;
    // The import window must open modally from the link; its title is read and the window closed,
    // which lets the link click return.
    whenModal<BackupImportWindow>([&](BackupImportWindow* dialog) {
        caption = dialog->windowTitle();
        dialog->close();
    });
    // The signal is emitted directly, as a click on the label would.
    window->backupLink()->clicked();
    QCOMPARE(caption, QString("从电脑备份导入"));
    delete transfer;
}

QTEST_MAIN(tst_BackupImportWindow)
#include "tst_BackupImportWindow.moc"
