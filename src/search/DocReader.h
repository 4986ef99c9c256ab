#pragma once

#include "browse/MessageRowText.h"
#include "store/Database.h"

#include <QString>
#include <QVariant>

#include <vector>

// One row of a chat made ready for the index.
struct Doc {
    qint64 localId = 0;
    qint64 createTime = 0;
    QVariant des;
    qint64 type = 0;
    QString sender;
    QString text;
};

// A block of a chat's rows made ready for the index (a BlockReadAhead block): rows are read and
// decoded on a thread of their own, a few blocks ahead of the thread that writes them to the
// index, so reading the store and reading the kinds overlap the index's inserts.
struct DocBlock {
    std::vector<Doc> docs;
    qint64 stepped = 0;  // store rows read for it, searched or not
    void clear() {
        docs.clear();
        stepped = 0;
    }
    bool empty() const { return docs.empty() && stepped == 0; }
};

// A chat's rows past a MesLocalID turned into the texts the index holds: only the columns read,
// only the kinds whose text is searched, each row as the grid shows it (sender, decoded body),
// and rows without a searchable text left out. Runs in the chat's read transaction; the reader
// must go before that ends.
class DocReader {
  public:
    // table: quoted, as statements name it. texts: the chat's row texts (its members' names).
    DocReader(Database& store, const QString& table, qint64 after, MessageRowText texts);
    DocReader(const DocReader&) = delete;
    DocReader& operator=(const DocReader&) = delete;

    // Fills a cleared block with the next rows; false when the rows are used up (the block may
    // still hold the last of them). Throws DatabaseError.
    bool fill(DocBlock& block);

  private:
    Statement m_rows;
    MessageRowText m_texts;
    int m_compressionColumn;
    QVariant m_me;
    QVariant m_other;
};
