#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The names shown for the senders of one group chat: the name a member chose in the group, else
// the member's contact display name, else the bare user name.
class GroupMemberNames {
  public:
    // Display name of a contact by user name; empty when the store has none.
    using ContactName = std::function<QString(const QString& userName)>;

    GroupMemberNames() = default;
    GroupMemberNames(QHash<QString, QString> groupNames, ContactName contactName);

    // Safe to call from several threads at once.
    QString name(const QString& memberUserName) const;

  private:
    QHash<QString, QString> m_groupNames;
    ContactName m_contactName;
    // Contact look-ups may run a statement; a chat asks for the same few members again and again.
    // Shared by copies, and locked: an export reads rows on another thread while the grid paints.
    struct Known {
        std::mutex mutex;
        QHash<QString, QString> names;
    };
    std::shared_ptr<Known> m_known = std::make_shared<Known>();
};
