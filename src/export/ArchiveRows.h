#pragma once

#include "base/BlockReadAhead.h"

#include <QString>

#include <memory>
#include <vector>

class MessageModel;
class ResultRowReader;

// One message as the JSON and text exports write it: the grid's shown texts and the stored values
// behind them.
struct ArchiveRow {
    qint64 localId = 0;     // MesLocalID
    QString serverId;       // MesSvrID as decimal text; empty when the row has none
    qint64 createTime = 0;  // CreateTime, Unix seconds
    int des = 0;            // 0 sent by the owner, 1 received
    int type = 0;
    QString typeLabel;  // type0, the grid's type cell
    QString sender;     // des0: "我", "对方" or a group member's name
    QString content;    // mes0, the grid's content cell
    QString body;       // the message's own text: decoded, without a group prefix
};

// Messages of one chat in the grid's order, read once front to back.
class ArchiveRowSource {
  public:
    virtual ~ArchiveRowSource() = default;
    virtual qint64 rowCount() const = 0;
    // The next row; false after the last.
    virtual bool next(ArchiveRow* row) = 0;
};

// The rows of an open MessageModel, read in one pass as the grid shows them.
class ModelArchiveRows : public ArchiveRowSource {
  public:
    explicit ModelArchiveRows(MessageModel& model);
    ~ModelArchiveRows() override;
    qint64 rowCount() const override;
    bool next(ArchiveRow* row) override;

  private:
    std::unique_ptr<ResultRowReader> m_reader;
};

// Another source's rows read on a thread of its own a few blocks ahead: reading a row from SQLite
// costs more than writing it, so the two halves overlap. The bodies are left to the writer's
// thread to read (MessageKinds::read), which evens out the two threads' work.
class ArchiveReadAhead : public ArchiveRowSource {
  public:
    explicit ArchiveReadAhead(ArchiveRowSource& source);
    ArchiveReadAhead(const ArchiveReadAhead&) = delete;
    ArchiveReadAhead& operator=(const ArchiveReadAhead&) = delete;

    qint64 rowCount() const override { return m_source.rowCount(); }
    // Rethrows what reading threw.
    bool next(ArchiveRow* row) override;

  private:
    bool fill(std::vector<ArchiveRow>& block);

    ArchiveRowSource& m_source;
    std::vector<ArchiveRow> m_taking;
    size_t m_next = 0;
    BlockReadAhead<std::vector<ArchiveRow>> m_ahead;
};
