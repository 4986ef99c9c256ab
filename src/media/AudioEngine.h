#pragma once

#include <QString>

#include <functional>

// AudioEngine: the audio operations the voice player relies on: an output device, streams made
// from WAV files (playing or decode-only), lengths and positions in bytes, peak levels per 20 ms,
// start and end notifications, play, pause and release. Notifications may arrive on the engine's
// own thread; receivers hand them over to their own.
class AudioEngine {
  public:
    using Handle = quint32;
    enum class Sync { Start, End };
    enum class Activity { Stopped = 0, Playing = 1, Paused = 3 };

    static constexpr int kDefaultDevice = -1;
    static constexpr int kNoSoundDevice = 0;  // plays in silence, advancing with the clock
    // The operation set this interface provides, in the high 16 bits of version().
    static constexpr quint32 kOperationsVersion = 0x0204;

    virtual ~AudioEngine() = default;

    virtual quint32 version() const = 0;
    // Fails when the device does not exist or the engine is already initialised.
    virtual bool init(int device, int frequency) = 0;
    // Stops playback and releases the device and every stream.
    virtual void free() = 0;

    // 0 on failure.
    virtual Handle streamCreateFile(const QString& path, bool decodeOnly) = 0;
    virtual bool streamFree(Handle stream) = 0;
    virtual qint64 channelGetLength(Handle stream) const = 0;
    virtual double channelBytes2Seconds(Handle stream, qint64 bytes) const = 0;
    // Left level in the low 16 bits, right in the high 16 bits, each 0 to 32768. A decode-only
    // stream measures its next 20 ms and moves on; 0xFFFFFFFF for an unknown stream.
    virtual quint32 channelGetLevel(Handle stream) = 0;
    virtual bool channelSetSync(Handle stream, Sync type, std::function<void()> notify) = 0;
    // Resumes where playback stood; a stream that ended or never played starts from the beginning.
    virtual bool channelPlay(Handle stream, bool restart) = 0;
    virtual bool channelPause(Handle stream) = 0;
    virtual Activity channelIsActive(Handle stream) const = 0;
    virtual qint64 channelGetPosition(Handle stream) const = 0;
};
