/*
 * Qt Test cases for the chat message grid. Most of them build a chat in a ChatDb and load it
 * through a ChatBrowser, then check one of two things. Some check a shown MessageGridView: its
 * column layout, whether a window updated after a move matches a fresh paint, its empty text, and
 * which rows a paint fetches. Others check single cells through MessageGridDelegate::look(), which
 * reports merged runs, colours, fonts and selection backgrounds. The view sees data only through
 * setResultModel() and the browser's later loadChat(). The last cases compare the delegate's
 * static text helpers with QString::simplified and QFontMetrics eliding.
 */
#include "ChatDb.h"

#include "browse/ChatBrowser.h"
#include "browse/MessageGridDelegate.h"
#include "browse/MessageGridView.h"

#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace MessageQuery;

namespace {
// Base creation time of every test row; rows add an offset of one second per row so their order by
// time is their order of insertion.
constexpr qint64 kT0 = 1370700309;
}

class TestMessageGrid : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void columns();
    void merging();
    void colours_data();
    void colours();
    void selectedStyle();
    void mergedRunsDrawnWholeAfterMoves();
    void emptyGridShowsText();
    void paintingFetchesOnlyVisibleRows();
    void simplifiedPrefix_data();
    void simplifiedPrefix();
    void longTextShownAsBefore();
};

void TestMessageGrid::initTestCase() {
    // Pins the time zone before any test runs, so texts built from creation times do not depend on
    // the machine running the tests.
    qputenv("TZ", "UTC");
}

void TestMessageGrid::columns() {
    ChatDb chat;
    // Each ChatRow gives creation time, direction (0 for mine, as colours_data uses), type,
    // message and two ids; here a single text row from me.
    const QString hash = chat.addChat("abc", {{kT0, 0, 1, "a", 1, 1}});
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    MessageGridView view;
    view.setResultModel(&browser.messages());
    view.resize(700, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The chat is loaded only after the view is shown and exposed, so the checks below see the
    // layout the view makes when rows arrive in an open window.
    QVERIFY(browser.loadChat(hash));

    // The model has seven columns, but only the first four are shown; columns 4 to 6 stay hidden.
    QCOMPARE(view.model()->columnCount(), 7);
    for (int column = 0; column < 7; ++column)
        QCOMPARE(view.isColumnHidden(column), column >= 4);
    // Row height and header height are fixed numbers, which the later tests rely on when they size
    // windows in rows.
    QCOMPARE(view.rowHeight(0), 28);
    QCOMPARE(view.horizontalHeader()->height(), 25);
    // Column 1 holds the sender and has an empty caption.
    const QStringList captions = {"类型", "", "内容", "发送时间"};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(view.model()->headerData(column, Qt::Horizontal).toString(), captions.at(column));

    // The visible columns fill the width in proportion to 46 : 51 : 425 : 110.
    const int width = view.viewport()->width();
    // The four visible widths must add up exactly to the viewport width, so the pixels left over
    // after rounding the shares have to go to some column instead of being lost.
    int total = 0;
    for (int column = 0; column < 4; ++column)
        total += view.columnWidth(column);
    QCOMPARE(total, width);
    // Checks width(2) : width(0) = 425 : 46 by cross-multiplying, with 425 * 2 allowing about two
    // pixels of rounding in column 0; in a 632-pixel viewport column 0 gets 46 and column 2 gets
    // 425, and the difference is 0.
    QVERIFY(qAbs(view.columnWidth(2) * 46 - view.columnWidth(0) * 425) <= 425 * 2);
    view.resize(1000, 400);
    QCoreApplication::processEvents();
    // After widening, column 2 keeps its share: 425 / 632 of the new viewport width (632 = 46 + 51
    // + 425 + 110), less two pixels of rounding.
    QVERIFY(view.columnWidth(2) > 425 * view.viewport()->width() / 632 - 2);
    // The grid is read-only: no trigger opens an editor.
    QVERIFY(view.editTriggers() == QAbstractItemView::NoEditTriggers);
}

void TestMessageGrid::merging() {
    ChatDb chat;
    // Two texts from me, then a picture from me, then a text from the other side.
    const QString hash = chat.addChat("abc", {{kT0, 0, 1, "a", 1, 1},
                                              {kT0 + 1, 0, 1, "b", 2, 2},
                                              {kT0 + 2, 0, 3, "c", 3, 3},
                                              {kT0 + 3, 1, 1, "d", 4, 4}});
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    MessageGridDelegate delegate;
    // Only columns 0, 1 and 4 merge equal neighbours; the content column 2 is left out, which is
    // why equal texts never merge.
    delegate.setMergedColumns({0, 1, 4});
    QStyleOptionViewItem option;
    // look() takes the cell plus the first and last visible rows; here 0 and 3 cover all four
    // rows, so no run is cut short by the visible edge.
    const auto look = [&](int row, int column) {
        return delegate.look(option, browser.messages().index(row, column), 0, 3);
    };
    // Type: rows 0-1 one cell, row 2 a new cell, row 3 another.
    QCOMPARE(look(0, 0).runFirst, 0);
    // runFirst and runLast are the first and last rows of the merged run that holds the cell, and
    // every row of a run reports the same pair.
    QCOMPARE(look(0, 0).runLast, 1);
    QCOMPARE(look(1, 0).runFirst, 0);
    // lineBelow is set only on the run's last row, so the separator is drawn once under the whole
    // run instead of under each row.
    QVERIFY(!look(0, 0).lineBelow);
    QVERIFY(look(1, 0).lineBelow);
    // The picture (type 3) differs from the texts above it, so it starts a one-row run of its own.
    QCOMPARE(look(2, 0).runFirst, 2);
    QCOMPARE(look(2, 0).runLast, 2);
    // Sender: rows 0-2 are all mine.
    QCOMPARE(look(1, 1).runFirst, 0);
    QCOMPARE(look(1, 1).runLast, 2);
    // Row 3 has direction 1, so it breaks the sender run that rows 0 to 2 form.
    QCOMPARE(look(3, 1).runFirst, 3);
    // The content never merges, even with equal texts.
    QCOMPARE(look(0, 2).runLast, 0);
    // A run ends at the visible edge.
    QCOMPARE(delegate.look(option, browser.messages().index(1, 1), 1, 3).runFirst, 1);

    // A row not fetched yet never merges with its neighbour.
    MessageModel cold;
    cold.setDatabase(&chat.db);
    cold.open(fullMessageStatement(hash));
    // Fetches the block from row 0 to row 0, leaving the other rows uncached.
    cold.fetchRows(0, 0, false);
    QCOMPARE(delegate.look(option, cold.index(0, 1), 0, 3).runLast, 0);
}

void TestMessageGrid::colours_data() {
    QTest::addColumn<int>("des");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("mine") << 0 << QColor(0, 128, 0);
    QTest::newRow("theirs") << 1 << QColor(128, 0, 0);
    // A direction that is neither 0 nor 1, such as 7, is coloured like the other side.
    QTest::newRow("unknown direction") << 7 << QColor(128, 0, 0);
}

void TestMessageGrid::colours() {
    QFETCH(int, des);
    QFETCH(QColor, colour);
    ChatDb chat;
    const QString hash = chat.addChat("abc", {{kT0, des, 1, "a", 1, 1}});
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    MessageGridDelegate delegate;
    QStyleOptionViewItem option;
    // A black palette text colour lets the checks tell the delegate's own colours apart from the
    // colour the palette supplies.
    option.palette.setColor(QPalette::Text, Qt::black);
    const auto look = [&](int column) {
        return delegate.look(option, browser.messages().index(0, column), 0, 0);
    };
    // Sender and content take the direction's colour, while the type and time columns keep the
    // palette colour and report recoloured as false.
    QCOMPARE(look(MessageModel::Sender).text, colour);
    QCOMPARE(look(MessageModel::Content).text, colour);
    QVERIFY(!look(MessageModel::TypeLabel).recoloured);
    QCOMPARE(look(MessageModel::TypeLabel).text, QColor(Qt::black));
    QCOMPARE(look(MessageModel::Time).text, QColor(Qt::black));
    // These looks do not depend on direction: a light grey content background, a 14-pixel content
    // font, a bold sender and the time in Tahoma.
    QCOMPARE(look(MessageModel::Content).background, QColor(245, 245, 245));
    QCOMPARE(look(MessageModel::Content).font.pixelSize(), 14);
    QVERIFY(look(MessageModel::Sender).font.bold());
    QCOMPARE(look(MessageModel::Time).font.family(), "Tahoma");
}

void TestMessageGrid::selectedStyle() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", {{kT0, 0, 1, "a", 1, 1}});
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    MessageGridView view;
    view.setResultModel(&browser.messages());
    // The view's own delegate, so that delete mode set on the view changes what this delegate
    // returns.
    MessageGridDelegate& delegate = *view.gridDelegate();
    QStyleOptionViewItem option;
    // A cell that is both selected and focused.
    option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
    const QModelIndex cell = browser.messages().index(0, 2);
    QCOMPARE(delegate.look(option, cell, 0, 0).background, QColor(225, 235, 252));
    // Delete mode swaps the blue selected background for a yellow one, and turning delete mode off
    // brings the blue back.
    view.setDeleteMode(true);
    QVERIFY(view.deleteMode());
    QCOMPARE(delegate.look(option, cell, 0, 0).background, QColor(255, 255, 204));
    view.setDeleteMode(false);
    QCOMPARE(delegate.look(option, cell, 0, 0).background, QColor(225, 235, 252));
    // selectedBackground can also be asked directly; with false it gives a third colour, grey.
    QCOMPARE(delegate.selectedBackground(false), QColor(231, 231, 231));
}

// What the window shows after a scroll, a selection or rows arriving must be what a fresh paint of
// the whole grid shows: a merged run's text sits in the middle of its visible part, so cells kept
// from an earlier paint would show it twice or not at all.
void TestMessageGrid::mergedRunsDrawnWholeAfterMoves() {
    ChatDb chat;
    QList<ChatRow> rows;
    // 120 rows: rows 0 to 59 are from me and the rest from the other side, so the sender column
    // holds two runs, each longer than the viewport, that meet at row 60.
    for (int i = 0; i < 120; ++i)
        rows.append({kT0 + i, i < 60 ? 0 : 1, 1, QString("m%1").arg(i), i + 1, i + 1});
    const QString hash = chat.addChat("abc", rows);
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    MessageGridView view;
    view.setResultModel(&browser.messages());
    // 330 pixels leave about ten 28-pixel rows under the 25-pixel header, so every move below
    // lands inside a run whose text sits in the middle of its visible part.
    view.resize(700, 330);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(browser.loadChat(hash));
    // Gives the view time to handle the arriving rows before the first move.
    QTest::qWait(20);
    // What the window shows now: pending events are processed first, so every update queued by the
    // move is painted before the window is grabbed.
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return view.screen()->grabWindow(view.winId()).toImage();
    };
    // The reference image: repaint() paints the whole viewport at once, right before the window is
    // grabbed.
    const auto freshlyPainted = [&] {
        view.viewport()->repaint();
        return view.screen()->grabWindow(view.winId()).toImage();
    };
    QScrollBar* bar = view.verticalScrollBar();
    // Moves of several sorts: scroll-bar steps down and back up, focusing rows far apart (row 58
    // sits just before the run boundary), and selecting the row at the viewport's bottom edge.
    const QList<std::function<void()>> moves{
        [&] { bar->setValue(bar->value() + 37); },
        [&] { bar->setValue(bar->value() + 5); },
        [&] { view.focusRow(20); },  // as the context of a search hit is shown
        [&] { view.selectRow(view.rowAt(view.viewport()->height() - 3)); },
        [&] { view.focusRow(58); },
        [&] { bar->setValue(bar->value() - 50); },
    };
    // Each move is compared right away, so a stale region left by any one move fails with that
    // move's index in the message.
    for (int move = 0; move < moves.size(); ++move) {
        moves.at(move)();
        const QImage before = shown();
        QVERIFY2(before == freshlyPainted(), qPrintable(QString("after move %1").arg(move)));
    }
}

void TestMessageGrid::emptyGridShowsText() {
    ChatDb chat;
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    // No chat has this hash, so loadChat fails and the model stays empty.
    QVERIFY(!browser.loadChat(Md5Hex("none")));
    MessageGridView view;
    view.setResultModel(&browser.messages());
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.emptyText(), "当前无聊天数据");
    QVERIFY(view.showsEmptyText());
    // The empty text must really be drawn: the pixel at (2, 2) is taken as the background, and
    // more than 20 pixels of the viewport must differ from it.
    const QImage image = view.viewport()->grab().toImage();
    const QRgb background = image.pixel(2, 2);
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixel(x, y) != background;
    QVERIFY(differing > 20);
    // Loading a chat with one row must hide the empty text again.
    QVERIFY(browser.loadChat(chat.addChat("abc", {{kT0, 0, 1, "a", 1, 1}})));
    QVERIFY(!view.showsEmptyText());
}

void TestMessageGrid::paintingFetchesOnlyVisibleRows() {
    ChatDb chat;
    QList<ChatRow> rows;
    // 5000 rows, every third one from me, so sender runs stay short all through the chat.
    for (int i = 0; i < 5000; ++i)
        rows.append({kT0 + i, i % 3 == 0 ? 0 : 1, 1, QString("m%1").arg(i), i + 1, i + 1});
    const QString hash = chat.addChat("abc", rows);
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    MessageGridView view;
    view.setResultModel(&browser.messages());
    // Exactly ten rows fit under the 25-pixel header.
    view.resize(600, 28 * 10 + 25);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(browser.loadChat(hash));
    MessageModel& model = browser.messages();
    QCoreApplication::processEvents();  // the view lays out the new rows
    // scrollTo alone does not paint; the following repaint() is what makes the view fetch the rows
    // it draws.
    view.scrollTo(model.index(3000, 0), QAbstractItemView::PositionAtTop);
    view.viewport()->repaint();
    const int top = view.rowAt(0);
    QCOMPARE(top, 3000);
    // Rows 3000 to 3009 are shown, and rows up to kPrefetchMargin past the last shown row are
    // cached as well; rows far before (1000) and far after (3600) are not.
    QVERIFY(model.isRowCached(top));
    QVERIFY(model.isRowCached(top + 9));
    QVERIFY(model.isRowCached(top + 9 + MessageGridView::kPrefetchMargin));
    QVERIFY(!model.isRowCached(1000));
    QVERIFY(!model.isRowCached(top + 600));

    // Painting cached rows again runs no statement.
    const int fetches = model.blockFetchCount();
    view.viewport()->repaint();
    view.viewport()->repaint();
    QCOMPARE(model.blockFetchCount(), fetches);

    // After focusRow(4999) the last row is current, and the next paint finds it cached.
    view.focusRow(4999);
    QCOMPARE(view.currentRow(), 4999);
    view.viewport()->repaint();
    QVERIFY(model.isRowCached(4999));
}

void TestMessageGrid::simplifiedPrefix_data() {
    // Each row gives a text, a limit on the characters kept, the expected prefix and whether text
    // was cut.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("white space runs") << "  a \t b\n\r c  " << 100 << "a b c" << false;
    QTest::newRow("cut at the limit") << "abcdef" << 3 << "abc" << true;
    // truncated is set only when text that is not blank lies past the limit: "abc \n " has nothing
    // but blanks after "abc", so nothing is lost.
    QTest::newRow("only white space after the limit") << "abc \n " << 3 << "abc" << false;
    // The cut at 3 falls after the space in "ab cd"; the space is trailing once cut, so it is
    // dropped and "ab" remains.
    QTest::newRow("no space left at the cut") << "ab cd" << 3 << "ab" << true;
    // The emoji takes two UTF-16 units; a limit of 2 would split the pair, so the cut falls before
    // it and only "a" remains.
    QTest::newRow("pair of surrogates at the cut")
        << "a" + QString::fromUcs4(U"\U0001F600") << 2 << "a" << true;
    // From a million characters only 100 come back, which also bounds the work done.
    QTest::newRow("a megabyte") << QString(1'000'000, 'x') << 100 << QString(100, 'x') << true;
    // Reading stops after kReadFactor × limit characters even when they give nothing to show.
    QTest::newRow("a megabyte of spaces first") << QString(1'000'000, ' ') + "x" << 100 << "" << true;
}

void TestMessageGrid::simplifiedPrefix() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, prefix);
    QFETCH(bool, truncated);
    const MessageGridDelegate::Prefix got = MessageGridDelegate::simplifiedPrefix(text, limit);
    QCOMPARE(got.text, prefix);
    QCOMPARE(got.truncated, truncated);
    // When nothing was cut, the prefix must equal the whole text simplified, so the helper agrees
    // with QString::simplified.
    if (!truncated)
        QCOMPARE(got.text, text.simplified());
}

void TestMessageGrid::longTextShownAsBefore() {
    // A cell shows of a long text what it showed when the whole text was simplified and elided.
    const MessageGridDelegate delegate;
    // The font of the cxStyle9 style.
    const QFont font = delegate.styles().cxStyle9.font;
    QString text;
    // A text of at least 300,000 characters, with runs of line breaks, tabs and spaces for
    // simplification to collapse.
    for (int i = 0; text.size() < 300'000; ++i)
        text += QString("消息 %1\n\t  ").arg(i);
    // Widths from zero to wider than the content column; at each width shownText must give the
    // same string as eliding the fully simplified text.
    for (const int width : {0, 5, 40, 425, 2000}) {
        const QString whole = QFontMetrics(font).elidedText(text.simplified(), Qt::ElideRight, width);
        QCOMPARE(MessageGridDelegate::shownText(text, font, width), whole);
    }
    // A short text is simplified, and since it fits in 425 pixels it is not elided.
    QCOMPARE(MessageGridDelegate::shownText(u" short  text ", font, 425), "short text");
}

QTEST_MAIN(TestMessageGrid)
#include "tst_MessageGrid.moc"
