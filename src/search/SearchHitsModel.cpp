/*
 * Serves search hits to Qt views as a flat table. setHits() swaps in the hits, the searched text
 * and the chat names in one model reset, and data() builds each cell from them on demand. The
 * content cell is a one-line snippet around the first match, and two extra roles give where the
 * match stands in it, so a delegate can draw it marked.
 */
#include "search/SearchHitsModel.h"

#include "search/SearchText.h"

#include <QDateTime>

SearchHitsModel::SearchHitsModel(QObject* parent) : QAbstractTableModel(parent) {}

void SearchHitsModel::setHits(QList<SearchIndex::Hit> hits, const QString& text,
                              QHash<QString, QString> chatNames) {
    // One reset covers all three members, so a view never pairs new hits with the old text or
    // names.
    beginResetModel();
    m_hits = std::move(hits);
    m_text = text;
    m_chatNames = std::move(chatNames);
    endResetModel();
}

void SearchHitsModel::clear() {
    setHits({}, QString(), {});
}

int SearchHitsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_hits.size());
}

int SearchHitsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SearchHitsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_hits.size())
        return {};
    const SearchIndex::Hit& hit = m_hits.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case Chat: {
                // A missing or empty shown name falls back to the chat's user name.
                const QString name = m_chatNames.value(hit.chatUserName);
                return name.isEmpty() ? hit.chatUserName : name;
            }
            case Time:
                // createTime is in seconds since the epoch, shown in local time.
                return QDateTime::fromSecsSinceEpoch(hit.createTime)
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            case Sender:
                return hit.sender;
            case Content:
                // The tooltip shows the whole text, the cell only the snippet.
                return role == Qt::ToolTipRole ? hit.text : SearchText::snippet(hit.text, m_text).text;
            default:
                break;
        }
        return {};
    }
    if (index.column() == Content && (role == HitStartRole || role == HitLengthRole)) {
        // This is the same snippet call as the cell's, so start and length index the shown string,
        // leading ellipsis included.
        const SearchText::Snippet snippet = SearchText::snippet(hit.text, m_text);
        return role == HitStartRole ? qlonglong(snippet.hitStart) : qlonglong(snippet.hitLength);
    }
    return {};
}

QVariant SearchHitsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case Chat:
            return QStringLiteral("聊天");
        case Time:
            return QStringLiteral("时间");
        case Sender:
            return QStringLiteral("发送人");
        case Content:
            return QStringLiteral("内容");
        default:
            break;
    }
    return {};
}
