#pragma once

#include "base/StopToken.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <thread>

// One long job at a time on a worker thread, for an owner on another thread (a window): the owner
// stops it through the job's StopToken, the job hands progress to the owner's thread by queued
// calls (never touching a widget itself), and its end arrives once, on the owner's thread, as the
// finished signal. An owner calls stop() before it takes apart what the job uses, first thing in its
// destructor: the job object's own destructor stops it too, but only after the owner's other
// members are gone.
class BackgroundJob : public QObject {
    Q_OBJECT
  public:
    enum class End { Done, Stopped, Failed };
    struct Outcome {
        End end = End::Done;
        QString error;  // the errorText() of what the job threw, when Failed
    };

    // What the job function works with, on the worker thread.
    class Run {
      public:
        const StopToken& token() const { return m_job.m_stop; }
        bool stopRequested() const { return m_job.m_stop.stopRequested(); }
        // Unwinds the job (it ends Stopped) when its owner asked it to stop.
        void throwIfStopped() const;
        // Runs call on the owner's thread, after everything handed over before it; dropped when the
        // job object is gone by then.
        void toOwner(std::function<void()> call) const;

      private:
        friend class BackgroundJob;
        explicit Run(BackgroundJob& job) : m_job(job) {}
        BackgroundJob& m_job;
    };
    using Work = std::function<void(Run&)>;

    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override;

    // Starts work on a new worker thread; a job still running is stopped and waited for first, and
    // its finished signal is then never delivered.
    void start(Work work);
    // Asks the running job to stop, from any thread; returns at once.
    void requestStop() { m_stop.requestStop(); }
    // Asks the running job to stop and waits for its thread to end. Its finished signal still comes
    // through the owner's event loop, unless the job object is destroyed before.
    void stop();
    // Waits for the worker thread to end, on the owner's thread.
    void wait();
    // From start() until the finished signal.
    bool isRunning() const { return m_running; }
    const StopToken& token() const { return m_stop; }

  signals:
    void finished(const BackgroundJob::Outcome& outcome);

  private:
    void deliverEnd(const Outcome& outcome);

    std::thread m_thread;
    StopToken m_stop;
    bool m_running = false;
    quint64 m_generation = 0;  // which start() the worker thread belongs to
};

Q_DECLARE_METATYPE(BackgroundJob::Outcome)
