#pragma once

#include <QByteArray>
#include <QString>

// Which codec a voice message file holds, told by its first bytes rather than by the message's
// XML, which older records leave out and newer ones get wrong.
namespace VoiceFormat {

enum class Kind {
    Amr,  // narrow-band AMR frames, with or without the "#!AMR\n" header; also anything unknown
    Silk  // "#!SILK_V3", optionally after one 0x02 byte
};

Kind sniff(const QByteArray& head);
// Reads only the first bytes of the file; a file that cannot be read counts as AMR, whose
// converter reports the failure as before.
Kind sniffFile(const QString& path);

// Larger files are refused before conversion. AMR keeps its old limit; SILK at the app's bit rates
// needs about 2.5 kB a second, and a 60-second message encoded at silk-wasm's rate is about 220 kB.
qint64 maxBytes(Kind kind);

// The length a voice message's XML states (<voicemsg voicelength="ms" …>), in milliseconds; -1
// when it states none that is a plain number.
qint64 statedMilliseconds(const QString& message);

}  // namespace VoiceFormat
