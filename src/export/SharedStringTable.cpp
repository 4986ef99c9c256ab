/*
 * Streams the workbook's shared string table into BufferedBytes as BIFF records. indexOf() counts
 * every reference and looks short texts up in the hashed slots; otherwise add() writes a new
 * entry's length, option byte and characters. When a record fills, cut() emits it behind an SST
 * header first and CONTINUE headers after that. finish() emits the last record, and counts()
 * supplies the eight bytes that replace the reserved zeros.
 */
#include "export/SharedStringTable.h"

#include <QHashFunctions>

#include <cstring>

namespace {

// OR-ing all code units stays below 0x100 only when every unit does. For example, 'a' (0x61) and
// 'é' (0xE9) give 0xE9, so each fits one byte.
bool fitsLatin1(QStringView text) {
    const char16_t* chars = text.utf16();
    char16_t bits = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        bits |= chars[i];
    return bits < 0x100;
}

}  // namespace

SharedStringTable::SharedStringTable(BufferedBytes& out) : m_out(out), m_slots(kSlots) {
    static_assert((kSlots & (kSlots - 1)) == 0, "slots are chosen by masking the hash");
    // m_used starts at 8, so the first record opens with eight zero bytes that hold the place of
    // the counts.
    std::memset(m_record, 0, static_cast<size_t>(m_used));
}

quint32 SharedStringTable::indexOf(const QString& text) {
    Q_ASSERT(!text.isEmpty());
    ++m_references;
    const auto length = static_cast<int>(text.size());
    const size_t bytes = static_cast<size_t>(length) * sizeof(char16_t);
    Slot* slot = nullptr;
    if (length <= kShortChars) {
        const size_t hash = qHash(text);
        slot = &m_slots[hash & (kSlots - 1)];
        // A hit needs the same length, hash and characters. A miss overwrites the slot with this
        // text, so a later repeat of the evicted text gets a fresh entry.
        if (slot->length == length && slot->hash == hash &&
            std::memcmp(slot->chars, text.utf16(), bytes) == 0)
            return slot->index;
        slot->hash = hash;
    }
    const quint32 index = m_entries++;
    add(text);
    if (slot) {
        slot->index = index;
        slot->length = length;
        std::memcpy(slot->chars, text.utf16(), bytes);
    }
    return index;
}

void SharedStringTable::add(QStringView text) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the format stores UTF-16 little-endian");
    const bool wide = !fitsLatin1(text);
    const int charSize = wide ? 2 : 1;
    const char option = wide ? 1 : 0;
    // The length and option byte stay in one record with room for a surrogate pair after them.
    if (room() < 3 + 2 * charSize)
        cut();
    const auto length = static_cast<quint16>(text.size());
    m_record[m_used++] = static_cast<char>(length & 0xFF);
    m_record[m_used++] = static_cast<char>(length >> 8);
    m_record[m_used++] = option;
    const char16_t* chars = text.utf16();
    qsizetype at = 0;
    for (;;) {
        qsizetype take = qMin<qsizetype>(text.size() - at, room() / charSize);
        // Readers decode each piece alone, so a surrogate pair stays in one piece.
        if (wide && at + take < text.size() && QChar::isHighSurrogate(chars[at + take - 1]))
            --take;
        char* to = m_record + m_used;
        if (wide) {
            std::memcpy(to, chars + at, static_cast<size_t>(take) * 2);
        } else {
            for (qsizetype i = 0; i < take; ++i)
                to[i] = static_cast<char>(chars[at + i]);
        }
        m_used += static_cast<int>(take * charSize);
        at += take;
        if (at == text.size())
            return;
        cut();
        m_record[m_used++] = option;
    }
}

void SharedStringTable::cut() {
    const quint16 id = m_first ? BiffRecords::kSst : BiffRecords::kContinue;
    const char head[4] = {static_cast<char>(id & 0xFF), static_cast<char>(id >> 8),
                          static_cast<char>(m_used & 0xFF), static_cast<char>(m_used >> 8)};
    m_out.append(head, 4);
    m_out.append(m_record, m_used);
    m_first = false;
    m_used = 0;
}

void SharedStringTable::finish() {
    if (m_first || m_used > 0)
        cut();
}

QByteArray SharedStringTable::counts() const {
    QByteArray out(8, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((m_references >> (8 * i)) & 0xFF);
        out[4 + i] = static_cast<char>((m_entries >> (8 * i)) & 0xFF);
    }
    return out;
}
