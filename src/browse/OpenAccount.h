#pragma once

#include "browse/ChatRowTexts.h"
#include "store/AccountStore.h"
#include "store/ChatRef.h"
#include "store/FriendRows.h"
#include "store/OwnerAccount.h"

#include <QList>
#include <QString>

#include <memory>

// Opens one account of a record folder the one way the window, the command line and the search
// index share: the store with its message files, the last-chat times, the friend list with each
// contact's chat identity, and the row texts that name a group's senders. No widgets: the window
// hears about the recomputation through the store's hooks.
class OpenAccount {
  public:
    explicit OpenAccount(AccountStore& store) : m_store(store) {}
    OpenAccount(const OpenAccount&) = delete;
    OpenAccount& operator=(const OpenAccount&) = delete;

    // Throws UserError when the record folder is not there.
    static void checkRecordFolder(const QString& recordFolder);
    // The account's folder (ending with a separator); throws UserError when the record folder or
    // the account is not there.
    static QString accountPath(const QString& recordFolder, const QString& accountCode);
    // True when the account folder holds its chat database.
    static bool hasDatabase(const QString& accountPath);

    // Checks the folders, finds the owner and opens the store. Throws UserError when a folder or
    // the database is missing, DatabaseError when the store cannot be opened.
    void open(const QString& recordFolder, const QString& accountCode,
              Database::Mode mode = Database::Mode::ReadWrite);
    // The same for a caller that knows only the account's folder (the search index): no owner.
    void openAccountPath(const QString& accountPath, Database::Mode mode = Database::Mode::ReadWrite);
    // The last-chat times (recomputed when new or refresh is set), then the friend list, the chats'
    // identities and fresh row texts (their damaged member lists told to warn). Throws DatabaseError.
    void load(bool refresh, const AccountStore::RecomputeHooks& hooks = {}, ChatRowTexts::Warn warn = {});
    void close();

    AccountStore& store() { return m_store; }
    const QString& accountPath() const { return m_accountPath; }
    // The owner as the phone app keeps it; empty when unknown.
    const OwnerAccount& owner() const { return m_owner; }
    // What the last load did: the skipped lines, "contacts unreadable", whether the times were stored.
    const AccountStore::LoadResult& loaded() const { return m_loaded; }
    const FriendRows& friends() const { return m_friends; }
    // Each contact's chat, in the friend list's order.
    const QList<ChatRef>& chats() const { return m_chats; }
    // Shared with whoever shows rows: the window hands them to its browser.
    std::shared_ptr<ChatRowTexts> rowTexts() const { return m_rowTexts; }

  private:
    AccountStore& m_store;
    QString m_accountPath;
    OwnerAccount m_owner;
    AccountStore::LoadResult m_loaded;
    FriendRows m_friends;
    QList<ChatRef> m_chats;
    std::shared_ptr<ChatRowTexts> m_rowTexts;
};
