#pragma once

#include <QString>

class Database;

// Removing a contact's entry from the friend list: only its Friend row goes; its chat table, its
// Friend_Ext row and its media files stay. The user name is bound, never pasted into the text.
namespace FriendDelete {

QString statementText();  // "delete from Friend where UsrName=?"
// Throws DatabaseError.
void deleteFriend(Database& database, const QString& userName);
// "您确定要删除“<nick>”的记录吗？"
QString question(const QString& nickName);

}  // namespace FriendDelete
