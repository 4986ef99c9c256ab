/*
 * Implements the lookups of the keyset list as linear scans over the identities in result order.
 * takeRow checks the row with hasRow before removing, so an out-of-range row leaves the list
 * unchanged.
 */
#include "browse/RowIdentityList.h"

#include <algorithm>
#include <utility>

RowIdentityList::RowIdentityList(QList<qint64> ids) : m_ids(std::move(ids)) {}

int RowIdentityList::rowOf(qint64 id) const {
    return static_cast<int>(m_ids.indexOf(id));
}

int RowIdentityList::firstRowIn(const QSet<qint64>& ids) const {
    if (ids.isEmpty())
        return -1;
    for (qsizetype row = 0; row < m_ids.size(); ++row) {
        if (ids.contains(m_ids.at(row)))
            return static_cast<int>(row);
    }
    return -1;
}

bool RowIdentityList::ascending() const {
    return std::is_sorted(m_ids.cbegin(), m_ids.cend());
}

std::optional<qint64> RowIdentityList::takeRow(int row) {
    if (!hasRow(row))
        return std::nullopt;
    return m_ids.takeAt(row);
}
