#pragma once

#include <QString>

class Database;

// Contact names and group member lists of the old layout, read from MM.sqlite's Friend and
// Friend_Ext. Every user name is bound; a store without these tables or columns gives empty texts.
class LegacyContacts {
  public:
    explicit LegacyContacts(Database& database) : m_database(database) {}

    // The friend list's rule: the remark when it is not blank, else the nickname; empty when the
    // contact is unknown or both are empty.
    QString displayName(const QString& userName);
    // The RoomData XML held by one of the group's Friend_Ext fields, empty when none holds it.
    QString roomData(const QString& groupUserName);

  private:
    Database& m_database;
};
