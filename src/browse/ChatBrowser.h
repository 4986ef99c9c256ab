#pragma once

#include "browse/MessageModel.h"
#include "browse/PictureListModel.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

class Database;

// The message browsing state of the main window without its widgets: the message result set, the
// picture list, the count label's text and the state other windows read (FilteredView,
// CurrentChatHash, FirstCreateTime). Runs the full chat load and the filtered query.
class ChatBrowser : public QObject {
    Q_OBJECT
  public:
    explicit ChatBrowser(QObject* parent = nullptr);

    void setDatabase(Database* database);
    Database* database() const { return m_database; }
    // The connection that sees a chat's table, when an account spreads its message files over more
    // than one (AccountStore::databaseFor); each load and search switches to it. Without it every
    // chat uses setDatabase()'s.
    using Connections = std::function<Database*(const QString& chatHash)>;
    void setConnections(Connections connections) { m_connections = std::move(connections); }

    // How each chat's rows are shown (group senders, compressed bodies), by chat hash; without it
    // only compressed bodies are decoded.
    using RowTexts = std::function<MessageRowText(const QString& chatHash)>;
    void setRowTexts(RowTexts rowTexts) { m_rowTexts = std::move(rowTexts); }

    MessageModel& messages() { return m_messages; }
    PictureListModel& pictures() { return m_pictures; }

    // The whole chat, oldest first, and its picture list; false when a statement failed (the count
    // then reads "共 0 条" and the chat hash and first time keep their values).
    bool loadChat(const QString& chatHash);
    // The filtered query with the conditions of the search button; false when a statement failed.
    bool search(const QString& senderCondition, const QString& typeCondition, const QString& chatHash,
                const QString& orderClause, const QString& searchText, const QString& senderItem,
                const QString& typeItem, const QString& dateCondition = QString());
    // The row of the current result to show for a day: the earliest message at or after its local
    // midnight, else the latest one before it; the first such row in the result's order on a tie.
    // -1 when the result is empty.
    int rowForDay(QDate day);

    // "共 N 条" as set by the last load or search; a delete leaves it alone.
    const QString& countText() const { return m_countText; }
    static QString countText(qsizetype rows);

    bool filteredView() const { return m_filteredView; }
    void setFilteredView(bool filtered) { m_filteredView = filtered; }
    const QString& currentChatHash() const { return m_currentChatHash; }
    const QString& firstCreateTime() const { return m_firstCreateTime; }
    // The last failure's text from SQLite, empty after a success.
    const QString& lastError() const { return m_lastError; }

    // Rows of the first screen fetched with each load, so the grid paints at once.
    static constexpr int kFirstScreenRows = 64;

  signals:
    void countTextChanged(const QString& text);

  private:
    void setCount(const QString& text);
    void fetchFirstScreen();
    void useRowTextOf(const QString& chatHash);
    void useConnectionOf(const QString& chatHash);

    Database* m_database = nullptr;
    MessageModel m_messages;
    PictureListModel m_pictures;
    RowTexts m_rowTexts;
    Connections m_connections;
    QString m_countText;
    bool m_filteredView = false;
    QString m_currentChatHash;
    QString m_firstCreateTime;
    QString m_lastError;
    quint64 m_kindFilterConnection = 0;  // the connection the type filter's SQL function is on
};
