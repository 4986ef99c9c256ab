#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Reads the fields of one protobuf message (wire format only, no schema). Lengths and varints are
// read in full (a length past 127 bytes takes two or more bytes); a blob that runs past its end,
// carries an unknown wire type or a varint longer than ten bytes is refused as a whole, so a
// damaged blob never yields a field cut from the wrong bytes.
class ProtobufReader {
  public:
    struct Field {
        quint32 number = 0;
        int wireType = 0;  // 0 varint, 1 fixed 64, 2 length-delimited, 5 fixed 32
        quint64 varint = 0;
        QByteArray bytes;  // the payload of a length-delimited field
    };

    // Every field in order of appearance; nullopt when the blob is malformed.
    static std::optional<QList<Field>> parse(const QByteArray& blob);
    // Reads one varint at *position and moves past it; false when it runs past the end or is too long.
    static bool readVarint(const QByteArray& data, qsizetype* position, quint64* value);

    // The fields of a blob, empty when it is malformed or NULL.
    explicit ProtobufReader(const QByteArray& blob);
    bool isValid() const { return m_valid; }
    // The last occurrence of a length-delimited field as UTF-8 text; empty when absent or not UTF-8.
    QString text(quint32 number) const;
    QByteArray bytes(quint32 number) const;
    // The last varint of that number; nullopt when absent.
    std::optional<quint64> varint(quint32 number) const;
    // Every length-delimited payload of that number, in order.
    QList<QByteArray> repeated(quint32 number) const;

  private:
    const Field* last(quint32 number, int wireType) const;

    QList<Field> m_fields;
    bool m_valid = false;
};
