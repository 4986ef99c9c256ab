#include "base/BackgroundJob.h"

#include "base/ErrorText.h"

#include <QMetaObject>

void BackgroundJob::Run::throwIfStopped() const {
    if (stopRequested())
        throw JobStopped();
}

void BackgroundJob::Run::toOwner(std::function<void()> call) const {
    // The job object lives on the owner's thread: a call queued to it runs there, and Qt drops the
    // calls still queued when the object is destroyed.
    QMetaObject::invokeMethod(&m_job, std::move(call), Qt::QueuedConnection);
}

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob() {
    stop();
}

void BackgroundJob::start(Work work) {
    stop();
    m_stop.reset();
    m_running = true;
    const quint64 generation = ++m_generation;
    m_thread = std::thread([this, generation, work = std::move(work)] {
        Run run(*this);
        Outcome outcome;
        try {
            work(run);
        } catch (const JobStopped&) {
            outcome.end = End::Stopped;
        } catch (const std::exception& error) {
            outcome.end = End::Failed;
            outcome.error = errorText(error);
        } catch (...) {
            outcome.end = End::Failed;
            outcome.error = unknownErrorText();
        }
        run.toOwner([this, generation, outcome] {
            // The end of a run that a later start() replaced is nobody's business any more.
            if (generation == m_generation)
                deliverEnd(outcome);
        });
    });
}

void BackgroundJob::stop() {
    m_stop.requestStop();
    wait();
}

void BackgroundJob::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundJob::deliverEnd(const Outcome& outcome) {
    wait();
    m_running = false;
    emit finished(outcome);
}
