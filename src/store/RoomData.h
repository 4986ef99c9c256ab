#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// A group's member list as the app keeps it: <RoomData><Member UserName="…"><DisplayName>…
// </DisplayName></Member>…</RoomData>. Only the names members chose for themselves in the group are
// kept; a member without one is left out.
namespace RoomData {

// Member user name → group display name (trimmed, never empty). nullopt when the XML is not
// well-formed or has no RoomData element.
// Elements nested deeper than this (the root counts as 1) make the list damaged: real lists are
// three levels deep, and a crafted one must not exhaust the stack of whoever walks it.
inline constexpr int kMaxDepth = 64;

std::optional<QHash<QString, QString>> parse(const QString& xml);

// The RoomData element inside a stored value, which may be plain XML or a protobuf or other blob
// holding it; empty when the value holds none.
QString extract(const QByteArray& value);

}  // namespace RoomData
