/*
 * Turns chat user names into export file names. safeFileName maps each character, and assign cuts
 * names to kMaxBaseLength, adds eight characters of the hash where a name was cut or clashes
 * ignoring case, then numbers any clash that is left.
 */
#include "export/ChatFileNames.h"

#include <QHash>
#include <QSet>

namespace ChatFileNames {

QString safeFileName(const QString& userName) {
    QString name;
    for (const QChar c : userName) {
        // Only ASCII letters and digits pass, so "é" becomes "_".
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') ||
                           c == QLatin1Char('-') || c == QLatin1Char('@');
        name += plain ? c : QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QStringList assign(const QList<ChatRef>& chats) {
    QStringList names;
    QList<bool> cut;
    QHash<QString, int> uses;
    for (const ChatRef& chat : chats) {
        QString base = safeFileName(chat.userName);
        cut.append(base.size() > kMaxBaseLength);
        base.truncate(kMaxBaseLength);
        ++uses[base.toLower()];
        names.append(base);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Counts are kept by lower case, so "Ann" and "ann" both get the hash.
        if (cut.at(i) || uses.value(names.at(i).toLower()) > 1)
            names[i] = names.at(i) + QLatin1Char('-') + chats.at(i).hash.left(8);
    }
    // A hashed name can still meet a user name that reads the same; a counter settles it.
    QSet<QString> taken;
    for (QString& name : names) {
        const QString stem = name;
        // Example: once "bob" is taken, "Bob" becomes "Bob-2", and a third clash becomes "Bob-3".
        for (int n = 2; taken.contains(name.toLower()); ++n)
            name = stem + QLatin1Char('-') + QString::number(n);
        taken.insert(name.toLower());
    }
    return names;
}

}  // namespace ChatFileNames
