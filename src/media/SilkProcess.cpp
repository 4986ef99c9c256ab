/*
 * Runs a Node.js script as a long-lived child process and talks to it over stdin and stdout to
 * decode and encode SILK voice. Each request writes one compact JSON header line followed by the
 * raw bytes. The answer is a JSON line with ok, error, bytes and damaged, followed by that many
 * raw bytes. start launches the script on demand and waits for a ready line. m_buffer holds stdout
 * already read but not yet consumed. Any failure that leaves the stream out of step stops the
 * process, so the next request starts a fresh one.
 */
#include "media/SilkProcess.h"

#include "base/AppPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Answers carry a JSON line first; no sane one is longer.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// Ten minutes of 24 kHz mono PCM, the script's own limit, and a bit.
constexpr qint64 kMaxAnswerBytes = qint64(10) * 60 * SilkProcess::kOutputRate * 2 + 1024 * 1024;
// Used both for the process to start and for its ready line.
constexpr int kStartMs = 10000;

// The script beside the executable comes first. Otherwise the build-time path is used if one was
// given, else the beside-program path, so start's error names where it looked.
QString installedScript() {
    const QString besideProgram =
        QDir(AppPaths::executableFolder()).filePath(QStringLiteral("silk/talvik-silk.js"));
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
#ifdef TALVIK_BUILD_SILK_SCRIPT
    return QStringLiteral(TALVIK_BUILD_SILK_SCRIPT);
#else
    return besideProgram;
#endif
}

SilkProcess::Answer failed(SilkProcess::Status status, const QString& error) {
    SilkProcess::Answer answer;
    answer.status = status;
    answer.error = error;
    return answer;
}

}  // namespace

SilkProcess::Setup SilkProcess::Setup::forProgram() {
    Setup setup;
    setup.node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (setup.node.isEmpty())
        setup.node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
    setup.script = installedScript();
    return setup;
}

SilkProcess::SilkProcess(Setup setup) : m_setup(std::move(setup)) {}

SilkProcess::~SilkProcess() {
    stop();
}

QString SilkProcess::installHint() {
    return QStringLiteral(
        "SILK 语音需要 Node.js 和 npm 包 silk-wasm 才能解码：请安装 Debian 软件包 nodejs，"
        "再运行 scripts/deps.sh 安装 silk-wasm。AMR 语音不受影响。");
}

SilkProcess::Answer SilkProcess::decode(const QByteArray& voice, int timeoutMs) {
    QJsonObject header{{QStringLiteral("op"), QStringLiteral("decode")},
                       {QStringLiteral("bytes"), qint64(voice.size())}};
    // A negative timeout means the setup's default.
    return request(QJsonDocument(header).toJson(QJsonDocument::Compact), voice,
                   timeoutMs < 0 ? m_setup.timeoutMs : timeoutMs);
}

// A negative stated length gives the setup timeout. For 60000 ms of speech the result is
// kMinDecodeMs + 30000, capped at setupTimeoutMs, and the stated length counts for at most one
// hour.
int SilkProcess::decodeTimeoutMs(qint64 statedMs, int setupTimeoutMs) {
    if (statedMs < 0)
        return setupTimeoutMs;
    // Half the playing time on top of a floor that covers a slow, busy machine.
    const qint64 scaled = kMinDecodeMs + qMin<qint64>(statedMs, 3600 * 1000) / 2;
    return int(qMin<qint64>(scaled, setupTimeoutMs));
}

SilkProcess::Answer SilkProcess::encode(const QByteArray& pcm, int sampleRate) {
    QJsonObject header{{QStringLiteral("op"), QStringLiteral("encode")},
                       {QStringLiteral("bytes"), qint64(pcm.size())},
                       {QStringLiteral("rate"), sampleRate}};
    return request(QJsonDocument(header).toJson(QJsonDocument::Compact), pcm, m_setup.timeoutMs);
}

bool SilkProcess::start(QString* error) {
    if (m_process && m_process->state() == QProcess::Running)
        return true;
    // Clears a process that has exited and any leftover buffer before starting again.
    stop();
    if (m_setup.node.isEmpty() || !QFileInfo(m_setup.node).isExecutable()) {
        *error = QStringLiteral("Node.js not found%1")
                     .arg(m_setup.node.isEmpty() ? QString() : QStringLiteral(" at ") + m_setup.node);
        return false;
    }
    if (!QFileInfo::exists(m_setup.script)) {
        *error = QStringLiteral("SILK script not found at %1").arg(m_setup.script);
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_setup.node);
    m_process->setArguments({m_setup.script});
    m_process->start();
    if (!m_process->waitForStarted(kStartMs)) {
        *error = QStringLiteral("Node.js did not start: %1").arg(m_process->errorString());
        stop();
        return false;
    }
    QByteArray line;
    const QJsonObject ready =
        readLine(&line, QDeadlineTimer(kStartMs)) ? QJsonDocument::fromJson(line).object() : QJsonObject();
    if (!ready.value(QStringLiteral("ready")).toBool()) {
        QString reason = ready.value(QStringLiteral("error")).toString();
        // Without an error field, the first line the script wrote to stderr becomes the reason.
        if (reason.isEmpty())
            reason = QString::fromLocal8Bit(m_process->readAllStandardError())
                         .trimmed()
                         .section(QLatin1Char('\n'), 0, 0);
        *error = QStringLiteral("the SILK script did not start: %1").arg(reason);
        stop();
        return false;
    }
    return true;
}

void SilkProcess::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // End of input lets the script leave by itself; a stuck one is killed.
        m_process->closeWriteChannel();
        // Half a second to leave on its own, then a kill and up to two more seconds.
        if (!m_process->waitForFinished(500)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
    m_buffer.clear();
}

bool SilkProcess::waitForOutput(const QDeadlineTimer& deadline) {
    // Bytes already waiting are read without blocking; otherwise it waits for the remaining time,
    // at least 1 ms.
    if (m_process->bytesAvailable() == 0 &&
        !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    m_buffer += m_process->readAllStandardOutput();
    return true;
}

bool SilkProcess::readLine(QByteArray* line, const QDeadlineTimer& deadline) {
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n');
        if (newline >= 0) {
            *line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            return true;
        }
        // Gives up when the buffer has passed kMaxLineBytes without a newline, the deadline has
        // passed, or no more output arrives.
        if (m_buffer.size() > kMaxLineBytes || deadline.hasExpired() || !waitForOutput(deadline))
            return false;
    }
}

bool SilkProcess::readBytes(qint64 count, QByteArray* out, const QDeadlineTimer& deadline) {
    // Bytes beyond count stay in m_buffer for the next read.
    while (m_buffer.size() < count) {
        if (deadline.hasExpired() || !waitForOutput(deadline))
            return false;
    }
    *out = m_buffer.left(count);
    m_buffer.remove(0, count);
    return true;
}

SilkProcess::Answer SilkProcess::request(const QByteArray& header, const QByteArray& body, int timeoutMs) {
    QString error;
    if (!start(&error))
        return failed(Status::Missing, error);
    // One deadline covers the whole request: the header line and the body of the answer.
    const QDeadlineTimer deadline(timeoutMs);
    m_process->write(header + '\n');
    m_process->write(body);

    QByteArray line;
    if (!readLine(&line, deadline)) {
        // A process still running means it ran out of time; otherwise it has exited.
        const bool timedOut = m_process->state() == QProcess::Running;
        stop();
        return failed(Status::Failed, timedOut ? QStringLiteral("the SILK decoder did not answer in time")
                                               : QStringLiteral("the SILK decoder stopped"));
    }
    const QJsonObject head = QJsonDocument::fromJson(line).object();
    // ok false with an error text is the script's own refusal, and the stream stays in step, so
    // the process is kept.
    if (!head.value(QStringLiteral("ok")).toBool()) {
        const QString reason = head.value(QStringLiteral("error")).toString();
        if (reason.isEmpty())
            stop();  // not an answer of ours: the stream cannot be trusted any more
        return failed(Status::Failed, reason.isEmpty() ? QStringLiteral("unreadable answer") : reason);
    }
    // toInteger(-1) makes a missing bytes field invalid. Sizes over kMaxAnswerBytes are rejected
    // before any reading.
    const qint64 bytes = head.value(QStringLiteral("bytes")).toInteger(-1);
    Answer answer;
    if (bytes < 0 || bytes > kMaxAnswerBytes || !readBytes(bytes, &answer.data, deadline)) {
        stop();
        return failed(Status::Failed, QStringLiteral("the SILK decoder's answer was cut short"));
    }
    answer.status = Status::Ok;
    // damaged is passed on from the script's header, and the data is still returned.
    answer.damaged = head.value(QStringLiteral("damaged")).toBool();
    return answer;
}
