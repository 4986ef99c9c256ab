/*
 * Exercises the search-all-chats window over an account with two chats, Ann's four messages and
 * one group message, each test building its own harness. Ctrl+Shift+F on the shown, active main
 * window opens the window; run types a query, clicks search and waits until the window is idle,
 * and column reads one column of the hit model. The tests cover the need for an open account, hit
 * order, highlight range and filters, a hit opening its chat in the main window, a deletion
 * leaving the index, and the window closing when the account is opened again.
 */
#include "MainWindowHarness.h"
#include "RecordFixture.h"
#include "app/MainWindow.h"
#include "app/SearchWindow.h"
#include "browse/MessageGridView.h"
#include "browse/MessageModel.h"
#include "store/FriendListModel.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"
#include "uikit/OptionalDateEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

constexpr qint64 kT0 = 1370700309;  // 2013-06-08 14:05:09 UTC
// Thirty-two characters, the length of an account code.
const QString kAccount = QString(32, 'c');

// The server id repeats the local id; messages with des 0 appear in hits with sender 我.
fixture::Message message(qint64 time, int des, int type, const QString& text, qint64 localId) {
    fixture::Message m;
    m.createTime = time;
    m.des = des;
    m.type = type;
    m.message = text;
    m.mesLocalId = localId;
    m.mesSvrId = localId;
    return m;
}

QList<fixture::Contact> contacts() {
    fixture::Contact ann;
    ann.userName = "wxid_ann";
    ann.nickName = "Ann";
    ann.hasChatTable = true;
    // For "address" three messages match without regard to case: Ann's first and fourth, both with
    // des 0, and the group's; the image and "thanks" never match.
    ann.messages = {message(kT0, 0, 1, "the address is Main St 5", 1), message(kT0 + 10, 1, 3, "<img/>", 2),
                    message(kT0 + 20, 1, 1, "thanks", 3), message(kT0 + 30, 0, 1, "second ADDRESS line", 4)};
    fixture::Contact group;
    group.userName = "77@chatroom";
    group.nickName = "Team";
    group.hasChatTable = true;
    // The group line carries its sender as a "wxid_zed:\n" prefix; hits show wxid_zed as sender
    // and only "our address?" as content. Dated kT0 - 5000, it is the oldest hit and comes last.
    group.messages = {message(kT0 - 5000, 1, 1, "wxid_zed:\nour address?", 1)};
    return {ann, group};
}

struct Harness : MainWindowHarness {
    QString accountPath;

    // With open false the account is only selected, which needsAnOpenAccount relies on.
    explicit Harness(bool open = true) {
        makeWindow();
        const QString record = dir.filePath("record");
        accountPath = StoreLayout::accountPath(record, kAccount);
        QDir().mkpath(accountPath + "DB");
        fixture::createAccountDatabase(accountPath, contacts());
        window->selDs(record);
        if (open)
            window->BitBtn5Click();
    }
    MessageGridView* grid() const { return static_cast<MessageGridView*>(window->cxGrid2()); }
    MessageModel* messages() const { return static_cast<MessageModel*>(grid()->model()); }

    void openSearch() {
        window->show();
        // The window must be active before the key click, or the Ctrl+Shift+F shortcut would not
        // reach it.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    }
    static void run(SearchWindow* search, const QString& text) {
        search->textEdit()->setText(text);
        search->searchButton()->click();
        // QTRY_VERIFY keeps the event loop running until the search reports idle, failing after
        // its timeout.
        QTRY_VERIFY(!search->isBusy());
    }
    static QStringList column(SearchWindow* search, int column) {
        QStringList values;
        for (int row = 0; row < search->hits().rowCount(); ++row)
            values << search->hits().index(row, column).data().toString();
        return values;
    }
};

}  // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        qputenv("TZ", "UTC");
        // The index goes to the cache folder: a temporary one here.
        qputenv("XDG_CACHE_HOME", QDir::temp().filePath("talvik-search-window-test").toUtf8());
    }
    void cleanupTestCase() { QDir(QDir::temp().filePath("talvik-search-window-test")).removeRecursively(); }

    void needsAnOpenAccount() {
        Harness h(false);
        h.window->show();
        QAction* item = h.window->findChild<QAction*>("searchAllItem");
        QVERIFY(item);
        QCOMPARE(item->text(), "搜索全部聊天");
        QCOMPARE(item->shortcut(), QKeySequence("Ctrl+Shift+F"));
        item->trigger();
        // Without an open account no search window exists, only the box asking to open one.
        QVERIFY(!h.window->searchWindow());
        QCOMPARE(h.dialogs.lastText(), "请先读取该用户记录");
    }

    void searchShowsHitsNewestFirst() {
        Harness h;
        h.openSearch();
        SearchWindow* search = h.window->searchWindow();
        QVERIFY(search);
        QTRY_VERIFY(!search->isBusy());
        QCOMPARE(search->windowTitle(), "搜索全部聊天");
        // Not modal: the main window still takes the hits.
        QVERIFY(!search->isModal());
        Harness::run(search, "  address ");
        // Surrounding spaces do not change the result: still three hits.
        QCOMPARE(search->countLabel()->text(), "共 3 条");
        QCOMPARE(Harness::column(search, SearchHitsModel::Chat), (QStringList{"Ann", "Ann", "Team"}));
        QCOMPARE(Harness::column(search, SearchHitsModel::Sender), (QStringList{"我", "我", "wxid_zed"}));
        // Newest first puts Ann's fourth message on top, kT0 + 30 or 14:05:39 UTC, shown to the
        // minute.
        QCOMPARE(Harness::column(search, SearchHitsModel::Time).at(0), "2013-06-08 14:05");
        QCOMPARE(Harness::column(search, SearchHitsModel::Content).at(2), "our address?");
        const QModelIndex first = search->hits().index(0, SearchHitsModel::Content);
        // In "second ADDRESS line" the match starts after the 7 characters of "second " and spans
        // the 7 of "ADDRESS".
        QCOMPARE(first.data(SearchHitsModel::HitStartRole).toInt(), 7);
        QCOMPARE(first.data(SearchHitsModel::HitLengthRole).toInt(), 7);

        // Each filter alone leaves at most the group hit: 群聊 keeps group chats, 对方 keeps received
        // messages (des 1), and a start date of 9 June excludes all, since every message is from 8
        // June or earlier.
        search->kindBox()->setCurrentText("群聊");
        Harness::run(search, "address");
        QCOMPARE(search->countLabel()->text(), "共 1 条");
        search->kindBox()->setCurrentText("全部");
        search->senderBox()->setCurrentText("对方");
        Harness::run(search, "address");
        QCOMPARE(search->countLabel()->text(), "共 1 条");
        search->senderBox()->setCurrentText("全部");
        search->fromEdit()->setOptionalDate(QDate(2013, 6, 9));
        Harness::run(search, "address");
        QCOMPARE(search->countLabel()->text(), "共 0 条");
        search->fromEdit()->clearDate();
        // A lone % and an unbalanced NEAR(" both give zero hits and leave the window open.
        Harness::run(search, "%");
        QCOMPARE(search->countLabel()->text(), "共 0 条");
        Harness::run(search, "NEAR(\"");
        QCOMPARE(search->countLabel()->text(), "共 0 条");
        QVERIFY(search->isVisible());
    }

    // A double-click shows the hit's chat in the main window with the hit selected.
    void doubleClickOpensTheChat() {
        Harness h;
        // A chat is made current first so that opening the hit must switch chats.
        h.window->cxGrid1()->setCurrentIndex(h.window->friendModel()->index(1, 0));
        h.window->serh0();
        h.openSearch();
        SearchWindow* search = h.window->searchWindow();
        QVERIFY(search);
        QTRY_VERIFY(!search->isBusy());
        Harness::run(search, "Main St");
        QCOMPARE(search->hits().rowCount(), 1);
        search->openHitAt(0);
        // Label1 shows Ann's four messages and the grid selects the hit's message, local id 1.
        QCOMPARE(h.window->Label1()->text(), "共 4 条");
        QCOMPARE(h.grid()->currentRow(), 0);
        QCOMPARE(h.messages()->field(0, "MesLocalID").toInt(), 1);
        QCOMPARE(h.window->CurrentChatHash(), Md5Hex("wxid_ann"));

        Harness::run(search, "our address");
        search->openHitAt(0);
        QCOMPARE(h.window->CurrentChatHash(), Md5Hex("77@chatroom"));
        QCOMPARE(h.grid()->currentRow(), 0);
    }

    // A message deleted in the main window is gone from the next search at once.
    void deleteLeavesTheIndexAtOnce() {
        Harness h;
        h.openSearch();
        SearchWindow* search = h.window->searchWindow();
        QVERIFY(search);
        QTRY_VERIFY(!search->isBusy());
        Harness::run(search, "second ADDRESS");
        QCOMPARE(search->hits().rowCount(), 1);
        search->openHitAt(0);
        QCOMPARE(h.messages()->field(h.grid()->currentRow(), "MesLocalID").toInt(), 4);
        // The N3 action deletes the current message, the one the hit opened.
        h.window->findChild<QAction*>("N3")->trigger();
        QCOMPARE(h.window->Label1()->text(), "共 4 条");  // the count waits for the next load
        Harness::run(search, "second ADDRESS");
        QCOMPARE(search->countLabel()->text(), "共 0 条");
        // Only Ann's first message and the group message still match.
        Harness::run(search, "address");
        QCOMPARE(search->countLabel()->text(), "共 2 条");
    }

    // Another account closes the search of the first.
    void closingTheStoreClosesTheWindow() {
        Harness h;
        h.openSearch();
        QVERIFY(h.window->searchWindow());
        QTRY_VERIFY(!h.window->searchWindow()->isBusy());
        // Opening the account again through BitBtn5Click drops the search window.
        h.window->BitBtn5Click();
        QVERIFY(!h.window->searchWindow());
    }
};

QTEST_MAIN(TestSearchWindow)
#include "tst_SearchWindow.moc"
