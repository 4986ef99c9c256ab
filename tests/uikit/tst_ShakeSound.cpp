/*
 * Checks ShakeSound::wavBytes by reading the header fields at their fixed little-endian offsets in
 * a 44-byte RIFF/WAVE header, then measuring the length and loudness of the samples.
 */
#include "uikit/ShakeSound.h"

#include <QTest>
#include <QtEndian>

class TestShakeSound : public QObject {
    Q_OBJECT
  private slots:
    // The generated sound is a WAV that players accept: a consistent RIFF header, PCM 16-bit mono,
    // and audible samples of about the shake's length.
    void isPlayablePcm() {
        const QByteArray wav = ShakeSound::wavBytes();
        QVERIFY(wav.startsWith("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // Offsets: 4 holds the RIFF size (total minus 8), 20 holds format 1 (PCM), 22 holds 1
        // channel, 24 holds the rate, 34 holds 16 bits, and 40 holds the data size (total minus
        // 44).
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
        const quint32 rate = qFromLittleEndian<quint32>(wav.constData() + 24);
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        const quint32 dataSize = qFromLittleEndian<quint32>(wav.constData() + 40);
        QCOMPARE(dataSize, quint32(wav.size() - 44));
        // There are two bytes per mono 16-bit sample, so seconds = dataSize / 2 / rate. For
        // example, 44100 bytes at 44100 Hz gives 0.5.
        const double seconds = double(dataSize) / 2 / rate;
        QVERIFY2(seconds > 0.3 && seconds < 0.7, qPrintable(QString::number(seconds)));
        int peak = 0;
        for (quint32 i = 0; i < dataSize / 2; ++i)
            peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i))));
        QVERIFY(peak > 4000);
    }
};

QTEST_APPLESS_MAIN(TestShakeSound)
#include "tst_ShakeSound.moc"
