#include "app/SearchWorker.h"

#include "base/UserError.h"

#include <QPointer>

namespace {
QString failureText(const std::exception& error) {
    if (const auto* user = dynamic_cast<const UserError*>(&error))
        return user->message();
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
        return database->message();
    return QString::fromLocal8Bit(error.what());
}

// A call on the receiver's thread, dropped when the receiver was destroyed meanwhile.
void deliver(QObject* receiver, std::function<void()> call) {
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
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("search index"));
    m_thread.start(QThread::LowPriority);
}

SearchWorker::~SearchWorker() {
    m_stop.requestStop();
    m_thread.quit();
    m_thread.wait();
    delete m_context;  // its thread has ended: nothing runs on it any more
}

void SearchWorker::post(std::function<void()> job) {
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

void SearchWorker::cancel() {
    m_stop.requestStop();
}

void SearchWorker::update(QObject* receiver, Progress progress,
                          std::function<void(bool, const QString&)> done) {
    SearchIndex* index = m_index.get();
    StopToken* stop = &m_stop;
    post([index, stop, receiver, progress = std::move(progress), done = std::move(done)] {
        bool finished = false;
        QString error;
        try {
            stop->reset();  // a stop asked for during an earlier update ended with it
            finished = index->update(*stop, [&](const SearchIndex::Progress& state) {
                if (progress)
                    deliver(receiver, [progress, state] { progress(state); });
            });
        } catch (const std::exception& failure) {
            error = failureText(failure);
        }
        deliver(receiver, [done, finished, error] { done(finished, error); });
    });
}

void SearchWorker::search(QObject* receiver, const SearchIndex::Query& query,
                          std::function<void(const QList<SearchIndex::Hit>&, qint64, const QString&)> done) {
    SearchIndex* index = m_index.get();
    post([index, receiver, query, done = std::move(done)] {
        QList<SearchIndex::Hit> hits;
        qint64 total = 0;
        QString error;
        try {
            hits = index->search(query, &total);
        } catch (const std::exception& failure) {
            error = failureText(failure);
        }
        deliver(receiver, [done, hits, total, error] { done(hits, total, error); });
    });
}

void SearchWorker::removeMessage(const QString& chatHash, qint64 localId) {
    SearchIndex* index = m_index.get();
    post([index, chatHash, localId] {
        try {
            index->removeMessage(chatHash, localId);
        } catch (const std::exception&) {
            // The next update compares that chat's ids and drops the row then.
        }
    });
}
