#include "backup/PlistNode.h"

#include "base/BoundedXml.h"
#include "base/SmallFile.h"

#include <QFile>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {
plist_t node(void* handle) {
    return static_cast<plist_t>(handle);
}

// The property-list library recurses once per level of nesting: a list nested a hundred thousand
// deep overflows the stack. Real lists are a handful of levels deep (archives refer by number).
constexpr int kMaxDepth = 256;

quint64 bigEndian(const uchar* at, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | at[i];
    return value;
}

// Walks a binary property list's object references, depth-first without recursion: false when the
// nesting goes deeper than kMaxDepth (a loop does too) or when the walk would visit more objects
// than the file has bytes (containers shared over and over, which the library would copy out).
// What is not understood here is left for the library to refuse.
bool binaryNestingWithin(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 size = static_cast<quint64>(bytes.size());
    if (size < 8 + 32)
        return true;
    const uchar* trailer = data + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
        table >= size - 32 || count > (size - 32 - table) / static_cast<quint64>(offsetSize))
        return true;
    const quint64 end = table;  // objects lie before the offset table
    struct Visit {
        quint64 object;
        int depth;
    };
    std::vector<Visit> stack{{top, 1}};
    quint64 visits = 0;
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        if (visit.depth > kMaxDepth || ++visits > size)
            return false;
        if (visit.object >= count)
            continue;
        const quint64 at =
            bigEndian(data + table + visit.object * static_cast<quint64>(offsetSize), offsetSize);
        if (at < 8 || at >= end)
            continue;
        const uchar marker = data[at];
        const int type = marker >> 4;
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD)
            continue;
        quint64 children = marker & 0xF;
        quint64 refs = at + 1;
        if (children == 0xF) {
            if (refs >= end || (data[refs] >> 4) != 0x1 || (data[refs] & 0xF) > 3)
                continue;
            const int width = 1 << (data[refs] & 0xF);
            if (refs + 1 + static_cast<quint64>(width) > end)
                continue;
            children = bigEndian(data + refs + 1, width);
            refs += 1 + static_cast<quint64>(width);
        }
        if (type == 0xD)
            children = children > (end / 2) ? end : children * 2;  // keys, then values
        if (children > (end - refs) / static_cast<quint64>(refSize))
            continue;
        for (quint64 i = 0; i < children; ++i)
            stack.push_back(
                {bigEndian(data + refs + i * static_cast<quint64>(refSize), refSize), visit.depth + 1});
    }
    return true;
}

// The nesting of <array> and <dict> in an XML property list, read by the bounded reader before
// libplist's recursive one sees it. A list the reader cannot read to its end is refused too: what
// lies past the point it stopped at was never measured.
bool xmlNestingWithin(const QByteArray& bytes) {
    BoundedXml::Limits limits;
    limits.maxChars = std::numeric_limits<qsizetype>::max();
    // The <plist> root and a leaf such as <key> stand around the containers.
    limits.maxDepth = kMaxDepth + 2;
    limits.maxElements = std::numeric_limits<qsizetype>::max();
    limits.names = Qt::CaseSensitive;
    limits.skipDocumentType = true;
    const BoundedXml tree(QString::fromUtf8(bytes), limits);
    if (tree.incomplete())
        return false;
    // Elements stand in document order, so a parent's depth is known before its children's.
    QList<int> depth(tree.elementCount(), 0);
    for (int i = 0; i < tree.elementCount(); ++i) {
        const int parent = tree.parent(i);
        const bool container = tree.named(i, u"array") || tree.named(i, u"dict");
        depth[i] = (parent >= 0 ? depth.at(parent) : 0) + (container ? 1 : 0);
        if (depth.at(i) > kMaxDepth)
            return false;
    }
    return true;
}
}  // namespace

bool Plist::nestingWithinBound(const QByteArray& bytes) {
    return bytes.startsWith("bplist") ? binaryNestingWithin(bytes) : xmlNestingWithin(bytes);
}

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

std::optional<quint64> PlistNode::unsignedInteger() const {
    if (!m_node || plist_get_node_type(node(m_node)) != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(node(m_node), &value);
    return value;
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
    if (!nestingWithinBound(bytes))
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
