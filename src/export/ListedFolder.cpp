/*
 * Answers whether a path can exist in one folder from a single listing taken on first use. The
 * constructor adds the trailing slash; mayHold and holdsNothing both trigger list, and entries
 * made after that listing go unseen.
 */
#include "export/ListedFolder.h"

#include <QDir>

ListedFolder::ListedFolder(QString folder) : m_prefix(std::move(folder)) {
    if (!m_prefix.endsWith(QLatin1Char('/')))
        m_prefix += QLatin1Char('/');
}

bool ListedFolder::mayHold(const QString& path) {
    // Paths outside the prefix or in subfolders cannot be ruled out.
    if (!path.startsWith(m_prefix))
        return true;
    const QStringView name = QStringView(path).mid(m_prefix.size());
    if (name.contains(QLatin1Char('/')))
        return true;
    list();
    return m_names->contains(name.toString());
}

bool ListedFolder::holdsNothing() {
    list();
    return m_names->isEmpty();
}

void ListedFolder::list() {
    if (m_names)
        return;
    m_names.emplace();
    // Every kind of entry, links and hidden ones included: this only rules names out.
    const QStringList entries = QDir(m_prefix).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& entry : entries)
        m_names->insert(entry);
}
