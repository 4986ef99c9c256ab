/*
 * Keeps the rows as (local id, server id) pairs in memory. Both lookups check the row through
 * inside and give empty texts outside the list. findServerId keeps the base walk over the rows.
 */
#pragma once

#include "media/PictureList.h"

#include <QList>
#include <QPair>

#include <initializer_list>

// A picture list held in memory as (local id, server id) pairs.
class PlainPictureList : public PictureList {
  public:
    using Entry = QPair<QString, QString>;

    PlainPictureList() = default;
    explicit PlainPictureList(QList<Entry> entries) : m_entries(std::move(entries)) {}
    PlainPictureList(std::initializer_list<Entry> entries) : m_entries(entries) {}

    int count() override { return static_cast<int>(m_entries.size()); }
    QString localId(int row) override { return inside(row) ? m_entries.at(row).first : QString(); }
    QString serverId(int row) override { return inside(row) ? m_entries.at(row).second : QString(); }

  private:
    bool inside(int row) const { return row >= 0 && row < m_entries.size(); }

    QList<Entry> m_entries;
};
