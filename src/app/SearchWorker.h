#pragma once

#include "search/SearchIndex.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// The search index of one account on a thread of its own, so the window never waits on it: each
// request runs there in the order it was made, and its answer is handed to a receiver object's
// thread (a queued call), unless the receiver is gone by then.
class SearchWorker {
  public:
    explicit SearchWorker(const QString& accountPath);
    ~SearchWorker();  // stops what runs and waits for the thread
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    using Progress = std::function<void(const SearchIndex::Progress&)>;
    // done(finished, error): finished is false when cancelled or failed (error then says why).
    void update(QObject* receiver, Progress progress, std::function<void(bool, const QString&)> done);
    void search(QObject* receiver, const SearchIndex::Query& query,
                std::function<void(const QList<SearchIndex::Hit>&, qint64 total, const QString&)> done);
    void removeMessage(const QString& chatHash, qint64 localId);
    // Stops the running update or search soon.
    void cancel();

  private:
    void post(std::function<void()> job);

    QThread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread
    std::unique_ptr<SearchIndex> m_index;
    StopToken m_stop;  // for the update running on m_thread
};
