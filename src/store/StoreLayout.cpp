#include "store/StoreLayout.h"

#include "store/Md5Hex.h"

#include <QDir>
#include <QStringList>

namespace StoreLayout {

namespace {
const QChar kSep = QDir::separator();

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

QString zeroAccountName() {
    return QString(kAccountCodeLength, QLatin1Char('0'));
}

bool isAccountFolderName(const QString& name) {
    return name.size() == kAccountCodeLength && name != zeroAccountName();
}

QString accountPath(const QString& recordFolder, const QString& accountCode) {
    return recordFolder + kSep + accountCode + kSep;
}

QString chatTableName(const QString& userName) {
    return QStringLiteral("Chat_") + Md5Hex(userName);
}

QString databasePath(const QString& accountPath) {
    return join({accountPath, QStringLiteral("DB"), QStringLiteral("MM.sqlite")});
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

QStringList pictureCandidates(const QString& accountPath, const QString& chatHash, const QString& localId) {
    return {picturePath(accountPath, chatHash, localId), partialPicturePath(accountPath, chatHash, localId),
            thumbnailPath(accountPath, chatHash, localId)};
}

QString transferStorePath(const QString& recdPrefix) {
    return recdPrefix + QStringLiteral("WxRecList");
}

}  // namespace StoreLayout
