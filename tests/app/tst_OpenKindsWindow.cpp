// Double-clicks in the main window's grid on the chat of every message kind, end to end: the account
// opened from a record folder, the row double-clicked with the mouse, and the window or box that
// opens. Boxes, the browser and the desktop's file handler go through the scripted dialog service.
#include "KindsChat.h"
#include "MainWindowHarness.h"
#include "RecordFixture.h"

#include "app/MainWindow.h"
#include "browse/MessageGridView.h"
#include "browse/MessageModel.h"
#include "browse/MessageRowText.h"
#include "media/RecordWindow.h"
#include "media/VideoPlayer.h"
#include "store/FriendListModel.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

using namespace fixture;

namespace {

// The owner's user name; its Md5Hex is the folder code that StoreLayout::accountPath turns into
// the account folder the harness writes and the window opens.
const QString kOwner = QStringLiteral("wxid_demo_owner_1");

// One window over one account holding the KindsChat contact, its members, a session database and
// the chat's media; initTestCase makes a single instance that every later slot reuses, so each
// slot must leave no window open behind it.
struct Harness : MainWindowHarness {
    QString accountPath;
    // Compared with CurrentChatHash() in openChat, and passed to StoreLayout::attachmentPath when
    // doubleClickOpens builds the file address it expects.
    QString hash = Md5Hex(KindsChat::userName());

    Harness() {
        makeWindow();
        const QString record = dir.filePath("record");
        accountPath = StoreLayout::accountPath(record, Md5Hex(kOwner));
        const ModernContact chat = KindsChat::contact();
        createModernAccount(accountPath, QList<ModernContact>{chat} + KindsChat::members(), 1);
        writeSessionDatabase(accountPath, {chat});
        KindsChat::writeMedia(accountPath);
        // selDs and BitBtn5Click come after every file is written, since they read the record
        // folder and the account's databases as they stand.
        window->selDs(record);
        window->BitBtn5Click();
        // Shown last so the grid has real geometry: doubleClick needs visualRect and a mapped
        // viewport for its mouse events.
        window->show();
    }

    // The static_cast does not check the type: cxGrid2 must be a MessageGridView and its model a
    // MessageModel.
    MessageGridView* grid() const { return static_cast<MessageGridView*>(window->cxGrid2()); }
    MessageModel* messages() const { return static_cast<MessageModel*>(grid()->model()); }

    // Looks for the first friend row whose UsrName is the KindsChat user, makes it current in
    // cxGrid1 and calls serh0 to load its messages; true only when the window then reports that
    // chat's hash, false also when no row matches.
    bool openChat() {
        for (int row = 0; row < window->friendModel()->rowCount(); ++row) {
            if (window->friendModel()->value(row, "UsrName").toString() == KindsChat::userName()) {
                window->cxGrid1()->setCurrentIndex(window->friendModel()->index(row, 0));
                window->serh0();
                return window->CurrentChatHash() == hash;
            }
        }
        return false;
    }
    // Linear scan of the LocalId column; -1 when no row holds the id, which doubleClickOpens
    // rejects before clicking.
    int rowOf(qint64 localId) const {
        for (int row = 0; row < messages()->rowCount(); ++row) {
            if (messages()->value(row, MessageModel::LocalId).toLongLong() == localId)
                return row;
        }
        return -1;
    }
    // A real double-click on the row's content cell.
    void doubleClick(int row) {
        const QModelIndex index = messages()->index(row, MessageModel::Content);
        // Scrolling first keeps the cell inside the viewport; a row below the visible area would
        // otherwise give a rectangle whose centre misses the grid.
        grid()->scrollTo(index);
        const QPoint at = grid()->visualRect(index).center();
        // The press and release of the first click, then the second click's double-click event.
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
    }
    // The windows the main window opened; closed again so that the next click reaches the grid.
    QList<QWidget*> openedWindows() const {
        // Every visible top-level widget except the main window and the busy window counts, so any
        // stray visible window shows up in the comparison.
        QList<QWidget*> opened;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != window.get() && widget->isVisible() && widget != busy.get())
                opened.append(widget);
        }
        return opened;
    }
    void closeOpenedWindows() {
        for (QWidget* widget : openedWindows())
            widget->close();
        // Deletions that the closing windows have queued through deleteLater run now rather than
        // at a later event-loop pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// What identifies an opened window: its type and the text a user looks at first.
QString describe(QWidget* widget) {
    // A video window reads "video <title> <film|still|nothing> <note>"; with an empty note the
    // text ends in a space, as in "video 视频 film ".
    if (auto* video = qobject_cast<VideoPlayer*>(widget)) {
        const char* showing = video->showing() == VideoPlayer::Showing::Film        ? "film"
                              : video->showing() == VideoPlayer::Showing::Thumbnail ? "still"
                                                                                    : "nothing";
        return "video " + video->windowTitle() + " " + showing + " " + video->noteText();
    }
    if (auto* record = qobject_cast<RecordWindow*>(widget)) {
        // Expects a QLabel named title and at least one tree item; the item count and column 2 of
        // the first item follow, e.g. "record 聊天记录 阿A和成员B的聊天记录 5 明天几点出发？".
        return "record " + record->windowTitle() + " " + record->findChild<QLabel*>("title")->text() + " " +
               QString::number(record->items()->topLevelItemCount()) + " " +
               record->items()->topLevelItem(0)->text(2);
    }
    // The text window is recognised by its object name TForm2, not by a type, and described by its
    // Memo1 text.
    if (widget->objectName() == "TForm2")
        return "text " + widget->windowTitle() + " " +
               widget->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    // Any other window falls back to its class name, so an unexpected kind still fails the
    // comparison with a readable name.
    return widget->metaObject()->className();
}

}  // namespace

// QtTest runs the slots in declaration order, so every doubleClickOpens row and then
// fileSavedAsACopy act on the harness and chat that initTestCase prepared.
class TestOpenKindsWindow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void fileSavedAsACopy();

  private:
    std::unique_ptr<Harness> m_h;
};

void TestOpenKindsWindow::initTestCase() {
    // Set before the harness exists, so the window is built with the time zone already set to UTC.
    qputenv("TZ", "UTC");
    m_h = std::make_unique<Harness>();
    QVERIFY(QTest::qWaitForWindowExposed(m_h->window.get()));
    QVERIFY2(m_h->dialogs.boxes.isEmpty(), qPrintable(m_h->dialogs.lastText()));
    QVERIFY(m_h->openChat());
    // Each message of the KindsChat contact must appear as exactly one grid row.
    QCOMPARE(m_h->messages()->rowCount(), KindsChat::contact().messages.size());
}

void TestOpenKindsWindow::doubleClickOpens_data() {
    QTest::addColumn<qint64>("localId");
    QTest::addColumn<int>("answer");       // the answer to a box, if one asks
    QTest::addColumn<QString>("caption");  // the box shown, if any
    QTest::addColumn<QString>("boxHolds");
    QTest::addColumn<QString>("opened");  // the address handed to the browser or the desktop
    QTest::addColumn<QString>("window");  // describe() of the window that opens, if any

    // The data table stores answers as int; doubleClickOpens turns them back with
    // Dialogs::Answer(answer).
    const int yes = int(Dialogs::Answer::Yes);
    const int no = int(Dialogs::Answer::No);
    // An empty caption, address or window column means the double-click must show no box, hand no
    // address on and open no window.
    QTest::newRow("video plays its film") << qint64(KindsChat::Id::Video) << yes << ""
                                          << ""
                                          << ""
                                          << "video 视频 film ";
    QTest::newRow("video with neither file") << qint64(KindsChat::Id::VideoNothing) << yes << ""
                                             << ""
                                             << ""
                                             << "video 视频 nothing 视频文件和封面都不在记录文件夹中";
    // doubleClickOpens swaps ATTACHMENT for the file URL of the account's attachment, since that
    // path is only known once the harness has made its folder.
    QTest::newRow("file opened by the desktop") << qint64(KindsChat::Id::File) << yes << "文件"
                                                << "登山路线.pdf ("
                                                << "ATTACHMENT"
                                                << "";
    QTest::newRow("file not copied") << qint64(KindsChat::Id::MissingFile) << yes << "警告"
                                     << "该文件不在记录文件夹中：会议纪要.docx"
                                     << ""
                                     << "";
    // The same link row twice: with No the box is checked for the address and nothing is opened;
    // with Yes the box is checked for the question and the address reaches the browser.
    QTest::newRow("link, declined") << qint64(KindsChat::Id::Link) << no << "链接"
                                    << "https://mp.weixin.example/s?__biz=MzA3&mid=2650&idx=1&sn=8c1f"
                                    << ""
                                    << "";
    QTest::newRow("link, accepted") << qint64(KindsChat::Id::Link) << yes << "链接"
                                    << "在浏览器中打开该链接？"
                                    << "https://mp.weixin.example/s?__biz=MzA3&mid=2650&idx=1&sn=8c1f"
                                    << "";
    // Music uses the same 链接 box as a link; the song title is in its text and Yes hands the song's
    // address on.
    QTest::newRow("music") << qint64(KindsChat::Id::Music) << yes << "链接"
                           << "山丘"
                           << "https://y.music.example/v8/playsong.html?songmid=003ycF"
                           << "";
    QTest::newRow("forwarded record") << qint64(KindsChat::Id::Forwarded) << yes << ""
                                      << ""
                                      << ""
                                      << "record 聊天记录 阿A和成员B的聊天记录 5 明天几点出发？";
    QTest::newRow("location on a web map")
        << qint64(KindsChat::Id::Location) << yes << "位置"
        << "八达岭长城 北门停车场\n北京市延庆区八达岭镇G6京藏高速"
        << "https://www.openstreetmap.org/?mlat=40.358510&mlon=116.016440#map=16/40.358510/116.016440"
        << "";
    // GRID is swapped for the row's Content text, so the text window must show exactly what the
    // grid shows.
    QTest::newRow("transfer in the text window") << qint64(KindsChat::Id::TransferSent) << yes << ""
                                                 << ""
                                                 << ""
                                                 << "text 文字窗口 GRID";
    QTest::newRow("card in the text window") << qint64(KindsChat::Id::Card) << yes << ""
                                             << ""
                                             << ""
                                             << "text 文字窗口 GRID";
    QTest::newRow("plain text keeps its window") << qint64(KindsChat::Id::Text) << yes << ""
                                                 << ""
                                                 << ""
                                                 << "text 文字窗口 周六早上八点在山脚集合 <别迟到>";
}

void TestOpenKindsWindow::doubleClickOpens() {
    QFETCH(qint64, localId);
    QFETCH(int, answer);
    QFETCH(QString, caption);
    QFETCH(QString, boxHolds);
    QFETCH(QString, opened);
    QFETCH(QString, window);
    Harness& h = *m_h;
    // The records are cleared per row because one harness serves all rows; the answer queue holds
    // a single answer for the at most one box expected.
    h.dialogs.boxes.clear();
    h.dialogs.openedUrls.clear();
    h.dialogs.answers = {Dialogs::Answer(answer)};
    const int row = h.rowOf(localId);
    QVERIFY(row >= 0);
    const QString grid = h.messages()->value(row, MessageModel::Content).toString();
    if (opened == "ATTACHMENT")
        opened =
            QUrl::fromLocalFile(StoreLayout::attachmentPath(h.accountPath, h.hash, "13", "pdf")).toString();
    window.replace("GRID", grid);

    h.doubleClick(row);
    // A non-empty caption demands exactly one box, an empty one none at all.
    QCOMPARE(h.dialogs.boxes.size(), caption.isEmpty() ? 0 : 1);
    if (!caption.isEmpty()) {
        QCOMPARE(h.dialogs.lastCaption(), caption);
        QVERIFY2(h.dialogs.lastText().contains(boxHolds), qPrintable(h.dialogs.lastText()));
        QCOMPARE(h.dialogs.boxes.last().parent.data(), h.window.get());
    }
    QCOMPARE(h.dialogs.openedUrls, opened.isEmpty() ? QStringList() : QStringList{opened});
    const QList<QWidget*> windows = h.openedWindows();
    QStringList described;
    for (QWidget* widget : windows)
        described << describe(widget);
    // Exactly one window, described as the row expects, or none.
    QCOMPARE(described, window.isEmpty() ? QStringList() : QStringList{window});
    // Every text a window shows is readable, never the stored XML.
    QVERIFY2(!described.join(' ').contains("<msg"), qPrintable(described.join(' ')));
    h.closeOpenedWindows();
    // No window may survive into the next row.
    QVERIFY(h.openedWindows().isEmpty());
}

// Answering No to the 文件 box takes the save route: the scripted save dialog records the suggested
// name and returns target, after which the file must hold the attachment's bytes and no address
// has gone to the desktop.
void TestOpenKindsWindow::fileSavedAsACopy() {
    Harness& h = *m_h;
    const QString target = h.dir.filePath("saved/copy.pdf");
    // The saved folder exists before the save answer points into it.
    QDir().mkpath(h.dir.filePath("saved"));
    h.dialogs.boxes.clear();
    h.dialogs.openedUrls.clear();
    h.dialogs.saveStarts.clear();
    h.dialogs.answers = {Dialogs::Answer::No};
    h.dialogs.saveAnswers = {target};
    h.doubleClick(h.rowOf(KindsChat::Id::File));
    QCOMPARE(h.dialogs.lastCaption(), "文件");
    QCOMPARE(h.dialogs.saveStarts, QStringList{KindsChat::attachmentTitle()});
    QVERIFY(h.dialogs.openedUrls.isEmpty());
    QCOMPARE(readBytes(target), KindsChat::attachmentBytes());
    // The row whose file was not copied says so in the grid itself.
    QVERIFY(h.messages()
                ->value(h.rowOf(KindsChat::Id::MissingFile), MessageModel::Content)
                .toString()
                .endsWith(MessageRowText::missingFileMark()));
    QVERIFY(!h.messages()
                 ->value(h.rowOf(KindsChat::Id::File), MessageModel::Content)
                 .toString()
                 .endsWith(MessageRowText::missingFileMark()));
}

QTEST_MAIN(TestOpenKindsWindow)
#include "tst_OpenKindsWindow.moc"
