/*
 * Serves the message grid's rows through LazyResultModel, reshaped by the chat's MessageRowText.
 * The constructor names the seven grid columns and their headers. Once the result's columns are
 * known, resultColumnsKnown looks up each needed column by name, and rowHookColumns hands the
 * found ones to the base model. adjustRow then rewrites each row's sender, content, message and
 * type label in place. data only adds a whole-name tool tip for group chats.
 */
#include "browse/MessageModel.h"

#include "store/PlainToolTip.h"

MessageModel::MessageModel(QObject* parent)
    : LazyResultModel(
          {QStringLiteral("type0"), QStringLiteral("des0"), QStringLiteral("mes0"), QStringLiteral("time0"),
           QStringLiteral("MesSvrID"), QStringLiteral("type"), QStringLiteral("MesLocalID")},
          {QStringLiteral("类型"), QString(), QStringLiteral("内容"), QStringLiteral("发送时间"), QString(),
           QString(), QString()},
          parent) {}

QVariant MessageModel::data(const QModelIndex& index, int role) const {
    // Only the sender column of a group chat gets a tool tip: the shown name, passed as plain
    // text.
    if (role == Qt::ToolTipRole && index.column() == Sender && m_rowText.isGroupChat())
        return plainToolTip(LazyResultModel::data(index, Qt::DisplayRole).toString());
    return LazyResultModel::data(index, role);
}

void MessageModel::resultColumnsKnown() {
    // A column that is not found leaves a negative position, and rowHookColumns and adjustRow
    // treat negative positions as absent.
    m_des = resultColumn(QStringLiteral("Des"));
    m_type = resultColumn(QStringLiteral("type"));
    m_message = resultColumn(QStringLiteral("message"));
    m_compression = resultColumn(QStringLiteral("WCDB_CT_Message"));
    m_sender = resultColumn(QStringLiteral("des0"));
    m_content = resultColumn(QStringLiteral("mes0"));
    m_typeLabel = resultColumn(QStringLiteral("type0"));
    m_localId = resultColumn(QStringLiteral("MesLocalID"));
}

QList<int> MessageModel::rowHookColumns() const {
    QList<int> columns;
    for (int column :
         {m_des, m_type, m_message, m_compression, m_sender, m_content, m_typeLabel, m_localId}) {
        if (column >= 0)
            columns.append(column);
    }
    return columns;
}

void MessageModel::adjustRow(QList<QVariant>& values) const {
    // message, sender and content must all be present. The other columns are optional and reach
    // MessageRowText as null QVariants.
    if (m_message < 0 || m_sender < 0 || m_content < 0)
        return;
    const auto at = [&values](int column) { return column < 0 ? QVariant() : values.at(column); };
    const MessageRowText::Shown shown =
        m_rowText.shown({at(m_des), at(m_type), values.at(m_message), at(m_compression), values.at(m_sender),
                         values.at(m_content), at(m_typeLabel), at(m_localId)});
    // When MessageRowText reports no change, the row keeps its values as read.
    if (!shown.changed)
        return;
    values[m_sender] = shown.sender;
    values[m_content] = shown.content;
    values[m_message] = shown.message;
    if (m_typeLabel >= 0)
        values[m_typeLabel] = shown.typeLabel;
}
