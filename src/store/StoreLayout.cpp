/*
 * Builds the paths of an account's store (database, message shards and media files named by chat
 * hash and local id) and checks names and files before they are opened. The path builders only
 * join text and never touch the disk. The checks look at names, cleaned absolute paths, resolved
 * links and file types, so that a name taken from a record cannot lead outside the account folder.
 * Chat hashes and table names share Md5Hex.
 */
#include "store/StoreLayout.h"

#include "store/Md5Hex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcStoreLayout, "talvik.store.layout")

namespace StoreLayout {

namespace {
const QChar kSep = QDir::separator();

// A separator is added only between parts and only when the path does not already end in one, so
// "acct/" joined with "DB" gives "acct/DB", not "acct//DB".
QString join(std::initializer_list<QString> parts) {
    QString path;
    for (const QString& part : parts) {
        if (!path.isEmpty() && !path.endsWith(kSep))
            path += kSep;
        path += part;
    }
    return path;
}
}  // namespace

// A name of kAccountCodeLength zeros. isAccountFolderName refuses it, and accepts any other name
// of that length whatever its characters.
QString zeroAccountName() {
    return QString(kAccountCodeLength, QLatin1Char('0'));
}

bool isAccountFolderName(const QString& name) {
    return name.size() == kAccountCodeLength && name != zeroAccountName();
}

QString accountPath(const QString& recordFolder, const QString& accountCode) {
    // The result ends with a separator, so join adds none before "DB".
    return recordFolder + kSep + accountCode + kSep;
}

QString chatTableName(const QString& userName) {
    return QStringLiteral("Chat_") + Md5Hex(userName);
}

QString databasePath(const QString& accountPath) {
    return join({accountPath, QStringLiteral("DB"), QStringLiteral("MM.sqlite")});
}

QString contactDatabaseName() {
    return QStringLiteral("WCDB_Contact.sqlite");
}

int messageShardNumber(const QString& fileName) {
    // Only one to four digits match. "message_01.sqlite" gives 1, while "message_12345.sqlite" and
    // "message_a.sqlite" give -1 and are left out.
    static const QRegularExpression pattern(QStringLiteral("^message_([0-9]{1,4})\\.sqlite$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QStringList messageShardPaths(const QString& databaseFolder) {
    QDir folder(databaseFolder);
    QList<std::pair<int, QString>> shards;
    // FIFOs, devices, folders and broken links of the name are listed too, so that the reader names
    // them as damaged instead of passing them over.
    for (const QString& name :
         folder.entryList({QStringLiteral("message_*.sqlite")},
                          QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const int number = messageShardNumber(name);
        if (number >= 0)
            shards.append({number, folder.filePath(name)});
    }
    // Sorting the pairs orders shards by number, not by name, so message_10 comes after message_9.
    // Equal numbers, such as message_1 and message_01, fall back to path order.
    std::sort(shards.begin(), shards.end());
    QStringList paths;
    for (const auto& shard : shards)
        paths.append(shard.second);
    return paths;
}

QString picturePath(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return join({accountPath, QStringLiteral("Img"), chatHash, localId + QStringLiteral(".pic")});
}

QString partialPicturePath(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return join({accountPath, QStringLiteral("Img"), chatHash, localId + QStringLiteral(".pic.dftemp")});
}

QString thumbnailPath(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return join({accountPath, QStringLiteral("Img"), chatHash, localId + QStringLiteral(".pic_thum")});
}

QString voicePath(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return join({accountPath, QStringLiteral("Audio"), chatHash, localId + QStringLiteral(".aud")});
}

QString avatarPath(const QString& accountPath, const QString& chatHash) {
    return join({accountPath, QStringLiteral("Usr"), chatHash + QStringLiteral(".pic_usr")});
}

QString videoPath(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return join({accountPath, QStringLiteral("Video"), chatHash, localId + QStringLiteral(".mp4")});
}

QString videoThumbnailPath(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return join({accountPath, QStringLiteral("Video"), chatHash, localId + QStringLiteral(".video_thum")});
}

QString attachmentPath(const QString& accountPath, const QString& chatHash, const QString& localId,
                       const QString& extension) {
    return join({accountPath, QStringLiteral("OpenData"), chatHash, localId + QLatin1Char('.') + extension});
}

QString locationThumbnailPath(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return join({accountPath, QStringLiteral("Location"), chatHash, localId + QStringLiteral(".pic_thum")});
}

bool isSafeName(const QString& name) {
    // An empty name, "." and "..", any slash or backslash, or a NUL refuses the name, so what
    // passes stays a single path component.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isUnder(const QString& folder, const QString& path) {
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    // cleanPath folds any ".." before the comparison, so "x/../../y" fails. The appended '/' keeps
    // "/a/acct2" from counting as under "/a/acct". A root of "/" accepts every path except itself.
    const QString cleaned = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    return cleaned.startsWith(root + QLatin1Char('/')) || (root == QLatin1String("/") && cleaned != root);
}

bool resolvesInsideAccount(const QString& accountPath, const QString& file) {
    // canonicalFilePath resolves links and is empty for a missing file, so a missing target or a
    // missing root is refused with the warning.
    const QString root = QFileInfo(accountPath).canonicalFilePath();
    const QString target = QFileInfo(file).canonicalFilePath();
    if (!root.isEmpty() && target.startsWith(root + QLatin1Char('/')))
        return true;
    qCWarning(lcStoreLayout, "%s leads out of the record folder; taken as missing", qUtf8Printable(file));
    return false;
}

QString databaseFileProblem(const QString& accountPath, const QString& file) {
    const QFileInfo info(file);
    // A broken link does not exist as a file, yet it is reported below as a link, not as missing.
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("文件不存在");
    if (info.isSymLink()) {
        const QString root = QFileInfo(accountPath).canonicalFilePath();
        const QString target = info.canonicalFilePath();
        if (root.isEmpty() || target.isEmpty() || !target.startsWith(root + QLatin1Char('/')))
            return QStringLiteral("是指向帐号目录之外的链接，未读取");
    }
    struct stat status {};
    // stat follows links, so a link inside the account that leads to a folder, FIFO or device is
    // caught here too. A failed stat counts as not a regular file.
    if (::stat(QFile::encodeName(file).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return QStringLiteral("不是普通文件（文件夹、管道或设备），无法读取");
    return {};
}

bool isPlainFileInsideAccount(const QString& accountPath, const QString& file) {
    const QFileInfo info(file);
    // isFile follows links, so the file itself is refused as a link first. Then both the lexical
    // check and the resolved check must pass.
    if (info.isSymLink() || !info.isFile())
        return false;
    // A folder on the way may still be a link: the resolved path must stay inside the account too.
    return isUnder(accountPath, file) && resolvesInsideAccount(accountPath, file);
}

QStringList pictureCandidates(const QString& accountPath, const QString& chatHash, const QString& localId) {
    // The candidates are in order of preference: full picture, partial download, thumbnail.
    return {picturePath(accountPath, chatHash, localId), partialPicturePath(accountPath, chatHash, localId),
            thumbnailPath(accountPath, chatHash, localId)};
}

// No separator is added, so the prefix has to carry any it needs.
QString transferStorePath(const QString& recdPrefix) {
    return recdPrefix + QStringLiteral("WxRecList");
}

}  // namespace StoreLayout
