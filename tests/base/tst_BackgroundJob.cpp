#include "base/BackgroundJob.h"
#include "base/UserError.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>

namespace {
// Waits on the worker thread until the owner asks the job to stop, then unwinds it.
void untilStopped(BackgroundJob::Run& run) {
    while (!run.stopRequested())
        QThread::msleep(1);
    run.throwIfStopped();
}
}  // namespace

class TestBackgroundJob : public QObject {
    Q_OBJECT
  private slots:
    // Progress and the end both reach the owner's thread, in the order the job handed them over,
    // the end once and last.
    void progressAndEndReachTheOwnersThread() {
        BackgroundJob job;
        QList<int> seen;
        QList<bool> onOwnersThread;
        QThread* workerThread = nullptr;
        job.start([&](BackgroundJob::Run& run) {
            workerThread = QThread::currentThread();
            for (int step = 1; step <= 50; ++step)
                run.toOwner([&, step] {
                    seen.append(step);
                    onOwnersThread.append(QThread::currentThread() == thread());
                });
        });
        QVERIFY(job.isRunning());
        int ends = 0;
        int stepsBeforeEnd = -1;
        connect(&job, &BackgroundJob::finished, this, [&](const BackgroundJob::Outcome& outcome) {
            ++ends;
            stepsBeforeEnd = int(seen.size());
            QCOMPARE(outcome.end, BackgroundJob::End::Done);
            QVERIFY(outcome.error.isEmpty());
            QCOMPARE(QThread::currentThread(), thread());
        });
        QTRY_COMPARE(ends, 1);
        QVERIFY(workerThread != thread());
        QCOMPARE(stepsBeforeEnd, 50);
        QList<int> expected;
        for (int step = 1; step <= 50; ++step)
            expected.append(step);
        QCOMPARE(seen, expected);
        QVERIFY(!onOwnersThread.contains(false));
        QVERIFY(!job.isRunning());
        QTest::qWait(20);
        QCOMPARE(ends, 1);
    }

    void stopEndsTheJobStopped() {
        BackgroundJob job;
        QSignalSpy ended(&job, &BackgroundJob::finished);
        job.start(untilStopped);
        QTest::qWait(20);
        QVERIFY(ended.isEmpty());
        job.requestStop();
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).value<BackgroundJob::Outcome>().end, BackgroundJob::End::Stopped);
        // A new run starts with the token cleared.
        job.start([](BackgroundJob::Run& run) { run.throwIfStopped(); });
        QTRY_COMPARE(ended.size(), 2);
        QCOMPARE(ended.at(1).at(0).value<BackgroundJob::Outcome>().end, BackgroundJob::End::Done);
    }

    // Whatever the job throws becomes the one error text; a job that throws something that is no
    // exception still ends, failed.
    void throwsBecomeTheErrorText_data() {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("text");
        QTest::newRow("user error") << 0 << "备份密码不正确";
        QTest::newRow("library error") << 1 << "内部错误：bad thing";
        QTest::newRow("out of memory") << 2 << "内存不足";
        QTest::newRow("not an exception") << 3 << "内部错误：未知的异常";
    }

    void throwsBecomeTheErrorText() {
        QFETCH(int, thrown);
        QFETCH(QString, text);
        BackgroundJob job;
        QSignalSpy ended(&job, &BackgroundJob::finished);
        job.start([thrown](BackgroundJob::Run&) {
            switch (thrown) {
                case 0:
                    throw UserError(QStringLiteral("备份密码不正确"));
                case 1:
                    throw std::runtime_error("bad thing");
                case 2:
                    throw std::bad_alloc();
                default:
                    throw 42;
            }
        });
        QTRY_COMPARE(ended.size(), 1);
        const auto outcome = ended.at(0).at(0).value<BackgroundJob::Outcome>();
        QCOMPARE(outcome.end, BackgroundJob::End::Failed);
        QCOMPARE(outcome.error, text);
    }

    // An owner going away stops the job and waits for it; what the job still hands over then is
    // dropped instead of reaching an owner that is gone.
    void destroyingStopsAndDropsWhatIsQueued() {
        auto job = std::make_unique<BackgroundJob>();
        std::atomic_bool sawStop{false};
        auto delivered = std::make_shared<int>(0);
        bool ended = false;
        connect(job.get(), &BackgroundJob::finished, this, [&] { ended = true; });
        job->start([&, delivered](BackgroundJob::Run& run) {
            while (!run.stopRequested()) {
                run.toOwner([delivered] { ++*delivered; });
                QThread::msleep(1);
            }
            // Handed over after the owner started to go away.
            run.toOwner([delivered] { *delivered += 1000; });
            sawStop = true;
        });
        QTRY_VERIFY(*delivered > 0);
        job.reset();
        QVERIFY(sawStop);
        QTest::qWait(20);
        QVERIFY(*delivered < 1000);
        QVERIFY(!ended);
    }

    // A second start stops the first run; only the second one's end is delivered.
    void restartDeliversOnlyTheNewEnd() {
        BackgroundJob job;
        QSignalSpy ended(&job, &BackgroundJob::finished);
        job.start(untilStopped);
        job.start([](BackgroundJob::Run& run) { run.toOwner([] {}); });
        QTRY_COMPARE(ended.size(), 1);
        QTest::qWait(20);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).value<BackgroundJob::Outcome>().end, BackgroundJob::End::Done);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundJob)
#include "tst_BackgroundJob.moc"
