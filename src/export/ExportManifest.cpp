/*
 * Reads and writes the export folder's manifest: a JSON record of format, options, account, stamps
 * for the index and one object per chat under its key. read throws UserError for an oversized or
 * unparsable file, a wrong kind, another version or an unsafe base name. write saves the same
 * fields through SaveTarget and leaves out empty optional ones, which read takes back as empty or
 * 0. stamp hashes a file, and matches is true only when a file's size and SHA-256 equal a recorded
 * stamp. Id lists are kept as comma-separated text.
 */
#include "export/ExportManifest.h"

#include "base/UserError.h"
#include "export/SaveTarget.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A larger file is treated as damaged, before readAll loads it.
constexpr qint64 kMaxManifestBytes = 64 * 1024 * 1024;

QJsonObject stampsObject(const QHash<QString, ExportManifest::FileStamp>& stamps) {
    QJsonObject object;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        object.insert(it.key(), QJsonObject{{QStringLiteral("size"), it.value().size},
                                            {QStringLiteral("sha256"), it.value().sha256}});
    return object;
}

QHash<QString, ExportManifest::FileStamp> stampsFrom(const QJsonObject& object) {
    QHash<QString, ExportManifest::FileStamp> stamps;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonObject value = it.value().toObject();
        // A missing size gives -1, which no real file size equals in matches.
        stamps.insert(it.key(), {value.value(QStringLiteral("size")).toInteger(-1),
                                 value.value(QStringLiteral("sha256")).toString()});
    }
    return stamps;
}

// Example: {3, 17} gives "3,17"; an empty list gives "".
QString idsText(const QList<qint64>& ids) {
    QString text;
    for (const qint64 id : ids) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(id);
    }
    return text;
}

// Empty parts and non-numbers are dropped: "3,,x,17" gives {3, 17}.
QList<qint64> idsFrom(const QString& text) {
    QList<qint64> ids;
    for (const QStringView part : QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.toLongLong(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QJsonObject missingObject(const ExportManifest::MissingMedia& missing) {
    QJsonObject object;
    // Empty lists are left out; a missing key reads back as an empty list.
    if (!missing.pictures.isEmpty())
        object.insert(QStringLiteral("pictures"), idsText(missing.pictures));
    if (!missing.voices.isEmpty())
        object.insert(QStringLiteral("voices"), idsText(missing.voices));
    if (!missing.videos.isEmpty())
        object.insert(QStringLiteral("videos"), idsText(missing.videos));
    if (!missing.files.isEmpty()) {
        // "13.pdf": the extension is cleaned to letters and digits when it is used.
        QString text;
        for (const auto& [id, ext] : missing.files) {
            if (!text.isEmpty())
                text += QLatin1Char(',');
            text += QString::number(id) + QLatin1Char('.') + ext;
        }
        object.insert(QStringLiteral("files"), text);
    }
    return object;
}

ExportManifest::MissingMedia missingFrom(const QJsonObject& object) {
    ExportManifest::MissingMedia missing;
    missing.pictures = idsFrom(object.value(QStringLiteral("pictures")).toString());
    missing.voices = idsFrom(object.value(QStringLiteral("voices")).toString());
    missing.videos = idsFrom(object.value(QStringLiteral("videos")).toString());
    const QString files = object.value(QStringLiteral("files")).toString();
    for (const QStringView part : QStringView(files).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Split at the first dot: "13.pdf" gives id 13 and "pdf", "13.tar.gz" gives "tar.gz". A
        // part with no dot, or one that starts with a dot, fails dot > 0 and is skipped.
        const qsizetype dot = part.indexOf(QLatin1Char('.'));
        bool ok = false;
        const qint64 id = part.left(dot).toLongLong(&ok);
        if (ok && dot > 0)
            missing.files.append({id, part.mid(dot + 1).toString()});
    }
    return missing;
}

}  // namespace

bool ExportManifest::read(const QString& folder) {
    const QString path = QDir(folder).filePath(fileName());
    QFile file(path);
    // No manifest returns false; one that exists but cannot be used throws instead.
    if (!file.exists())
        return false;
    const QString damaged =
        QStringLiteral("导出记录 %1 已损坏，无法更新这个文件夹").arg(QDir::toNativeSeparators(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxManifestBytes)
        throw UserError(damaged);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A document that is not an object gives an empty root, so the kind check fails as well.
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError ||
        root.value(QStringLiteral("kind")) != QStringLiteral("talvik-export"))
        throw UserError(damaged);
    const int version = root.value(QStringLiteral("version")).toInt();
    // A version mismatch gets its own message, naming the version found.
    if (version != kVersion)
        throw UserError(QStringLiteral("导出记录 %1 的版本 %2 不被这个程序支持")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(version));
    format = root.value(QStringLiteral("format")).toString();
    options = root.value(QStringLiteral("options")).toString();
    account = root.value(QStringLiteral("account")).toString();
    indexStamps = stampsFrom(root.value(QStringLiteral("index")).toObject());
    // Cleared first, so a reused object holds only this file's chats.
    chats.clear();
    const QJsonObject list = root.value(QStringLiteral("chats")).toObject();
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        Chat chat;
        chat.baseName = object.value(QStringLiteral("base_name")).toString();
        chat.displayName = object.value(QStringLiteral("display_name")).toString();
        for (const QJsonValue& value : object.value(QStringLiteral("files")).toArray())
            chat.files.append(value.toString());
        // Missing numbers read as 0.
        chat.messages = object.value(QStringLiteral("messages")).toInteger();
        chat.firstTime = object.value(QStringLiteral("first_time")).toInteger();
        chat.lastTime = object.value(QStringLiteral("last_time")).toInteger();
        chat.lastLocalId = object.value(QStringLiteral("last_local_id")).toInteger();
        chat.mediaStamp = object.value(QStringLiteral("media_stamp")).toString();
        chat.pages = object.value(QStringLiteral("pages")).toInt();
        chat.rowsOnLastPage = object.value(QStringLiteral("rows_on_last_page")).toInt();
        chat.stamps = stampsFrom(object.value(QStringLiteral("stamps")).toObject());
        chat.missing = missingFrom(object.value(QStringLiteral("missing_media")).toObject());
        const QJsonObject added = object.value(QStringLiteral("media_added")).toObject();
        for (auto at = added.constBegin(); at != added.constEnd(); ++at) {
            QStringList links;
            for (const QJsonValue& link : at.value().toArray())
                links.append(link.toString());
            // Keys are decimal local ids; a key that is not a number reads as 0.
            chat.mediaAdded.insert(at.key().toLongLong(), links);
        }
        // A base name that could leave the folder is damage, not data to follow.
        if (chat.baseName.isEmpty() || chat.baseName.contains(QLatin1Char('/')) ||
            chat.baseName.contains(QLatin1Char('\\')) || chat.baseName.startsWith(QLatin1Char('.')))
            throw UserError(damaged);
        chats.insert(it.key(), chat);
    }
    return true;
}

void ExportManifest::write(const QString& folder) const {
    QJsonObject list;
    for (auto it = chats.cbegin(); it != chats.cend(); ++it) {
        const Chat& chat = it.value();
        QJsonObject object{{QStringLiteral("base_name"), chat.baseName},
                           {QStringLiteral("display_name"), chat.displayName},
                           {QStringLiteral("files"), QJsonArray::fromStringList(chat.files)},
                           {QStringLiteral("messages"), chat.messages},
                           {QStringLiteral("first_time"), chat.firstTime},
                           {QStringLiteral("last_time"), chat.lastTime},
                           {QStringLiteral("last_local_id"), chat.lastLocalId}};
        if (!chat.mediaStamp.isEmpty())
            object.insert(QStringLiteral("media_stamp"), chat.mediaStamp);
        // Pages and rows on the last page are written together, only when pages is above 0.
        if (chat.pages > 0) {
            object.insert(QStringLiteral("pages"), chat.pages);
            object.insert(QStringLiteral("rows_on_last_page"), chat.rowsOnLastPage);
        }
        if (!chat.stamps.isEmpty())
            object.insert(QStringLiteral("stamps"), stampsObject(chat.stamps));
        if (!chat.missing.isEmpty())
            object.insert(QStringLiteral("missing_media"), missingObject(chat.missing));
        if (!chat.mediaAdded.isEmpty()) {
            QJsonObject added;
            for (auto at = chat.mediaAdded.cbegin(); at != chat.mediaAdded.cend(); ++at)
                added.insert(QString::number(at.key()), QJsonArray::fromStringList(at.value()));
            object.insert(QStringLiteral("media_added"), added);
        }
        list.insert(it.key(), object);
    }
    const QJsonObject root{{QStringLiteral("kind"), QStringLiteral("talvik-export")},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("format"), format},
                           {QStringLiteral("options"), options},
                           {QStringLiteral("account"), account},
                           {QStringLiteral("index"), stampsObject(indexStamps)},
                           {QStringLiteral("chats"), list}};
    SaveTarget target(QDir(folder).filePath(fileName()));
    target.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    target.commit();
}

ExportManifest::FileStamp ExportManifest::stamp(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty stamp, which matches always rejects.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The device is read and hashed to its end.
    hash.addData(&file);
    return {file.size(), QString::fromLatin1(hash.result().toHex())};
}

bool ExportManifest::matches(const QString& path, const FileStamp& stamp) {
    if (stamp.isEmpty())
        return false;
    const QFileInfo info(path);
    // The size is checked first, so a file of the wrong size is never hashed.
    if (!info.isFile() || info.size() != stamp.size)
        return false;
    return ExportManifest::stamp(path).sha256 == stamp.sha256;
}
