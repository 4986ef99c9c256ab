#pragma once

#include "media/AudioEngine.h"

#include <QAudioDevice>
#include <QThread>

#include <functional>
#include <map>
#include <memory>

class QObject;

// QtAudioEngine: the audio engine over Qt Multimedia. Streams play on a thread of the engine's
// own, through the default sound device or, for the no-sound device, through the clock; start and
// end notifications are called on that thread.
class QtAudioEngine : public AudioEngine {
  public:
    using DeviceLookup = std::function<QAudioDevice()>;

    // lookup finds the default output; by default the system's (null when the machine has none).
    explicit QtAudioEngine(DeviceLookup lookup = {});
    ~QtAudioEngine() override;

    quint32 version() const override;
    bool init(int device, int frequency) override;
    void free() override;
    Handle streamCreateFile(const QString& path, bool decodeOnly) override;
    bool streamFree(Handle stream) override;
    qint64 channelGetLength(Handle stream) const override;
    double channelBytes2Seconds(Handle stream, qint64 bytes) const override;
    quint32 channelGetLevel(Handle stream) override;
    bool channelSetSync(Handle stream, Sync type, std::function<void()> notify) override;
    bool channelPlay(Handle stream, bool restart) override;
    bool channelPause(Handle stream) override;
    Activity channelIsActive(Handle stream) const override;
    qint64 channelGetPosition(Handle stream) const override;

  private:
    struct Channel;

    // Runs work on the engine's thread and waits for it.
    template <typename Result>
    Result onEngineThread(const std::function<Result()>& work) const;
    Channel* find(Handle stream) const;
    void channelFinished(Handle stream);

    DeviceLookup m_lookup;
    QThread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread; the engine's work runs in its event loop
    enum class Mode { None, Device, NoSound } m_mode = Mode::None;
    QAudioDevice m_device;
    std::map<Handle, std::unique_ptr<Channel>> m_channels;  // touched on m_thread only
    Handle m_nextHandle = 0x10001;
};
