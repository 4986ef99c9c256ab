#include "backup/PlistNode.h"

#include "base/SmallFile.h"

#include <QFile>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>

namespace {
plist_t node(void* handle) {
    return static_cast<plist_t>(handle);
}
}  // namespace

bool PlistNode::isDict() const {
    return m_node && plist_get_node_type(node(m_node)) == PLIST_DICT;
}

bool PlistNode::isArray() const {
    return m_node && plist_get_node_type(node(m_node)) == PLIST_ARRAY;
}

PlistNode PlistNode::operator[](const char* key) const {
    if (!isDict())
        return PlistNode();
    return PlistNode(plist_dict_get_item(node(m_node), key));
}

PlistNode PlistNode::at(quint32 index) const {
    if (!isArray() || index >= plist_array_get_size(node(m_node)))
        return PlistNode();
    return PlistNode(plist_array_get_item(node(m_node), index));
}

quint32 PlistNode::size() const {
    if (isArray())
        return plist_array_get_size(node(m_node));
    if (isDict())
        return plist_dict_get_size(node(m_node));
    return 0;
}

QString PlistNode::string(const QString& fallback) const {
    if (!m_node || plist_get_node_type(node(m_node)) != PLIST_STRING)
        return fallback;
    char* value = nullptr;
    plist_get_string_val(node(m_node), &value);
    const QString text = QString::fromUtf8(value);
    std::free(value);
    return text;
}

bool PlistNode::boolean(bool fallback) const {
    if (!m_node)
        return fallback;
    switch (plist_get_node_type(node(m_node))) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node(m_node), &value);
            return value != 0;
        }
        case PLIST_UINT:
            return integer() != 0;
        default:
            return fallback;
    }
}

qint64 PlistNode::integer(qint64 fallback) const {
    if (!m_node)
        return fallback;
    switch (plist_get_node_type(node(m_node))) {
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node(m_node), &value);
            return static_cast<qint64>(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node(m_node), &value);
            return static_cast<qint64>(value);
        }
        case PLIST_BOOLEAN:
            return boolean() ? 1 : 0;
        default:
            return fallback;
    }
}

QByteArray PlistNode::data() const {
    if (!m_node || plist_get_node_type(node(m_node)) != PLIST_DATA)
        return {};
    char* value = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node(m_node), &value, &length);
    const QByteArray bytes(value, static_cast<qsizetype>(length));
    std::free(value);
    return bytes;
}

qint64 PlistNode::uid() const {
    if (!m_node || plist_get_node_type(node(m_node)) != PLIST_UID)
        return -1;
    uint64_t value = 0;
    plist_get_uid_val(node(m_node), &value);
    return static_cast<qint64>(value);
}

QDateTime PlistNode::date() const {
    if (!m_node || plist_get_node_type(node(m_node)) != PLIST_DATE)
        return {};
    int32_t seconds = 0;
    int32_t micro = 0;
    plist_get_date_val(node(m_node), &seconds, &micro);
    // Property-list dates count from 2001-01-01 UTC.
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch.addSecs(seconds).toLocalTime();
}

void Plist::Free::operator()(void* handle) const {
    plist_free(node(handle));
}

Plist Plist::parse(const QByteArray& bytes) {
    Plist result;
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return result;
    plist_t tree = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &tree);
    if (!tree)
        return result;
    result.m_node = tree;
    result.m_owner = std::shared_ptr<void>(tree, Free());
    return result;
}

Plist Plist::readFile(const QString& path, qint64 limit) {
    // Inside a backup folder a link is not followed, and a FIFO or device is no property list.
    const std::optional<QByteArray> bytes = SmallFile::read(path, limit, SmallFile::Links::Refuse);
    return bytes ? parse(*bytes) : Plist();
}
