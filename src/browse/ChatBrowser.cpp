#include "browse/ChatBrowser.h"

#include "store/Database.h"

ChatBrowser::ChatBrowser(QObject* parent) : QObject(parent) {}

void ChatBrowser::setDatabase(Database* database) {
    m_database = database;
    m_messages.setDatabase(database);
    m_pictures.setDatabase(database);
}

QString ChatBrowser::countText(qsizetype rows) {
    return QStringLiteral("共 ") + QString::number(rows) + QStringLiteral(" 条");
}

void ChatBrowser::setCount(const QString& text) {
    m_countText = text;
    emit countTextChanged(text);
}

void ChatBrowser::fetchFirstScreen() {
    m_messages.fetchRows(0, kFirstScreenRows - 1, false);
}

bool ChatBrowser::loadChat(const QString& chatHash) {
    try {
        m_lastError.clear();
        m_messages.open(MessageQuery::fullMessageStatement(chatHash));
        m_pictures.open(MessageQuery::fullPictureStatement(chatHash));
        fetchFirstScreen();
    } catch (const DatabaseError& error) {
        m_lastError = error.message();
        setCount(countText(0));
        return false;
    }
    setCount(countText(m_messages.rowCount()));
    m_currentChatHash = chatHash;
    m_firstCreateTime =
        m_messages.rowCount() > 0 ? m_messages.field(0, QStringLiteral("CreateTime")).toString() : QString();
    return true;
}

bool ChatBrowser::search(const QString& senderCondition, const QString& typeCondition,
                         const QString& chatHash, const QString& orderClause, const QString& searchText,
                         const QString& senderItem, const QString& typeItem) {
    const MessageQuery::SearchPlan plan = MessageQuery::searchPlan(
        senderCondition, typeCondition, chatHash, orderClause, searchText, senderItem, typeItem);
    m_filteredView = plan.filteredView;
    try {
        m_lastError.clear();
        m_messages.open(plan.messages);
        if (plan.rebuildPictures)
            m_pictures.open(plan.pictures);
        fetchFirstScreen();
    } catch (const DatabaseError& error) {
        m_lastError = error.message();
        setCount(countText(0));
        return false;
    }
    setCount(countText(m_messages.rowCount()));
    return true;
}
