/*
 * Decides what a double-click on a message row opens, and supplies the file helpers and the box
 * texts the caller shows. decide first switches on the raw type for the types it settles by type
 * alone. For types that MessageKindTable reads by kind, it parses the stored message with
 * MessageKinds::read and picks the window from the parsed kind. attachmentFile, copyName and
 * saveCopy serve the File kind: they find the record folder's file, name a copy and write it.
 */
#include "browse/MessageOpen.h"

#include "browse/ChatAttachments.h"
#include "browse/MessageKindTable.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

namespace Type = MessageKindTable::Type;

// The most characters a copy's name keeps before its extension is added.
constexpr qsizetype kMaxCopyName = 120;

}  // namespace

MessageOpen MessageOpen::decide(const Row& row, const QString& accountPath, const QString& chatHash) {
    MessageOpen open;
    const int type = row.type.toInt();
    switch (type) {
        case Type::kText:
        case Type::kMail:
        case Type::kFriendSuggestion:
            open.text = row.content.toString();
            return open;
        case Type::kPicture:
            open.kind = Kind::PictureViewer;
            return open;
        case Type::kVoice: {
            const QString localId = row.localId.toString();
            open.voicePath = StoreLayout::voicePath(accountPath, chatHash, localId);
            // A voice counts as found only when the local id is a safe name, the path is a regular
            // file and the path stays inside the account. voicePath is kept in the MissingVoice
            // case too.
            const bool found = StoreLayout::isSafeName(localId) && QFileInfo(open.voicePath).isFile() &&
                               StoreLayout::resolvesInsideAccount(accountPath, open.voicePath);
            open.kind = found ? Kind::VoicePlayer : Kind::MissingVoice;
            return open;
        }
        case Type::kSticker:
        case Type::kCall:
        case Type::kSystemText:
            // These show the stored message column rather than the grid's content column.
            open.text = row.message.toString();
            return open;
        default:
            break;
    }
    // Types the message reader turns into their own kinds; every other type keeps what a
    // double-click showed before.
    if (!MessageKindTable::readByKind(type)) {
        // Any other type shows the text the grid shows.
        open.text = row.content.toString();
        return open;
    }
    open.parsed = MessageKinds::read(type, row.message.toString());
    // The parsed display text is the default, so a kind that opens no window of its own still
    // shows readable text.
    open.text = open.parsed.displayText;
    using MK = MessageKinds::Kind;
    switch (open.parsed.kind) {
        case MK::Video:
            open.kind = Kind::VideoPlayer;
            open.localId = row.localId.toString();
            return open;
        case MK::File:
            open.attachmentPath =
                attachmentFile(accountPath, chatHash, row.localId.toString(), open.parsed.fileExt);
            open.localId = row.localId.toString();
            // An empty path from ChatAttachments means the file is missing or may not be used.
            open.kind = open.attachmentPath.isEmpty() ? Kind::MissingFile : Kind::File;
            return open;
        case MK::Link:
        case MK::Music:
        case MK::MiniProgram:
            // Only a web address is offered to the browser; any other shows as text.
            if (MessageKinds::isWebUrl(open.parsed.url))
                open.kind = Kind::Link;
            return open;
        case MK::ForwardedRecord:
            open.kind = Kind::ForwardedRecord;
            return open;
        case MK::Location:
            open.kind = Kind::Location;
            // Replaces the one-line display text with the multi-line place, address and
            // coordinates.
            open.text = locationText(open.parsed);
            return open;
        default:
            return open;
    }
}

QString MessageOpen::attachmentFile(const QString& accountPath, const QString& chatHash,
                                    const QString& localId, const QString& extension) {
    return ChatAttachments(accountPath, chatHash).file(localId, extension);
}

QString MessageOpen::copyName(const MessageKinds::Parsed& file, const QString& localId) {
    QString name;
    for (const QChar c : file.fileName.isEmpty() ? file.title : file.fileName) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            continue;
        name += c;
    }
    name = name.trimmed();
    // Leading dots are removed, so "..notes" becomes "notes".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Trimmed again, because the cut may end on a space.
    name = name.left(kMaxCopyName).trimmed();
    const QString ext = MessageKinds::cleanExtension(file.fileExt);
    if (name.isEmpty())
        name = StoreLayout::isSafeName(localId) ? localId : QStringLiteral("file");
    // The extension is added unless the name already ends with it, ignoring case. "Report.PDF"
    // stays as it is; "Report" becomes "Report.pdf".
    if (!ext.isEmpty() && !name.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive))
        name += QLatin1Char('.') + ext;
    return name;
}

bool MessageOpen::saveCopy(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces target only on commit(). cancelWriting()
    // discards the temporary file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        // Copies in 64 KiB chunks: a negative read is an error and zero is the end of the file.
        const qint64 read = in.read(buffer, sizeof buffer);
        if (read < 0) {
            out.cancelWriting();
            return false;
        }
        if (read == 0)
            break;
        // A short write counts as a failure, just as an error does.
        if (out.write(buffer, read) != read) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

QString MessageOpen::missingVoiceText() {
    return QStringLiteral("该条语音丢失，请尝试重新导出！");
}

QString MessageOpen::missingFileText(const MessageKinds::Parsed& file) {
    return QStringLiteral("该文件不在记录文件夹中：") +
           (file.fileName.isEmpty() ? file.title : file.fileName);
}

QString MessageOpen::fileQuestion(const MessageKinds::Parsed& file) {
    QString text = file.fileName.isEmpty() ? file.title : file.fileName;
    if (file.fileSize >= 0)
        text += QStringLiteral(" (") + MessageKinds::sizeText(file.fileSize) + QLatin1Char(')');
    return text + QStringLiteral("\n\n是：用默认程序打开\n否：另存为…");
}

QString MessageOpen::copyFailedText() {
    return QStringLiteral("保存文件失败");
}

QString MessageOpen::linkQuestion(const MessageKinds::Parsed& link) {
    QString text = link.title.trimmed();
    if (!link.sourceName.trimmed().isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + link.sourceName.trimmed();
    if (!text.isEmpty())
        text += QStringLiteral("\n\n");
    return text + link.url.trimmed() + QStringLiteral("\n\n在浏览器中打开该链接？");
}

QString MessageOpen::locationText(const MessageKinds::Parsed& location) {
    QStringList lines;
    if (!location.placeName.trimmed().isEmpty())
        lines << location.placeName.trimmed();
    if (!location.address.trimmed().isEmpty())
        lines << location.address.trimmed();
    if (location.hasCoordinates) {
        lines << QStringLiteral("纬度 %1，经度 %2")
                     .arg(QString::number(location.latitude, 'f', 6),
                          QString::number(location.longitude, 'f', 6));
    }
    // With no place, address or coordinates, the one-line display text is used.
    if (lines.isEmpty())
        lines << location.displayText;
    return lines.join(QLatin1Char('\n'));
}

QString MessageOpen::mapUrl(const MessageKinds::Parsed& location) {
    if (!location.hasCoordinates)
        return {};
    const QString lat = QString::number(location.latitude, 'f', 6);
    const QString lon = QString::number(location.longitude, 'f', 6);
    // Each coordinate is used twice: for the marker and for the map centre at zoom 16.
    return QStringLiteral("https://www.openstreetmap.org/?mlat=%1&mlon=%2#map=16/%1/%2").arg(lat, lon);
}
