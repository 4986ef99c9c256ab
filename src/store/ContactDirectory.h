#pragma once

#include <QHash>
#include <QString>

// Who is who in one account: the display name of every user name the account knows (friends,
// groups and people known only from groups) and the RoomData XML of its groups, as the contact
// tables hold them. Filled by AccountStore for either folder layout; readers use it to name group
// members.
//
//   const ContactDirectory& contacts = store.contactDirectory();
//   contacts.displayName("wxid_b");      // remark, else nickname, else the user name; "" if unknown
//   contacts.roomData("123@chatroom");   // "<RoomData>…</RoomData>" or "" if none
class ContactDirectory {
  public:
    // The friend list's rule: the remark when it is not blank (spaces only), else the nickname when it is not
    // empty, else the user name.
    static QString chooseDisplayName(const QString& userName, const QString& nickName, const QString& remark);

    // A later add of the same user name replaces the earlier one.
    void add(const QString& userName, const QString& displayName, const QString& roomData = {});
    void clear() { m_entries.clear(); }

    bool contains(const QString& userName) const { return m_entries.contains(userName); }
    // Empty when the account does not know the user name.
    QString displayName(const QString& userName) const;
    // The group's RoomData XML as stored (not checked for well-formedness); empty when none.
    QString roomData(const QString& groupUserName) const;
    qsizetype size() const { return m_entries.size(); }

  private:
    struct Entry {
        QString displayName;
        QString roomData;
    };
    QHash<QString, Entry> m_entries;
};
