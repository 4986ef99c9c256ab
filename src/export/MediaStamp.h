#pragma once

#include "store/ChatRef.h"

#include <QString>

// The time in the names of an export's media copies ("<stamp>_<local id>.jpg"…): the chat's first
// message time, whatever rows the export holds. A date range, a filtered grid or an update then
// names a message's copy as every other export of the chat does, and the manifest keeps it.
namespace MediaStamp {

// The CreateTime of the chat's first message as decimal text; empty for a chat without messages.
// Throws DatabaseError when the table cannot be read.
QString forChat(const ChatRef& chat);

}  // namespace MediaStamp
