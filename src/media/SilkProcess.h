#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <memory>

class QProcess;

// A Node process running our SILK script (silk-wasm inside), started on first use and kept for
// every later request, so an export of many messages pays Node's start-up once. Requests are sent
// as bytes on stdin, never as file names, and no shell is involved. A request that takes longer
// than the timeout kills the process; the next request starts a fresh one.
class SilkProcess {
  public:
    struct Setup {
        QString node;    // the Node program; empty when none was found
        QString script;  // talvik-silk.js, with silk-wasm in node_modules beside it
        int timeoutMs = 15000;

        // Node from PATH and the script installed beside the program (or in the build tree).
        static Setup forProgram();
    };

    enum class Status {
        Ok,
        Missing,  // Node, the script or silk-wasm cannot be run
        Failed    // the data did not decode, or the request timed out
    };

    struct Answer {
        Status status = Status::Failed;
        QByteArray data;  // decode: s16le mono PCM at 24000 Hz; encode: a SILK file
        bool damaged = false;
        QString error;
    };

    static constexpr int kOutputRate = 24000;

    explicit SilkProcess(Setup setup);
    SilkProcess(const SilkProcess&) = delete;
    SilkProcess& operator=(const SilkProcess&) = delete;
    ~SilkProcess();

    // timeoutMs: this request's limit; negative for the setup's.
    Answer decode(const QByteArray& voice, int timeoutMs = -1);
    Answer encode(const QByteArray& pcm, int sampleRate);

    // What to install, for a Missing answer; names the part that is missing.
    static QString installHint();

    // The time a decode may take for a message that states its length (voicelength, in ms):
    // decoding runs far faster than playing, so a short message gets a short limit and a crafted
    // file that stalls the decoder costs seconds, not the full limit. Unknown or negative lengths,
    // and long ones, get the setup's limit.
    static int decodeTimeoutMs(qint64 statedMs, int setupTimeoutMs);
    static constexpr int kMinDecodeMs = 5000;

  private:
    Answer request(const QByteArray& header, const QByteArray& body, int timeoutMs);
    bool start(QString* error);
    void stop();
    bool readLine(QByteArray* line, const QDeadlineTimer& deadline);
    bool readBytes(qint64 count, QByteArray* out, const QDeadlineTimer& deadline);
    bool waitForOutput(const QDeadlineTimer& deadline);

    Setup m_setup;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
};
