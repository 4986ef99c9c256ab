/*
 * Decodes a protobuf message into a flat list of fields once, at construction. The accessors then
 * search that list: the single-value ones search from the end, so the last occurrence wins, and
 * repeated searches in order. Any parse error fails the whole blob, leaving the reader invalid and
 * without fields, so every accessor returns empty.
 */
#include "store/ProtobufReader.h"

#include <QStringDecoder>

namespace {
constexpr int kMaxVarintBytes = 10;
}

bool ProtobufReader::readVarint(const QByteArray& data, qsizetype* position, quint64* value) {
    quint64 result = 0;
    qsizetype at = *position;
    // Ten bytes of seven bits each cover 64 bits; the upper bits of the tenth byte shift past bit
    // 63 and are dropped. Example: the bytes AC 02 give 0x2C | (2 << 7) = 300.
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        if (at >= data.size())
            return false;
        const auto byte = static_cast<quint8>(data.at(at++));
        result |= static_cast<quint64>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) {
            *position = at;
            *value = result;
            return true;
        }
    }
    return false;
}

std::optional<QList<ProtobufReader::Field>> ProtobufReader::parse(const QByteArray& blob) {
    QList<Field> fields;
    qsizetype at = 0;
    while (at < blob.size()) {
        quint64 key = 0;
        if (!readVarint(blob, &at, &key))
            return std::nullopt;
        Field field;
        field.number = static_cast<quint32>(key >> 3);
        field.wireType = static_cast<int>(key & 7);
        // Field number 0 is invalid, and numbers above 2^29−1 are outside protobuf's range.
        // Testing key >> 3 before the cast also refuses keys whose number would be truncated to
        // quint32.
        if (field.number == 0 || key >> 3 > 0x1fffffff)
            return std::nullopt;
        switch (field.wireType) {
            case 0:
                if (!readVarint(blob, &at, &field.varint))
                    return std::nullopt;
                break;
            case 1:
            case 5: {
                const qsizetype width = field.wireType == 1 ? 8 : 4;
                if (blob.size() - at < width)
                    return std::nullopt;
                // Fixed-width values are little-endian, so the bytes are accumulated from the last
                // one down; 01 00 00 00 as fixed32 gives 1. The value is kept in the varint
                // member.
                for (qsizetype i = width - 1; i >= 0; --i)
                    field.varint = (field.varint << 8) | static_cast<quint8>(blob.at(at + i));
                at += width;
                break;
            }
            case 2: {
                quint64 length = 0;
                // The length is compared with the remaining bytes as a quint64, so a huge length
                // cannot wrap when it is cast to qsizetype.
                if (!readVarint(blob, &at, &length) || length > static_cast<quint64>(blob.size() - at))
                    return std::nullopt;
                field.bytes = blob.mid(at, static_cast<qsizetype>(length));
                at += static_cast<qsizetype>(length);
                break;
            }
            default:
                return std::nullopt;  // groups (3, 4) are not used by these blobs; 6 and 7 do not exist
        }
        fields.append(std::move(field));
    }
    return fields;
}

ProtobufReader::ProtobufReader(const QByteArray& blob) {
    if (std::optional<QList<Field>> fields = parse(blob)) {
        m_fields = std::move(*fields);
        m_valid = true;
    }
}

const ProtobufReader::Field* ProtobufReader::last(quint32 number, int wireType) const {
    // Searching backwards returns the last occurrence, matching protobuf's rule that the last
    // value of a non-repeated field wins.
    for (auto it = m_fields.crbegin(); it != m_fields.crend(); ++it) {
        if (it->number == number && it->wireType == wireType)
            return &*it;
    }
    return nullptr;
}

QString ProtobufReader::text(quint32 number) const {
    const Field* field = last(number, 2);
    if (!field)
        return {};
    // Bytes that are no UTF-8 are no text of ours either: empty rather than replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(field->bytes);
    return decoder.hasError() ? QString() : text;
}

QByteArray ProtobufReader::bytes(quint32 number) const {
    const Field* field = last(number, 2);
    return field ? field->bytes : QByteArray();
}

std::optional<quint64> ProtobufReader::varint(quint32 number) const {
    const Field* field = last(number, 0);
    if (!field)
        return std::nullopt;
    return field->varint;
}

QList<QByteArray> ProtobufReader::repeated(quint32 number) const {
    QList<QByteArray> payloads;
    for (const Field& field : m_fields) {
        if (field.number == number && field.wireType == 2)
            payloads.append(field.bytes);
    }
    return payloads;
}
