/*
 * Tells SILK voice files from everything else by their first bytes, gives each kind's size limit,
 * and reads the length a voice message's XML states.
 */
#include "media/VoiceFormat.h"

#include "media/AudToWav.h"

#include "base/BoundedXml.h"

#include <QFile>

namespace VoiceFormat {

namespace {
constexpr char kSilkMagic[] = "#!SILK_V3";
// The literal's size without its terminating null, which is the length of the magic text alone.
constexpr qsizetype kSilkMagicSize = sizeof(kSilkMagic) - 1;
constexpr qint64 kSilkMaxBytes = qint64(2) * 1024 * 1024;
}  // namespace

Kind sniff(const QByteArray& head) {
    const QByteArrayView magic(kSilkMagic, kSilkMagicSize);
    if (head.startsWith(magic))
        return Kind::Silk;
    // The second form has one 0x02 byte before the magic, so the head must be longer than the
    // magic before the bytes after it are checked.
    if (head.size() > kSilkMagicSize && head.at(0) == '\x02' &&
        QByteArrayView(head).sliced(1).startsWith(magic))
        return Kind::Silk;
    return Kind::Amr;
}

Kind sniffFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Amr;
    // One byte more than the magic is enough to recognise either form.
    return sniff(file.read(kSilkMagicSize + 1));
}

qint64 maxBytes(Kind kind) {
    return kind == Kind::Silk ? kSilkMaxBytes : kAudMaxBytes;
}

qint64 statedMilliseconds(const QString& message) {
    // A group's body starts with its member's "<name>:\n"; the markup starts at its first "<".
    const qsizetype start = message.indexOf(QLatin1Char('<'));
    if (start < 0)
        return -1;
    const BoundedXml tree(message.sliced(start));
    bool ok = false;
    // Text that is not a whole number leaves ok false; that case and a negative value both give
    // -1.
    const qint64 value = tree.attribute(tree.find(tree.root(), u"voicemsg"), u"voicelength").toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

}  // namespace VoiceFormat
