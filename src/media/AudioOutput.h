#pragma once

#include <QObject>

// AudioOutput: where one playing stream's samples go (a sound device or the silent clock). Lives
// on the audio engine's thread; position counts the bytes heard so far.
class AudioOutput : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    virtual void start() = 0;  // from the first byte
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual qint64 position() const = 0;

  signals:
    // The last byte has been played.
    void finished();
};
