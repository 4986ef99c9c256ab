/*
 * Turns the bytes of the update server's answer into an UpdateInfo. The text is decoded, and the
 * lines of its [UpdateInfo] section are gathered into a lower-cased key map. parse then copies the
 * known keys over the defaults. The remaining methods derive the notice, download, advert and
 * version decisions from those fields alone, and accept links only through isWebAddress.
 */
#include "online/UpdateInfo.h"

#include "base/SmallFile.h"
#include "online/Cp936.h"
#include "online/VersionCode.h"
#include "online/WebAddress.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace {

// The largest body a fetch keeps (FetchOptions::maxBodyBytes).
constexpr qint64 kMaxAnswerBytes = 64 * 1024 * 1024;

QString decodeAnswer(const QByteArray& bytes) {
    // Stateless, so hasError reports any invalid sequence in the whole buffer; one bad byte sends
    // all of it to code page 936, and a byte-order mark is stripped only on the UTF-8 path.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return decodeCp936(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Keys of the "[UpdateInfo]" section, lower-cased; the first occurrence of a key wins, as with
// the classic INI readers.
QHash<QString, QString> sectionValues(const QString& text) {
    QHash<QString, QString> values;
    bool inSection = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        // Trimming also drops the carriage return that splitting on line feeds leaves at the end
        // of CRLF lines.
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(u"UpdateInfo", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 skips lines without '=' and lines whose key would be empty, such as "=value".
        if (!inSection || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (!values.contains(key))
            values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

}  // namespace

UpdateInfo UpdateInfo::parse(const QByteArray& bytes) {
    const QHash<QString, QString> values = sectionValues(decodeAnswer(bytes));
    UpdateInfo info;
    auto text = [&](const char16_t* key, QString& target) {
        const auto it = values.constFind(QString::fromUtf16(key).toLower());
        if (it != values.constEnd())
            target = it.value();
    };
    text(u"AppExt", info.AppExt);
    text(u"upUrl", info.upUrl);
    text(u"Quit", info.Quit);
    text(u"Uptip", info.Uptip);
    text(u"alertnoticm", info.alertnoticm);
    text(u"alerturl", info.alerturl);
    text(u"onekey", info.onekey);
    text(u"SExbut", info.SExbut);
    text(u"adpic", info.adpic);
    text(u"adurl", info.adurl);
    QString number;
    bool ok = false;
    text(u"AppVerCode", number);
    if (const qint64 code = number.toLongLong(&ok); ok)
        info.AppVerCode = code;
    // Without clearing, a missing adheight would leave the AppVerCode text in number, and a value
    // like 20130609 would then parse as the advert height.
    number.clear();
    text(u"adheight", number);
    if (const int height = number.toInt(&ok); ok)
        info.adheight = height;
    return info;
}

UpdateInfo UpdateInfo::read(const QString& path) {
    const std::optional<QByteArray> bytes = SmallFile::read(path, kMaxAnswerBytes, SmallFile::Links::Refuse);
    return bytes ? parse(*bytes) : UpdateInfo();
}

QString UpdateInfo::noticeDigest() const {
    // Digest of the UTF-8 bytes: two different Chinese notices of the same length must differ.
    return QString::fromLatin1(
        QCryptographicHash::hash(alertnoticm.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString UpdateInfo::noticePage() const {
    return alerturl.size() > 5 && isWebAddress(alerturl) ? alerturl : QString();
}

QString UpdateInfo::advertFileName() const {
    QString name = adpic;
    // lastIndexOf gives -1 when a separator is absent, so cut + 1 is 0 and the whole text stays;
    // "pics/a\b.png" gives "b.png", and a trailing separator gives an empty name.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

bool UpdateInfo::offersNewVersion() const {
    // AppExt lists versions to leave out: with "20130608" inside it, no offer is made even when
    // AppVerCode is higher.
    return !AppExt.contains(versionCodeText()) && AppVerCode > kVersionCode;
}

QString UpdateInfo::newVersionMessage() const {
    QString message = QStringLiteral("程序已有新版本，请下载升级！\r当前版本号：") + versionCodeText() +
                      QStringLiteral("\r新版本号：") + QString::number(AppVerCode);
    if (Uptip.size() > 1)
        message += QStringLiteral("\r更新内容：") + Uptip;
    return message;
}

QString UpdateInfo::downloadPage() const {
    return upUrl.size() > 2 && isWebAddress(upUrl) ? upUrl : QString();
}
