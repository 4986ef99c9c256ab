/*
 * Raises the UserError that moveTo throws when rows run out.
 */
#include "export/ForwardRowCursor.h"

#include "base/UserError.h"

void ForwardRowCursor::throwRowsChanged() {
    throw UserError(QStringLiteral("导出时聊天记录已被改变，请重新读取后再导出"));
}
