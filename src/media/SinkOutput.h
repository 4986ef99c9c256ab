#pragma once

#include "media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>

#include <memory>

class QAudioSink;

// SinkOutput: plays a stream's samples on a sound device through Qt Multimedia; the position is
// what the device reports as played.
class SinkOutput : public AudioOutput {
    Q_OBJECT
  public:
    SinkOutput(const QAudioDevice& device, const QAudioFormat& format, const QByteArray& samples,
               QObject* parent = nullptr);
    ~SinkOutput() override;

    bool isUsable() const;
    void start() override;
    void pause() override;
    void resume() override;
    void stop() override;
    qint64 position() const override;

  private:
    void onStateChanged();

    QAudioFormat m_format;
    QByteArray m_samples;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
    bool m_started = false;
};
