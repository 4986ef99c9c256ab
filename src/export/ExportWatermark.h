#pragma once

#include <QtGlobal>

#include <algorithm>

// How far an export of a chat got: its rows, the times of the first and last of them and the
// highest local id of the last second. An update starts after (lastTime, lastLocalId): rows of one
// second come in any order, so the highest id of that second, not the last row's, marks the end.
struct ExportWatermark {
    qint64 rows = 0;
    qint64 firstTime = 0;
    qint64 lastTime = 0;
    qint64 lastLocalId = 0;

    // One more row, oldest first by CreateTime.
    void add(qint64 createTime, qint64 localId) {
        if (rows == 0)
            firstTime = createTime;
        if (rows == 0 || createTime != lastTime || localId > lastLocalId)
            lastLocalId = localId;
        lastTime = createTime;
        ++rows;
    }

    // The mark of count rows read by index (oldest first), reading only the first row and those of
    // the last second.
    template <class TimeAt, class LocalIdAt>
    static ExportWatermark ofRows(qint64 count, TimeAt timeAt, LocalIdAt localIdAt) {
        ExportWatermark mark;
        if (count <= 0)
            return mark;
        qint64 tail = count - 1;
        const qint64 last = timeAt(tail);
        while (tail > 0 && timeAt(tail - 1) == last)
            --tail;
        mark.add(timeAt(0), localIdAt(0));
        for (qint64 row = std::max<qint64>(tail, 1); row < count; ++row)
            mark.add(timeAt(row), localIdAt(row));
        mark.rows = count;
        return mark;
    }
};
