#include "search/SearchIndex.h"

#include "base/BlockReadAhead.h"
#include "base/UserError.h"
#include "browse/ChatRowTexts.h"
#include "browse/MessageBody.h"
#include "browse/MessageRowText.h"
#include "search/SearchText.h"
#include "store/AccountStore.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kProgressRows = 4096;
constexpr qint64 kBatchRows = 200'000;

// "device:inode" of a file, empty when it cannot be read.
QString fileIdentity(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return QString::number(quint64(info.st_dev)) + QLatin1Char(':') + QString::number(quint64(info.st_ino));
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

bool isChatTableName(const QString& name) {
    if (name.size() != 37 || !name.startsWith(QLatin1String("Chat_")))
        return false;
    for (qsizetype i = 5; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// One chat table of the store: where it is and what the index holds of it.
struct StoreChat {
    QString hash;
    Database* db;
    QString file;
};

struct IndexedChat {
    qint64 id = 0;
    QString fileIdentity;
    qint64 maxLocalId = 0;
    qint64 rowCount = 0;
};

// One row of a chat made ready for the index.
struct Doc {
    qint64 localId = 0;
    qint64 createTime = 0;
    QVariant des;
    qint64 type = 0;
    QString sender;
    QString text;
};

// A block of a chat's rows made ready for the index: rows are read and decoded on a thread of
// their own, a few blocks ahead of the thread that writes them to the index, so reading the store
// and reading the kinds overlap the index's inserts.
struct DocBlock {
    std::vector<Doc> docs;
    qint64 stepped = 0;  // store rows read for it, searched or not
    void clear() {
        docs.clear();
        stepped = 0;
    }
    bool empty() const { return docs.empty() && stepped == 0; }
};

}  // namespace

SearchIndex::SearchIndex(const QString& accountPath, const QString& indexFolder)
    : m_accountPath(accountPath), m_indexFolder(indexFolder) {
    m_indexPath = QDir(m_indexFolder).filePath(accountKey() + QStringLiteral(".sqlite"));
}

SearchIndex::~SearchIndex() = default;

QString SearchIndex::defaultFolder() {
    // One place for the window and the command line, whatever each program is called.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/talvik/search");
}

QString SearchIndex::accountKey() const {
    // The folder's path and its place on the disk: a copy elsewhere, or a new copy under the same
    // name, gets an index of its own.
    const QString folder = QFileInfo(m_accountPath).canonicalFilePath();
    const QString path =
        folder.isEmpty() ? QDir::cleanPath(QFileInfo(m_accountPath).absoluteFilePath()) : folder;
    return Md5Hex(path + QLatin1Char('\n') + fileIdentity(path));
}

void SearchIndex::cancel() {
    // Only a flag: the update stops at its next progress point with its transactions rolled back.
    m_cancel = true;
}

void SearchIndex::removeIndexFiles() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_indexPath + QLatin1String(suffix));
}

bool SearchIndex::indexUsable() {
    try {
        Statement check = m_index.prepare(QStringLiteral("pragma quick_check"));
        if (!check.step() || check.text(0) != QLatin1String("ok"))
            return false;
        Statement meta = m_index.prepare(QStringLiteral("select key, value from meta"));
        QHash<QString, QString> values;
        while (meta.step())
            values.insert(meta.text(0), meta.text(1));
        if (values.value(QStringLiteral("version")) != QString::number(kVersion) ||
            values.value(QStringLiteral("account")) != accountKey())
            return false;
        // The tables this version reads, with the columns it names.
        m_index.prepare(
            QStringLiteral("select id, hash, userName, isGroup, fileIdentity, maxLocalId, rowCount "
                           "from chats limit 0"));
        m_index.prepare(
            QStringLiteral("select id, chat, localId, createTime, des, type, sender, body from docs "
                           "limit 0"));
        Statement fts =
            m_index.prepare(QStringLiteral("select rowid from fts where fts match '\"abc\"' limit 1"));
        fts.step();
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

void SearchIndex::createSchema() {
    m_index.exec(QStringLiteral(
        "pragma journal_mode=wal;"
        "pragma synchronous=off;"
        "create table meta(key text primary key, value text);"
        "create table chats(id integer primary key, hash text unique, userName text, isGroup integer, "
        "fileIdentity text, maxLocalId integer, rowCount integer);"
        "create table docs(id integer primary key, chat integer, localId integer, createTime integer, des "
        "integer, type integer, sender text, body text);"
        "create index docs_chat on docs(chat, localId);"
        "create virtual table fts using fts5(body, content='docs', content_rowid='id', tokenize='trigram', "
        "detail=none, columnsize=0);"
        // Pending terms up to 16 MB before FTS5 writes a segment (1 MB by default): a build makes
        // fewer segments to merge.
        "insert into fts(fts, rank) values('hashsize', 16777216);"));
    Statement meta = m_index.prepare(QStringLiteral("insert into meta(key, value) values (?, ?)"));
    meta.bind(1, QStringLiteral("version")).bind(2, QString::number(kVersion));
    meta.step();
    meta.reset();
    meta.bind(1, QStringLiteral("account")).bind(2, accountKey());
    meta.step();
}

void SearchIndex::openIndex() {
    if (m_index.isOpen())
        return;
    if (!QDir().mkpath(m_indexFolder))
        throw UserError(QStringLiteral("cannot make the folder %1").arg(m_indexFolder));
    QFile::setPermissions(m_indexFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    bool fresh = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QFileInfo info(m_indexPath);
        if (info.isSymLink() || (info.exists() && !info.isFile()))
            removeIndexFiles();
        if (!QFileInfo::exists(m_indexPath)) {
            // Made here with the user's bits only, before SQLite writes a byte; SQLite gives the
            // -wal and -shm files the mode of this one.
            const int fd = ::open(QFile::encodeName(m_indexPath).constData(),
                                  O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                throw UserError(QStringLiteral("cannot make the search index %1").arg(m_indexPath));
            ::close(fd);
            fresh = true;
        } else {
            QFile::setPermissions(m_indexPath, QFile::ReadOwner | QFile::WriteOwner);
        }
        try {
            m_index.open(m_indexPath);
            if (fresh) {
                createSchema();
                m_stats.createdAnew = true;
                break;
            }
            m_index.exec(QStringLiteral("pragma journal_mode=wal"));
            if (indexUsable())
                break;
        } catch (const DatabaseError&) {
        }
        // Damaged, foreign or from another version: never trusted, built anew.
        m_index.close();
        removeIndexFiles();
        fresh = false;
    }
    if (!m_index.isOpen())
        throw UserError(QStringLiteral("cannot open the search index %1").arg(m_indexPath));
    // A cache: after a crash it is checked and, if damaged, built anew, so it waits on no disk flush.
    // A search reads the rows its candidates name, spread over the file: mapped, they are read
    // without a copy or a system call each.
    m_index.exec(
        QStringLiteral("pragma synchronous=off; pragma cache_size=-16384; pragma mmap_size=268435456"));
}

bool SearchIndex::update(const ProgressHook& progress) {
    m_cancel = false;
    m_stats = UpdateStats();
    openIndex();

    const QString databasePath = StoreLayout::databasePath(m_accountPath);
    if (!QFileInfo(databasePath).isFile())
        throw UserError(QStringLiteral("no chat database %1").arg(databasePath));
    AccountStore store;
    store.open(databasePath, Database::Mode::ReadOnly);
    // The contacts (chat names, group members' names) cost a friend-list load: read only once a
    // chat has rows to index.
    QHash<QString, QString> userByHash;
    std::optional<ChatRowTexts> rowTexts;
    auto contacts = [&]() -> ChatRowTexts& {
        if (!rowTexts) {
            QStringList userNames;
            try {
                store.LoadWXlist(false);
                const FriendRows rows = store.friendList();
                for (int i = 0; i < rows.rows.size(); ++i) {
                    const QString user = rows.value(i, QStringLiteral("UsrName")).toString();
                    userByHash.insert(Md5Hex(user), user);
                    userNames.append(user);
                }
            } catch (const DatabaseError&) {
                // No friend list: the chats are still searched, named by their hashes.
            }
            rowTexts.emplace(ChatRowTexts::storeContacts(store), userNames);
        }
        return *rowTexts;
    };

    // Every chat table of every file of the store; the first file holding a name wins, as for the
    // window's statements.
    // Each file of the store on a read-only connection of its own (an account may have more
    // message files than one connection can attach); a table in two files is read from the
    // first, MM.sqlite and then the message files by number, as the window reads it.
    QStringList filePaths{databasePath};
    filePaths += StoreLayout::messageShardPaths(QFileInfo(databasePath).absolutePath());
    std::vector<std::unique_ptr<Database>> connections;
    QList<StoreChat> chats;
    QSet<QString> seen;
    for (const QString& file : std::as_const(filePaths)) {
        auto connection = std::make_unique<Database>();
        try {
            connection->open(file, Database::Mode::ReadOnly);
            Statement tables =
                connection->prepare(QStringLiteral("select name from sqlite_master where type='table'"));
            while (tables.step()) {
                const QString name = tables.text(0);
                if (!isChatTableName(name) || seen.contains(name))
                    continue;
                seen.insert(name);
                chats.append({name.mid(5), connection.get(), file});
            }
        } catch (const DatabaseError&) {
            continue;  // a file that is no database or is locked is left out, as the window leaves it
        }
        connections.push_back(std::move(connection));
    }

    // What the index holds.
    QHash<QString, IndexedChat> indexed;
    {
        Statement rows =
            m_index.prepare(QStringLiteral("select id, hash, fileIdentity, maxLocalId, rowCount from chats"));
        while (rows.step())
            indexed.insert(rows.text(1), {rows.int64(0), rows.text(2), rows.int64(3), rows.int64(4)});
    }

    // A chat's old rows leave only once its new ones are in: the new ones have ids above the
    // largest before, so a chat stopped halfway drops just those and keeps what it had.
    // The FTS index takes a batch's new rows in one statement as the batch commits. FTS5 writes its
    // pending terms out as a segment at every savepoint, and a statement that inserts from a select
    // opens one: given per chat, or per row with a savepoint per chat, the rows made many small
    // segments and a build spent its time merging them (or running one statement a row).
    Statement removeDocs = m_index.prepare(
        QStringLiteral("insert into fts(fts, rowid, body) select 'delete', id, body from docs where chat=?1 "
                       "and id<=?2"));
    Statement removeChatDocs = m_index.prepare(QStringLiteral("delete from docs where chat=?1 and id<=?2"));
    Statement removeDoc =
        m_index.prepare(QStringLiteral("insert into fts(fts, rowid, body) select 'delete', id, body from "
                                       "docs where chat=?1 and localId=?2"));
    Statement removeOneDoc = m_index.prepare(QStringLiteral("delete from docs where chat=?1 and localId=?2"));
    Statement insertDoc = m_index.prepare(
        QStringLiteral("insert into docs(chat, localId, createTime, des, type, sender, body) values "
                       "(?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    Statement insertFts = m_index.prepare(
        QStringLiteral("insert into fts(rowid, body) select id, body from docs where id > ?1"));
    Statement dropNewDocs = m_index.prepare(QStringLiteral("delete from docs where id > ?1"));
    Statement lastDoc = m_index.prepare(QStringLiteral("select coalesce(max(id), 0) from docs"));
    Statement chatDone =
        m_index.prepare(QStringLiteral("update chats set userName=?2, isGroup=?3, fileIdentity=?4, "
                                       "maxLocalId=?5, rowCount=?6 where id=?1"));
    auto removeChat = [&](qint64 chatId, qint64 upTo) {
        removeDocs.reset();
        removeDocs.bind(1, chatId).bind(2, upTo);
        removeDocs.step();
        removeChatDocs.reset();
        removeChatDocs.bind(1, chatId).bind(2, upTo);
        removeChatDocs.step();
        return m_index.changes();
    };

    // Chats gone from the store leave the index.
    QSet<QString> present;
    for (const StoreChat& chat : chats)
        present.insert(chat.hash);
    for (auto it = indexed.cbegin(); it != indexed.cend(); ++it) {
        if (present.contains(it.key()))
            continue;
        Transaction tx(m_index);
        removeChat(it->id, std::numeric_limits<qint64>::max());
        Statement drop = m_index.prepare(QStringLiteral("delete from chats where id=?1"));
        drop.bind(1, it->id);
        drop.step();
        tx.commit();
        ++m_stats.chatsRemoved;
    }

    Progress state;
    // Chats are written in batches: each commit makes FTS5 write out and merge its segments, which
    // costs more than the rows of a small chat. A chat's rows and counts still commit together.
    std::optional<Transaction> batch;
    qint64 batchStart = 0;    // rows indexed when the batch began
    qint64 batchLastDoc = 0;  // the largest docs id before the batch
    auto commitBatch = [&]() {
        insertFts.reset();
        insertFts.bind(1, batchLastDoc);
        insertFts.step();
        batch->commit();
        batch.reset();
    };
    state.chatsTotal = int(chats.size());
    auto report = [&]() { return !m_cancel && (!progress || progress(state)); };
    // Cancelled between chats (or after undoing the current one): the whole chats so far stay.
    auto stop = [&]() {
        if (batch)
            commitBatch();
        return false;
    };
    if (!report())
        return false;

    for (qsizetype next = 0; next < chats.size(); ++next) {
        const StoreChat& chat = chats.at(next);
        const QString table = quoted(QStringLiteral("Chat_") + chat.hash);
        const QString identityBefore = fileIdentity(chat.file);
        IndexedChat known = indexed.value(chat.hash);
        const bool haveChat = indexed.contains(chat.hash);

        // One snapshot of the store for this chat.
        Database& db = *chat.db;
        Transaction readTx(db);
        qint64 rowCount = 0;
        qint64 maxLocalId = 0;
        {
            Statement counts =
                db.prepare(QStringLiteral("select count(*), coalesce(max(MesLocalID), 0) from ") + table);
            counts.step();
            rowCount = counts.int64(0);
            maxLocalId = counts.int64(1);
        }

        enum class Plan { Nothing, Whole, Append, Compare } plan = Plan::Nothing;
        if (!haveChat || known.fileIdentity.isEmpty() || known.fileIdentity != identityBefore) {
            plan = Plan::Whole;
        } else if (rowCount != known.rowCount || maxLocalId != known.maxLocalId) {
            Statement newer = db.prepare(QStringLiteral("select count(*) from ") + table +
                                         QStringLiteral(" where MesLocalID > ?1"));
            newer.bind(1, known.maxLocalId);
            newer.step();
            plan = known.rowCount + newer.int64(0) == rowCount ? Plan::Append : Plan::Compare;
        }
        if (plan != Plan::Nothing && !rowTexts) {
            // The friend list load runs statements of its own: outside this chat's snapshot, and
            // the chat is looked at again after it.
            readTx.commit();
            contacts();
            --next;
            continue;
        }
        if (plan == Plan::Nothing) {
            readTx.commit();
            ++state.chatsDone;
            if (!report())
                return stop();
            continue;
        }

        // The rows added here get ids above the largest one before.
        lastDoc.reset();
        lastDoc.step();
        const qint64 lastDocBefore = lastDoc.int64(0);
        lastDoc.reset();
        if (!batch) {
            batch.emplace(m_index);
            batchLastDoc = lastDocBefore;
        }
        const MessageRowText texts = contacts().forChat(chat.hash);
        const QString userName = userByHash.value(chat.hash, chat.hash);
        qint64 chatId = known.id;
        if (!haveChat) {
            // Made with no file identity: stopped before its end, the chat is read whole next time.
            Statement add =
                m_index.prepare(QStringLiteral("insert into chats(hash, userName, isGroup, fileIdentity, "
                                               "maxLocalId, rowCount) values (?1, ?2, ?3, '', 0, 0)"));
            add.bind(1, chat.hash)
                .bind(2, userName)
                .bind(3, MessageRowText::isGroupUserName(userName) ? 1 : 0);
            add.step();
            chatId = sqlite3_last_insert_rowid(m_index.handle());
        }
        qint64 after = 0;
        QList<qint64> gone;  // Compare: indexed ids the table no longer has
        if (plan == Plan::Whole) {
            ++m_stats.chatsRead;
        } else if (plan == Plan::Append) {
            after = known.maxLocalId;
            ++m_stats.chatsAppended;
        } else {
            QSet<qint64> ids;
            Statement all = db.prepare(QStringLiteral("select MesLocalID from ") + table);
            while (all.step())
                ids.insert(all.int64(0));
            Statement docs = m_index.prepare(QStringLiteral("select localId from docs where chat=?1"));
            docs.bind(1, chatId);
            while (docs.step()) {
                if (!ids.contains(docs.int64(0)))
                    gone.append(docs.int64(0));
            }
            after = known.maxLocalId;
            ++m_stats.chatsCompared;
        }

        // Only the columns read, and only the kinds whose text is searched.
        const QString columns = QStringLiteral("select MesLocalID, CreateTime, Des, Type, Message");
        const QString where = QStringLiteral(" from ") + table + QStringLiteral(" where MesLocalID > ?1") +
                              SearchText::storedTypeCondition();
        std::optional<Statement> rowsHolder;
        try {
            rowsHolder = db.prepare(columns + QStringLiteral(", WCDB_CT_Message") + where);
        } catch (const DatabaseError&) {
            rowsHolder = db.prepare(columns + where);  // the old layout has no compression column
        }
        Statement& rows = *rowsHolder;
        rows.bind(1, after);
        constexpr int localIdColumn = 0;
        constexpr int timeColumn = 1;
        constexpr int desColumn = 2;
        constexpr int typeColumn = 3;
        constexpr int messageColumn = 4;
        const int compressionColumn = rows.columnCount() > 5 ? 5 : -1;
        const QVariant me = QStringLiteral("我");
        const QVariant other = QStringLiteral("对方");
        constexpr size_t kBlockRows = 512;
        auto fill = [&](DocBlock& block) {
            block.docs.reserve(kBlockRows);
            while (block.stepped < qint64(kBlockRows) * 2 && block.docs.size() < kBlockRows) {
                if (!rows.step())
                    return false;
                ++block.stepped;
                MessageRowText::Raw raw;
                raw.des = rows.value(desColumn);
                raw.type = rows.value(typeColumn);
                raw.message = rows.value(messageColumn);
                raw.compression = compressionColumn >= 0 ? rows.value(compressionColumn) : QVariant();
                const qint64 des = raw.des.toLongLong();
                raw.sender = des == 0 ? me : des == 1 ? other : QVariant();
                raw.content = raw.message;
                const MessageRowText::Shown shown = texts.shown(raw);
                if (shown.message.typeId() != QMetaType::QString)
                    continue;
                const QString body = shown.message.toString();
                if (body.isEmpty() || body == MessageBody::unreadableText())
                    continue;
                const int type = int(raw.type.toLongLong());
                // A kind read from its XML has been read once already, for the row's shown text.
                QString text =
                    MessageRowText::hasStatementText(type)
                        ? SearchText::textForSearch(type, body)
                        : SearchText::kindText(type, shown.content.toString(), shown.typeLabel.toString());
                if (text.isEmpty())
                    continue;
                block.docs.push_back({rows.int64(localIdColumn), rows.int64(timeColumn), raw.des, type,
                                      shown.sender.toString(), std::move(text)});
            }
            return true;
        };
        qint64 sinceReport = 0;
        qint64 added = 0;
        bool cancelled = false;
        {
            BlockReadAhead<DocBlock> reader(fill, 8);
            DocBlock block;
            while (reader.take(block)) {
                for (const Doc& doc : block.docs) {
                    insertDoc.reset();
                    insertDoc.bind(1, chatId).bind(2, doc.localId).bind(3, doc.createTime);
                    if (doc.des.isNull())
                        insertDoc.bindNull(4);
                    else
                        insertDoc.bind(4, doc.des.toLongLong());
                    insertDoc.bind(5, doc.type).bind(6, doc.sender).bind(7, doc.text);
                    insertDoc.step();
                }
                added += qint64(block.docs.size());
                state.rowsIndexed += qint64(block.docs.size());
                sinceReport += block.stepped;
                if (sinceReport >= kProgressRows) {
                    sinceReport = 0;
                    if (!report()) {
                        cancelled = true;
                        break;
                    }
                }
            }
        }
        if (cancelled) {
            // Cancelled: this chat stays as it was; the chats before it are kept.
            rowsHolder.reset();
            dropNewDocs.reset();
            dropNewDocs.bind(1, lastDocBefore);
            dropNewDocs.step();
            return stop();
        }
        rowsHolder.reset();
        m_stats.rowsAdded += added;
        if (plan == Plan::Whole && haveChat) {
            m_stats.rowsRemoved += removeChat(chatId, lastDocBefore);
        } else if (plan == Plan::Compare) {
            for (const qint64 localId : std::as_const(gone)) {
                removeDoc.reset();
                removeDoc.bind(1, chatId).bind(2, localId);
                removeDoc.step();
                removeOneDoc.reset();
                removeOneDoc.bind(1, chatId).bind(2, localId);
                removeOneDoc.step();
            }
            m_stats.rowsRemoved += gone.size();
        }

        // A file replaced while it was read may have mixed two copies: read it whole next time.
        const QString identityAfter = fileIdentity(chat.file);
        chatDone.reset();
        chatDone.bind(1, chatId).bind(2, userName).bind(3, MessageRowText::isGroupUserName(userName) ? 1 : 0);
        chatDone.bind(4, identityAfter == identityBefore ? identityBefore : QString());
        chatDone.bind(5, maxLocalId).bind(6, rowCount);
        chatDone.step();
        if (state.rowsIndexed - batchStart >= kBatchRows) {
            commitBatch();
            batchStart = state.rowsIndexed;
        }
        // Let go of the store before anything else runs: another program may be waiting to write.
        readTx.commit();
        ++state.chatsDone;
        if (!report())
            return stop();
    }
    if (batch)
        commitBatch();
    m_ready = true;
    return true;
}

QList<SearchIndex::Hit> SearchIndex::search(const Query& query, qint64* total) {
    QList<Hit> hits;
    if (total)
        *total = 0;
    if (query.text.isEmpty() || !m_index.isOpen())
        return hits;
    const QString fts = SearchText::ftsQuery(query.text);
    QString from = fts.isEmpty() ? QStringLiteral(" from docs d")
                                 : QStringLiteral(" from fts join docs d on d.id=fts.rowid");
    // The chat's row only where a filter needs it: one look-up less for every candidate.
    if (query.kind != ChatKind::All || !query.chatUserName.isEmpty())
        from += QStringLiteral(" join chats c on c.id=d.chat");
    from += QStringLiteral(" where d.body like ?2 escape '\\'");
    if (!fts.isEmpty())
        from += QStringLiteral(" and fts match ?1");
    if (query.kind != ChatKind::All)
        from += query.kind == ChatKind::Group ? QStringLiteral(" and c.isGroup=1")
                                              : QStringLiteral(" and c.isGroup=0");
    if (query.sender != Sender::All)
        from += query.sender == Sender::Me ? QStringLiteral(" and d.des=0") : QStringLiteral(" and d.des=1");
    if (!query.dates.isEmpty())
        from += QStringLiteral(" and ") + query.dates.condition(QStringLiteral("d.createTime"));
    if (!query.chatUserName.isEmpty())
        from += QStringLiteral(" and c.userName=?3");
    auto bind = [&](Statement& statement) {
        if (!fts.isEmpty())
            statement.bind(1, fts);
        statement.bind(2, SearchText::likePattern(query.text));
        if (!query.chatUserName.isEmpty())
            statement.bind(3, query.chatUserName);
    };
    // One pass for the matching ids and times only; the newest are picked here and only their
    // texts are read, so a common text costs neither a sorter over every hit nor a second count.
    struct Match {
        qint64 id;
        qint64 time;
    };
    QList<Match> matches;
    {
        Statement statement = m_index.prepare(QStringLiteral("select d.id, d.createTime") + from);
        bind(statement);
        while (statement.step())
            matches.append({statement.int64(0), statement.int64(1)});
    }
    if (total)
        *total = matches.size();
    const auto newer = [](const Match& a, const Match& b) {
        return a.time != b.time ? a.time > b.time : a.id > b.id;
    };
    const qsizetype keep =
        query.limit > 0 ? std::min<qsizetype>(query.limit, matches.size()) : matches.size();
    std::partial_sort(matches.begin(), matches.begin() + keep, matches.end(), newer);
    matches.resize(keep);

    QHash<qint64, Hit> byId;
    constexpr qsizetype kBlock = 500;
    for (qsizetype first = 0; first < matches.size(); first += kBlock) {
        QStringList ids;
        for (qsizetype i = first; i < std::min(first + kBlock, matches.size()); ++i)
            ids.append(QString::number(matches.at(i).id));
        Statement rows = m_index.prepare(
            QStringLiteral(
                "select d.id, c.userName, c.hash, d.localId, d.createTime, d.des, d.type, d.sender, "
                "d.body from docs d join chats c on c.id=d.chat where d.id in (") +
            ids.join(QLatin1Char(',')) + QLatin1Char(')'));
        while (rows.step()) {
            Hit hit;
            hit.chatUserName = rows.text(1);
            hit.chatHash = rows.text(2);
            hit.localId = rows.int64(3);
            hit.createTime = rows.int64(4);
            hit.des = rows.isNull(5) ? -1 : int(rows.int64(5));
            hit.type = int(rows.int64(6));
            hit.sender = rows.text(7);
            hit.text = rows.text(8);
            byId.insert(rows.int64(0), hit);
        }
    }
    hits.reserve(matches.size());
    for (const Match& match : matches)
        hits.append(byId.value(match.id));
    return hits;
}

void SearchIndex::removeMessage(const QString& chatHash, qint64 localId) {
    if (!m_index.isOpen())
        return;
    Statement chat = m_index.prepare(QStringLiteral("select id from chats where hash=?1"));
    chat.bind(1, chatHash);
    if (!chat.step())
        return;
    const qint64 chatId = chat.int64(0);
    Transaction tx(m_index);
    Statement fts =
        m_index.prepare(QStringLiteral("insert into fts(fts, rowid, body) select 'delete', id, body from "
                                       "docs where chat=?1 and localId=?2"));
    fts.bind(1, chatId).bind(2, localId);
    fts.step();
    Statement docs = m_index.prepare(QStringLiteral("delete from docs where chat=?1 and localId=?2"));
    docs.bind(1, chatId).bind(2, localId);
    docs.step();
    // The table lost one row: the counts follow, so the next update sees nothing to compare.
    Statement counts = m_index.prepare(QStringLiteral("update chats set rowCount=rowCount-1 where id=?1"));
    counts.bind(1, chatId);
    counts.step();
    tx.commit();
}
