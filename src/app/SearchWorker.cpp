/*
 * Runs SearchIndex calls on one BackgroundJob, one at a time: post queues the work and starts it
 * when the job is idle, and the job's finished signal starts the next item. Progress and results
 * return through deliver, which queues the callback on the receiver's thread and drops it if the
 * receiver has been destroyed by then.
 */
#include "app/SearchWorker.h"

#include "base/ErrorText.h"

#include <QPointer>

namespace {
// A call on the receiver's thread, dropped when the receiver was destroyed meanwhile.
void deliver(QObject* receiver, std::function<void()> call) {
    // The guard is checked on the receiver's thread, when the queued call runs, not when it is
    // posted.
    QPointer<QObject> guard(receiver);
    QMetaObject::invokeMethod(
        receiver,
        [guard, call = std::move(call)] {
            if (guard)
                call();
        },
        Qt::QueuedConnection);
}
}  // namespace

SearchWorker::SearchWorker(const QString& accountPath) : m_index(std::make_unique<SearchIndex>(accountPath)) {
    // Chaining through finished keeps queued work strictly in order, with never two jobs on the
    // index at once.
    QObject::connect(&m_job, &BackgroundJob::finished, &m_job, [this] { startNext(); });
}

SearchWorker::~SearchWorker() {
    // The queue is emptied first, so no waiting work is started while the job stops.
    m_waiting.clear();
    m_job.stop();  // before the index goes
}

void SearchWorker::post(BackgroundJob::Work work) {
    m_waiting.push_back(std::move(work));
    if (!m_job.isRunning())
        startNext();
}

void SearchWorker::startNext() {
    if (m_waiting.empty())
        return;
    BackgroundJob::Work work = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_job.start(std::move(work));
}

void SearchWorker::cancel() {
    m_job.requestStop();
}

void SearchWorker::update(QObject* receiver, Progress progress,
                          std::function<void(bool, const QString&)> done) {
    // The raw pointer stays valid because the destructor stops the job before m_index, a member,
    // is destroyed.
    SearchIndex* index = m_index.get();
    post([index, receiver, progress = std::move(progress), done = std::move(done)](BackgroundJob::Run& run) {
        bool finished = false;
        QString error;
        try {
            // The run's token lets cancel interrupt the update, which then returns false for
            // finished.
            finished = index->update(run.token(), [&](const SearchIndex::Progress& state) {
                if (progress)
                    deliver(receiver, [progress, state] { progress(state); });
            });
        } catch (const std::exception& failure) {
            // Any std::exception becomes error text, and done is delivered in every case, so the
            // window's m_pending always comes back down.
            error = errorText(failure);
        }
        deliver(receiver, [done, finished, error] { done(finished, error); });
    });
}

void SearchWorker::search(QObject* receiver, const SearchIndex::Query& query,
                          std::function<void(const QList<SearchIndex::Hit>&, qint64, const QString&)> done) {
    SearchIndex* index = m_index.get();
    post([index, receiver, query, done = std::move(done)](BackgroundJob::Run&) {
        QList<SearchIndex::Hit> hits;
        qint64 total = 0;
        QString error;
        try {
            hits = index->search(query, &total);
        } catch (const std::exception& failure) {
            error = errorText(failure);
        }
        deliver(receiver, [done, hits, total, error] { done(hits, total, error); });
    });
}

// Has no callback. A failure is swallowed, as the catch below explains.
void SearchWorker::removeMessage(const QString& chatHash, qint64 localId) {
    SearchIndex* index = m_index.get();
    post([index, chatHash, localId](BackgroundJob::Run&) {
        try {
            index->removeMessage(chatHash, localId);
        } catch (const std::exception&) {
            // The next update compares that chat's ids and drops the row then.
        }
    });
}
