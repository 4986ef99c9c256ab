#pragma once

#include "base/BlockReadAhead.h"
#include "browse/MessageModel.h"
#include "browse/ResultRowReader.h"
#include "export/ExportRows.h"

#include <vector>

class LazyResultModel;

// A model's rows for an export, read front to back on a thread of their own while the export
// writes the rows before them: reading a row from SQLite costs about as much as writing it, so the
// two halves overlap. At most a few blocks are read ahead.
class RowsReadAhead {
  public:
    explicit RowsReadAhead(LazyResultModel& model);
    RowsReadAhead(const RowsReadAhead&) = delete;
    RowsReadAhead& operator=(const RowsReadAhead&) = delete;

    int rowCount() const { return m_reader.rowCount(); }
    // The next row; false after the last. Rethrows what reading threw.
    bool next(ExportRow* row);

    // A row from the values at the model's positions; message() gives the stored message as the
    // model shows it, asked only for the kinds whose block is read from it.
    template <typename ValueAt, typename MessageOf>
    static ExportRow rowFrom(const ValueAt& value, const MessageOf& message) {
        ExportRow row;
        row.sender = value(MessageModel::Sender).toString();
        row.time = value(MessageModel::Time).toString();
        row.type = value(MessageModel::Type).toInt();
        row.content = value(MessageModel::Content).toString();
        row.localId = value(MessageModel::LocalId).toString();
        if (ExportRow::needsBody(row.type))
            row.body = message().toString();
        return row;
    }

  private:
    // Rows as plain UTF-16 text in one buffer: the export thread makes its own strings from it, so
    // the two threads share no string and no reference count (a count touched from both sides
    // keeps moving between the processor cores), and every allocation is freed where it was made.
    struct Block {
        struct Row {
            int type = 0;
            qsizetype sender = 0;  // offsets into text; each field ends where the next begins
            qsizetype time = 0;
            qsizetype content = 0;
            qsizetype localId = 0;
            qsizetype body = 0;
            qsizetype end = 0;
            qint64 voiceMs = -1;
        };
        std::vector<QChar> text;
        std::vector<Row> rows;
        void clear() {
            text.clear();
            rows.clear();
        }
        bool empty() const { return rows.empty(); }
        void append(const ExportRow& row);
        ExportRow row(size_t index) const;
    };
    bool fill(Block& block);

    ResultRowReader m_reader;
    int m_messageColumn = -1;  // the message's own text, for the length a voice row states
    Block m_taking;            // the block the consumer is taking rows from
    size_t m_next = 0;
    // Last, so that its thread stops before the reader it reads goes.
    BlockReadAhead<Block> m_ahead;
};
