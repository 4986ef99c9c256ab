/*
 * Deletes one Friend row by its bound user name and gives the question asked before doing so.
 */
#include "browse/FriendDelete.h"

#include "store/Database.h"

namespace FriendDelete {

QString statementText() {
    return QStringLiteral("delete from Friend where UsrName=?");
}

void deleteFriend(Database& database, const QString& userName) {
    Statement remove = database.prepare(statementText());
    remove.bind(1, userName);
    remove.step();
}

QString question(const QString& nickName) {
    return QStringLiteral("您确定要删除“") + nickName + QStringLiteral("”的记录吗？");
}

}  // namespace FriendDelete
