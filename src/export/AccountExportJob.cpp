#include "export/AccountExportJob.h"
#include "base/ErrorText.h"

#include "base/UserError.h"
#include "store/Database.h"

#include <QElapsedTimer>

namespace {

constexpr qint64 kProgressEveryMs = 200;

}  // namespace

AccountExportJob::AccountExportJob(QObject* parent) : QObject(parent) {}

AccountExportJob::~AccountExportJob() {
    m_cancel = true;
    wait();
}

void AccountExportJob::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

void AccountExportJob::start(const Setup& setup) {
    wait();
    m_cancel = false;
    m_running = true;
    m_outcome = {};
    m_thread = std::thread([this, setup] { run(setup); });
}

void AccountExportJob::run(Setup setup) {
    Outcome outcome;
    try {
        ChatExport exporter(setup.recordFolder, setup.accountCode);
        exporter.setDateRange(setup.dates);
        exporter.setWarn([&outcome](const QString& text) { outcome.notes.append(text); });
        AccountExport::Hooks hooks;
        QElapsedTimer sinceShown;
        sinceShown.start();
        int lastChats = -1;
        QString lastChat;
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
        hooks.cancelled = [this] { return m_cancel.load(); };
        hooks.failed = [&outcome](const QString& userName, const QString& message) {
            outcome.notes.append(userName + QStringLiteral(": ") + message);
        };
        hooks.note = [&outcome](const QString& message) { outcome.notes.append(message); };
        AccountExport run(exporter, setup.folder, setup.options);
        const AccountExport::Result result = run.run(hooks);
        outcome.cancelled = result.cancelled;
        outcome.chats = result.chats;
        outcome.failed = result.failed;
        outcome.messages = result.messages;
        outcome.index = result.index;
    } catch (const std::exception& error) {
        outcome.error = errorText(error);
    }
    m_outcome = outcome;
    m_running = false;
    emit finished();
}

QString AccountExportJob::timeLeftText(qint64 elapsedMs, qint64 done, qint64 total) {
    if (done <= 0 || total <= done || elapsedMs < 1000)
        return QString();
    const qint64 seconds = (elapsedMs * (total - done) / done + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("约 %1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("约 %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("约 %1 小时 %2 分").arg(seconds / 3600).arg(seconds / 60 % 60);
}
