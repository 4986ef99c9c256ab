#include "export/ArchiveRows.h"

#include "browse/MessageModel.h"
#include "browse/ResultRowReader.h"

namespace {

enum Named { CreateTime, Des, Message };

constexpr size_t kBlockRows = 256;
constexpr size_t kBlocksAhead = 16;

}  // namespace

ModelArchiveRows::ModelArchiveRows(MessageModel& model)
    : m_reader(std::make_unique<ResultRowReader>(
          model,
          QList<int>{MessageModel::TypeLabel, MessageModel::Sender, MessageModel::Content, MessageModel::Time,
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
    row->time = r.position(MessageModel::Time).toString();
    return true;
}

ArchiveReadAhead::ArchiveReadAhead(ArchiveRowSource& source) : m_source(source) {}

ArchiveReadAhead::~ArchiveReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ArchiveReadAhead::readAll() {
    try {
        for (;;) {
            std::vector<ArchiveRow> block;
            block.reserve(kBlockRows);
            ArchiveRow row;
            while (block.size() < kBlockRows && m_source.next(&row)) {
                row.parsed = MessageKinds::read(row.type, row.body);
                row.hasParsed = true;
                block.push_back(std::move(row));
                row = ArchiveRow();
            }
            const bool last = block.size() < kBlockRows;
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_blocks.size() < kBlocksAhead; });
            if (m_stop)
                return;
            if (!block.empty())
                m_blocks.push_back(std::move(block));
            m_done = last;
            lock.unlock();
            m_changed.notify_all();
            if (last)
                return;
        }
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
            m_done = true;
        }
        m_changed.notify_all();
    }
}

bool ArchiveReadAhead::next(ArchiveRow* row) {
    if (m_next >= m_taking.size()) {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { readAll(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_done; });
        if (m_blocks.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return false;
        }
        m_taking = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_next = 0;
        lock.unlock();
        m_changed.notify_all();
    }
    *row = std::move(m_taking[m_next++]);
    return true;
}
