/*
 * Tests the main window's browsing. Each test builds a Harness that writes a fixture account with
 * three friends into the harness folder, opens it through the window's folder choice and open
 * button, and then drives the filter combos, search edit, grid and menu actions directly. The
 * harness's dialogs object records each box shown and hands out queued answers, so the tests check
 * box texts as well as grid rows, the "共 N 条" count label and database rows read back through
 * scalar. TZ is forced to UTC first so that message times fall on fixed days.
 */
#include "MainWindowHarness.h"
#include "RecordFixture.h"
#include "app/MainWindow.h"
#include "base/IniSettings.h"
#include "browse/MessageGridView.h"
#include "browse/MessageModel.h"
#include "export/AdvancedExportWindow.h"
#include "export/ExportNotice.h"
#include "store/Database.h"
#include "store/FriendListModel.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"
#include "uikit/OptionalDateEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Base time of the fixture messages. dateRangeAndJump expects all of Ann's messages, kT0 to kT0 +
// 50, to fall on 8 June 2013 in UTC.
constexpr qint64 kT0 = 1370700309;
// A 32-character account name, handed to StoreLayout::accountPath to place the account folder.
const QString kAccount = QString(32, 'c');

// In the tests, des 0 is the user's own message (the "我" sender filter) and 1 the other side's
// ("对方"). Type 1 is text, 3 image, 34 voice, 47 emoji and 10000 a notice, as the type filters and
// double-click cases treat them.
fixture::Message message(qint64 time, int des, int type, const QString& text, qint64 localId, qint64 svrId) {
    fixture::Message m;
    m.createTime = time;
    m.des = des;
    m.type = type;
    m.message = text;
    m.mesLocalId = localId;
    m.mesSvrId = svrId;
    return m;
}

// Ann has the newest chat, so she is the first friend; Cid has no chat table.
QList<fixture::Contact> friends() {
    fixture::Contact ann;
    ann.userName = "wxid_ann";
    ann.nickName = "Ann";
    ann.hasChatTable = true;
    // Two texts contain "abc", and both have MesSvrID 0, which contextCommand depends on. Times
    // step by 10 seconds, so newest-first order is exactly the reverse.
    ann.messages = {
        message(kT0, 0, 1, "hello abc", 1, 0),         message(kT0 + 10, 1, 3, "<img/>", 2, 20),
        message(kT0 + 20, 1, 34, "<voice/>", 3, 30),   message(kT0 + 30, 0, 47, "<emoji/>", 4, 40),
        message(kT0 + 40, 1, 1, "it's abc too", 5, 0), message(kT0 + 50, 0, 10000, "notice", 6, 60)};
    fixture::Contact bob;
    bob.userName = "wxid_bob";
    bob.nickName = "Bob";
    bob.hasChatTable = true;
    bob.messages = {message(kT0 - 100, 1, 1, "old", 1, 1)};
    fixture::Contact cid;
    cid.userName = "wxid_cid";
    cid.nickName = "Cid";
    return {ann, bob, cid};
}

// One main window with an opened account.
struct Harness : MainWindowHarness {
    QString accountPath;
    // Chat tables are named Chat_ plus this hash of the user name; the scalar queries below build
    // their table names this way.
    QString annHash = Md5Hex("wxid_ann");

    // selDs points the window at the record folder, and BitBtn5Click opens the account there. The
    // database must exist before that click, because the click loads the friend list and the first
    // friend's chat.
    Harness() {
        makeWindow();
        const QString record = dir.filePath("record");
        accountPath = StoreLayout::accountPath(record, kAccount);
        QDir().mkpath(accountPath + "DB");
        fixture::createAccountDatabase(accountPath, friends());
        window->selDs(record);
        window->BitBtn5Click();
    }

    // cxGrid2 is the message grid; the static_cast takes its type as given, without a check.
    MessageGridView* grid() const { return static_cast<MessageGridView*>(window->cxGrid2()); }
    MessageModel* messages() const { return static_cast<MessageModel*>(grid()->model()); }
    QString content(int row) const { return messages()->value(row, MessageModel::Content).toString(); }
    // Moves the friend list's current row, then calls serh0 to load that friend's whole chat.
    // searchControls shows that the filters are ignored here.
    void selectFriend(int row) {
        window->cxGrid1()->setCurrentIndex(window->friendModel()->index(row, 0));
        window->serh0();
    }
    // The combos are set by item text, such as "全部", before BitBtn6 runs the search with all four
    // inputs.
    void search(const QString& sender, const QString& type, const QString& text, bool newestFirst = false) {
        window->ComboBox1()->setCurrentText(sender);
        window->ComboBox2()->setCurrentText(type);
        window->Edit1()->setText(text);
        window->CheckBox1()->setChecked(newestFirst);
        window->BitBtn6()->click();
    }
    // Opens its own connection to the account database and returns the first column of the first
    // row, or -1 when the query yields no row.
    qint64 scalar(const QString& sql) {
        Database db;
        db.open(StoreLayout::databasePath(accountPath));
        Statement st = db.prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }
    QAction* action(const QString& name) const { return window->findChild<QAction*>(name); }
};

}  // namespace

class TestBrowseWindow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void openingShowsTheFirstChat();
    void tabLeavesTheFriendList();
    void friendWithoutChat();
    void searchControls();
    void quoteInSearch();
    void kindItemSearch();
    void contextCommand();
    void doubleClick();
    void deleteKeyAndMode();
    void deleteByMenu();
    void deleteRightAfterALoad();
    void newResultStartsAtTheTop();
    void friendDelete_data();
    void friendDelete();
    void exportButtons();
    void dateRangeAndJump();
};

void TestBrowseWindow::initTestCase() {
    // Set before any harness exists, so that day boundaries for the fixture times and the date
    // filters are taken in UTC.
    qputenv("TZ", "UTC");
}

void TestBrowseWindow::openingShowsTheFirstChat() {
    Harness h;
    // Opening alone must show no box. The message text is printed when it fails.
    QVERIFY2(h.dialogs.boxes.isEmpty(), qPrintable(h.dialogs.lastText()));
    QCOMPARE(h.window->friendModel()->value(0, "UsrName").toString(), "wxid_ann");
    QCOMPARE(h.window->Label1()->text(), "共 6 条");
    QCOMPARE(h.messages()->rowCount(), 6);
    QCOMPARE(h.content(0), "hello abc");
    QCOMPARE(h.window->CurrentChatHash(), h.annHash);
    // FirstCreateTime is the time of Ann's oldest message, the first row in oldest-first order.
    QCOMPARE(h.window->FirstCreateTime(), QString::number(kT0));
    QVERIFY(!h.window->FilteredView());
    QCOMPARE(h.window->cxGrid3()->model()->rowCount(), 1);
    QCOMPARE(h.messages()->headerData(2, Qt::Horizontal).toString(), "内容");
}

// The window must be shown and exposed for keyboard focus to work. Two Tabs leave the friend list
// without changing the friend, and Down then moves to row 1, Bob.
void TestBrowseWindow::tabLeavesTheFriendList() {
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    h.window->activateWindow();
    h.window->cxGrid1()->setFocus();
    QTRY_VERIFY(h.window->cxGrid1()->hasFocus());
    QCOMPARE(h.window->currentFriendRow(), 0);
    // Tab moves the focus on to the next control; the friend and the chat shown stay.
    QTest::keyClick(h.window->cxGrid1(), Qt::Key_Tab);
    QVERIFY(!h.window->cxGrid1()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(h.window->currentFriendRow(), 0);
    QCOMPARE(h.window->CurrentChatHash(), h.annHash);
    // The arrow keys still move between friends.
    h.window->cxGrid1()->setFocus();
    QTest::keyClick(h.window->cxGrid1(), Qt::Key_Down);
    QCOMPARE(h.window->currentFriendRow(), 1);
}

// Cid has no Chat_ table. Loading and searching both give zero rows and the grid's empty text, and
// neither raises an error box.
void TestBrowseWindow::friendWithoutChat() {
    Harness h;
    h.selectFriend(2);
    QCOMPARE(h.window->friendModel()->value(2, "UsrName").toString(), "wxid_cid");
    QCOMPARE(h.window->Label1()->text(), "共 0 条");
    QCOMPARE(h.messages()->rowCount(), 0);
    QVERIFY(h.grid()->showsEmptyText());
    h.search("全部", "全部", "abc");
    QCOMPARE(h.window->Label1()->text(), "共 0 条");
    QVERIFY(h.dialogs.boxes.isEmpty());
    // The failed load keeps the last chat hash.
    QCOMPARE(h.window->CurrentChatHash(), h.annHash);
}

void TestBrowseWindow::searchControls() {
    Harness h;
    // Newest first, the two "abc" matches come out as "it's abc too" then "hello abc".
    h.search("全部", "全部", "abc", true);
    QCOMPARE(h.window->Label1()->text(), "共 2 条");
    QCOMPARE(h.content(0), "it's abc too");
    QVERIFY(h.window->FilteredView());

    // The image and voice types clear the search text and ignore it; each then matches its single
    // message.
    h.search("全部", "图片", "abc");
    QCOMPARE(h.window->Edit1()->text(), "");
    QCOMPARE(h.window->Label1()->text(), "共 1 条");
    h.search("全部", "语音", "abc");
    QCOMPARE(h.window->Edit1()->text(), "");
    QCOMPARE(h.window->Label1()->text(), "共 1 条");

    // Text made only of spaces counts as no filter, so the whole chat shows unfiltered.
    h.search("全部", "全部", "   ");
    QVERIFY(!h.window->FilteredView());
    QCOMPARE(h.window->Label1()->text(), "共 6 条");

    // Clicking a friend shows the whole chat although the filters stay.
    h.search("我", "文字", "");
    QCOMPARE(h.window->Label1()->text(), "共 1 条");
    h.selectFriend(0);
    QCOMPARE(h.window->Label1()->text(), "共 6 条");
    QCOMPARE(h.window->ComboBox1()->currentText(), "我");
}

void TestBrowseWindow::quoteInSearch() {
    Harness h;
    // The apostrophe must reach the query as literal text; exactly one row matches.
    h.search("全部", "全部", "it's");
    QCOMPARE(h.window->Label1()->text(), "共 1 条");
    QCOMPARE(h.content(0), "it's abc too");
}

// The type filter's kind items list their kind and match the shown words, not the XML.
void TestBrowseWindow::kindItemSearch() {
    Harness h;
    {
        // The block ends the test's Database and Statement before the window loads Bob's chat.
        Database db;
        db.open(StoreLayout::databasePath(h.accountPath));
        Statement insert = db.prepare("insert into Chat_" + Md5Hex("wxid_bob") +
                                      " (MesLocalID, MesSvrID, CreateTime, Message, Type, Des) values "
                                      "(2, 2, ?, ?, 49, 1)");
        // Time kT0 - 90 is after Bob's message at kT0 - 100, so the file message becomes his row
        // 1.
        insert.bind(1, kT0 - 90)
            .bind(2, QString(
                         "<?xml version=\"1.0\"?>\n<msg><appmsg appid=\"\" "
                         "sdkver=\"0\"><title>年度报告.pdf</title>"
                         "<type>6</type><appattach><totallen>300</totallen><fileext>pdf</fileext></appattach>"
                         "</appmsg></msg>"));
        insert.step();
    }
    // "文件" is the sixth item (index 5) of the type combo.
    QCOMPARE(h.window->ComboBox2()->findText("文件"), 5);
    h.selectFriend(1);
    QCOMPARE(h.window->Label1()->text(), "共 2 条");
    QCOMPARE(h.messages()->value(1, MessageModel::TypeLabel).toString(), "[文件]");
    // The file was not copied into the record folder, and the row says so.
    QCOMPARE(h.content(1), "[文件] 年度报告.pdf (300 B)（文件不在记录文件夹中）");
    h.search("全部", "文件", "报告");
    QCOMPARE(h.window->Label1()->text(), "共 1 条");
    QCOMPARE(h.window->Edit1()->text(), "报告");
    QCOMPARE(h.content(0), "[文件] 年度报告.pdf (300 B)（文件不在记录文件夹中）");
    // The search matches the shown words, so an XML tag name finds nothing, and no message is a
    // link.
    h.search("全部", "文件", "appattach");
    QCOMPARE(h.window->Label1()->text(), "共 0 条");
    h.search("全部", "链接", "");
    QCOMPARE(h.window->Label1()->text(), "共 0 条");
}

void TestBrowseWindow::contextCommand() {
    Harness h;
    QAction* n1 = h.action("N1");
    QVERIFY(n1);
    QCOMPARE(n1->text(), "查看该条记录的上下文");
    // With the whole chat already shown, N1 refuses with a box.
    n1->trigger();
    QCOMPARE(h.dialogs.lastText(), "当前没有记录或者已经在上下文中");

    h.search("全部", "全部", "too");
    QCOMPARE(h.messages()->rowCount(), 1);
    h.grid()->focusRow(0);
    n1->trigger();
    // MesSvrID 0 is shared with the first message: the first wins.
    QCOMPARE(h.window->Label1()->text(), "共 6 条");
    QCOMPARE(h.grid()->currentRow(), 0);
    QVERIFY(!h.window->FilteredView());

    // The other side's voice message is MesLocalID 3. The context view puts the cursor on its
    // place in the full chat, row 2. Only the earlier refusal has produced a box.
    h.search("对方", "语音", "");
    h.grid()->focusRow(0);
    n1->trigger();
    QCOMPARE(h.grid()->currentRow(), 2);
    QCOMPARE(h.dialogs.boxes.size(), 1);
}

void TestBrowseWindow::doubleClick() {
    Harness h;
    // Column 2 is the content column ("内容"). The handler opens a TForm2 text window or shows a
    // box, depending on the message type.
    const auto open = [&](int row) { h.window->cxGridDBTableView1CellDblClick(h.messages()->index(row, 2)); };
    open(3);  // emoji: the stored text
    auto* text = h.window->findChild<QWidget*>("TForm2");
    QVERIFY(text);
    QCOMPARE(text->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "<emoji/>");
    text->close();
    // Lets the closed window's pending events run before row 5 opens another TForm2.
    QApplication::processEvents();
    open(5);  // notice: without the "@"
    text = h.window->findChild<QWidget*>("TForm2");
    QCOMPARE(text->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "notice");
    text->close();

    // No voice file exists in the record folder, so a warning box replaces playback.
    open(2);  // voice without its file
    QCOMPARE(h.dialogs.lastText(), "该条语音丢失，请尝试重新导出！");
    QCOMPARE(h.dialogs.lastCaption(), "警告");
}

void TestBrowseWindow::deleteKeyAndMode() {
    Harness h;
    h.grid()->setFocus();
    h.grid()->focusRow(1);
    // Without delete mode, Delete changes neither the grid nor the table.
    QTest::keyClick(h.grid(), Qt::Key_Delete);
    QCOMPARE(h.messages()->rowCount(), 6);
    QCOMPARE(h.scalar("select count(*) from Chat_" + h.annHash), 6);

    // cxBarEditItem3 switches on the grid's delete mode and stores it as Global/DeleteRefreshList.
    // Delete then removes the focused row, MesLocalID 2, with no confirmation box, while the count
    // label stays at 6.
    h.window->cxBarEditItem3()->setChecked(true);
    QVERIFY(h.grid()->deleteMode());
    QTest::keyClick(h.grid(), Qt::Key_Delete);
    QCOMPARE(h.messages()->rowCount(), 5);
    QCOMPARE(h.scalar("select count(*) from Chat_" + h.annHash + " where MesLocalID=2"), 0);
    QCOMPARE(h.window->Label1()->text(), "共 6 条");
    QVERIFY(h.settings->readBool("Global", "DeleteRefreshList", false));
    QVERIFY(h.dialogs.boxes.isEmpty());
    h.window->cxBarEditItem3()->setChecked(false);
    QVERIFY(!h.grid()->deleteMode());
}

void TestBrowseWindow::deleteByMenu() {
    Harness h;
    QAction* n3 = h.action("N3");
    QVERIFY(n3);
    QCOMPARE(n3->text(), "删除");
    // N3 works without delete mode. Deleting the last row, 5, leaves the cursor on the new last
    // row, 4.
    h.grid()->focusRow(5);
    n3->trigger();
    QCOMPARE(h.messages()->rowCount(), 5);
    QCOMPARE(h.grid()->currentRow(), 4);
    QCOMPARE(h.scalar("select count(*) from Chat_" + h.annHash + " where MesLocalID=6"), 0);
    // Cid's chat is empty, so N3 only shows a box.
    h.selectFriend(2);
    n3->trigger();
    QCOMPARE(h.dialogs.lastText(), "没什么东西可以删除");
}

void TestBrowseWindow::deleteRightAfterALoad() {
    // No click on the grid: the first row is the current one after opening and after a search.
    Harness h;
    QCOMPARE(h.grid()->currentRow(), 0);
    h.action("N3")->trigger();
    QVERIFY2(h.dialogs.boxes.isEmpty(), qPrintable(h.dialogs.lastText()));
    // The first row, MesLocalID 1, is deleted, and the cursor stays on row 0.
    QCOMPARE(h.scalar("select count(*) from Chat_" + h.annHash + " where MesLocalID=1"), 0);
    QCOMPARE(h.grid()->currentRow(), 0);

    // After the search for the other side's messages, row 0 is the oldest of them, MesLocalID 2.
    h.search("对方", "全部", "");
    QCOMPARE(h.grid()->currentRow(), 0);
    h.action("N3")->trigger();
    QCOMPARE(h.scalar("select count(*) from Chat_" + h.annHash + " where MesLocalID=2"), 0);
}

void TestBrowseWindow::newResultStartsAtTheTop() {
    // A chat long enough to scroll, scrolled down; every new result starts at its first row.
    QList<fixture::Message> lines;
    // 400 extra texts with alternating senders, local IDs 100 to 499 and times after Ann's six,
    // each containing "abc".
    for (int i = 0; i < 400; ++i)
        lines.append(message(kT0 + 100 + i, i % 2, 1, QString("line %1 abc").arg(i), 100 + i, 0));
    Harness h;
    // The rows are appended after opening, so selectFriend(0) reloads to include them. The window
    // size gives the scroll bar a range.
    fixture::appendMessages(StoreLayout::databasePath(h.accountPath), "wxid_ann", lines);
    h.window->resize(900, 600);
    h.window->show();
    h.selectFriend(0);
    QScrollBar* bar = h.grid()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);

    bar->setValue(bar->maximum());
    h.search("全部", "全部", "abc");
    // "abc" matches the 400 new rows plus the two old ones, 402 in all.
    QVERIFY(h.messages()->rowCount() > 300);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(h.grid()->currentRow(), 0);
    QVERIFY(h.grid()->selectionModel()->isRowSelected(0, {}));

    bar->setValue(bar->maximum());
    h.selectFriend(0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(h.grid()->currentRow(), 0);
}

void TestBrowseWindow::friendDelete_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancelled") << false;
    QTest::newRow("confirmed") << true;
}

void TestBrowseWindow::friendDelete() {
    QFETCH(bool, confirm);
    Harness h;
    // The single queued answer is taken by the confirmation box that N2Click shows.
    h.dialogs.answers << (confirm ? Dialogs::Answer::Ok : Dialogs::Answer::Cancel);
    h.window->N2Click();
    QCOMPARE(h.dialogs.boxes.size(), 1);
    QCOMPARE(h.dialogs.lastText(), "您确定要删除“Ann”的记录吗？");
    QCOMPARE(h.scalar("select count(*) from Friend where UsrName='wxid_ann'"), confirm ? 0 : 1);
    QCOMPARE(h.window->friendModel()->rowCount(), confirm ? 2 : 3);
    // After the reload the first friend's whole chat shows.
    QCOMPARE(h.window->friendModel()->value(0, "UsrName").toString(), confirm ? "wxid_bob" : "wxid_ann");
    QCOMPARE(h.window->Label1()->text(), confirm ? "共 1 条" : "共 6 条");
    // Deleting a friend removes the Friend row only; Ann's chat table keeps its six rows either
    // way.
    QCOMPARE(h.scalar("select count(*) from Chat_" + h.annHash), 6);
}

void TestBrowseWindow::exportButtons() {
    Harness h;
    // "导出" saves the grid's shown rows: a web page holding the first chat's texts.
    const QString target = h.dir.filePath("chat.htm");
    // The save dialog answers chat.htm with filter index 1. The export writes chat.html instead,
    // so the page is looked up by the name up to its last dot plus ".html".
    h.dialogs.saveAnswers << target;
    h.dialogs.saveFilterAnswers << 1;
    h.window->cxButton1()->click();
    QFile page(target.left(target.lastIndexOf('.')) + ".html");
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    QVERIFY(QString::fromUtf8(page.readAll()).contains("hello abc"));
    // The window says in one line what was written, with a link to the folder, and shows no box.
    QVERIFY(h.dialogs.boxes.isEmpty());
    QVERIFY(h.window->exportNotice()->isVisibleTo(h.window.get()));
    QVERIFY2(h.window->exportNotice()->text().startsWith("已导出 6 条记录到 chat.html "),
             qPrintable(h.window->exportNotice()->text()));
    // The notice's "folder" link opens the export's folder through the dialog service.
    emit h.window->exportNotice()->linkActivated("folder");
    QCOMPARE(h.dialogs.openedFolders, QStringList{QDir(h.dir.path()).absolutePath()});

    // "高级导出" opens the advanced export window for the same rows. A search shows a later row
    // first; the media copies still carry the chat's first message time, as every other export
    // of the chat names them.
    h.search("全部", "全部", "too");
    QCOMPARE(h.messages()->rowCount(), 1);
    h.window->findChild<QPushButton*>("cxButton3")->click();
    QTRY_VERIFY(h.window->findChild<TForm11*>("TForm11"));
    const AdvancedExportInput& input = h.window->findChild<TForm11*>("TForm11")->input();
    QCOMPARE(input.chatHash, h.annHash);
    // The stamp stays at kT0, although the one shown row was sent at kT0 + 40.
    QCOMPARE(input.mediaStamp, QString::number(kT0));
    QCOMPARE(input.model->rowCount(), 1);

    // With no rows, the grid export refuses with a box and asks for no file.
    h.selectFriend(h.window->friendModel()->rowCount() - 1);
    QCOMPARE(h.messages()->rowCount(), 0);
    const int boxes = h.dialogs.boxes.size();
    h.dialogs.saveAnswers << h.dir.filePath("never.xls");
    h.window->cxButton1()->click();
    QCOMPARE(h.dialogs.boxes.size(), boxes + 1);
    QCOMPARE(h.dialogs.saveAnswers.size(), 1);
    QVERIFY(!QFile::exists(h.dir.filePath("never.xls")));
}

// The filter bar's days narrow the search like the other filters; the grid's menu jumps to a day.
void TestBrowseWindow::dateRangeAndJump() {
    Harness h;
    OptionalDateEdit* from = h.window->dateFromEdit();
    OptionalDateEdit* to = h.window->dateToEdit();
    QVERIFY(!from->optionalDate().isValid());
    QVERIFY(!to->optionalDate().isValid());
    h.search("全部", "全部", "");
    QCOMPARE(h.window->Label1()->text(), "共 6 条");
    QVERIFY(!h.window->FilteredView());

    // A start day after all of Ann's messages leaves nothing, and a set date alone makes the view
    // count as filtered.
    from->setOptionalDate(QDate(2013, 6, 9));
    h.search("全部", "全部", "");
    QCOMPARE(h.window->Label1()->text(), "共 0 条");
    QVERIFY(h.window->FilteredView());
    from->setOptionalDate(QDate(2013, 6, 8));
    to->setOptionalDate(QDate(2013, 6, 8));
    // Limiting to the one day with "abc" gives the two matching rows.
    h.search("全部", "全部", "abc");
    QCOMPARE(h.window->Label1()->text(), "共 2 条");
    // Delete empties a field again.
    to->setFocus();
    QTest::keyClick(to, Qt::Key_Delete);
    QVERIFY(!to->optionalDate().isValid());
    from->clearDate();
    h.search("全部", "全部", "");
    QCOMPARE(h.window->Label1()->text(), "共 6 条");

    QAction* jump = h.action("jumpToDateItem");
    QVERIFY(jump);
    QCOMPARE(jump->text(), "跳到日期…");
    h.search("全部", "全部", "", true);
    h.grid()->focusRow(0);
    // Newest first, the day's first message is the last row, 5. A day later than every message
    // puts the cursor on row 0, the newest.
    h.window->jumpToDate(QDate(2013, 6, 8));
    // Newest first: the day's first message is the last row.
    QCOMPARE(h.grid()->currentRow(), 5);
    h.window->jumpToDate(QDate(2014, 1, 1));
    QCOMPARE(h.grid()->currentRow(), 0);
}

QTEST_MAIN(TestBrowseWindow)
#include "tst_BrowseWindow.moc"
