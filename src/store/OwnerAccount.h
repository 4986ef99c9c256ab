#pragma once

#include <QString>

// The account owner's own user name, WeChat ID and nickname, as the app keeps them beside the
// account folders: Documents/LoginInfo2.dat (every account that logged in) and
// Documents/MMappedKV/mmsetting.archive.<wxid> (newer versions). The account code stays the key: a
// record belongs to the account when Md5Hex of its user name is the account code.
struct OwnerAccount {
    QString userName;
    QString alias;
    QString nickName;

    bool isEmpty() const { return userName.isEmpty(); }
    // "本人：nickname（wxid）", or the user name alone when there is no nickname.
    QString label() const;

    // Looks in both files; the MMKV file wins where both know a field. Empty when neither names the
    // account or the files are damaged.
    static OwnerAccount find(const QString& recordFolder, const QString& accountCode);
    static OwnerAccount fromLoginInfo(const QByteArray& data, const QString& accountCode);
    static OwnerAccount fromMmkv(const QByteArray& data);
};
