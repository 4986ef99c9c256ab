#include "export/ChatFileNames.h"

#include "export/ChatExport.h"
#include "store/Md5Hex.h"

#include <QHash>
#include <QSet>

namespace ChatFileNames {

namespace {

QString withHash(const QString& base, const QString& userName) {
    return base + QLatin1Char('-') + Md5Hex(userName).left(8);
}

}  // namespace

QStringList assign(const QStringList& userNames) {
    QStringList names;
    QList<bool> cut;
    QHash<QString, int> uses;
    for (const QString& userName : userNames) {
        QString base = ChatExport::safeFileName(userName);
        cut.append(base.size() > kMaxBaseLength);
        base.truncate(kMaxBaseLength);
        ++uses[base.toLower()];
        names.append(base);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (cut.at(i) || uses.value(names.at(i).toLower()) > 1)
            names[i] = withHash(names.at(i), userNames.at(i));
    }
    // A hashed name can still meet a user name that reads the same; a counter settles it.
    QSet<QString> taken;
    for (QString& name : names) {
        const QString stem = name;
        for (int n = 2; taken.contains(name.toLower()); ++n)
            name = stem + QLatin1Char('-') + QString::number(n);
        taken.insert(name.toLower());
    }
    return names;
}

}  // namespace ChatFileNames
