/*
 * Shows two fixed columns over FriendRows, whose own column set can be anything. setRows swaps the
 * rows inside a model reset and finds the source columns by name, and data maps each view column
 * to that index.
 */
#include "store/FriendListModel.h"

#include "store/PlainToolTip.h"

FriendListModel::FriendListModel(QObject* parent) : QAbstractTableModel(parent) {}

void FriendListModel::setRows(FriendRows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_nickNameColumn = m_rows.columnIndex(QStringLiteral("NickName0"));
    m_lastChatColumn = m_rows.columnIndex(QStringLiteral("ltime0"));
    endResetModel();
}

void FriendListModel::clear() {
    setRows({});
}

int FriendListModel::rowCount(const QModelIndex& parent) const {
    // Flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.rows.size());
}

int FriendListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FriendListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // Any column other than NickNameColumn reads the last-chat source. A name missing from the
    // rows leaves its index at -1 and the cells empty.
    const int source = index.column() == NickNameColumn ? m_nickNameColumn : m_lastChatColumn;
    if (source < 0)
        return {};
    // A row shorter than the source index yields an invalid QVariant, shown as empty text.
    const QString text = m_rows.rows.at(index.row()).value(source).toString();
    return role == Qt::ToolTipRole ? plainToolTip(text) : text;
}

QVariant FriendListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case NickNameColumn:
            return QStringLiteral("好友名");
        case LastChatColumn:
            return QStringLiteral("最后聊天");
        default:
            return {};
    }
}

Qt::ItemFlags FriendListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
