/*
 * Audio playback over Qt Multimedia with all channel state kept on a private thread. Each public
 * call wraps its work in onEngineThread, which runs it directly on that thread or blocks the
 * caller until the thread's event loop has run it. init must choose a mode first, the default
 * device or no sound. streamCreateFile then reads a WAV into memory and, for playable streams,
 * builds a device sink or a clock that only keeps time. A channel's state decides what play,
 * pause, level and position report. The output's finished signal turns Playing into Ended and
 * calls the end notification.
 */
#include "media/QtAudioEngine.h"

#include "media/ClockOutput.h"
#include "media/PcmBuffer.h"
#include "media/SinkOutput.h"

#include <QAudioFormat>
#include <QMediaDevices>
#include <QMetaObject>

// Decode-only channels get no output; channelGetLevel reads them through readPosition.
struct QtAudioEngine::Channel {
    PcmBuffer pcm;
    bool decodeOnly = false;
    qint64 readPosition = 0;  // decode-only streams: where the next level is measured
    std::unique_ptr<AudioOutput> output;
    enum class State { Stopped, Playing, Paused, Ended } state = State::Stopped;
    std::function<void()> onStart;
    std::function<void()> onEnd;
};

namespace {
// What channelGetLevel returns for an unknown handle.
constexpr quint32 kNoLevel = 0xFFFFFFFFu;
}

QtAudioEngine::QtAudioEngine(DeviceLookup lookup) : m_lookup(std::move(lookup)) {
    if (!m_lookup)
        m_lookup = [] { return QMediaDevices::defaultAudioOutput(); };
    // m_context is moved to m_thread so that invokeMethod on it runs the lambdas in that thread's
    // event loop.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("audio engine"));
    m_thread.start();
}

QtAudioEngine::~QtAudioEngine() {
    // Channels are cleared on the engine thread before its loop quits and is joined. m_context is
    // deleted only after its thread has stopped.
    free();
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

template <typename Result>
Result QtAudioEngine::onEngineThread(const std::function<Result()>& work) const {
    // A blocking queued call to the current thread would wait forever. Start and end notifications
    // run on the engine thread and may call back into the engine, so the work is run directly
    // there.
    if (QThread::currentThread() == &m_thread)
        return work();
    // The lambda captures result and work by reference, which holds because the caller blocks
    // until the lambda has run.
    Result result{};
    QMetaObject::invokeMethod(
        m_context, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

QtAudioEngine::Channel* QtAudioEngine::find(Handle stream) const {
    const auto it = m_channels.find(stream);
    return it == m_channels.end() ? nullptr : it->second.get();
}

quint32 QtAudioEngine::version() const {
    return kOperationsVersion << 16;
}

bool QtAudioEngine::init(int device, int) {
    // Only one init until free resets the mode. The frequency argument is ignored.
    if (m_mode != Mode::None)
        return false;
    if (device == kNoSoundDevice) {
        m_mode = Mode::NoSound;
        return true;
    }
    if (device != kDefaultDevice)
        return false;
    // Asked on the caller's thread: the multimedia back end is set up there.
    const QAudioDevice output = m_lookup();
    if (output.isNull())
        return false;
    m_device = output;
    m_mode = Mode::Device;
    return true;
}

void QtAudioEngine::free() {
    onEngineThread<bool>([this] {
        // Outputs stop in their destructors, on the thread that owns them.
        m_channels.clear();
        return true;
    });
    m_mode = Mode::None;
    m_device = QAudioDevice();
}

QtAudioEngine::Handle QtAudioEngine::streamCreateFile(const QString& path, bool decodeOnly) {
    if (m_mode == Mode::None)
        return 0;
    // The WAV is read on the caller's thread, so file reading never holds up the engine thread. A
    // failed read returns 0 without using it.
    auto channel = std::make_unique<Channel>();
    if (!PcmBuffer::readWav(path, channel->pcm))
        return 0;
    channel->decodeOnly = decodeOnly;
    // channel is captured by reference and moved into the map only on success. When the lambda
    // returns 0, the unique_ptr here still owns the channel and frees it.
    return onEngineThread<Handle>([this, &channel]() -> Handle {
        Channel& c = *channel;
        if (!c.decodeOnly) {
            if (m_mode == Mode::Device) {
                QAudioFormat format;
                format.setSampleRate(c.pcm.sampleRate);
                format.setChannelCount(c.pcm.channels);
                format.setSampleFormat(QAudioFormat::Int16);
                auto sink = std::make_unique<SinkOutput>(m_device, format, c.pcm.bytes);
                if (!sink->isUsable())
                    return 0;
                c.output = std::move(sink);
            } else {
                // Without a device the clock output only measures time, from the length, the bytes
                // per second and the block size.
                c.output = std::make_unique<ClockOutput>(c.pcm.bytes.size(), c.pcm.bytesPerSecond(),
                                                         c.pcm.blockAlign());
            }
        }
        const Handle handle = m_nextHandle++;
        // The output is the connection's context, so the connection ends with the output. The
        // handle is captured instead of a pointer, so a freed stream is simply not found.
        if (c.output)
            QObject::connect(c.output.get(), &AudioOutput::finished, c.output.get(),
                             [this, handle] { channelFinished(handle); });
        m_channels.emplace(handle, std::move(channel));
        return handle;
    });
}

bool QtAudioEngine::streamFree(Handle stream) {
    // Erasing destroys the channel, whose output stops in its destructor on this thread.
    return onEngineThread<bool>([this, stream] { return m_channels.erase(stream) > 0; });
}

qint64 QtAudioEngine::channelGetLength(Handle stream) const {
    return onEngineThread<qint64>([this, stream]() -> qint64 {
        const Channel* c = find(stream);
        return c ? c->pcm.bytes.size() : -1;
    });
}

double QtAudioEngine::channelBytes2Seconds(Handle stream, qint64 bytes) const {
    return onEngineThread<double>([this, stream, bytes]() -> double {
        const Channel* c = find(stream);
        if (!c || c->pcm.bytesPerSecond() <= 0)
            return -1;
        return double(bytes) / double(c->pcm.bytesPerSecond());
    });
}

quint32 QtAudioEngine::channelGetLevel(Handle stream) {
    return onEngineThread<quint32>([this, stream]() -> quint32 {
        Channel* c = find(stream);
        if (!c)
            return kNoLevel;
        // One fiftieth of a second of bytes, rounded down to whole frames. For example, 44100 Hz
        // 16-bit stereo gives 176400 / 50 = 3528 bytes, already a multiple of 4.
        qint64 block = c->pcm.bytesPerSecond() / 50;
        block -= block % c->pcm.blockAlign();
        if (c->decodeOnly) {
            const quint32 level = c->pcm.peakLevel(c->readPosition, block);
            // Each call on a decode-only stream consumes one block, clamped at the end of the
            // data.
            c->readPosition = qMin<qint64>(c->pcm.bytes.size(), c->readPosition + block);
            return level;
        }
        if (c->state != Channel::State::Playing)
            return 0;
        // Measures a block centred on the current play position.
        return c->pcm.peakLevel(c->output->position() - block / 2, block);
    });
}

bool QtAudioEngine::channelSetSync(Handle stream, Sync type, std::function<void()> notify) {
    // notify is captured by reference and moved from, which the blocking call allows. A later call
    // for the same type replaces the earlier notification.
    return onEngineThread<bool>([this, stream, type, &notify] {
        Channel* c = find(stream);
        if (!c || c->decodeOnly)
            return false;
        (type == Sync::Start ? c->onStart : c->onEnd) = std::move(notify);
        return true;
    });
}

bool QtAudioEngine::channelPlay(Handle stream, bool restart) {
    return onEngineThread<bool>([this, stream, restart] {
        Channel* c = find(stream);
        if (!c || !c->output)
            return false;
        // Playing without restart succeeds without doing anything. Paused resumes without the
        // start notification. Stopped, Ended or restart calls start and then onStart.
        if (c->state == Channel::State::Playing && !restart)
            return true;
        if (c->state == Channel::State::Paused && !restart) {
            c->output->resume();
            c->state = Channel::State::Playing;
            return true;
        }
        c->output->start();
        c->state = Channel::State::Playing;
        if (c->onStart)
            c->onStart();
        return true;
    });
}

bool QtAudioEngine::channelPause(Handle stream) {
    return onEngineThread<bool>([this, stream] {
        Channel* c = find(stream);
        // Only a playing channel pauses. Decode-only channels never reach Playing, so output is
        // set here.
        if (!c || c->state != Channel::State::Playing)
            return false;
        c->output->pause();
        c->state = Channel::State::Paused;
        return true;
    });
}

AudioEngine::Activity QtAudioEngine::channelIsActive(Handle stream) const {
    return onEngineThread<Activity>([this, stream] {
        const Channel* c = find(stream);
        if (!c)
            return Activity::Stopped;
        if (c->state == Channel::State::Playing)
            return Activity::Playing;
        // Ended is reported as Stopped.
        return c->state == Channel::State::Paused ? Activity::Paused : Activity::Stopped;
    });
}

qint64 QtAudioEngine::channelGetPosition(Handle stream) const {
    return onEngineThread<qint64>([this, stream]() -> qint64 {
        const Channel* c = find(stream);
        if (!c)
            return -1;
        if (c->decodeOnly)
            return c->readPosition;
        switch (c->state) {
            case Channel::State::Stopped:
                return 0;
            case Channel::State::Ended:
                return c->pcm.bytes.size();
            default:
                return c->output->position();
        }
    });
}

// Called on the engine thread through the finished connection. Only Playing turns into Ended, so a
// repeated or stale finished signal calls onEnd at most once per play.
void QtAudioEngine::channelFinished(Handle stream) {
    Channel* c = find(stream);
    if (!c || c->state != Channel::State::Playing)
        return;
    c->state = Channel::State::Ended;
    if (c->onEnd)
        c->onEnd();
}
