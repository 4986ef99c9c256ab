// Device file streams and the copy routine: open modes, read errors with their codes, seeks from
// the start, closing once, pieces read until full, and a departure in the middle of a copy.

#include "SimPhone.h"

#include "device/AMobileDeviceFileStream.h"
#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceError.h"
#include "device/DeviceGlobals.h"
#include "device/LocalFileStream.h"

#include <QtTest>

namespace {

// A stream in memory that hands out at most `limit` bytes per read and records what was asked.
class MemoryStream : public ByteStream {
  public:
    // Defaults to an empty buffer and a per-read cap of 1 << 30 bytes, far above any count these
    // tests pass, so reads are limited only by what remains.
    explicit MemoryStream(QByteArray data = {}, qint32 limit = 1 << 30)
        : m_data(std::move(data)), m_limit(limit) {}
    using ByteStream::Seek;
    using ByteStream::SetSize;
    // The using-declarations above keep the base class's other Seek and SetSize overloads visible,
    // which these overrides would otherwise hide.
    void SetSize(qint64 size) override { m_data.resize(size); }
    qint32 Read(void* buffer, qint32 count) override {
        // Each call logs the requested count before clamping, so tests see what the copy asked for
        // rather than what it got.
        asked.append(count);
        // Returns the smallest of the request, the cap and the bytes left, and 0 at the end of the
        // buffer. Example: count 61440, limit 25000 and 150000 bytes left give 25000.
        const qint32 n = qMin<qint64>(qMin(count, m_limit), m_data.size() - m_position);
        memcpy(buffer, m_data.constData() + m_position, n);
        m_position += n;
        return n;
    }
    // Writes always append and report the full count, whatever the current position.
    qint32 Write(const void* buffer, qint32 count) override {
        writes.append(count);
        m_data.append(static_cast<const char*>(buffer), count);
        return count;
    }
    // Applies each origin in the usual way: from the start, from the current position, or from the
    // end of the data.
    qint64 Seek(qint64 offset, SeekOrigin origin) override {
        m_position = origin == SeekOrigin::Beginning ? offset
                     : origin == SeekOrigin::Current ? m_position + offset
                                                     : m_data.size() + offset;
        return m_position;
    }
    const QByteArray& data() const { return m_data; }
    // Every count passed to Read, in call order.
    QList<qint32> asked;
    // Every count passed to Write, in call order.
    QList<qint32> writes;

  private:
    QByteArray m_data;
    qint32 m_limit;
    qint64 m_position = 0;
};

// Runs the work and returns the DeviceError's message, or an empty string when nothing is thrown.
// Other exception types are not caught here.
QString errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const DeviceError& error) {
        return error.message();
    }
    return {};
}

}  // namespace

class tst_DeviceStreams : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modesRefuseTheOtherDirection();
    void readCountMustBePositive();
    void openFailureCarriesCode();
    void readFailureCarriesEightDigits();
    void seeksCountFromTheStart();
    void destroyClosesOnce();
    void writeThenReadBack();
    void copyReadsPiecesUntilFull();
    void copyOfNothing();
    void copyStopsWhenReadsDry();
    void copyFromPhoneReportsProgress();
    void departureDuringCopyFailsCleanly();
    void localFileKeepsOldContentUntilCommitted();

  private:
    QTemporaryDir m_control;
    // Replaced in initTestCase by the control bound to m_control's folder.
    simdevice::SimControl m_sim{""};
    // Root of the simulated phone's file system: a phone path such as /data/small.txt is a file
    // under this folder.
    QTemporaryDir m_phone;
    // A fresh module for each test. Its reset in cleanup tears the device down.
    std::unique_ptr<TAMobileDeviceModule> m_module;
    // Taken from the module in init and not used after cleanup resets the module.
    TAMoblieDevice* m_device = nullptr;
};

// Runs once, so the two phone files written here are shared by every test.
void tst_DeviceStreams::initTestCase() {
    m_sim = simphone::control(m_control);
    simphone::useLayout("full");
    simphone::writeFile(m_phone.path() + "/data/big.bin", simphone::pattern(200000));
    simphone::writeFile(m_phone.path() + "/data/small.txt", "0123456789");
}

// The module is made active and initialised, the simulator is cleared and notifications are
// subscribed. Only then does the phone arrive, so the arrival comes after subscription and the
// phone is fetched as device 0.
void tst_DeviceStreams::init() {
    m_module = std::make_unique<TAMobileDeviceModule>();
    SetActiveDeviceModule(m_module.get());
    QVERIFY(m_module->InitialModule());
    QVERIFY(m_sim.reset());
    QVERIFY(m_module->Subscribe());
    QVERIFY(m_sim.arrive("streamer", m_phone.path().toStdString()));
    m_device = m_module->GetDevice(0);
    QVERIFY(m_device->Connect());
}

void tst_DeviceStreams::cleanup() {
    m_module.reset();
}

void tst_DeviceStreams::modesRefuseTheOtherDirection() {
    TAMobileDeviceFileStream reader(*m_device, "/data/small.txt", AFC_MODE_READ);
    char buffer[4] = {};
    // A read-mode stream rejects Write and a write-mode stream rejects Read, each with its own
    // message.
    QCOMPARE(errorOf([&] { reader.Write(buffer, 4); }), QString("Stream open for read only"));
    TAMobileDeviceFileStream writer(*m_device, "/data/new.txt", AFC_MODE_WRITE);
    QCOMPARE(errorOf([&] { writer.Read(buffer, 4); }), QString("Stream open for write only"));
}

void tst_DeviceStreams::readCountMustBePositive() {
    TAMobileDeviceFileStream reader(*m_device, "/data/small.txt", AFC_MODE_READ);
    char buffer[4] = {};
    // Zero and negative counts are both rejected with the same message.
    QCOMPARE(errorOf([&] { reader.Read(buffer, 0); }), QString("Stream Read Count error"));
    QCOMPARE(errorOf([&] { reader.Read(buffer, -5); }), QString("Stream Read Count error"));
}

void tst_DeviceStreams::openFailureCarriesCode() {
    // Calling calls() first empties the recorded log, so the check below sees only the open
    // attempt.
    m_sim.calls("streamer");
    const QString message =
        errorOf([&] { TAMobileDeviceFileStream missing(*m_device, "/data/none.txt", AFC_MODE_READ); });
    // The missing file's code is shown as 0x followed by eight hex digits.
    QCOMPARE(message, QString("AFCFileRefOpen failed with error 0x00000008"));
    // The half-built stream closes nothing.
    QCOMPARE(QString::fromStdString(m_sim.calls("streamer")), QString("AFCFileRefOpen"));
}

void tst_DeviceStreams::readFailureCarriesEightDigits() {
    // Arms a fault: reads of small.txt succeed for 4 bytes, then fail with code 1.
    QVERIFY(m_sim.failRead("streamer", "/small.txt", 4, 1));
    TAMobileDeviceFileStream reader(*m_device, "/data/small.txt", AFC_MODE_READ);
    char buffer[10] = {};
    // The first read stops at the fault and returns the 4 bytes it got instead of throwing. The
    // next read raises the error.
    QCOMPARE(reader.Read(buffer, 10), 4);
    QCOMPARE(errorOf([&] { reader.Read(buffer, 6); }), QString("AFCFileRefRead error = 0x00000001"));
    // The raw code is still readable after the throw.
    QCOMPARE(reader.LastErrCode(), 1);
    // A failure at offset 0 with a high code: the message keeps the top bit and uses uppercase hex
    // digits.
    QVERIFY(m_sim.failRead("streamer", "/small.txt", 0, 0xE800002A));
    TAMobileDeviceFileStream again(*m_device, "/data/small.txt", AFC_MODE_READ);
    QCOMPARE(errorOf([&] { again.Read(buffer, 1); }), QString("AFCFileRefRead error = 0xE800002A"));
}

void tst_DeviceStreams::seeksCountFromTheStart() {
    TAMobileDeviceFileStream reader(*m_device, "/data/small.txt", AFC_MODE_READ);
    char c = 0;
    // The origin is ignored. End with offset 3 lands at byte 3 of "0123456789", so the read yields
    // '3'.
    QCOMPARE(reader.Seek(qint64(3), SeekOrigin::End), qint64(3));
    QCOMPARE(reader.Read(&c, 1), 1);
    QCOMPARE(c, '3');
    // After reading byte 3 the position is 4, yet Current with offset 7 lands at 7, not 11.
    QCOMPARE(reader.Seek(qint64(7), SeekOrigin::Current), qint64(7));
    QCOMPARE(reader.Read(&c, 1), 1);
    QCOMPARE(c, '7');
    // The 32-bit overload with origin 1 behaves the same way and lands at offset 2.
    QCOMPARE(reader.Seek(qint32(2), qint16(1)), 2);
    QCOMPARE(reader.Read(&c, 1), 1);
    QCOMPARE(c, '2');
    // The size found by seeking to the end is therefore always 0.
    QCOMPARE(reader.GetSize(), qint64(0));
}

void tst_DeviceStreams::destroyClosesOnce() {
    // Created on the heap so Destroy can be called twice and the object then deleted, checking
    // that no later path closes the handle again.
    auto* reader = new TAMobileDeviceFileStream(*m_device, "/data/small.txt", AFC_MODE_READ);
    QVERIFY(reader->Handle() != 0);
    // Drains the open call from the log.
    m_sim.calls("streamer");
    reader->Destroy();
    QCOMPARE(reader->Handle(), qint64(0));
    reader->Destroy();
    delete reader;
    // Three chances to close produced exactly one close.
    QCOMPARE(QString::fromStdString(m_sim.calls("streamer")), QString("AFCFileRefClose"));
}

void tst_DeviceStreams::writeThenReadBack() {
    const QByteArray content = simphone::pattern(70000, 3);
    {
        TAMobileDeviceFileStream writer(*m_device, "/data/written.bin", AFC_MODE_WRITE);
        quint64 reported = 0;
        // Progress steps are summed and must add up to every byte written.
        writer.OnProgressStep = [&](TAMobileDeviceHandleStream*, quint32 step) { reported += step; };
        writer.WriteBuffer(content.constData(), content.size());
        QCOMPARE(reported, quint64(content.size()));
        // Truncates the phone file to 60000 bytes. A LastErrCode of 0 shows the size call
        // succeeded.
        writer.SetSize(qint64(60000));
        QCOMPARE(writer.LastErrCode(), 0);
    }
    // The writer's scope has ended, so the host file is read only after the stream is gone.
    QFile file(m_phone.path() + "/data/written.bin");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content.left(60000));
}

void tst_DeviceStreams::copyReadsPiecesUntilFull() {
    const QByteArray content = simphone::pattern(150000);
    // Source reads are capped at 25000 bytes, which forces several reads per piece.
    MemoryStream source(content, 25000);
    MemoryStream destination;
    QCOMPARE(destination.CopyFrom(source, content.size()), qint64(content.size()));
    QCOMPARE(destination.data(), content);
    // Pieces of 61,440 bytes, each filled by reads asking for what remains of it.
    QCOMPARE(destination.writes, (QList<qint32>{61440, 61440, 27120}));
    // Trace: each full piece asks for 61440 and gets 25000, asks for 36440 and gets 25000, then
    // asks for 11440. The last piece is 150000 - 2 x 61440 = 27120, so it asks for 27120 and then
    // 2120.
    QCOMPARE(source.asked, (QList<qint32>{61440, 36440, 11440, 61440, 36440, 11440, 27120, 2120}));
}

void tst_DeviceStreams::copyOfNothing() {
    MemoryStream source(QByteArray("abc"));
    MemoryStream destination;
    // A count of 0 returns 0 without a single read or write.
    QCOMPARE(destination.CopyFrom(source, 0), qint64(0));
    QVERIFY(source.asked.isEmpty());
    QVERIFY(destination.data().isEmpty());
}

void tst_DeviceStreams::copyStopsWhenReadsDry() {
    MemoryStream source(QByteArray(100, 'x'));
    MemoryStream destination;
    // Asking for 101 bytes from a 100-byte source: the first read returns 100, the next returns 0,
    // and a read of nothing raises the error.
    QCOMPARE(errorOf([&] { destination.CopyFrom(source, 101); }), QString("Stream read error"));
    // The unfilled piece is not written.
    QVERIFY(destination.data().isEmpty());
}

void tst_DeviceStreams::copyFromPhoneReportsProgress() {
    TAMobileDeviceFileStream reader(*m_device, "/data/big.bin", AFC_MODE_READ);
    QList<quint32> steps;
    // Each step is reported by the stream being read, so the sender must be the reader itself.
    reader.OnProgressStep = [&](TAMobileDeviceHandleStream* sender, quint32 step) {
        QCOMPARE(sender, &reader);
        steps.append(step);
    };
    MemoryStream destination;
    // Starts explicitly from offset 0 before the copy.
    reader.SetPosition(0);
    destination.CopyFrom(reader, 200000);
    QCOMPARE(destination.data(), simphone::pattern(200000));
    // Device reads are not capped, so each piece takes one read and one step: 3 x 61440 = 184320
    // bytes, and 200000 - 184320 = 15680.
    QCOMPARE(steps, (QList<quint32>{61440, 61440, 61440, 15680}));
}

void tst_DeviceStreams::departureDuringCopyFailsCleanly() {
    TAMobileDeviceFileStream reader(*m_device, "/data/big.bin", AFC_MODE_READ);
    bool pulled = false;
    // The cable comes out after the first piece: the library's notification thread disconnects
    // the device while this thread is in the middle of the copy.
    reader.OnProgressStep = [&](TAMobileDeviceHandleStream*, quint32) {
        // Only the first step pulls the phone. Later steps do nothing.
        if (!pulled) {
            pulled = true;
            QVERIFY(m_sim.leave("streamer"));
        }
    };
    MemoryStream destination;
    const QString message = errorOf([&] { destination.CopyFrom(reader, 200000); });
    // Only the prefix is checked, not the code itself.
    QVERIFY2(message.startsWith("AFCFileRefRead error = 0x"), qPrintable(message));
    QVERIFY(!m_device->Connected());
    // Only the first piece, written before the departure, reaches the destination.
    QCOMPARE(destination.data().size(), 61440);
    QStringList names;
    // With the device gone, listing a folder yields no names and does not throw.
    m_device->GetFiles("/data", names);
    QVERIFY(names.isEmpty());
}

void tst_DeviceStreams::localFileKeepsOldContentUntilCommitted() {
    QTemporaryDir local;
    const QString path = local.path() + "/kept.txt";
    simphone::writeFile(path, "old");
    {
        LocalFileStream stream(path);
        // Writing without Commit and then leaving the scope keeps the old content.
        stream.WriteBuffer("new content", 11);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    file.close();
    {
        LocalFileStream stream(path);
        stream.WriteBuffer("new content", 11);
        // After Commit, the file holds the new content once the stream is gone.
        stream.Commit();
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new content"));
    // A path whose folders don't exist fails in the constructor with a DeviceError.
    const QString message = errorOf([&] { LocalFileStream bad(local.path() + "/no/such/dir/f"); });
    QVERIFY(!message.isEmpty());
}

// Runs with a core application object only, since no widgets are used.
QTEST_GUILESS_MAIN(tst_DeviceStreams)
#include "tst_DeviceStreams.moc"
