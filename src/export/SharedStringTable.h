#pragma once

#include "export/BiffRecords.h"
#include "export/ByteSink.h"

#include <QString>

#include <vector>

// The workbook's shared string table, written out as entries are added: the first record and its
// continuations follow each other in out, so only the record being filled is held. A string's
// characters may cross a cut; the continuation then starts with the string's option byte again.
// Strings of Latin-1 characters are stored with one byte a character, others in UTF-16.
//
// Repeated short texts (a message type, a sender, a placeholder) share one entry: a fixed set of
// slots, chosen by the text's hash, holds a copy of the last short text seen in each. Long texts,
// and short ones whose slot was taken over meanwhile, get an entry each, which readers accept the
// same way. So the memory stays bounded however long the table grows.
class SharedStringTable {
  public:
    explicit SharedStringTable(BufferedBytes& out);
    SharedStringTable(const SharedStringTable&) = delete;
    SharedStringTable& operator=(const SharedStringTable&) = delete;

    // The entry holding text (not empty); adds it when needed.
    quint32 indexOf(const QString& text);
    // Writes the last record; no entry may be added after it.
    void finish();

    // How many cells point into the table, and its entries; the first record starts with them,
    // kCountsAt bytes into the table, written as zeros until the caller patches them in.
    quint32 references() const { return m_references; }
    quint32 entries() const { return m_entries; }
    static constexpr int kCountsAt = 4;
    QByteArray counts() const;

    // Texts up to kShortChars are looked up; kSlots of them are kept at once.
    static constexpr int kShortChars = 64;
    static constexpr int kSlots = 1024;

  private:
    void add(QStringView text);
    int room() const { return BiffRecords::kMaxRecordData - m_used; }
    void cut();

    BufferedBytes& m_out;
    char m_record[BiffRecords::kMaxRecordData];
    int m_used = 8;  // the counts
    bool m_first = true;
    // A copy rather than a shared QString: a slot taken over then costs no release of the old text.
    struct Slot {
        size_t hash = 0;
        quint32 index = 0;
        int length = 0;
        char16_t chars[kShortChars];
    };
    std::vector<Slot> m_slots;
    quint32 m_references = 0;
    quint32 m_entries = 0;
};
