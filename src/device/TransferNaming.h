#pragma once

#include <QString>

// The rule for the name of a transfer's record folder, as the naming dialog applies it.
namespace TransferNaming {
enum class Verdict { Accepted, Empty, ForbiddenCharacter, Exists };

// t is the name trimmed of blanks. "." and ".." are refused like the forbidden characters: either
// would put the copy outside a folder of its own in the transfer store.
Verdict check(const QString& transferStore, const QString& t);

QString forbiddenMessage();
}  // namespace TransferNaming
