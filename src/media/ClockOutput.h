#pragma once

#include "media/AudioOutput.h"

#include <QElapsedTimer>
#include <QTimer>

// ClockOutput: the no-sound output: plays nothing but advances the position with the clock at the
// stream's byte rate, as a sound card would, and finishes when the length is reached.
class ClockOutput : public AudioOutput {
    Q_OBJECT
  public:
    ClockOutput(qint64 length, qint64 bytesPerSecond, int blockAlign, QObject* parent = nullptr);

    void start() override;
    void pause() override;
    void resume() override;
    void stop() override;
    qint64 position() const override;

  private:
    qint64 playedMicroseconds() const;
    void armEnd();
    void checkEnd();

    qint64 m_length;
    qint64 m_bytesPerSecond;
    int m_blockAlign;
    qint64 m_playedBefore = 0;  // microseconds played before the current run
    bool m_running = false;
    QElapsedTimer m_run;
    QTimer m_endTimer;
};
