#include "base/BlockReadAhead.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A block of numbered rows. The serial survives clear(), so a test can tell a block handed back
// and filled again from a new one; cleared records which threads cleared it.
struct Block {
    std::vector<int> rows;
    int serial = 0;
    std::thread::id clearedOn;
    void clear() {
        rows.clear();
        clearedOn = std::this_thread::get_id();
    }
    bool empty() const { return rows.empty(); }
};

// Rows 0..rows-1 in blocks of perBlock; the fill counted failAt throws instead (-1: never).
struct Source {
    int rows = 0;
    int perBlock = 1;
    int failAt = -1;
    std::chrono::microseconds pause{0};
    int next = 0;
    int filled = 0;
    int serials = 0;

    bool fill(Block& block) {
        if (block.serial == 0)
            block.serial = ++serials;
        if (filled++ == failAt)
            throw std::runtime_error("read failed at row " + std::to_string(next));
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        for (int i = 0; i < perBlock && next < rows; ++i)
            block.rows.push_back(next++);
        return next < rows;
    }
};

std::vector<int> upTo(int count) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(i);
    return rows;
}

}  // namespace

class TestBlockReadAhead : public QObject {
    Q_OBJECT
  private slots:
    // Every row arrives once and in order, in no empty block, and take() says false after the last
    // and again when asked once more; whichever side is slower, and however few blocks may wait.
    void everyRowInOrder_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perBlock");
        QTest::addColumn<int>("blocksAhead");
        QTest::addColumn<int>("fillPauseUs");
        QTest::addColumn<int>("takePauseUs");
        QTest::newRow("no rows") << 0 << 4 << 16 << 0 << 0;
        QTest::newRow("one row") << 1 << 4 << 16 << 0 << 0;
        QTest::newRow("last block full") << 12 << 4 << 16 << 0 << 0;
        QTest::newRow("last block partly full") << 13 << 4 << 16 << 0 << 0;
        QTest::newRow("far more blocks than wait") << 5000 << 3 << 4 << 0 << 0;
        QTest::newRow("no blocks ahead asked") << 300 << 1 << 0 << 0 << 0;
        QTest::newRow("one ahead asked") << 300 << 1 << 1 << 0 << 0;
        QTest::newRow("taker waits for a slow reader") << 40 << 2 << 8 << 2000 << 0;
        QTest::newRow("queue fills and drains behind a slow taker") << 200 << 2 << 4 << 0 << 500;
    }

    void everyRowInOrder() {
        QFETCH(int, rows);
        QFETCH(int, perBlock);
        QFETCH(int, blocksAhead);
        QFETCH(int, fillPauseUs);
        QFETCH(int, takePauseUs);
        Source source;
        source.rows = rows;
        source.perBlock = perBlock;
        source.pause = std::chrono::microseconds(fillPauseUs);
        BlockReadAhead<Block> ahead([&source](Block& block) { return source.fill(block); },
                                    static_cast<std::size_t>(blocksAhead));
        std::vector<int> read;
        Block block;
        while (ahead.take(block)) {
            QVERIFY(!block.empty());
            read.insert(read.end(), block.rows.begin(), block.rows.end());
            if (takePauseUs > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(takePauseUs));
        }
        QCOMPARE(read, upTo(rows));
        QVERIFY(!ahead.take(block));
    }

    // Empty blocks in the middle (a filter that kept nothing) and an empty last block are never
    // handed to the taker.
    void emptyBlocksAreSkipped() {
        int call = 0;
        BlockReadAhead<Block> ahead([&call](Block& block) {
            ++call;
            if (call % 3 == 0)
                block.rows.push_back(call);
            return call < 12;
        });
        std::vector<int> read;
        Block block;
        while (ahead.take(block)) {
            QCOMPARE(block.rows.size(), std::size_t(1));
            read.push_back(block.rows.front());
        }
        QCOMPARE(read, (std::vector<int>{3, 6, 9, 12}));
    }

    // A block the taker is done with goes back to be cleared on the reading thread and filled
    // again: over thousands of blocks no more are made than can be in flight at once.
    void takenBlocksAreFilledAgain() {
        Source source;
        source.rows = 4000;
        source.perBlock = 2;
        const std::size_t blocksAhead = 4;
        BlockReadAhead<Block> ahead([&source](Block& block) { return source.fill(block); }, blocksAhead);
        std::set<std::thread::id> clearedOn;
        int taken = 0;
        Block block;
        while (ahead.take(block)) {
            ++taken;
            clearedOn.insert(block.clearedOn);
        }
        QCOMPARE(taken, 2000);
        // In the queue, the one being filled, and the one the taker holds.
        QVERIFY2(source.serials <= int(blocksAhead) + 2, qPrintable(QString::number(source.serials)));
        QCOMPARE(clearedOn.size(), std::size_t(1));
        QVERIFY(*clearedOn.begin() != std::this_thread::get_id());
    }

    // What filling throws reaches the taker, with its own type and text, after the rows read before
    // it; a failure on the first block fails the first take().
    void failureReachesTheTaker_data() {
        QTest::addColumn<int>("failAt");  // the fill that throws
        QTest::addColumn<int>("blocksAhead");
        QTest::newRow("first fill") << 0 << 16;
        QTest::newRow("second fill") << 1 << 16;
        QTest::newRow("after the queue filled") << 40 << 4;
    }

    void failureReachesTheTaker() {
        QFETCH(int, failAt);
        QFETCH(int, blocksAhead);
        Source source;
        source.rows = 1000;
        source.perBlock = 5;
        source.failAt = failAt;
        BlockReadAhead<Block> ahead([&source](Block& block) { return source.fill(block); },
                                    static_cast<std::size_t>(blocksAhead));
        std::vector<int> read;
        Block block;
        QString failure;
        try {
            while (ahead.take(block))
                read.insert(read.end(), block.rows.begin(), block.rows.end());
        } catch (const std::runtime_error& error) {
            failure = QString::fromStdString(error.what());
        }
        QCOMPARE(failure, QStringLiteral("read failed at row %1").arg(failAt * 5));
        QCOMPARE(read, upTo(failAt * 5));
    }

    // A taker that leaves early, while the reader waits for room in a full queue or is still
    // filling, stops the reader: the destructor returns, and nothing is filled after it.
    void leavingStopsTheReader_data() {
        QTest::addColumn<bool>("readerInFill");
        QTest::newRow("reader waits for room") << false;
        QTest::newRow("reader is filling") << true;
    }

    void leavingStopsTheReader() {
        QFETCH(bool, readerInFill);
        // The second fill, when asked, waits until the test lets it go.
        const int holdAt = readerInFill ? 1 : -1;
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        std::atomic<int> fills{0};
        std::thread release;
        {
            BlockReadAhead<Block> ahead(
                [&](Block& block) {
                    const int index = fills++;
                    block.rows.push_back(index);
                    if (index == holdAt) {
                        std::unique_lock lock(mutex);
                        held = true;
                        changed.notify_all();
                        changed.wait(lock, [&] { return released; });
                    }
                    return true;  // never ends
                },
                4);
            Block block;
            QVERIFY(ahead.take(block));
            QCOMPARE(block.rows.front(), 0);
            if (readerInFill) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return held; });
                }
                // Let go only once the destructor has asked the reader to stop.
                release = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    std::lock_guard lock(mutex);
                    released = true;
                    changed.notify_all();
                });
            } else {
                // The queue holds at most four; give the reader time to fill it and wait for room.
                QTest::qWait(50);
            }
        }
        if (release.joinable())
            release.join();
        const int afterStop = fills;
        QVERIFY2(afterStop <= (readerInFill ? 2 : 4 + 3), qPrintable(QString::number(afterStop)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QCOMPARE(int(fills), afterStop);
    }

    // Dropped before anything was taken: no reading thread was started, nothing filled.
    void droppedUntakenReadsNothing() {
        int fills = 0;
        {
            BlockReadAhead<Block> ahead([&fills](Block& block) {
                ++fills;
                block.rows.push_back(1);
                return true;
            });
        }
        QCOMPARE(fills, 0);
    }
};

QTEST_GUILESS_MAIN(TestBlockReadAhead)
#include "tst_BlockReadAhead.moc"
