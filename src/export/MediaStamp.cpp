/*
 * Returns the chat's earliest CreateTime from a query ordered by it and limited to one row; empty
 * when the chat is invalid, has no table or has no rows.
 */
#include "export/MediaStamp.h"

#include "store/Database.h"

namespace MediaStamp {

QString forChat(const ChatRef& chat) {
    if (!chat.isValid() || !chat.hasTable)
        return {};
    Statement first = chat.database->prepare(
        QStringLiteral("select CreateTime from \"%1\" order by CreateTime limit 1").arg(chat.table));
    return first.step() ? first.value(0).toString() : QString();
}

}  // namespace MediaStamp
