#pragma once

#include <QString>

// Names and paths inside a copied record folder. An account path always ends with a separator;
// every file path is built from it, the chat hash and the message's local id.
namespace StoreLayout {

inline constexpr int kAccountCodeLength = 32;
QString zeroAccountName();  // "000…0" (32 zeros), a folder the app keeps that is no account

// A sub-folder name that names an account: exactly 32 characters and not the zero folder.
bool isAccountFolderName(const QString& name);

QString accountPath(const QString& recordFolder, const QString& accountCode);
QString chatTableName(const QString& userName);  // "Chat_" + Md5Hex(userName)

QString databasePath(const QString& accountPath);  // DB/MM.sqlite
QString picturePath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString partialPicturePath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString thumbnailPath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString voicePath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString avatarPath(const QString& accountPath, const QString& chatHash);

// The picture files of one message in the order readers try them: full, partial, thumbnail.
QStringList pictureCandidates(const QString& accountPath, const QString& chatHash, const QString& localId);

// The folder holding the record folders made by the one-key transfer: the "RecD" prefix followed
// directly by "WxRecList" (no separator is added; a hand-set prefix must end with one).
QString transferStorePath(const QString& recdPrefix);

}  // namespace StoreLayout
