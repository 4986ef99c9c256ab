/*
 * Reads export rows ahead in blocks of up to 256 and hands them out one at a time. fill() is the
 * read-ahead's producer: it steps the reader and packs each row's strings into one character
 * buffer of a block. next() takes whole blocks from BlockReadAhead and rebuilds each ExportRow
 * from the current block's offsets, so blocks are the only thing the two sides pass between them.
 */
#include "export/RowsReadAhead.h"

#include "browse/MessageKindTable.h"
#include "media/VoiceFormat.h"

namespace {

constexpr size_t kBlockRows = 256;
constexpr int kVoiceType = MessageKindTable::Type::kVoice;

}  // namespace

void RowsReadAhead::Block::append(const ExportRow& row) {
    Row at;
    at.type = row.type;
    at.voiceMs = row.voiceMs;
    // Fields are appended in a fixed order, so each field's start is the previous field's end.
    // row() depends on that same order to slice them back out.
    const auto add = [this](const QString& field) {
        const qsizetype start = static_cast<qsizetype>(text.size());
        text.insert(text.end(), field.cbegin(), field.cend());
        return start;
    };
    at.sender = add(row.sender);
    at.time = add(row.time);
    at.content = add(row.content);
    at.localId = add(row.localId);
    at.body = add(row.body);
    at.end = static_cast<qsizetype>(text.size());
    rows.push_back(at);
}

ExportRow RowsReadAhead::Block::row(size_t index) const {
    const Row& at = rows[index];
    const auto field = [this](qsizetype from, qsizetype to) {
        return QString(text.data() + from, to - from);
    };
    ExportRow row;
    row.sender = field(at.sender, at.time);
    row.time = field(at.time, at.content);
    row.type = at.type;
    row.content = field(at.content, at.localId);
    row.localId = field(at.localId, at.body);
    row.body = field(at.body, at.end);
    row.voiceMs = at.voiceMs;
    return row;
}

RowsReadAhead::RowsReadAhead(LazyResultModel& model)
    : m_reader(model, {MessageModel::Sender, MessageModel::Time, MessageModel::Type, MessageModel::Content,
                       MessageModel::LocalId}),
      m_messageColumn(m_reader.readColumn(QStringLiteral("message"))),
      m_ahead([this](Block& block) { return fill(block); }) {
    // SQLite steps on a third thread: showing the rows is about as costly as stepping them.
    m_reader.setReadAhead(true);
}

bool RowsReadAhead::fill(Block& block) {
    while (block.rows.size() < kBlockRows) {
        if (!m_reader.next())
            return false;
        ExportRow row = rowFrom([this](int position) { return m_reader.position(position); },
                                [this] { return m_reader.column(m_messageColumn); });
        // The voice length is parsed from the stored message text. Without a message column,
        // voiceMs stays as rowFrom left it.
        if (row.type == kVoiceType && m_messageColumn >= 0)
            row.voiceMs = VoiceFormat::statedMilliseconds(m_reader.column(m_messageColumn).toString());
        block.append(row);
    }
    return true;
}

bool RowsReadAhead::next(ExportRow* row) {
    // Once the current block is used up, a whole new block is taken. When take() returns false,
    // the rows have ended.
    if (m_next >= m_taking.rows.size()) {
        if (!m_ahead.take(m_taking))
            return false;
        m_next = 0;
    }
    *row = m_taking.row(m_next++);
    return true;
}
