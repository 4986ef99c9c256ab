#pragma once

#include "browse/MessageRowText.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class AccountStore;

// The row texts of each chat of one account, found by chat hash: group chats name their senders
// from the account's contacts. A member list that is not well-formed is skipped (its senders are
// then named by contact or user name) and reported once.
class ChatRowTexts {
  public:
    // Where names come from, whatever the account's layout.
    struct Contacts {
        std::function<QString(const QString& userName)> displayName;    // empty when unknown
        std::function<QString(const QString& groupUserName)> roomData;  // RoomData XML, empty when none
        // The hash the store gave the chat of that user name: groups are found by it.
        std::function<QString(const QString& userName)> chatHash;
    };
    using Warn = std::function<void(const QString& text)>;

    ChatRowTexts() = default;
    // userNames: the account's contacts; only groups among them are remembered.
    ChatRowTexts(Contacts contacts, const QStringList& userNames, Warn warn = {});

    // The names and chat hashes an open account store offers; valid while the store stays open.
    static Contacts storeContacts(AccountStore& store);

    // With the account folder set, file messages whose file is missing from it say so (the grid and
    // the exports set it; the search index leaves it out, its words do not depend on the disk).
    void setAccountPath(const QString& accountPath) { m_accountPath = accountPath; }

    // Each call gives texts with a fresh unpacking budget, and looks at the chat's files anew: call
    // it once per showing or export.
    MessageRowText forChat(const QString& chatHash);

    static QString damagedMemberListText(const QString& groupUserName);

  private:
    MessageRowText namesFor(const QString& chatHash);

    Contacts m_contacts;
    QString m_accountPath;
    Warn m_warn;
    QHash<QString, QString> m_groupByHash;
    QHash<QString, MessageRowText> m_built;
};
