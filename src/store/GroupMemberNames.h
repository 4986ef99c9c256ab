#pragma once

#include <QHash>
#include <QString>

#include <functional>

// The names shown for the senders of one group chat: the name a member chose in the group, else
// the member's contact display name, else the bare user name.
class GroupMemberNames {
  public:
    // Display name of a contact by user name; empty when the store has none.
    using ContactName = std::function<QString(const QString& userName)>;

    GroupMemberNames() = default;
    GroupMemberNames(QHash<QString, QString> groupNames, ContactName contactName);

    QString name(const QString& memberUserName) const;

  private:
    QHash<QString, QString> m_groupNames;
    ContactName m_contactName;
    // Contact look-ups run a statement; a chat asks for the same few members again and again.
    mutable QHash<QString, QString> m_known;
};
