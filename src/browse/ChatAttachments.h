#pragma once

#include <QString>

#include <mutex>

// The attached files of one chat in the record folder, OpenData/<chat hash>/<local id>.<extension>,
// as a double-click opens them and the grid marks the missing ones. A file counts only when it is a
// regular file, no symbolic link, inside the account folder. The chat's folder is resolved once, on
// the first question (a folder on the way may be a link); each file after that costs one lstat, so
// a chat of many file messages stays cheap to show. Safe to ask from several threads.
class ChatAttachments {
  public:
    ChatAttachments(QString accountPath, QString chatHash);

    // The file of a file message, or empty when it is missing, a link, or not in the account folder.
    // The extension is cleaned to letters and digits ("dat" when nothing is left, as the app names
    // such files); a local id that could step out of the folder names nothing.
    QString file(const QString& localId, const QString& extension) const;
    bool holds(const QString& localId, const QString& extension) const {
        return !file(localId, extension).isEmpty();
    }

  private:
    // OpenData/<hash> when it exists and resolves inside the account folder; empty otherwise.
    const QString& folder() const;

    QString m_accountPath;
    QString m_chatHash;
    mutable std::once_flag m_resolved;
    mutable QString m_folder;
};
