/*
 * Builds the all-chats search window and drives its index and its queries through a SearchWorker.
 * Opening the window starts an index update, and runSearch sends a query only once an update has
 * reported finished; otherwise it sets m_searchAfterUpdate and the update's completion replays the
 * search. m_pending counts calls outstanding on the worker, and m_serial tags each search so that
 * only the newest reply fills the hits model. HitDelegate paints the content column with the span
 * given by the model's hit start and length roles on a yellow marker.
 */
#include "app/SearchWindow.h"

#include "app/SearchWorker.h"
#include "browse/ChatBrowser.h"
#include "uikit/OptionalDateEdit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The content cell: the snippet on one line with the matched text on a marker colour.
class HitDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Columns other than Content use the default painting. For Content, the style draws the
    // background and selection with the text removed, and then the text is drawn by hand in up to
    // three parts.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() != SearchHitsModel::Content) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString text = item.text;
        // The text is cleared so that the style draws only the cell's background and focus, and
        // the text is not drawn twice.
        item.text.clear();
        const QWidget* widget = item.widget;
        // Without a widget there is no style to ask, so the background is skipped but the text is
        // still drawn.
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const qsizetype start = index.data(SearchHitsModel::HitStartRole).toLongLong();
        const qsizetype length = index.data(SearchHitsModel::HitLengthRole).toLongLong();
        // Keeps 4 px free on each side of the cell, and the clip rect below stops any part from
        // spilling out of it.
        const QRect area = item.rect.adjusted(4, 0, -4, 0);
        const QFontMetrics metrics(item.font);
        painter->save();
        painter->setClipRect(area);
        painter->setFont(item.font);
        // The pen follows the selection state so that unmarked text stays readable on the
        // highlight colour.
        painter->setPen(item.palette.color(item.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text));
        int x = area.left();
        // Each part is elided to the space left and its box is capped at that width, but x still
        // advances by the part's full width. Example: a 200 px area, a 150 px prefix and an 80 px
        // match give a 50 px elided marker, and x reaches 230, so the suffix is skipped.
        auto draw = [&](const QString& part, bool marked) {
            if (part.isEmpty() || x >= area.right())
                return;
            const int width = metrics.horizontalAdvance(part);
            const QString shown = metrics.elidedText(part, Qt::ElideRight, area.right() - x);
            const QRect box(x, area.top(), std::min(width, area.right() - x), area.height());
            if (marked) {
                // The marker is inset 4 px at the top and bottom, and its text is always black
                // whether or not the row is selected.
                painter->fillRect(box.adjusted(0, 4, 0, -4), QColor(255, 214, 0));
                painter->save();
                painter->setPen(Qt::black);
                painter->drawText(box, Qt::AlignVCenter | Qt::AlignLeft, shown);
                painter->restore();
            } else {
                painter->drawText(box, Qt::AlignVCenter | Qt::AlignLeft, shown);
            }
            x += width;
        };
        // A negative start means the row has no span to mark, so the whole snippet is drawn plain.
        if (start < 0) {
            draw(text, false);
        } else {
            // Example: "hello world" with start 6 and length 5 draws "hello " plain, "world"
            // marked and an empty suffix, which draw skips.
            draw(text.left(start), false);
            draw(text.mid(start, length), true);
            draw(text.mid(start + length), false);
        }
        painter->restore();
    }
};

}  // namespace

// m_worker is a reference, so the worker must outlive this window. The chat names are moved in and
// are handed to the hits model on every search.
SearchWindow::SearchWindow(SearchWorker& worker, QHash<QString, QString> chatNames, QWidget* parent)
    : QWidget(parent, Qt::Window), m_worker(worker), m_chatNames(std::move(chatNames)) {
    setObjectName(QStringLiteral("SearchWindow"));
    setWindowTitle(QStringLiteral("搜索全部聊天"));
    resize(820, 520);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("searchText"));
    m_text->setClearButtonEnabled(true);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("chatKind"));
    // runSearch casts this combo's index straight to SearchIndex::ChatKind, so the item order must
    // match that enum.
    m_kind->addItems({QStringLiteral("全部"), QStringLiteral("单聊"), QStringLiteral("群聊")});
    m_sender = new QComboBox(this);
    m_sender->setObjectName(QStringLiteral("sender"));
    // Cast straight to SearchIndex::Sender in runSearch, so the item order must match that enum.
    m_sender->addItems({QStringLiteral("全部"), QStringLiteral("对方"), QStringLiteral("我")});
    m_from = new OptionalDateEdit(this);
    m_from->setObjectName(QStringLiteral("fromDate"));
    m_to = new OptionalDateEdit(this);
    m_to->setObjectName(QStringLiteral("toDate"));
    m_searchButton = new QPushButton(QStringLiteral("搜索"), this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setDefault(true);

    auto* filters = new QHBoxLayout;
    filters->addWidget(m_text, 1);
    filters->addWidget(new QLabel(QStringLiteral("聊天"), this));
    filters->addWidget(m_kind);
    filters->addWidget(new QLabel(QStringLiteral("发送人"), this));
    filters->addWidget(m_sender);
    filters->addWidget(new QLabel(QStringLiteral("从"), this));
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(QStringLiteral("到"), this));
    filters->addWidget(m_to);
    filters->addWidget(m_searchButton);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("indexProgress"));
    m_progress->setFormat(QStringLiteral("正在建立索引 %v/%m"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_count = new QLabel(ChatBrowser::countText(0), this);
    m_count->setObjectName(QStringLiteral("count"));
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_progress, 1);
    statusRow->addWidget(m_cancelButton);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_count);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("results"));
    m_table->setModel(&m_hits);
    m_table->setItemDelegate(new HitDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(26);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(SearchHitsModel::Chat, 140);
    m_table->setColumnWidth(SearchHitsModel::Time, 120);
    m_table->setColumnWidth(SearchHitsModel::Sender, 100);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(statusRow);
    layout->addWidget(m_table, 1);

    connect(m_searchButton, &QPushButton::clicked, this, &SearchWindow::runSearch);
    connect(m_text, &QLineEdit::returnPressed, this, &SearchWindow::runSearch);
    // Cancel only asks the worker's running job to stop. The update then reports back as not
    // finished, and the next search resumes it.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_worker.cancel(); });
    connect(m_table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openHitAt(index.row()); });
    connect(m_table, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { openHitAt(index.row()); });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    // The progress bar and the cancel button stay hidden until the update reports rows being
    // indexed.
    setIndexing(false);
    startUpdate();
}

// The progress bar with its cancel button and the status label take turns in the same row.
void SearchWindow::setIndexing(bool indexing) {
    m_progress->setVisible(indexing);
    m_cancelButton->setVisible(indexing);
    m_status->setVisible(!indexing);
}

// A range of (0, 0) makes the bar a busy indicator until the first progress report sets a real
// range.
void SearchWindow::startUpdate() {
    ++m_pending;
    m_status->setText(QStringLiteral("正在检查索引…"));
    m_progress->setRange(0, 0);
    m_worker.update(
        this,
        [this](const SearchIndex::Progress& progress) {
            // Only a build long enough to watch shows the bar.
            if (progress.rowsIndexed > 0) {
                setIndexing(true);
                // Example: chatsTotal 40 and chatsDone 10 show "正在建立索引 10/40".
                m_progress->setRange(0, progress.chatsTotal);
                m_progress->setValue(progress.chatsDone);
            }
        },
        [this](bool finished, const QString& error) {
            // A failed or cancelled update leaves m_indexReady false, so the next runSearch starts
            // another update. A search waiting on the update is replayed only when the update
            // finished; otherwise m_searchAfterUpdate stays set.
            --m_pending;
            setIndexing(false);
            m_indexReady = finished;
            if (!error.isEmpty())
                m_status->setText(QStringLiteral("索引失败：") + error);
            else
                m_status->setText(finished ? QString() : QStringLiteral("索引未完成，下次搜索时继续"));
            if (finished && m_searchAfterUpdate) {
                m_searchAfterUpdate = false;
                runSearch();
            }
        });
}

void SearchWindow::runSearch() {
    const QString text = m_text->text().trimmed();
    // The serial is bumped even for empty text, so a search still in flight is ignored when it
    // returns and cannot refill the cleared list.
    const quint64 serial = ++m_serial;
    if (text.isEmpty()) {
        m_hits.clear();
        m_count->setText(ChatBrowser::countText(0));
        return;
    }
    if (!m_indexReady) {
        // Finish the index first; the search follows it.
        m_searchAfterUpdate = true;
        // An update already running will replay the search when it finishes, so a second update is
        // not queued.
        if (m_pending == 0)
            startUpdate();
        return;
    }
    SearchIndex::Query query;
    query.text = text;
    query.kind = static_cast<SearchIndex::ChatKind>(m_kind->currentIndex());
    query.sender = static_cast<SearchIndex::Sender>(m_sender->currentIndex());
    query.dates = DateRange(m_from->optionalDate(), m_to->optionalDate());
    // Only up to kListedHits hits come back, while total counts every match.
    query.limit = SearchIndex::kListedHits;
    ++m_pending;
    m_status->setText(QStringLiteral("正在搜索…"));
    m_worker.search(
        this, query,
        [this, serial, text](const QList<SearchIndex::Hit>& hits, qint64 total, const QString& error) {
            // m_pending drops before the serial check, so stale replies still end the busy state.
            --m_pending;
            if (serial != m_serial)
                return;  // a newer search is on its way
            if (!error.isEmpty())
                m_status->setText(QStringLiteral("搜索失败：") + error);
            else if (total > hits.size())
                m_status->setText(QStringLiteral("列出最新的 %1 条").arg(hits.size()));
            else
                m_status->clear();
            // On an error the hits list is the empty list the worker started with, so the table is
            // emptied.
            m_hits.setHits(hits, text, m_chatNames);
            m_count->setText(ChatBrowser::countText(total));
            if (!hits.isEmpty())
                m_table->selectRow(0);
        });
}

// Row numbers outside the model are ignored. Otherwise the hit's chat user name, chat hash and
// local id are passed on through openHit.
void SearchWindow::openHitAt(int row) {
    if (row < 0 || row >= m_hits.rowCount())
        return;
    const SearchIndex::Hit& hit = m_hits.hit(row);
    emit openHit(hit.chatUserName, hit.chatHash, hit.localId);
}
