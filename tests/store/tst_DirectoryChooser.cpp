/*
 * Drives TForm13 over a store folder inside a temporary directory. ScriptedDialogs records the
 * message boxes and opened folders, and make() supplies Actions callbacks that record each call.
 * Each callback also notes whether the window was still visible when it ran, which is how the
 * tests tell an action taken before closing from one taken after. Every window is made without a
 * parent and deletes itself on close; init() clears the records and deletes whatever window the
 * previous test left. A test shows the window to fill its list, then clicks, double-clicks or
 * triggers N1 and compares the recorded boxes, folders and call order.
 */
#include "ScriptedDialogs.h"
#include "store/DirectoryChooser.h"
#include "uikit/ClickableLabel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestDirectoryChooser : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void createsStoreAndListsFoldersOnShow();
    void storeThatCannotBeMadeListsNothing();
    void chooseNeedsSelection_data();
    void chooseNeedsSelection();
    void chooseAppliesFolderAndCloses_data();
    void chooseAppliesFolderAndCloses();
    void openSelectedFolderKeepsWindow();
    void linksCloseThenAct_data();
    void linksCloseThenAct();

  private:
    // What the actions received: selDs keeps each path, the counters count calls, and order gets
    // one line per call of any action. A test can therefore compare the sequence, and the window's
    // visibility at each call, in one comparison.
    struct Calls {
        QStringList selDs;
        int selD = 0;
        int help = 0;
        int transfer = 0;
        QStringList order;
    };
    TForm13* make(const QString& store);

    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    Calls m_calls;
    // A QPointer, so it turns null once WA_DeleteOnClose has deleted the window; the callbacks and
    // init() read it afterwards without touching a freed object.
    QPointer<TForm13> m_window;
};

TForm13* TestDirectoryChooser::make(const QString& store) {
    TForm13::Actions actions;
    // Every callback follows the same pattern: record the argument or count, then log whether the
    // window is visible. A deleted window counts as closed because the QPointer is null by then.
    actions.selDs = [this](const QString& path) {
        m_calls.selDs << path;
        m_calls.order << (m_window && m_window->isVisible() ? "selDs while open" : "selDs after close");
    };
    actions.selD = [this] {
        ++m_calls.selD;
        m_calls.order << (m_window && m_window->isVisible() ? "selD while open" : "selD after close");
    };
    actions.openHelp = [this] {
        ++m_calls.help;
        m_calls.order << (m_window && m_window->isVisible() ? "help while open" : "help after close");
    };
    actions.openTransfer = [this] {
        ++m_calls.transfer;
        m_calls.order << (m_window && m_window->isVisible() ? "transfer while open" : "transfer after close");
    };
    // No parent: the window is deleted either by WA_DeleteOnClose when it closes or by the next
    // init().
    m_window = new TForm13(store, m_dialogs, actions, nullptr);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    return m_window;
}

// Runs before each test function and each data row. Deleting a null QPointer is a no-op, so a
// window that already closed itself costs nothing here.
void TestDirectoryChooser::init() {
    m_dialogs = ScriptedDialogs();
    m_calls = Calls();
    delete m_window;
}

// The constructor alone must create the store, missing parents such as docs/nested included, while
// the list stays empty until the window is shown.
void TestDirectoryChooser::createsStoreAndListsFoldersOnShow() {
    const QString store = m_dir.filePath("docs/nested/WxRecList");
    TForm13* window = make(store);
    QVERIFY(QFileInfo(store).isDir());
    QCOMPARE(window->windowTitle(), QStringLiteral("选择目录"));
    QCOMPARE(window->size(), QSize(337, 317));
    QCOMPARE(window->cxListBox1()->count(), 0);
    // Made after construction, so they only appear if showing reads the folder again; the plain
    // file beside them must not be listed.
    QDir(store).mkdir("empty transfer");
    QDir(store).mkdir(QStringLiteral("张三的手机"));
    QFile file(store + "/stray.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    window->show();
    QStringList listed;
    for (int i = 0; i < window->cxListBox1()->count(); ++i)
        listed << window->cxListBox1()->item(i)->text();
    // Sorted because the test does not fix the order the folders come in.
    listed.sort();
    QCOMPARE(listed, QStringList({"empty transfer", QStringLiteral("张三的手机")}));
    QCOMPARE(window->cxListBox1()->toolTip(), QStringLiteral("双击转到目录"));
    QCOMPARE(window->cxLabel1()->text(), QStringLiteral("以下为                  的记录："));
    // Shown again: filled afresh, not appended.
    window->hide();
    window->show();
    QCOMPARE(window->cxListBox1()->count(), 2);
    // No message box appears anywhere in normal listing.
    QVERIFY(m_dialogs.boxes.isEmpty());
}

// A regular file named afile sits where the store's parent folder would go, so the store cannot be
// created. Showing must then give an empty list without any warning box.
void TestDirectoryChooser::storeThatCannotBeMadeListsNothing() {
    QFile blocker(m_dir.filePath("afile"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TForm13* window = make(m_dir.filePath("afile/WxRecList"));
    window->show();
    QCOMPARE(window->cxListBox1()->count(), 0);
    QVERIFY(m_dialogs.boxes.isEmpty());
}

void TestDirectoryChooser::chooseNeedsSelection_data() {
    QTest::addColumn<int>("action");
    QTest::newRow("就选择这个") << 0;
    QTest::newRow("打开选中目录") << 1;
}

// Showing fills the list but selects nothing, so both the button and N1 meet an empty selection.
// Each must raise exactly one warning with the warning icon and choose or open no folder, and the
// window stays open.
void TestDirectoryChooser::chooseNeedsSelection() {
    QFETCH(int, action);
    const QString store = m_dir.filePath("sel/WxRecList");
    QDir().mkpath(store + "/one");
    TForm13* window = make(store);
    window->show();
    QCOMPARE(window->cxListBox1()->count(), 1);
    if (action == 0)
        window->cxButton1()->click();
    else
        window->N1()->trigger();
    QCOMPARE(m_dialogs.boxes.size(), 1);
    QCOMPARE(m_dialogs.lastCaption(), QStringLiteral("警告"));
    QCOMPARE(m_dialogs.lastText(), QStringLiteral("至少选择一个目录！"));
    QCOMPARE(m_dialogs.boxes.first().icon, Dialogs::Icon::Warning);
    QVERIFY(m_calls.selDs.isEmpty());
    QVERIFY(m_dialogs.openedFolders.isEmpty());
    QVERIFY(window->isVisible());
    // A double-click with nothing selected does nothing, not even the warning.
    window->cxListBox1DblClick();
    QCOMPARE(m_dialogs.boxes.size(), 1);
    QVERIFY(window->isVisible());
}

void TestDirectoryChooser::chooseAppliesFolderAndCloses_data() {
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("button") << false;
    QTest::newRow("double-click") << true;
}

// The chosen path is the store joined with the folder name by QDir::separator(). selDs must run
// while the window is still visible, and only then may the window close.
void TestDirectoryChooser::chooseAppliesFolderAndCloses() {
    QFETCH(bool, byDoubleClick);
    const QString store = m_dir.filePath("choose/WxRecList");
    QDir().mkpath(store + "/phone one");
    TForm13* window = make(store);
    window->show();
    QListWidget* list = window->cxListBox1();
    QCOMPARE(list->count(), 1);
    if (byDoubleClick) {
        // The click selects the row and the double-click acts on it. Both go to the viewport,
        // which is the widget a QListWidget receives mouse events on, at the centre of the item's
        // cell.
        const QRect cell = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        list->setCurrentRow(0);
        window->cxButton1()->click();
    }
    QCOMPARE(m_calls.selDs, QStringList({store + QDir::separator() + "phone one"}));
    QCOMPARE(m_calls.order, QStringList({"selDs while open"}));
    QVERIFY(!window->isVisible());
    QVERIFY(m_dialogs.boxes.isEmpty());
    // Closing with WA_DeleteOnClose posts a deferred delete. Letting the event loop run and
    // flushing DeferredDelete events makes it happen, so the null QPointer proves the window was
    // freed.
    QTest::qWait(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_window.isNull());
}

// With a row selected, N1 hands the folder to the dialogs to open and, unlike choosing, leaves the
// window open and calls no selDs. N1 also has to be reachable from the list's context menu.
void TestDirectoryChooser::openSelectedFolderKeepsWindow() {
    const QString store = m_dir.filePath("open/WxRecList");
    QDir().mkpath(store + "/a");
    TForm13* window = make(store);
    window->show();
    window->cxListBox1()->setCurrentRow(0);
    window->N1()->trigger();
    QCOMPARE(m_dialogs.openedFolders, QStringList({store + QDir::separator() + "a"}));
    QVERIFY(window->isVisible());
    QVERIFY(m_calls.selDs.isEmpty());
    QCOMPARE(window->N1()->text(), QStringLiteral("打开选中目录"));
    QCOMPARE(window->cxListBox1()->contextMenuPolicy(), Qt::ActionsContextMenu);
}

// Each row pairs a link with the log line it must leave: the action runs only after the window has
// closed.
void TestDirectoryChooser::linksCloseThenAct_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("expected");
    QTest::newRow("选择手动传输的目录") << 0 << "selD after close";
    QTest::newRow("手动传输教程") << 1 << "help after close";
    QTest::newRow("一键传输") << 2 << "transfer after close";
}

void TestDirectoryChooser::linksCloseThenAct() {
    QFETCH(int, which);
    QFETCH(QString, expected);
    TForm13* window = make(m_dir.filePath("links/WxRecList"));
    window->show();
    // Waiting for exposure makes the window really visible before the mouse click, so a click on a
    // label reaches it.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (which == 0) {
        QCOMPARE(window->BitBtn5()->text(), QStringLiteral("选择手动传输的目录"));
        window->BitBtn5()->click();
    } else {
        // Row 1 clicks cxLabel2, which is expected to open help; row 2 clicks cxLabel4, which is
        // expected to open transfer.
        ClickableLabel* label = which == 1 ? window->cxLabel2() : window->cxLabel4();
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    }
    QCOMPARE(m_calls.order, QStringList({expected}));
    QVERIFY(m_calls.selDs.isEmpty());
}

QTEST_MAIN(TestDirectoryChooser)
#include "tst_DirectoryChooser.moc"
