/*
 * Exercises how the main window opens an account from a record folder: selDs reads the folder into
 * the account list, BitBtn5Click opens the selected account and fills the friend model, and the
 * tests then check the scripted dialog records, the settings file, the list order and the profile
 * widgets. Harness counts Show events of the busy window, so busyShows tells how many times the
 * friend list was computed rather than read back. The Global/DeleteRefreshList setting decides
 * that: the first open computes and writes it false, and a flag set to true makes the next open
 * compute again. Each test builds its own harness and record folder.
 */
#include "MainWindowHarness.h"
#include "RecordFixture.h"
#include "TinyStore.h"
#include "WriteProtect.h"
#include "app/AccountListDelegate.h"
#include "app/MainWindow.h"
#include "base/IniSettings.h"
#include "export/AccountExportDialog.h"
#include "store/DirectoryChooser.h"
#include "store/FriendListModel.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"
#include "uikit/BusyWindow.h"
#include "uikit/ClickableLabel.h"
#include "uikit/EmptyTextTableView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The last-chat text of a friend with no messages, as Cid in threeFriends.
const QString kNoRecord = QStringLiteral("文件没有记录！");

// Seconds since the epoch to local time, to the minute, as the ltime0 column shows them.
QString minutes(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs).toString("yyyy-MM-dd HH:mm");
}

// Each time becomes one message reading "hello"; chatTable false yields a contact with no chat
// table.
fixture::Contact contact(const QString& user, const QString& nick, QList<qint64> times,
                         bool chatTable = true) {
    fixture::Contact c;
    c.userName = user;
    c.nickName = nick;
    c.hasChatTable = chatTable;
    for (qint64 t : times) {
        fixture::Message m;
        m.createTime = t;
        m.message = "hello";
        c.messages.append(m);
    }
    return c;
}

// Counts how often a window is shown.
class ShowCounter : public QObject {
  public:
    int shows = 0;
    // Returns false, so the watched window still receives every event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// One main window over a settings file and a record folder made in a fresh folder.
struct Harness : MainWindowHarness {
    ShowCounter busyShows;
    QString record;

    Harness() {
        // Installed before makeWindow, so a Show during the window's construction would count too;
        // tests that expect no computing expect 0.
        busy->installEventFilter(&busyShows);
        makeWindow();
        record = recordFolder("record");
    }

    // Writes the DB folder and then the account database under the folder code, and returns the
    // account path.
    QString account(const QString& code, const QList<fixture::Contact>& contacts) {
        const QString path = StoreLayout::accountPath(record, code);
        QDir().mkpath(path + "DB");
        fixture::createAccountDatabase(path, contacts);
        return path;
    }

    FriendListModel* model() const { return window->friendModel(); }
    QString user(int row) const { return model()->value(row, "UsrName").toString(); }
    int currentRow() const { return window->cxGrid1()->currentIndex().row(); }
};

// Thirty-two characters like an Md5Hex code, the length accountListNamesOwners requires of each
// list item.
const QString kA = QString(32, 'a');
const QString kB = QString(32, 'b');

// Bob's single message, 1700000000, is newer than Ann's last, 1600000900, so the computed order is
// Bob, Ann, then Cid with no chat table. Sex 1 and 2 and the profile XML feed profileHeader's
// icons, region and signature.
QList<fixture::Contact> threeFriends() {
    fixture::Contact ann = contact("wxid_ann", "Ann", {1600000000, 1600000900});
    ann.sex = 2;
    ann.conStrRes2 = "<province>Guangdong</province><city>Shenzhen</city>";
    fixture::Contact bob = contact("wxid_bob", "Bob", {1700000000});
    bob.sex = 1;
    bob.conStrRes2 = "<sign>busy</sign>";
    fixture::Contact cid = contact("wxid_cid", "Cid", {}, false);
    return {ann, bob, cid};
}

}  // namespace

class TestStoreWindow : public QObject {
    Q_OBJECT
  private slots:
    void openingTwice();
    void deleteRefreshListRecomputesOnce();
    void warnings_data();
    void warnings();
    void unusableDatabase_data();
    void unusableDatabase();
    void readOnlyDatabaseStillLists();
    void openingAnotherAccountEmptiesFirst();
    void refreshShowsFirstContact();
    void clickAndKeyFollowTheGrid();
    void profileHeader();
    void recordTextIsNeverMarkup();
    void avatarClick();
    void directoryChooserAppliesFolder();
    void gridLook();
    void accountExportItem();
    void accountListNamesOwners();
    void importedRecordsOpen();
};

void TestStoreWindow::openingTwice() {
    Harness h;
    const QString accountPath = h.account(kA, threeFriends());
    h.window->selDs(h.record);
    // selDs selects the account but leaves BitBtn6 and cxButton2 disabled until an account is
    // open.
    QCOMPARE(h.window->ComboBox3()->currentText(), kA);
    QVERIFY(!h.window->BitBtn6()->isEnabled());
    QVERIFY(!h.window->cxButton2()->isEnabled());

    h.window->BitBtn5Click();
    QVERIFY2(h.dialogs.boxes.isEmpty(), qPrintable(h.dialogs.lastText()));
    // One Show of the busy window means the list was computed once, and it is hidden again when
    // done.
    QCOMPARE(h.busyShows.shows, 1);
    QVERIFY(!h.busy->isVisible());
    QVERIFY(h.window->isEnabled());
    QCOMPARE(h.busy->tip(), QStringLiteral("正在计算好友列表，请稍候..."));
    QCOMPARE(h.model()->rowCount(), 3);
    QCOMPARE(h.user(0), QString("wxid_bob"));
    QCOMPARE(h.user(1), QString("wxid_ann"));
    QCOMPARE(h.model()->value(1, "ltime0").toString(), minutes(1600000900));
    QCOMPARE(h.model()->value(2, "ltime0").toString(), kNoRecord);
    QCOMPARE(h.currentRow(), 0);
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：wxid_bob"));
    QCOMPARE(h.window->accountCode(), kA);
    QCOMPARE(h.window->accountPath(), accountPath);
    QCOMPARE(h.settings->readString("Dirver", "LastID", ""), kA);
    // The default passed is true, so false proves the flag was written.
    QCOMPARE(h.settings->readBool("Global", "DeleteRefreshList", true), false);
    QVERIFY(h.window->BitBtn6()->isEnabled());
    QVERIFY(h.window->cxButton2()->isEnabled());
    QVERIFY(!h.window->Panel11()->isHidden());

    // A second open reads the stored list: no new busy show, same order and times.
    h.window->BitBtn5Click();
    QVERIFY(h.dialogs.boxes.isEmpty());
    QCOMPARE(h.busyShows.shows, 1);
    QCOMPARE(h.model()->rowCount(), 3);
    QCOMPARE(h.user(0), QString("wxid_bob"));
    QCOMPARE(h.model()->value(0, "ltime0").toString(), minutes(1700000000));
}

void TestStoreWindow::deleteRefreshListRecomputesOnce() {
    Harness h;
    const QString accountPath = h.account(kA, threeFriends());
    h.settings->writeBool("Global", "DeleteRefreshList", true);
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    QCOMPARE(h.busyShows.shows, 1);
    QCOMPARE(h.settings->readBool("Global", "DeleteRefreshList", true), false);
    // Messages deleted elsewhere mark the list for recomputation at the next opening.
    fixture::appendMessages(StoreLayout::databasePath(accountPath), "wxid_ann",
                            {fixture::Message{1800000000, 0, 1, "late", 0, 0}});
    // Without the flag the reopen keeps the stored order, Bob first; setting it makes the next
    // open compute, so Ann moves up with her 1800000000 message and the flag is cleared again.
    h.window->BitBtn5Click();
    QCOMPARE(h.busyShows.shows, 1);
    QCOMPARE(h.user(0), QString("wxid_bob"));
    h.settings->writeBool("Global", "DeleteRefreshList", true);
    h.window->BitBtn5Click();
    QCOMPARE(h.busyShows.shows, 2);
    QCOMPARE(h.user(0), QString("wxid_ann"));
    QCOMPARE(h.settings->readBool("Global", "DeleteRefreshList", true), false);
}

void TestStoreWindow::warnings_data() {
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lastId");
    // An empty folder lists no account and leaves LastID empty; an account folder without its
    // database still stores its code in LastID before the warning.
    QTest::newRow("empty account list") << false << QStringLiteral("请选择正确的微信目录") << "";
    QTest::newRow("missing database") << true << QStringLiteral("数据文件不存在！请重新传输！") << kB;
}

void TestStoreWindow::warnings() {
    QFETCH(bool, withAccount);
    QFETCH(QString, text);
    QFETCH(QString, lastId);
    Harness h;
    if (withAccount)
        QDir().mkpath(StoreLayout::accountPath(h.record, kB));
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    QCOMPARE(h.dialogs.boxes.size(), 1);
    QCOMPARE(h.dialogs.lastCaption(), QStringLiteral("警告"));
    QCOMPARE(h.dialogs.boxes.first().icon, Dialogs::Icon::Warning);
    QCOMPARE(h.dialogs.lastText(), text);
    QCOMPARE(h.settings->readString("Dirver", "LastID", ""), lastId);
    // A failed open computes nothing, so the busy window never shows, the account controls stay
    // disabled and Panel11 stays hidden.
    QCOMPARE(h.busyShows.shows, 0);
    QVERIFY(!h.window->BitBtn6()->isEnabled());
    QVERIFY(!h.window->cxButton2()->isEnabled());
    QVERIFY(h.window->Panel11()->isHidden());
}

void TestStoreWindow::unusableDatabase_data() {
    QTest::addColumn<int>("damage");
    QTest::newRow("not sqlite") << 0;
    QTest::newRow("truncated") << 1;
}

void TestStoreWindow::unusableDatabase() {
    QFETCH(int, damage);
    Harness h;
    const QString accountPath = h.account(kA, threeFriends());
    const QString db = StoreLayout::databasePath(accountPath);
    QFile file(db);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    // Damage 0 overwrites the file with 8192 'z' bytes; damage 1 keeps the first half, e.g. the
    // first 4096 bytes of an 8192-byte file.
    content = damage == 0 ? QByteArray(8192, 'z') : content.left(content.size() / 2);
    // readAll left the position at the end; the file is emptied and rewound before writing.
    file.resize(0);
    file.seek(0);
    file.write(content);
    file.close();
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    QCOMPARE(h.dialogs.boxes.size(), 1);
    QCOMPARE(h.dialogs.lastCaption(), QStringLiteral("错误"));
    QCOMPARE(h.dialogs.boxes.first().icon, Dialogs::Icon::Error);
    // The text must carry more than the fixed prefix, that is, the error itself.
    QVERIFY(h.dialogs.lastText().startsWith(QStringLiteral("以下为错误信息，您可以发给作者\r")));
    QVERIFY(h.dialogs.lastText().size() > QStringLiteral("以下为错误信息，您可以发给作者\r").size());
    QCOMPARE(h.model()->rowCount(), 0);
    QVERIFY(!h.window->BitBtn6()->isEnabled());
    QCOMPARE(h.settings->readString("Dirver", "LastID", ""), kA);
    // The damaged file is left exactly as written: opening neither repairs nor replaces it.
    QCOMPARE(tinystore::bytes(db), content);
}

void TestStoreWindow::readOnlyDatabaseStillLists() {
    Harness h;
    const QString accountPath = h.account(kA, threeFriends());
    const QString db = StoreLayout::databasePath(accountPath);
    WriteProtect protect(db);
    if (!protect.ok())
        QSKIP("this file system cannot write-protect a file");
    const QByteArray before = tinystore::bytes(db);
    // The flag forces a computation whose result cannot then be stored in the protected database.
    h.settings->writeBool("Global", "DeleteRefreshList", true);
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    QCOMPARE(h.dialogs.boxes.size(), 1);
    QCOMPARE(h.dialogs.lastCaption(), QStringLiteral("警告"));
    QVERIFY(h.dialogs.lastText().contains("readonly"));
    QCOMPARE(h.model()->rowCount(), 3);
    QCOMPARE(h.user(0), QString("wxid_bob"));
    QCOMPARE(h.model()->value(0, "ltime0").toString(), minutes(1700000000));
    QVERIFY(h.window->BitBtn6()->isEnabled());
    // Nothing was stored, so the next opening must compute again.
    QCOMPARE(h.settings->readBool("Global", "DeleteRefreshList", false), true);
    QCOMPARE(tinystore::bytes(db), before);
}

void TestStoreWindow::openingAnotherAccountEmptiesFirst() {
    Harness h;
    h.account(kA, threeFriends());
    QDir().mkpath(StoreLayout::accountPath(h.record, kB));
    h.window->selDs(h.record);
    h.window->ComboBox3()->setCurrentText(kA);
    h.window->BitBtn5Click();
    QCOMPARE(h.model()->rowCount(), 3);
    // Choosing a folder again leaves the open account's list on screen.
    h.window->selDs(h.record);
    QCOMPARE(h.model()->rowCount(), 3);
    h.window->ComboBox3()->setCurrentText(kB);
    // kB has an account folder but no database: the warning empties the list and the grid shows
    // its empty text.
    h.window->BitBtn5Click();
    QCOMPARE(h.dialogs.lastText(), QStringLiteral("数据文件不存在！请重新传输！"));
    QCOMPARE(h.model()->rowCount(), 0);
    QVERIFY(h.window->cxGrid1()->showsEmptyText());
    QCOMPARE(h.window->cxGrid1()->emptyText(), QStringLiteral("当前无好友数据"));
}

void TestStoreWindow::refreshShowsFirstContact() {
    Harness h;
    const QString accountPath = h.account(kA, threeFriends());
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    // Row 2 is Cid; the refresh below must move the selection back to row 0.
    h.window->cxGrid1()->setCurrentIndex(h.model()->index(2, 0));
    h.window->serh0();
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：wxid_cid"));
    fixture::appendMessages(StoreLayout::databasePath(accountPath), "wxid_ann",
                            {fixture::Message{1800000000, 0, 1, "late", 0, 0}});
    // cxButton2 recomputes although the flag is false: the second busy show, with Ann's new
    // message putting her first.
    h.window->cxButton2()->click();
    QCOMPARE(h.busyShows.shows, 2);
    QCOMPARE(h.currentRow(), 0);
    QCOMPARE(h.user(0), QString("wxid_ann"));
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：wxid_ann"));
}

void TestStoreWindow::clickAndKeyFollowTheGrid() {
    Harness h;
    h.account(kA, threeFriends());
    h.window->selDs(h.record);
    // A fixed size and a shown, exposed window give the grid rows real rectangles for the mouse
    // click.
    h.window->resize(900, 600);
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    h.window->BitBtn5Click();
    EmptyTextTableView* grid = h.window->cxGrid1();
    const QRect second = grid->visualRect(h.model()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(h.currentRow(), 1);
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：wxid_ann"));
    grid->setFocus();
    // Key Down from row 1 lands on row 2, Cid, and the account label follows the key as it
    // followed the click.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(h.currentRow(), 2);
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：wxid_cid"));
}

void TestStoreWindow::profileHeader() {
    Harness h;
    // Its 1900000000 message, newer than all of threeFriends, puts this friend in row 0.
    fixture::Contact blank = contact("wxid_blank", "", {1900000000});
    blank.remark = "  ";
    QList<fixture::Contact> friends = threeFriends();
    friends.append(blank);
    h.account(kA, friends);
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    QCOMPARE(h.user(0), QString("wxid_blank"));
    // Blank remark and empty nickname: the user name of the Friend_Ext row.
    QCOMPARE(h.window->Label4()->text(), QString("wxid_blank"));
    // With no sex and no name shown, the name label and both sex icons stay hidden, the region has
    // no text after its prefix and the memo is empty.
    QVERIFY(h.window->Label4()->isHidden());
    QVERIFY(h.window->Image01()->isHidden());
    QVERIFY(h.window->Image02()->isHidden());
    QCOMPARE(h.window->Label2()->text(), QStringLiteral("地区："));
    QCOMPARE(h.window->cxMemo1()->toPlainText(), QString());

    h.window->cxGrid1()->setCurrentIndex(h.model()->index(1, 0));
    h.window->serh0();
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：wxid_bob"));
    QCOMPARE(h.window->Label4()->text(), QString("Bob"));
    // Bob's sex 1 shows Image01 and his sign fills the memo.
    QVERIFY(!h.window->Image01()->isHidden());
    QVERIFY(h.window->Image02()->isHidden());
    QCOMPARE(h.window->cxMemo1()->toPlainText(), QString("busy"));

    h.window->cxGrid1()->setCurrentIndex(h.model()->index(2, 0));
    h.window->serh0();
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：wxid_ann"));
    QVERIFY(h.window->Image01()->isHidden());
    QVERIFY(!h.window->Image02()->isHidden());
    // Ann's sex 2 shows Image02; province and city are joined with no separator, and she has no
    // sign.
    QCOMPARE(h.window->Label2()->text(), QStringLiteral("地区：GuangdongShenzhen"));
    QCOMPARE(h.window->cxMemo1()->toPlainText(), QString());
}

// Names and regions from a crafted record hold markup; the labels show it as typed.
void TestStoreWindow::recordTextIsNeverMarkup() {
    Harness h;
    fixture::Contact crafted = contact("<b>wxid_bold</b>", "<img src=\"/etc/hostname\">", {1900000000});
    // The profile text is XML: markup in a region stands there escaped.
    crafted.conStrRes2 =
        "<province>&lt;i&gt;Guang&lt;/i&gt;</province><city>&lt;img src=\"/etc/hostname\"&gt;</city>";
    h.account(kA, {crafted});
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    QCOMPARE(h.window->Label3()->text(), QStringLiteral("帐号：<b>wxid_bold</b>"));
    // The XML escapes are decoded once and the result shown as typed, not interpreted.
    QCOMPARE(h.window->Label2()->text(), QStringLiteral("地区：<i>Guang</i><img src=\"/etc/hostname\">"));
    QCOMPARE(h.window->Label4()->text(), QStringLiteral("<img src=\"/etc/hostname\">"));
    // Any label whose text Qt::mightBeRichText would take for markup must use plain text format,
    // so the check covers every QLabel of the window, not only the three above.
    for (const QLabel* label : h.window->findChildren<QLabel*>()) {
        if (Qt::mightBeRichText(label->text()))
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
}

void TestStoreWindow::avatarClick() {
    Harness h;
    const QString accountPath = h.account(kA, threeFriends());
    QDir().mkpath(accountPath + "Usr");
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // A JPEG under the avatar's own ending.
    QVERIFY(picture.save(StoreLayout::avatarPath(accountPath, Md5Hex("wxid_bob")), "JPG"));
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    QCOMPARE(h.user(0), QString("wxid_bob"));
    // Bob is row 0 and has the avatar file, so Image1 holds a picture.
    QVERIFY(!h.window->Image1()->pixmap().isNull());
    QTest::mouseClick(h.window->Image1(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(h.dialogs.boxes.isEmpty());
    // QPointer turns null if the window is deleted, so the later checks also prove it still
    // exists.
    QPointer<QWidget> avatar = h.window->avatarWindow();
    QVERIFY(avatar);
    QVERIFY(avatar->isVisible());
    // Opened once only.
    QTest::mouseClick(h.window->Image1(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(h.window->avatarWindow(), avatar.data());
    avatar->close();

    h.window->cxGrid1()->setCurrentIndex(h.model()->index(1, 0));
    h.window->serh0();
    // Ann in row 1 has no avatar file: an empty picture and, on click, the 提示 box.
    QVERIFY(h.window->Image1()->pixmap().isNull());
    QTest::mouseClick(h.window->Image1(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(h.dialogs.lastCaption(), QStringLiteral("提示"));
    QCOMPARE(h.dialogs.lastText(), QStringLiteral("当前没有头像"));
}

void TestStoreWindow::directoryChooserAppliesFolder() {
    Harness h;
    // The transfer store holds a folder phone with one account folder inside; the chooser lists
    // that one entry.
    const QString store = h.window->transferStorePath();
    const QString transferred = store + "/phone";
    QDir().mkpath(transferred + "/" + kA);
    h.window->cxButtonEdit1PropertiesButtonClick();
    QVERIFY(h.dialogs.browseTitles.isEmpty());
    TForm13* chooser = h.window->directoryChooser();
    QVERIFY(chooser);
    QVERIFY(chooser->isVisible());
    QCOMPARE(chooser->cxListBox1()->count(), 1);
    chooser->cxListBox1()->setCurrentRow(0);
    chooser->cxButton1()->click();
    // The applied path and the Path setting use QDir::separator() between store and folder.
    QCOMPARE(h.window->cxButtonEdit1()->text(), store + QDir::separator() + "phone");
    QCOMPARE(h.window->ComboBox3()->currentText(), kA);
    QCOMPARE(h.settings->readString("Dirver", "Path", ""), store + QDir::separator() + "phone");

    // The manual route closes the chooser and opens the browse dialog.
    h.window->cxButtonEdit1PropertiesButtonClick();
    // QTRY_VERIFY waits for the chooser to appear again; its manual button then leads to the
    // browse dialog with this title.
    QTRY_VERIFY(h.window->directoryChooser());
    h.window->directoryChooser()->BitBtn5()->click();
    QCOMPARE(h.dialogs.browseTitles, QStringList({QStringLiteral("请选择微信目录")}));
}

void TestStoreWindow::gridLook() {
    Harness h;
    EmptyTextTableView* grid = h.window->cxGrid1();
    // No account is opened: the grid is checked for its friend model, headers, no editing and a
    // single context action.
    QCOMPARE(grid->model(), h.model());
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("好友名"));
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("最后聊天"));
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(grid->alternatingRowColors());
    QCOMPARE(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(grid->actions().size(), 1);
    QCOMPARE(grid->actions().first()->text(), QStringLiteral("删除"));
}

// "导出全部聊天…" asks for an account first, then opens its dialog (once) listing the chats with
// messages and their counts.
void TestStoreWindow::accountExportItem() {
    Harness h;
    h.account(kA, threeFriends());
    QAction* item = h.window->accountExportItem();
    QCOMPARE(item->text(), QStringLiteral("导出全部聊天…"));
    QVERIFY(h.window->menuBar()->actions().contains(item));
    item->trigger();
    // Before any open the item only raises the box and no dialog exists.
    QCOMPARE(h.dialogs.lastText(), QStringLiteral("请先读取一个帐号的记录"));
    QVERIFY(!h.window->accountExportDialog());

    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    item->trigger();
    AccountExportDialog* dialog = h.window->accountExportDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QStringList listed;
    for (int row = 0; row < dialog->chatList->count(); ++row)
        listed << dialog->chatList->item(row)->data(Qt::UserRole).toString();
    listed.sort();
    QStringList expected;
    // The expected chats are those with a chat table and at least one message: Ann and Bob, not
    // Cid.
    for (const fixture::Contact& contact : threeFriends()) {
        if (contact.hasChatTable && !contact.messages.isEmpty())
            expected << contact.userName;
    }
    expected.sort();
    QCOMPARE(listed, expected);
    item->trigger();
    // A second trigger returns the same dialog instead of a new one.
    QCOMPARE(h.window->accountExportDialog(), dialog);
    dialog->close();
}

void TestStoreWindow::accountListNamesOwners() {
    Harness h;
    // Two accounts whose owners the login file names, and one it does not know.
    const QString ann = Md5Hex("wxid_ann_owner");
    const QString bob = Md5Hex("wxid_bob_owner");
    for (const QString& code : {ann, bob, kA})
        h.account(code, threeFriends());
    // The first owner has 安妮 in the third field, the second has both later fields empty, and kA's
    // owner is not listed.
    fixture::writeLoginInfo(h.record, {{"wxid_ann_owner", "ann_alias", "安妮"}, {"wxid_bob_owner", "", ""}});
    h.window->selDs(h.record);
    QComboBox* list = h.window->ComboBox3();
    QCOMPARE(list->count(), 3);
    QHash<QString, QString> shown;
    for (int i = 0; i < list->count(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        // The item stays the bare code; the name is shown beside it in the drop-down only.
        QCOMPARE(list->itemText(i).size(), 32);
        shown.insert(list->itemText(i), AccountListDelegate::shownText(index));
    }
    // The shown text is the code, two spaces and the nickname; without one, the owner's user name;
    // for an unknown owner, the code alone.
    QCOMPARE(shown.value(ann), ann + "  安妮");
    QCOMPARE(shown.value(bob), bob + "  wxid_bob_owner");  // no nickname: the user name
    QCOMPARE(shown.value(kA), kA);
    QVERIFY(qobject_cast<AccountListDelegate*>(list->itemDelegate()));
    // Copying and opening go by the code.
    list->setCurrentIndex(list->findText(ann));
    // Clicking cxLabel4 copies the selected code, not the shown name, to the clipboard.
    QTest::mouseClick(h.window->cxLabel4(), Qt::LeftButton);
    QCOMPARE(h.dialogs.clipboard, ann);
    h.window->BitBtn5Click();
    QCOMPARE(h.settings->readString("Dirver", "LastID", ""), ann);
}

void TestStoreWindow::importedRecordsOpen() {
    Harness h;
    // Another chat is shown when the import ends.
    h.account(kB, {contact("wxid_old", "Old", {1500000000})});
    h.window->selDs(h.record);
    h.window->BitBtn5Click();
    // kB is opened first, so the imported folder's open must replace a chat already on screen.
    QCOMPARE(h.user(0), "wxid_old");

    // A folder of one account: that account opens at once, as "读取该用户记录" opens it.
    const QString imported = h.recordFolder("imported");
    QDir().mkpath(StoreLayout::accountPath(imported, kA) + "DB");
    fixture::createAccountDatabase(StoreLayout::accountPath(imported, kA), threeFriends());
    h.window->show();
    h.window->openImportedRecords(imported);
    // The imported folder becomes the path, and its single account kA opens, Bob first, with its
    // code in LastID.
    QCOMPARE(h.window->cxButtonEdit1()->text(), imported);
    QCOMPARE(h.model()->rowCount(), 3);
    QCOMPARE(h.user(0), "wxid_bob");
    QCOMPARE(h.settings->readString("Dirver", "LastID", ""), kA);

    // Of several accounts the user picks one: the list drops down.
    const QString two = h.recordFolder("imported-two");
    for (const QString& code : {kA, kB}) {
        QDir().mkpath(StoreLayout::accountPath(two, code) + "DB");
        fixture::createAccountDatabase(StoreLayout::accountPath(two, code), threeFriends());
    }
    h.window->openImportedRecords(two);
    QCOMPARE(h.window->ComboBox3()->count(), 2);
    // QTRY_VERIFY waits for the drop-down to show; hidePopup closes it so no popup outlives the
    // test.
    QTRY_VERIFY(h.window->ComboBox3()->view()->isVisible());
    h.window->ComboBox3()->hidePopup();
}

QTEST_MAIN(TestStoreWindow)
#include "tst_StoreWindow.moc"
