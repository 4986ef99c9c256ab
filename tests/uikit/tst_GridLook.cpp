/*
 * Checks the table look from uikit. EmptyTextTableView shows its placeholder text only while it
 * has a non-empty text and no rows. setupGridLook and setProportionalColumnWidths act on plain
 * QTableViews. initTestCase applies Theme to the application first, so the palettes and painting
 * being checked come from the theme. The tests show windows and then compare grabbed images,
 * palette colours or column widths.
 */
#include "uikit/EmptyTextTableView.h"
#include "uikit/GridLook.h"
#include "uikit/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>

class TestGridLook : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void emptyTextFollowsRows();
    void emptyTextIsPainted();
    void unfocusedSelectionColour();
    void columnsFillWidthInProportion();
};

void TestGridLook::initTestCase() {
    QVERIFY(Theme::apply(*qApp));
}

void TestGridLook::emptyTextFollowsRows() {
    EmptyTextTableView view;
    view.setEmptyText("当前无聊天数据");
    // The text counts as shown before any model is set, and it follows the model's row count as
    // rows are added and removed. Clearing the text hides it even with no rows.
    QVERIFY(view.showsEmptyText());  // no model at all

    QStandardItemModel model(0, 2);
    view.setModel(&model);
    QVERIFY(view.showsEmptyText());
    model.appendRow({new QStandardItem("a"), new QStandardItem("b")});
    QVERIFY(!view.showsEmptyText());
    model.removeRows(0, 1);
    QVERIFY(view.showsEmptyText());

    view.setEmptyText(QString());
    QVERIFY(!view.showsEmptyText());
}

void TestGridLook::emptyTextIsPainted() {
    QStandardItemModel model(0, 2);
    EmptyTextTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    // Grabs without and with the text must differ, which proves the text is actually painted, not
    // just flagged.
    const QImage blank = view.grab().toImage();
    view.setEmptyText("当前无好友数据");
    const QImage withText = view.grab().toImage();
    QVERIFY(blank != withText);
    model.appendRow({new QStandardItem(), new QStandardItem()});
    // With a row the text is gone; only the row background differs from the blank picture.
    const QImage withRow = view.grab().toImage();
    const int centreY = view.viewport()->geometry().center().y() + view.geometry().top();
    // A 20-pixel band across the viewport's middle must match the blank grab. This holds because
    // the single row is painted away from that band and the empty text is gone.
    QCOMPARE(withRow.copy(0, centreY - 10, 300, 20), blank.copy(0, centreY - 10, 300, 20));
}

// The view with focus gets highlight 536DA5 and the other gets 9094A0. Moving focus swaps the two
// colours, and QTRY waits for the focus change to arrive.
void TestGridLook::unfocusedSelectionColour() {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    QStandardItemModel model(3, 1);
    auto* first = new QTableView;
    auto* second = new QTableView;
    for (QTableView* view : {first, second}) {
        view->setModel(&model);
        setupGridLook(view);
        layout->addWidget(view);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    QCOMPARE(first->palette().color(QPalette::Highlight), QColor(0x53, 0x6D, 0xA5));
    QCOMPARE(second->palette().color(QPalette::Highlight), QColor(0x90, 0x94, 0xA0));

    second->setFocus();
    QTRY_VERIFY(second->hasFocus());
    QCOMPARE(first->palette().color(QPalette::Highlight), QColor(0x90, 0x94, 0xA0));
    QCOMPARE(second->palette().color(QPalette::Highlight), QColor(0x53, 0x6D, 0xA5));
    QCOMPARE(second->palette().color(QPalette::HighlightedText), QColor(Qt::white));
}

// Column 2 is hidden, so only weights 100, 300 and 100 share the viewport width. For example, a
// 500-pixel viewport gives 100, 300 and 100. The sum must be exact, while each ratio may be off by
// up to 3 pixels of rounding.
void TestGridLook::columnsFillWidthInProportion() {
    QStandardItemModel model(0, 4);
    QTableView view;
    view.setModel(&model);
    setupGridLook(&view);
    view.setColumnHidden(2, true);
    setProportionalColumnWidths(&view, {100, 300, 50, 100});
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const int available = view.viewport()->width();
    QCOMPARE(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(3), available);
    QVERIFY(qAbs(view.columnWidth(1) - 3 * view.columnWidth(0)) <= 3);
    QVERIFY(qAbs(view.columnWidth(3) - view.columnWidth(0)) <= 3);

    // A new model with the same columns is sized again.
    QStandardItemModel other(0, 4);
    // After a new model is set and the view is resized, the visible columns must again fill the
    // viewport. QTRY allows the new sizing to happen after the events are handled.
    view.setModel(&other);
    view.setColumnHidden(2, true);
    view.resize(800, 300);
    QTRY_COMPARE(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(3), view.viewport()->width());
}

QTEST_MAIN(TestGridLook)
#include "tst_GridLook.moc"
