#pragma once

#include "search/ChatPlan.h"
#include "search/DocReader.h"
#include "store/Database.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The index file's statements of an update: a chat's rows in and out, its counts, and the batches
// they are written in. Chats are written in batches, since each commit makes FTS5 write out and
// merge its segments, which costs more than the rows of a small chat; a chat's rows and counts
// still commit together.
//
// A chat's old rows leave only once its new ones are in: the new ones have ids above the largest
// before (beginChat()), so a chat stopped halfway drops just those and keeps what it had. The FTS
// index takes a batch's new rows in one statement as the batch commits. FTS5 writes its pending
// terms out as a segment at every savepoint, and a statement that inserts from a select opens one:
// given per chat, or per row with a savepoint per chat, the rows made many small segments and a
// build spent its time merging them (or running one statement a row).
class IndexWriter {
  public:
    explicit IndexWriter(Database& index);
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    // What the index holds, by chat hash.
    QHash<QString, IndexedChat> indexedChats();
    // A chat gone from the store leaves the index, in a transaction of its own.
    void dropChat(qint64 chatId);

    // Before a chat's rows: opens a batch when none is open; gives the largest row id before.
    qint64 beginChat();
    // A new chat, with no file identity: stopped before its end, it is read whole next time.
    qint64 addChat(const QString& hash, const QString& userName);
    QList<qint64> indexedIds(qint64 chatId);
    void insert(qint64 chatId, const Doc& doc);
    // Stopped inside a chat: the rows it added since beginChat() leave again.
    void undoChat(qint64 lastDocBefore);
    // The chat's rows up to upTo; how many left.
    qint64 removeRows(qint64 chatId, qint64 upTo);
    void removeRow(qint64 chatId, qint64 localId);
    // The chat's counts after its rows are in; the batch commits once it holds enough rows.
    void finishChat(qint64 chatId, const QString& userName, const QString& fileIdentity, qint64 maxLocalId,
                    qint64 rowCount, qint64 rowsIndexed);
    // Commits the open batch, if any.
    void commit();

  private:
    Database& m_index;
    Statement m_removeDocs;
    Statement m_removeChatDocs;
    Statement m_removeDoc;
    Statement m_removeOneDoc;
    Statement m_insertDoc;
    Statement m_insertFts;
    Statement m_dropNewDocs;
    Statement m_lastDoc;
    Statement m_chatDone;
    std::optional<Transaction> m_batch;
    qint64 m_batchStart = 0;    // rows indexed when the batch began
    qint64 m_batchLastDoc = 0;  // the largest docs id before the batch
};
