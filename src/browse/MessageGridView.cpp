/*
 * Configures the message grid once and keeps its columns and current row in step with the model:
 * each reset reapplies the widths and returns to the first row. Only the first four columns show,
 * sized from designedWidths in proportion to the viewport width on every resize. Each paint first
 * asks the model for the visible rows plus a margin.
 */
#include "browse/MessageGridView.h"

#include "browse/LazyResultModel.h"
#include "browse/MessageGridDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace {
// Columns from this index on are hidden; the first four designed widths set the shown proportions.
constexpr int kVisibleColumns = 4;
}

MessageGridView::MessageGridView(QWidget* parent)
    : EmptyTextTableView(parent), m_delegate(new MessageGridDelegate(this)) {
    setObjectName(QStringLiteral("cxGrid2"));
    setEmptyText(noDataText());
    setItemDelegate(m_delegate);
    // Column 1 is both the sender column and merged, so consecutive rows of one sender show the
    // name once.
    m_delegate->setMergedColumns({0, 1, 4});
    m_delegate->setCentredColumns({0, 1, 3, 4});
    m_delegate->setSenderColumn(1);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setFixedHeight(kHeaderHeight);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QTableView::item:focus { outline: none; }"));
}

void MessageGridView::setResultModel(LazyResultModel* model) {
    m_model = model;
    setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &MessageGridView::applyColumns);
        connect(model, &QAbstractItemModel::modelReset, this, &MessageGridView::startAtFirstRow);
    }
    // Applied now as well, since a model that is already filled emits no reset.
    applyColumns();
    startAtFirstRow();
}

void MessageGridView::startAtFirstRow() {
    // Every new result starts at its top with its first row current, as the actions on "the
    // current row" expect right after a load.
    scrollToTop();
    // An empty result sets no current index.
    if (model() && model()->rowCount() > 0) {
        const QModelIndex first = model()->index(0, 0);
        selectionModel()->setCurrentIndex(first,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    viewport()->update();
}

void MessageGridView::setDeleteMode(bool on) {
    m_delegate->setDeleteMode(on);
    viewport()->update();
}

bool MessageGridView::deleteMode() const {
    return m_delegate->deleteMode();
}

int MessageGridView::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Out-of-range rows are ignored; selectRow after setCurrentIndex selects the whole row.
void MessageGridView::focusRow(int row) {
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    setCurrentIndex(index);
    selectRow(row);
    scrollTo(index, PositionAtCenter);
}

void MessageGridView::applyColumns() {
    if (!model())
        return;
    const QList<int> widths = designedWidths();
    for (int column = 0; column < model()->columnCount(); ++column)
        setColumnHidden(column, column >= kVisibleColumns);
    int designed = 0;
    for (int column = 0; column < kVisibleColumns; ++column)
        designed += widths.at(column);
    const int available = viewport()->width();
    int used = 0;
    // Example: viewport 652 with designed sum 632 gives 47, 52, 438 and the remainder 115.
    for (int column = 0; column < kVisibleColumns; ++column) {
        // The last visible column takes what rounding left over.
        const int width =
            column == kVisibleColumns - 1 ? available - used : widths.at(column) * available / designed;
        setColumnWidth(column, std::max(1, width));
        used += width;
    }
}

void MessageGridView::prefetchVisibleRows() {
    if (!m_model || m_model->rowCount() == 0)
        return;
    // rowAt gives -1 past the rows, so first clamps to 0 and last falls back to the final row.
    const int first = std::max(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    m_model->fetchRows(first - kPrefetchMargin, last + kPrefetchMargin, false);
}

void MessageGridView::paintEvent(QPaintEvent* event) {
    // The fetch comes before the base class paints, so the rows drawn in this pass are already
    // requested.
    prefetchVisibleRows();
    EmptyTextTableView::paintEvent(event);
}

void MessageGridView::scrollContentsBy(int dx, int dy) {
    EmptyTextTableView::scrollContentsBy(dx, dy);
    viewport()->update();
}

void MessageGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    EmptyTextTableView::dataChanged(topLeft, bottomRight, roles);
    viewport()->update();
}

void MessageGridView::resizeEvent(QResizeEvent* event) {
    EmptyTextTableView::resizeEvent(event);
    // Widths follow the viewport width, so every resize reapplies them.
    applyColumns();
}

void MessageGridView::keyReleaseEvent(QKeyEvent* event) {
    EmptyTextTableView::keyReleaseEvent(event);
    // Auto-repeat releases are filtered, so keyReleased fires once per physical release.
    if (!event->isAutoRepeat())
        emit keyReleased(event->key());
}
