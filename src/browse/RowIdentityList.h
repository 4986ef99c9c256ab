#pragma once

#include <QList>
#include <QSet>

#include <optional>

// The row identities of one result in its order: the keyset a lazy result pages by. Row n of the
// result is the table row whose identity is at(n); a row's values are fetched by that identity.
class RowIdentityList {
  public:
    RowIdentityList() = default;
    explicit RowIdentityList(QList<qint64> ids);

    int size() const { return static_cast<int>(m_ids.size()); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    bool hasRow(int row) const { return row >= 0 && row < m_ids.size(); }
    // The identity of a row that exists (see hasRow()).
    qint64 at(int row) const { return m_ids.at(row); }
    const QList<qint64>& ids() const { return m_ids; }

    // The first row with that identity, -1 when the result does not list it.
    int rowOf(qint64 id) const;
    // The first row whose identity is among ids, -1 when none is.
    int firstRowIn(const QSet<qint64>& ids) const;
    // Whether the identities never decrease: the result is then in the table's own order.
    bool ascending() const;

    void append(qint64 id) { m_ids.append(id); }
    // Removes the row (the rows after it move up by one) and gives its identity; nothing happens
    // and nullopt comes back when there is no such row.
    std::optional<qint64> takeRow(int row);
    void clear() { m_ids.clear(); }

  private:
    QList<qint64> m_ids;
};
