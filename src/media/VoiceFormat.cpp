#include "media/VoiceFormat.h"

#include "media/AudToWav.h"

#include <QFile>

namespace VoiceFormat {

namespace {
constexpr char kSilkMagic[] = "#!SILK_V3";
constexpr qsizetype kSilkMagicSize = sizeof(kSilkMagic) - 1;
constexpr qint64 kSilkMaxBytes = qint64(2) * 1024 * 1024;
}  // namespace

Kind sniff(const QByteArray& head) {
    const QByteArrayView magic(kSilkMagic, kSilkMagicSize);
    if (head.startsWith(magic))
        return Kind::Silk;
    if (head.size() > kSilkMagicSize && head.at(0) == '\x02' &&
        QByteArrayView(head).sliced(1).startsWith(magic))
        return Kind::Silk;
    return Kind::Amr;
}

Kind sniffFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Amr;
    return sniff(file.read(kSilkMagicSize + 1));
}

qint64 maxBytes(Kind kind) {
    return kind == Kind::Silk ? kSilkMaxBytes : kAudMaxBytes;
}

qint64 statedMilliseconds(const QString& message) {
    static const QLatin1String attribute("voicelength=\"");
    const qsizetype tag = message.indexOf(QLatin1String("<voicemsg"));
    if (tag < 0)
        return -1;
    const qsizetype end = message.indexOf(QLatin1Char('>'), tag);
    const qsizetype at = message.indexOf(attribute, tag);
    if (at < 0 || (end >= 0 && at > end) || !message.at(at - 1).isSpace())
        return -1;
    const qsizetype start = at + attribute.size();
    const qsizetype close = message.indexOf(QLatin1Char('"'), start);
    if (close < 0 || close - start > 18)
        return -1;
    bool ok = false;
    const qint64 value = QStringView(message).mid(start, close - start).toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

}  // namespace VoiceFormat
