/*
 * Streams a chat's rows past a MesLocalID through one prepared statement, turning each into the
 * sender and text the index stores, block by block.
 */
#include "search/DocReader.h"

#include "browse/MessageBody.h"
#include "search/SearchText.h"

namespace {

constexpr int kLocalIdColumn = 0;
constexpr int kTimeColumn = 1;
constexpr int kDesColumn = 2;
constexpr int kTypeColumn = 3;
constexpr int kMessageColumn = 4;
constexpr size_t kBlockRows = 512;

// Columns 0 to 4 follow the kColumn constants; the compression column, when the table has it, is
// column 5.
Statement prepareRows(Database& store, const QString& table) {
    const QString columns = QStringLiteral("select MesLocalID, CreateTime, Des, Type, Message");
    const QString where = QStringLiteral(" from ") + table + QStringLiteral(" where MesLocalID > ?1") +
                          SearchText::storedTypeCondition();
    // A failed prepare signals a table without WCDB_CT_Message; the plain statement is then tried,
    // and its own error, if any, propagates.
    try {
        return store.prepare(columns + QStringLiteral(", WCDB_CT_Message") + where);
    } catch (const DatabaseError&) {
        return store.prepare(columns + where);  // the old layout has no compression column
    }
}

}  // namespace

DocReader::DocReader(Database& store, const QString& table, qint64 after, MessageRowText texts)
    : m_rows(prepareRows(store, table)),
      m_texts(std::move(texts)),
      m_compressionColumn(m_rows.columnCount() > 5 ? 5 : -1),
      m_me(QStringLiteral("我")),
      m_other(QStringLiteral("对方")) {
    m_rows.bind(1, after);
}

bool DocReader::fill(DocBlock& block) {
    block.docs.reserve(kBlockRows);
    // A block ends at 512 docs or after 1024 rows stepped, so a long stretch of skipped rows still
    // hands a block on instead of reading on without limit.
    while (block.stepped < qint64(kBlockRows) * 2 && block.docs.size() < kBlockRows) {
        if (!m_rows.step())
            return false;
        ++block.stepped;
        MessageRowText::Raw raw;
        raw.des = m_rows.value(kDesColumn);
        raw.type = m_rows.value(kTypeColumn);
        raw.message = m_rows.value(kMessageColumn);
        raw.compression = m_compressionColumn >= 0 ? m_rows.value(m_compressionColumn) : QVariant();
        const qint64 des = raw.des.toLongLong();
        // Des 0 and 1 get the two fixed sender texts; any other value passes a null sender to
        // shown.
        raw.sender = des == 0 ? m_me : des == 1 ? m_other : QVariant();
        raw.content = raw.message;
        const MessageRowText::Shown shown = m_texts.shown(raw);
        // Rows whose shown body is not text, is empty, or is the unreadable marker add nothing to
        // the index but still count in stepped.
        if (shown.message.typeId() != QMetaType::QString)
            continue;
        const QString body = shown.message.toString();
        if (body.isEmpty() || body == MessageBody::unreadableText())
            continue;
        const int type = int(raw.type.toLongLong());
        // A kind read from its XML has been read once already, for the row's shown text.
        QString text = MessageRowText::hasStatementText(type)
                           ? SearchText::textForSearch(type, body)
                           : SearchText::kindText(type, shown.content.toString(), shown.typeLabel.toString());
        if (text.isEmpty())
            continue;
        block.docs.push_back({m_rows.int64(kLocalIdColumn), m_rows.int64(kTimeColumn), raw.des, type,
                              shown.sender.toString(), std::move(text)});
    }
    return true;
}
