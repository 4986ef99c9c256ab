/*
 * Writes the search index: docs holds one row per indexed message, and fts is kept in step with it
 * by id and body. Writes of several chats share one batch transaction that beginChat opens;
 * finishChat commits it once 200,000 rows have gone in since the last commit. commit then copies
 * every doc newer than the batch's starting id into fts in one statement. Removals delete from fts
 * before docs because the fts 'delete' command reads each body from docs.
 */
#include "search/IndexWriter.h"

#include "browse/MessageRowText.h"

#include <limits>

namespace {

constexpr qint64 kBatchRows = 200'000;

}  // namespace

IndexWriter::IndexWriter(Database& index)
    : m_index(index),
      m_removeDocs(index.prepare(QStringLiteral(
          "insert into fts(fts, rowid, body) select 'delete', id, body from docs where chat=?1 "
          "and id<=?2"))),
      m_removeChatDocs(index.prepare(QStringLiteral("delete from docs where chat=?1 and id<=?2"))),
      m_removeDoc(index.prepare(QStringLiteral("insert into fts(fts, rowid, body) select 'delete', id, body "
                                               "from docs where chat=?1 and localId=?2"))),
      m_removeOneDoc(index.prepare(QStringLiteral("delete from docs where chat=?1 and localId=?2"))),
      m_insertDoc(index.prepare(
          QStringLiteral("insert into docs(chat, localId, createTime, des, type, sender, body) values "
                         "(?1, ?2, ?3, ?4, ?5, ?6, ?7)"))),
      m_insertFts(index.prepare(
          QStringLiteral("insert into fts(rowid, body) select id, body from docs where id > ?1"))),
      m_dropNewDocs(index.prepare(QStringLiteral("delete from docs where id > ?1"))),
      m_lastDoc(index.prepare(QStringLiteral("select coalesce(max(id), 0) from docs"))),
      m_chatDone(index.prepare(QStringLiteral("update chats set userName=?2, isGroup=?3, fileIdentity=?4, "
                                              "maxLocalId=?5, rowCount=?6 where id=?1"))) {}

QHash<QString, IndexedChat> IndexWriter::indexedChats() {
    QHash<QString, IndexedChat> indexed;
    Statement rows =
        m_index.prepare(QStringLiteral("select id, hash, fileIdentity, maxLocalId, rowCount from chats"));
    while (rows.step())
        indexed.insert(rows.text(1), {rows.int64(0), rows.text(2), rows.int64(3), rows.int64(4)});
    return indexed;
}

void IndexWriter::dropChat(qint64 chatId) {
    Transaction tx(m_index);
    // The largest qint64 as upper id removes every doc of the chat.
    removeRows(chatId, std::numeric_limits<qint64>::max());
    Statement drop = m_index.prepare(QStringLiteral("delete from chats where id=?1"));
    drop.bind(1, chatId);
    drop.step();
    tx.commit();
}

qint64 IndexWriter::beginChat() {
    m_lastDoc.reset();
    m_lastDoc.step();
    // The largest doc id before this chat; undoChat drops everything above it, and the first chat
    // of a batch also records it as where commit starts copying into fts.
    const qint64 lastDocBefore = m_lastDoc.int64(0);
    m_lastDoc.reset();
    if (!m_batch) {
        m_batch.emplace(m_index);
        m_batchLastDoc = lastDocBefore;
    }
    return lastDocBefore;
}

qint64 IndexWriter::addChat(const QString& hash, const QString& userName) {
    Statement add =
        m_index.prepare(QStringLiteral("insert into chats(hash, userName, isGroup, fileIdentity, "
                                       "maxLocalId, rowCount) values (?1, ?2, ?3, '', 0, 0)"));
    add.bind(1, hash).bind(2, userName).bind(3, MessageRowText::isGroupUserName(userName) ? 1 : 0);
    add.step();
    return m_index.lastInsertRowId();
}

QList<qint64> IndexWriter::indexedIds(qint64 chatId) {
    QList<qint64> ids;
    Statement docs = m_index.prepare(QStringLiteral("select localId from docs where chat=?1"));
    docs.bind(1, chatId);
    while (docs.step())
        ids.append(docs.int64(0));
    return ids;
}

void IndexWriter::insert(qint64 chatId, const Doc& doc) {
    m_insertDoc.reset();
    m_insertDoc.bind(1, chatId).bind(2, doc.localId).bind(3, doc.createTime);
    // A null des is stored as NULL rather than converted to 0.
    if (doc.des.isNull())
        m_insertDoc.bindNull(4);
    else
        m_insertDoc.bind(4, doc.des.toLongLong());
    m_insertDoc.bind(5, doc.type).bind(6, doc.sender).bind(7, doc.text);
    m_insertDoc.step();
}

void IndexWriter::undoChat(qint64 lastDocBefore) {
    m_dropNewDocs.reset();
    m_dropNewDocs.bind(1, lastDocBefore);
    m_dropNewDocs.step();
}

qint64 IndexWriter::removeRows(qint64 chatId, qint64 upTo) {
    m_removeDocs.reset();
    m_removeDocs.bind(1, chatId).bind(2, upTo);
    m_removeDocs.step();
    m_removeChatDocs.reset();
    m_removeChatDocs.bind(1, chatId).bind(2, upTo);
    m_removeChatDocs.step();
    // changes() reports the last statement, so this is the number of docs rows deleted.
    return m_index.changes();
}

void IndexWriter::removeRow(qint64 chatId, qint64 localId) {
    m_removeDoc.reset();
    m_removeDoc.bind(1, chatId).bind(2, localId);
    m_removeDoc.step();
    m_removeOneDoc.reset();
    m_removeOneDoc.bind(1, chatId).bind(2, localId);
    m_removeOneDoc.step();
}

void IndexWriter::finishChat(qint64 chatId, const QString& userName, const QString& fileIdentity,
                             qint64 maxLocalId, qint64 rowCount, qint64 rowsIndexed) {
    m_chatDone.reset();
    m_chatDone.bind(1, chatId).bind(2, userName).bind(3, MessageRowText::isGroupUserName(userName) ? 1 : 0);
    m_chatDone.bind(4, fileIdentity).bind(5, maxLocalId).bind(6, rowCount);
    m_chatDone.step();
    // rowsIndexed counts across the whole update: with m_batchStart 0, 250,000 commits and moves
    // the start to 250,000; a later 380,000 does not, being only 130,000 further.
    if (rowsIndexed - m_batchStart >= kBatchRows) {
        commit();
        m_batchStart = rowsIndexed;
    }
}

void IndexWriter::commit() {
    // Without an open batch there is nothing to copy or commit.
    if (!m_batch)
        return;
    m_insertFts.reset();
    m_insertFts.bind(1, m_batchLastDoc);
    m_insertFts.step();
    m_batch->commit();
    m_batch.reset();
}
