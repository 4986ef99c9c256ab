#pragma once

#include "browse/DateRange.h"
#include "export/AccountExport.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

// A whole-account export on a thread of its own, for a window: it opens the account on that thread,
// runs AccountExport there and reports through signals, which reach a receiver on the window's
// thread queued. Progress is reported at most every few tenths of a second.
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
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_running; }
    // Waits for the thread; the finished signal is still delivered through the event loop.
    void wait();
    const Outcome& outcome() const { return m_outcome; }

    // "约 2 分 5 秒" from the time spent and the share done; empty while nothing can be told.
    static QString timeLeftText(qint64 elapsedMs, qint64 done, qint64 total);

  signals:
    void progressed(int chatsDone, int chatsTotal, qint64 messagesDone, qint64 messagesTotal,
                    const QString& currentChat);
    void finished();

  private:
    void run(Setup setup);

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
    Outcome m_outcome;  // written by the thread before finished(), read after
};
