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
// Newer app versions: contacts in DB/WCDB_Contact.sqlite, chats spread over DB/message_<N>.sqlite.
QString contactDatabaseName();  // "WCDB_Contact.sqlite"
// The shard number of a file name "message_<N>.sqlite" (1 to 4 digits); -1 for any other name.
int messageShardNumber(const QString& fileName);
// The shard files of a DB folder, by number; anything of such a name, whatever its kind.
QStringList messageShardPaths(const QString& databaseFolder);
QString picturePath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString partialPicturePath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString thumbnailPath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString voicePath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString avatarPath(const QString& accountPath, const QString& chatHash);
// A video message's film (Video/<hash>/<id>.mp4) and its still picture (.video_thum).
QString videoPath(const QString& accountPath, const QString& chatHash, const QString& localId);
QString videoThumbnailPath(const QString& accountPath, const QString& chatHash, const QString& localId);
// A file message's attachment: OpenData/<hash>/<id>.<extension>; the extension comes from the
// message, cleaned to letters and digits first (MessageKinds::cleanExtension).
QString attachmentPath(const QString& accountPath, const QString& chatHash, const QString& localId,
                       const QString& extension);
// The map picture of a location message: Location/<hash>/<id>.pic_thum.
QString locationThumbnailPath(const QString& accountPath, const QString& chatHash, const QString& localId);

// A message's local id or a chat hash names a file inside its chat's folder. A name that could step
// out of it (a separator, "." or "..") or cannot name a file (empty, a NUL) names nothing: every
// reader and the export refuse it, whatever a damaged or crafted table holds.
bool isSafeName(const QString& name);
// Whether path, once cleaned, lies inside folder (both made absolute; no file need exist).
bool isUnder(const QString& folder, const QString& path);
// Whether an existing media file of the account resolves, through any symbolic links, to a file
// inside the account folder. One that leads out of it is logged and must be taken as missing.
bool resolvesInsideAccount(const QString& accountPath, const QString& file);
// A media file that may be opened or copied: a regular file that is no symbolic link and lies inside
// the account folder. Films and attachments are handed to other programs, so no link is followed.
bool isPlainFileInsideAccount(const QString& accountPath, const QString& file);

// Why a database file of the account must not be handed to SQLite: empty when it is a regular file
// that lies in the account folder (a link is followed only when it leads to a file inside it);
// otherwise a short text for the warning. SQLite would block on a FIFO for ever, read a device
// without end, and follow a link to any file.
QString databaseFileProblem(const QString& accountPath, const QString& file);

// The picture files of one message in the order readers try them: full, partial, thumbnail.
QStringList pictureCandidates(const QString& accountPath, const QString& chatHash, const QString& localId);

// The folder holding the record folders made by the one-key transfer: the "RecD" prefix followed
// directly by "WxRecList" (no separator is added; a hand-set prefix must end with one).
QString transferStorePath(const QString& recdPrefix);

}  // namespace StoreLayout
