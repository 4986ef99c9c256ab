/*
 * Lists the chat tables held by an account's main file and its message files. Each file is opened
 * on its own read-only connection, and the object keeps that connection alive so that every
 * Chat::database pointer stays usable. Files are read in order, and a hash already found in an
 * earlier file is skipped, so the first file that holds a table wins. A file whose catalogue
 * cannot be read is dropped whole: none of its tables are kept, and neither is its connection.
 */
#include "search/StoreChats.h"

#include "store/StoreLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

StoreChats::StoreChats(const QString& databasePath) {
    QStringList filePaths{databasePath};
    filePaths += StoreLayout::messageShardPaths(QFileInfo(databasePath).absolutePath());
    QSet<QString> seen;  // lower-case hashes
    for (const QString& file : std::as_const(filePaths)) {
        auto connection = std::make_unique<Database>();
        QList<Chat> found;  // kept only when the whole catalogue was read
        QSet<QString> foundHashes;
        try {
            connection->open(file, Database::Mode::ReadOnly);
            Statement tables =
                connection->prepare(QStringLiteral("select name from sqlite_master where type='table'"));
            while (tables.step()) {
                const QString name = tables.text(0);
                if (!isChatTableName(name))
                    continue;
                // mid(5) drops "Chat_", and lower-casing makes "Chat_AB…" and "chat_ab…" one hash.
                const QString hash = name.mid(5).toLower();
                if (seen.contains(hash) || foundHashes.contains(hash))
                    continue;
                foundHashes.insert(hash);
                found.append({hash, name, connection.get(), file});
            }
        } catch (const DatabaseError&) {
            continue;
        }
        // Hashes are merged only after the whole catalogue was read, so a file that fails midway
        // hides no copies in later files.
        seen.unite(foundHashes);
        m_chats += found;
        m_connections.push_back(std::move(connection));
    }
}

bool StoreChats::isChatTableName(const QString& name) {
    // 37 is 5 for the prefix plus 32 digits.
    if (name.size() != 37 || !name.startsWith(QLatin1String("Chat_"), Qt::CaseInsensitive))
        return false;
    for (qsizetype i = 5; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

QString StoreChats::fileIdentity(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return QString::number(quint64(info.st_dev)) + QLatin1Char(':') + QString::number(quint64(info.st_ino));
}
