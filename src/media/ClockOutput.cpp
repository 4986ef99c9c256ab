/*
 * A silent output whose position follows elapsed time. The time played is the sum of earlier runs
 * plus the running QElapsedTimer, converted to whole blocks of bytes. A single-shot precise timer
 * is armed for the remaining time and emits finished once the position reaches the length.
 */
#include "media/ClockOutput.h"

ClockOutput::ClockOutput(qint64 length, qint64 bytesPerSecond, int blockAlign, QObject* parent)
    : AudioOutput(parent), m_length(length), m_bytesPerSecond(bytesPerSecond), m_blockAlign(blockAlign) {
    m_endTimer.setSingleShot(true);
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &ClockOutput::checkEnd);
}

void ClockOutput::start() {
    m_playedBefore = 0;
    m_running = true;
    m_run.start();
    armEnd();
}

void ClockOutput::pause() {
    if (!m_running)
        return;
    m_playedBefore = playedMicroseconds();
    m_running = false;
    m_endTimer.stop();
}

void ClockOutput::resume() {
    if (m_running)
        return;
    m_running = true;
    m_run.start();
    armEnd();
}

void ClockOutput::stop() {
    m_running = false;
    m_playedBefore = 0;
    m_endTimer.stop();
}

qint64 ClockOutput::playedMicroseconds() const {
    return m_playedBefore + (m_running ? m_run.nsecsElapsed() / 1000 : 0);
}

qint64 ClockOutput::position() const {
    if (m_bytesPerSecond <= 0)
        return 0;
    // E.g. 16,000 bytes/s, blockAlign 2 and 1,234,567 µs played give 19,753 bytes, cut down to
    // 19,752.
    const qint64 bytes = playedMicroseconds() * m_bytesPerSecond / 1000000;
    return qMin(m_length, bytes - bytes % m_blockAlign);
}

void ClockOutput::armEnd() {
    const qint64 remainingBytes = m_length - position();
    // Rounded up so the timer does not fire before the last byte; if it fires early anyway,
    // checkEnd arms it again.
    const qint64 remainingMs =
        m_bytesPerSecond > 0 ? (remainingBytes * 1000 + m_bytesPerSecond - 1) / m_bytesPerSecond : 0;
    m_endTimer.start(int(qMax<qint64>(0, remainingMs)));
}

void ClockOutput::checkEnd() {
    if (!m_running)
        return;
    if (position() < m_length) {
        armEnd();
        return;
    }
    m_running = false;
    m_playedBefore = 0;
    emit finished();
}
