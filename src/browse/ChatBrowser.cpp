/*
 * Drives the message grid and the picture list over one Database. loadChat opens a chat's full
 * statements and search opens the filtered ones; each first switches to that chat's connection and
 * row texts, then fetches the first screen and publishes the count text. When the message
 * statement reads the whole table and the picture statement only narrows it under the same order,
 * one ordered scan of the table gives both identity lists. A DatabaseError from any step is
 * caught, its text kept in lastError and the count set to zero rows. rowForDay reads the creation
 * times of the current result to pick the row to jump to.
 */
#include "browse/ChatBrowser.h"

#include "browse/DateRange.h"
#include "browse/MessageKindFilter.h"
#include "store/Database.h"

#include <QHash>

ChatBrowser::ChatBrowser(QObject* parent) : QObject(parent) {}

// Both models are pointed at the same connection, so a load or search reads messages and pictures
// from one file.
void ChatBrowser::setDatabase(Database* database) {
    m_database = database;
    m_messages.setDatabase(database);
    m_pictures.setDatabase(database);
}

// For example 1234 rows give "共 1234 条".
QString ChatBrowser::countText(qsizetype rows) {
    return QStringLiteral("共 ") + QString::number(rows) + QStringLiteral(" 条");
}

// Every count change goes through here, so a label listening to countTextChanged stays in step
// with countText().
void ChatBrowser::setCount(const QString& text) {
    m_countText = text;
    emit countTextChanged(text);
}

// Rows 0 to kFirstScreenRows - 1 are fetched without a change signal, since the model has just
// been reset; fetchRows clamps the range, so a shorter chat is fine.
void ChatBrowser::fetchFirstScreen() {
    m_messages.fetchRows(0, kFirstScreenRows - 1, false);
}

// Does nothing without a Connections function; a null or unchanged connection keeps the current
// one.
void ChatBrowser::useConnectionOf(const QString& chatHash) {
    if (!m_connections)
        return;
    Database* database = m_connections(chatHash);
    if (database && database != m_database)
        setDatabase(database);
}

// Without a RowTexts function a default MessageRowText is set, so an earlier chat's group names
// never carry over.
void ChatBrowser::useRowTextOf(const QString& chatHash) {
    m_messages.setRowText(m_rowTexts ? m_rowTexts(chatHash) : MessageRowText());
}

bool ChatBrowser::loadChat(const QString& chatHash) {
    // Both statements are built before any switch, so the catch below can compare the model's
    // statement with this chat's.
    const MessageQuery::ResultStatement messages = MessageQuery::fullMessageStatement(chatHash);
    const MessageQuery::ResultStatement pictures = MessageQuery::fullPictureStatement(chatHash);
    useConnectionOf(chatHash);
    try {
        m_lastError.clear();
        // The picture list is the chat's subset in the same order: one scan of the table gives both.
        const QString where = QStringLiteral(" where ");
        QList<qint64> all;
        QList<qint64> subset;
        // One scan serves both lists only when all of these hold: there is a connection, the
        // message statement has no where, the picture statement has a plain " where " whose
        // condition becomes the subset column, both share one order, and not both results are
        // already remembered for the current snapshot (then open() reuses their lists). If
        // scanOrdered returns false, for example on an order it cannot parse or a non-integer key,
        // each model finds its own identities.
        const bool together = m_database && messages.where.isEmpty() && pictures.where.startsWith(where) &&
                              messages.order == pictures.order &&
                              !(m_messages.remembers(messages) && m_pictures.remembers(pictures)) &&
                              LazyResultModel::scanOrdered(*m_database, messages,
                                                           pictures.where.mid(where.size()), &all, &subset);
        useRowTextOf(chatHash);
        // A null list makes open() use its remembered list or its own scan.
        m_messages.open(messages, together ? &all : nullptr);
        m_pictures.open(pictures, together ? &subset : nullptr);
        fetchFirstScreen();
    } catch (const DatabaseError& error) {
        m_lastError = error.message();
        // A model still holding another statement's rows is cleared, so the grid shows no old rows
        // under a zero count.
        if (m_messages.isOpen() && m_messages.statement().text() != messages.text())
            m_messages.clear();
        setCount(countText(0));
        return false;
    }
    // The chat hash and first time change only after a success.
    setCount(countText(m_messages.rowCount()));
    m_currentChatHash = chatHash;
    // Reading row 0's CreateTime may fetch its block; an empty chat gives empty text.
    m_firstCreateTime =
        m_messages.rowCount() > 0 ? m_messages.field(0, QStringLiteral("CreateTime")).toString() : QString();
    return true;
}

bool ChatBrowser::search(const QString& senderCondition, const QString& typeCondition,
                         const QString& chatHash, const QString& orderClause, const QString& searchText,
                         const QString& senderItem, const QString& typeItem, const QString& dateCondition) {
    const MessageQuery::SearchPlan plan =
        MessageQuery::searchPlan(senderCondition, typeCondition, chatHash, orderClause, searchText,
                                 senderItem, typeItem, dateCondition);
    // Set before the query runs, so it holds even when the query fails.
    m_filteredView = plan.filteredView;
    useConnectionOf(chatHash);
    try {
        m_lastError.clear();
        // The kind filter's SQL function is installed only when the type item needs it, and only
        // when the connection's serial differs from the one it was last installed on.
        if (MessageQuery::readsKinds(typeItem) && m_database && m_database->isOpen() &&
            m_kindFilterConnection != m_database->connectionSerial()) {
            MessageKindFilter::install(*m_database);
            m_kindFilterConnection = m_database->connectionSerial();
        }
        useRowTextOf(chatHash);
        // No identity list is passed, so the model finds the filtered order itself.
        m_messages.open(plan.messages);
        // Otherwise the picture list keeps its current rows.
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

int ChatBrowser::rowForDay(QDate day) {
    const int rows = m_messages.rowCount();
    if (rows == 0)
        return -1;
    const qint64 start = DateRange::startOfDay(day);
    // Each row's time by its identity from one pass over the table's two integer columns; the
    // result's own order then decides ties.
    QHash<qint64, qint64> times;
    // A result held in memory has every row cached, so field() reads the time without a query;
    // otherwise one statement over the whole table maps each identity to its time instead of
    // fetching every row's block.
    const bool held = m_messages.heldInMemory();
    if (!held && m_database) {
        Statement all =
            m_database->prepare(QStringLiteral("select ") + m_messages.identity().expression +
                                QStringLiteral(", CreateTime from ") + m_messages.statement().tableName());
        while (all.step())
            times.insert(all.int64(0), all.int64(1));
    }
    int after = -1;
    int before = -1;
    qint64 afterTime = 0;
    qint64 beforeTime = 0;
    // With start 1000 and times 900, 1200, 1100 in rows 0 to 2, row 2 wins as the earliest at or
    // after start; with only 900 and 950, the row of 950 is returned.
    for (int row = 0; row < rows; ++row) {
        const qint64 time = held ? m_messages.field(row, QStringLiteral("CreateTime")).toLongLong()
                                 : times.value(m_messages.rowIdentity(row));
        if (time >= start) {
            // The strict comparisons keep the first row in result order among equal times.
            if (after < 0 || time < afterTime) {
                after = row;
                afterTime = time;
            }
        } else if (before < 0 || time > beforeTime) {
            before = row;
            beforeTime = time;
        }
    }
    return after >= 0 ? after : before;
}
