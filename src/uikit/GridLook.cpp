#include "uikit/GridLook.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

namespace {

// The grid a filter serves, found from the filter's parent when the event comes. While the grid is
// being destroyed its table-view part is already gone (its widget destructor still sends focus and
// resize events), so the cast fails then and the filter lets the event pass untouched.
QTableView* liveGrid(const QObject* filter) {
    return qobject_cast<QTableView*>(filter->parent());
}

// Style sheet selectors are evaluated at polish time, so a focus change must re-polish the grid
// for the unfocused selection colour to follow.
class GridFocusWatcher : public QObject {
  public:
    explicit GridFocusWatcher(QTableView* view) : QObject(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
            return QObject::eventFilter(watched, event);
        QTableView* view = liveGrid(this);
        if (view && watched == view) {
            const bool focused = event->type() == QEvent::FocusIn;
            if (view->property("gridFocus").toBool() != focused) {
                view->setProperty("gridFocus", focused);
                view->style()->unpolish(view);
                view->style()->polish(view);
                view->viewport()->update();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void setupGridLook(QTableView* view) {
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->setSortingEnabled(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setShowGrid(false);
    view->setCornerButtonEnabled(false);

    QHeaderView* rows = view->verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(28);

    QHeaderView* columns = view->horizontalHeader();
    columns->setFixedHeight(25);
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Stretch);

    view->setProperty("gridFocus", view->hasFocus());
    view->installEventFilter(new GridFocusWatcher(view));
}

namespace {

class ProportionalColumns : public QObject {
    Q_OBJECT
  public:
    ProportionalColumns(QTableView* view, const QList<int>& widths) : QObject(view), m_widths(widths) {
        setObjectName(QStringLiteral("proportionalColumns"));
        // A new model resets the header's sections: size them again.
        connect(view->horizontalHeader(), &QHeaderView::sectionCountChanged, this, [this] { apply(); });
    }

    void setWidths(const QList<int>& widths) { m_widths = widths; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            QTableView* view = liveGrid(this);
            if (view && watched == view->viewport())
                apply();
        }
        return QObject::eventFilter(watched, event);
    }

    void apply() {
        QTableView* view = liveGrid(this);
        if (!view)
            return;
        QHeaderView* header = view->horizontalHeader();
        int total = 0;
        int lastVisible = -1;
        for (int column = 0; column < header->count() && column < m_widths.size(); ++column) {
            if (!header->isSectionHidden(column)) {
                total += m_widths[column];
                lastVisible = column;
            }
        }
        if (total <= 0)
            return;
        const int available = view->viewport()->width();
        int used = 0;
        for (int column = 0; column <= lastVisible; ++column) {
            if (header->isSectionHidden(column))
                continue;
            // The last visible column takes the rounding rest so the row ends at the right edge.
            const int width = column == lastVisible ? available - used : available * m_widths[column] / total;
            header->resizeSection(column, width);
            used += width;
        }
    }

  private:
    QList<int> m_widths;
};

}  // namespace

void setProportionalColumnWidths(QTableView* view, const QList<int>& designedWidths) {
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setStretchLastSection(false);
    auto* sizer = view->findChild<ProportionalColumns*>(QStringLiteral("proportionalColumns"),
                                                        Qt::FindDirectChildrenOnly);
    if (sizer) {
        sizer->setWidths(designedWidths);
    } else {
        sizer = new ProportionalColumns(view, designedWidths);
        view->viewport()->installEventFilter(sizer);
    }
    sizer->apply();
}

#include "GridLook.moc"
