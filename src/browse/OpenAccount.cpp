/*
 * Opens one account in a fixed order: the folders are checked (throwing UserError), then the store
 * is opened, and only after that is the owner looked up. load() needs an open store, and it
 * rebuilds the friend list, the chats and the shared row texts each time. close() resets every
 * member, and openAccountPath() calls it first, so a failed open leaves nothing from the account
 * opened before.
 */
#include "browse/OpenAccount.h"

#include "base/UserError.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFileInfo>

void OpenAccount::checkRecordFolder(const QString& recordFolder) {
    if (!QFileInfo(recordFolder).isDir())
        throw UserError(QStringLiteral("找不到记录文件夹 %1").arg(recordFolder));
}

QString OpenAccount::accountPath(const QString& recordFolder, const QString& accountCode) {
    checkRecordFolder(recordFolder);
    // The account code must pass StoreLayout's name check and exist as a folder; either failure
    // gives the same error.
    if (!StoreLayout::isAccountFolderName(accountCode) ||
        !QFileInfo(QDir(recordFolder).filePath(accountCode)).isDir())
        throw UserError(QStringLiteral("记录文件夹 %2 里没有帐号 %1").arg(accountCode, recordFolder));
    return StoreLayout::accountPath(recordFolder, accountCode);
}

bool OpenAccount::hasDatabase(const QString& accountPath) {
    return QFileInfo(StoreLayout::databasePath(accountPath)).isFile();
}

void OpenAccount::open(const QString& recordFolder, const QString& accountCode, Database::Mode mode) {
    // If the open throws, the owner is never looked up and stays empty.
    openAccountPath(accountPath(recordFolder, accountCode), mode);
    m_owner = OwnerAccount::find(recordFolder, accountCode);
}

void OpenAccount::openAccountPath(const QString& path, Database::Mode mode) {
    // Closing first means a missing database leaves the object closed rather than half pointing at
    // the old account.
    close();
    if (!hasDatabase(path))
        throw UserError(
            QStringLiteral("数据文件 %1 不存在！请重新传输！").arg(StoreLayout::databasePath(path)));
    m_store.open(StoreLayout::databasePath(path), mode);
    m_accountPath = path;
}

void OpenAccount::load(bool refresh, const AccountStore::RecomputeHooks& hooks, ChatRowTexts::Warn warn) {
    // Emptied before LoadWXlist, so a throw there leaves no friends or chats from the previous
    // load.
    m_friends = {};
    m_chats.clear();
    m_loaded = m_store.LoadWXlist(refresh, hooks);
    m_friends = m_store.friendList();
    QStringList userNames;
    // m_chats stays parallel to the friend rows, so index i of one is the contact at index i of
    // the other.
    for (int i = 0; i < m_friends.rows.size(); ++i) {
        const QString userName = m_friends.value(i, QStringLiteral("UsrName")).toString();
        userNames.append(userName);
        m_chats.append(m_store.chat(userName));
    }
    // A new object each load; a browser still holding the old pointer keeps the old texts.
    m_rowTexts =
        std::make_shared<ChatRowTexts>(ChatRowTexts::storeContacts(m_store), userNames, std::move(warn));
    // The rows of a file message whose file was not copied say so, as in the grid.
    m_rowTexts->setAccountPath(m_accountPath);
}

void OpenAccount::close() {
    m_store.close();
    m_accountPath.clear();
    m_owner = {};
    m_loaded = {};
    m_friends = {};
    m_chats.clear();
    m_rowTexts.reset();
}
