/*
 * Reads a result in its order by merging a walk over the table with one-by-one lookups. plan()
 * tries the forward walk, then the backward one, and falls back to SQLite's sort when neither
 * keeps most rows in place. step() plans on first use, then either steps the sorted statement or
 * calls stepMerged(), which gives the lookup row for each out-of-place id and otherwise advances
 * the walk to the id. row() points at whichever statement gave the current row.
 */
#include "browse/OrderedPass.h"

#include "base/LongestRun.h"

namespace {

// Beyond this share of rows out of place, looking each up costs more than SQLite's sort.
constexpr qsizetype kMostOutOfPlace = 8;

}  // namespace

OrderedPass::OrderedPass(Database& database, Texts texts, QList<qint64> ids)
    : m_database(database), m_texts(std::move(texts)), m_ids(std::move(ids)) {}

void OrderedPass::plan() {
    if (m_planned)
        return;
    m_planned = true;
    // Backward is tried only when forward leaves too many rows out of place.
    for (const bool backward : {false, true}) {
        const QString& walk = backward ? m_texts.walkBackward : m_texts.walk;
        // Empty ids or a missing walk or lookup text skips the walk, so an empty result is read by
        // the sorted statement.
        if (m_ids.isEmpty() || walk.isEmpty() || m_texts.lookup.isEmpty())
            continue;
        m_outOfPlace =
            outsideLongestRun(static_cast<size_t>(m_ids.size()), [this, backward](size_t a, size_t b) {
                return backward ? m_ids.at(a) > m_ids.at(b) : m_ids.at(a) < m_ids.at(b);
            });
        const auto outOfPlace = std::count(m_outOfPlace.cbegin(), m_outOfPlace.cend(), true);
        // With 1000 ids, up to 125 out of place keeps the walk and 126 does not.
        if (outOfPlace <= m_ids.size() / kMostOutOfPlace) {
            m_backward = backward;
            m_walk.emplace(m_database.prepare(walk));
            // The lookup is prepared only when some id needs it; stepMerged dereferences it only
            // for flagged ids.
            if (outOfPlace > 0)
                m_lookup.emplace(m_database.prepare(m_texts.lookup));
            return;
        }
    }
    m_outOfPlace.clear();
    m_sorted.emplace(m_database.prepare(m_texts.sorted));
}

bool OrderedPass::step() {
    plan();
    if (m_sorted) {
        m_row = &*m_sorted;
        return m_sorted->step();
    }
    return stepMerged();
}

bool OrderedPass::stepMerged() {
    while (m_next < m_ids.size()) {
        const qint64 id = m_ids.at(m_next);
        const bool outOfPlace = m_outOfPlace[static_cast<size_t>(m_next)];
        ++m_next;
        // A flagged id is fetched by itself; a row gone since the result was read is skipped.
        if (outOfPlace) {
            m_lookup->reset();
            m_lookup->bind(1, id);
            if (m_lookup->step()) {
                m_row = &*m_lookup;
                return true;
            }
            continue;  // deleted meanwhile
        }
        // The walk passes over the rows placed elsewhere and those the result does not list.
        while (!m_walkDone) {
            if (!m_walkHolds) {
                if (!m_walk->step()) {
                    m_walkDone = true;
                    break;
                }
                m_walkHolds = true;
            }
            const qint64 walked = m_walk->int64(0);
            // Rows the walk has not yet reached the id by are dropped. Walking forward to id 9: 7
            // is dropped, 9 matches, and 12 means 9 is gone, so 12 is held for a later id.
            if (m_backward ? walked <= id : walked >= id)
                break;
            m_walkHolds = false;
        }
        // A held row that does not match stays held, so the next id sees it without another step.
        if (m_walkHolds && m_walk->int64(0) == id) {
            m_walkHolds = false;
            m_row = &*m_walk;
            return true;
        }
    }
    return false;
}
