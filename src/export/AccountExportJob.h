#pragma once

#include "base/BackgroundJob.h"
#include "browse/DateRange.h"
#include "export/AccountExport.h"

#include <QObject>
#include <QString>
#include <QStringList>

// A whole-account export as a background job, for a window: it opens the account on the job's
// thread, runs AccountExport there and reports through signals, which reach a receiver on the
// window's thread queued. Progress is reported at most every few tenths of a second.
class AccountExportJob : public QObject {
    Q_OBJECT
  public:
    struct Setup {
        QString recordFolder;
        QString accountCode;
        QString folder;
        AccountExport::Options options;
        DateRange dates;
    };
    struct Outcome {
        bool cancelled = false;
        int chats = 0;
        int failed = 0;
        qint64 messages = 0;
        QString error;      // the export did not run (or stopped) with this message
        QStringList notes;  // failed chats and things the user should know, one line each
        QString index;
    };

    explicit AccountExportJob(QObject* parent = nullptr);
    // Cancels a running export and waits for it.
    ~AccountExportJob() override;

    void start(const Setup& setup);
    void cancel() { m_job.requestStop(); }
    // Until the finished signal.
    bool isRunning() const { return m_job.isRunning(); }
    // Waits for the thread; the finished signal is still delivered through the event loop.
    void wait() { m_job.wait(); }
    const Outcome& outcome() const { return m_outcome; }

    // "约 2 分 5 秒" from the time spent and the share done; empty while nothing can be told.
    static QString timeLeftText(qint64 elapsedMs, qint64 done, qint64 total);

  signals:
    // Emitted on the job's thread: a receiver on the window's thread gets it queued.
    void progressed(int chatsDone, int chatsTotal, qint64 messagesDone, qint64 messagesTotal,
                    const QString& currentChat);
    // On the owner's thread, once per start.
    void finished();

  private:
    void run(const Setup& setup, const BackgroundJob::Run& job);
    void ended(const BackgroundJob::Outcome& end);

    Outcome m_collected;  // written by the job's thread only, until finished
    Outcome m_outcome;
    BackgroundJob m_job;
};
