/*
 * Runs AccountExport on a BackgroundJob thread and hands its result to the owning thread. start
 * stops any earlier run and resets both outcomes. run fills m_collected through the export's
 * hooks. ended copies m_collected to m_outcome when the job finishes, adding the job's error if it
 * failed. Row progress is thinned before it is emitted.
 */
#include "export/AccountExportJob.h"

#include <QElapsedTimer>

namespace {

// The minimum gap between progress signals within one chat.
constexpr qint64 kProgressEveryMs = 200;

}  // namespace

AccountExportJob::AccountExportJob(QObject* parent) : QObject(parent) {
    connect(&m_job, &BackgroundJob::finished, this, &AccountExportJob::ended);
}

AccountExportJob::~AccountExportJob() {
    m_job.stop();
}

void AccountExportJob::start(const Setup& setup) {
    // Stopping first means at most one run writes m_collected at a time. setup is captured by
    // value, so the caller's copy need not outlive the call.
    m_job.stop();
    m_collected = {};
    m_outcome = {};
    m_job.start([this, setup](BackgroundJob::Run& job) { run(setup, job); });
}

void AccountExportJob::run(const Setup& setup, const BackgroundJob::Run& job) {
    Outcome& outcome = m_collected;
    ChatExport exporter(setup.recordFolder, setup.accountCode);
    exporter.setDateRange(setup.dates);
    exporter.setWarn([&outcome](const QString& text) { outcome.notes.append(text); });
    AccountExport::Hooks hooks;
    QElapsedTimer sinceShown;
    sinceShown.start();
    int lastChats = -1;
    QString lastChat;
    // A change of chatsDone or currentChat is emitted at once. Within a chat, only the first
    // update after 200 ms passes; for example, with rows reported every 50 ms, about one in four
    // is emitted.
    hooks.progress = [&](const AccountExport::Progress& progress) {
        // Every chat's start and end is shown; rows within a chat only now and then.
        if (progress.chatsDone == lastChats && progress.currentChat == lastChat &&
            sinceShown.elapsed() < kProgressEveryMs)
            return;
        lastChats = progress.chatsDone;
        lastChat = progress.currentChat;
        sinceShown.restart();
        emit progressed(progress.chatsDone, progress.chatsTotal, progress.messagesDone,
                        progress.messagesTotal, progress.currentChat);
    };
    hooks.cancelled = [&job] { return job.stopRequested(); };
    hooks.failed = [&outcome](const QString& userName, const QString& message) {
        outcome.notes.append(userName + QStringLiteral(": ") + message);
    };
    hooks.note = [&outcome](const QString& message) { outcome.notes.append(message); };
    AccountExport exporting(exporter, setup.folder, setup.options);
    const AccountExport::Result result = exporting.run(hooks);
    outcome.cancelled = result.cancelled;
    outcome.chats = result.chats;
    outcome.failed = result.failed;
    outcome.messages = result.messages;
    outcome.index = result.index;
}

// Counts gathered before a failure stay in the outcome beside the error.
void AccountExportJob::ended(const BackgroundJob::Outcome& end) {
    if (end.end == BackgroundJob::End::Failed)
        m_collected.error = end.error;
    m_outcome = m_collected;
    emit finished();
}

// A linear estimate: the time per message so far times the messages left, rounded up to whole
// seconds. For example, 30000 ms for 1000 of 4000 messages gives 30000*3000/1000 = 90000 ms, shown
// as 1 分 30 秒. It is empty in the first second, before any message, and once done reaches total.
QString AccountExportJob::timeLeftText(qint64 elapsedMs, qint64 done, qint64 total) {
    if (done <= 0 || total <= done || elapsedMs < 1000)
        return QString();
    const qint64 seconds = (elapsedMs * (total - done) / done + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("约 %1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("约 %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    // Past an hour the seconds are dropped: 3725 s gives 1 小时 2 分.
    return QStringLiteral("约 %1 小时 %2 分").arg(seconds / 3600).arg(seconds / 60 % 60);
}
