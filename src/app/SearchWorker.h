#pragma once

#include "base/BackgroundJob.h"
#include "search/SearchIndex.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>

// The search index of one account as background jobs, so the window never waits on it: each
// request runs on the job's thread in the order it was made, one at a time, and its answer is
// handed to a receiver object's thread (a queued call), unless the receiver is gone by then.
// Lives on the window's thread.
class SearchWorker {
  public:
    explicit SearchWorker(const QString& accountPath);
    ~SearchWorker();  // stops what runs, waits for it and drops what waits
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    using Progress = std::function<void(const SearchIndex::Progress&)>;
    // done(finished, error): finished is false when cancelled or failed (error then says why).
    void update(QObject* receiver, Progress progress, std::function<void(bool, const QString&)> done);
    void search(QObject* receiver, const SearchIndex::Query& query,
                std::function<void(const QList<SearchIndex::Hit>&, qint64 total, const QString&)> done);
    void removeMessage(const QString& chatHash, qint64 localId);
    // Stops the running update soon; requests still waiting run as asked.
    void cancel();

  private:
    void post(BackgroundJob::Work work);
    void startNext();

    std::unique_ptr<SearchIndex> m_index;
    std::deque<BackgroundJob::Work> m_waiting;
    BackgroundJob m_job;
};
