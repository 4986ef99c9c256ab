/*
 * Judges a record folder name in a fixed order: empty, a forbidden character, a dot name, then an
 * existing folder of that name in the transfer store. The first check that applies decides.
 */
#include "device/TransferNaming.h"

#include <QFileInfo>

namespace TransferNaming {

Verdict check(const QString& transferStore, const QString& t) {
    if (t.isEmpty())
        return Verdict::Empty;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : forbidden)
        if (t.contains(c))
            return Verdict::ForbiddenCharacter;
    if (t == QLatin1String(".") || t == QLatin1String(".."))
        return Verdict::ForbiddenCharacter;
    if (QFileInfo(transferStore + QLatin1Char('/') + t + QLatin1Char('/')).isDir())
        return Verdict::Exists;
    return Verdict::Accepted;
}

QString forbiddenMessage() {
    return QStringLiteral("目录名称不能包含 / \\ : * ? \" < > | ");
}

}  // namespace TransferNaming
