/*
 * Turns an open MessageModel into ArchiveRows and can read them on a thread of their own, ahead of
 * the writer. ModelArchiveRows pulls each row through a ResultRowReader by grid column and by
 * three named stored columns. ArchiveReadAhead wraps any source: its BlockReadAhead calls fill()
 * to gather blocks of 256 rows, and next() hands those rows out one at a time from the block it
 * took last.
 */
#include "export/ArchiveRows.h"

#include "browse/MessageModel.h"
#include "browse/ResultRowReader.h"

namespace {

// These are indices into the name list given to the reader and must stay in the same order:
// CreateTime, Des, message.
enum Named { CreateTime, Des, Message };

constexpr size_t kBlockRows = 256;

}  // namespace

ModelArchiveRows::ModelArchiveRows(MessageModel& model)
    : m_reader(std::make_unique<ResultRowReader>(
          model,
          // Not the grid's time text: the files write CreateTime in their own forms.
          QList<int>{MessageModel::TypeLabel, MessageModel::Sender, MessageModel::Content,
                     MessageModel::ServerId, MessageModel::Type, MessageModel::LocalId},
          QStringList{QStringLiteral("CreateTime"), QStringLiteral("Des"), QStringLiteral("message")})) {}

ModelArchiveRows::~ModelArchiveRows() = default;

qint64 ModelArchiveRows::rowCount() const {
    return m_reader->rowCount();
}

bool ModelArchiveRows::next(ArchiveRow* row) {
    if (!m_reader->next())
        return false;
    const ResultRowReader& r = *m_reader;
    row->localId = r.position(MessageModel::LocalId).toLongLong();
    const QVariant server = r.position(MessageModel::ServerId);
    // A NULL server id becomes an empty string, which the JSON writer turns into null.
    row->serverId = server.isNull() ? QString() : server.toString();
    row->createTime = r.named(CreateTime).toLongLong();
    row->des = r.named(Des).toInt();
    row->type = r.position(MessageModel::Type).toInt();
    row->typeLabel = r.position(MessageModel::TypeLabel).toString();
    row->sender = r.position(MessageModel::Sender).toString();
    row->content = r.position(MessageModel::Content).toString();
    const QVariant message = r.named(Message);
    // A compressed body that did not decode is a blob: the grid shows its note instead.
    row->body = message.typeId() == QMetaType::QByteArray ? row->content : message.toString();
    return true;
}

ArchiveReadAhead::ArchiveReadAhead(ArchiveRowSource& source)
    : m_source(source), m_ahead([this](std::vector<ArchiveRow>& block) { return fill(block); }) {}

// Gathers up to 256 rows and returns true only when the block is full. It returns false as soon as
// the source has no more rows, leaving whatever rows it gathered in block.
bool ArchiveReadAhead::fill(std::vector<ArchiveRow>& block) {
    block.reserve(kBlockRows);
    while (block.size() < kBlockRows) {
        ArchiveRow row;
        if (!m_source.next(&row))
            return false;
        block.push_back(std::move(row));
    }
    return true;
}

// A new block is taken only after the current one is used up. Each row is moved out at m_next, so
// each row is handed out once and its slot is left emptied.
bool ArchiveReadAhead::next(ArchiveRow* row) {
    if (m_next >= m_taking.size()) {
        if (!m_ahead.take(m_taking))
            return false;
        m_next = 0;
    }
    *row = std::move(m_taking[m_next++]);
    return true;
}
