/*
 * Plays one fixed block of PCM samples on a sound device through a QAudioSink that reads from a
 * QBuffer over those samples. The sink is created only when the device exists and supports the
 * format, so every control method does nothing without it. m_started gates pause, resume, position
 * and the end check. start() reopens the buffer so each start plays from the first byte, and
 * onStateChanged turns an idle-at-end or an error stop into a single finished().
 */
#include "media/SinkOutput.h"

#include <QAudioSink>

SinkOutput::SinkOutput(const QAudioDevice& device, const QAudioFormat& format, const QByteArray& samples,
                       QObject* parent)
    : AudioOutput(parent), m_format(format), m_samples(samples) {
    // The buffer is given the samples here but opened only in start(), so no read happens before
    // the first start.
    m_buffer.setData(m_samples);
    if (device.isNull() || !device.isFormatSupported(format))
        return;
    m_sink = std::make_unique<QAudioSink>(device, format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &SinkOutput::onStateChanged);
}

SinkOutput::~SinkOutput() {
    stop();
}

bool SinkOutput::isUsable() const {
    return m_sink != nullptr;
}

void SinkOutput::start() {
    if (!m_sink)
        return;
    // Stopping the sink and reopening the buffer rewinds it, so a second start plays from the
    // beginning rather than from where the last one stopped.
    m_sink->stop();
    m_buffer.close();
    m_buffer.open(QIODevice::ReadOnly);
    // Set before the sink runs, because onStateChanged ignores every state change while this is
    // false.
    m_started = true;
    m_sink->start(&m_buffer);
}

void SinkOutput::pause() {
    if (m_sink && m_started)
        m_sink->suspend();
}

void SinkOutput::resume() {
    if (m_sink && m_started)
        m_sink->resume();
}

void SinkOutput::stop() {
    m_started = false;
    if (m_sink)
        m_sink->stop();
    m_buffer.close();
}

qint64 SinkOutput::position() const {
    if (!m_sink || !m_started)
        return 0;
    // The microseconds the sink reports as processed, in bytes of this format, capped at the
    // sample count; for example, 0.5 s of 16-bit mono at 24000 Hz gives 24000 bytes.
    const qint64 bytes = m_format.bytesForDuration(m_sink->processedUSecs());
    return qMin<qint64>(m_samples.size(), bytes);
}

void SinkOutput::onStateChanged() {
    if (!m_started)
        return;
    const QAudio::State state = m_sink->state();
    // Idle with the whole buffer handed over means the device has played the last byte; a stop
    // with an error (the device went away) ends playback too.
    const bool drained = state == QAudio::IdleState && m_buffer.atEnd();
    const bool failed = state == QAudio::StoppedState && m_sink->error() != QAudio::NoError;
    if (!drained && !failed)
        return;
    // Cleared before stop(), so the state change that stop() itself causes returns early and
    // finished() is emitted once.
    m_started = false;
    m_sink->stop();
    emit finished();
}
