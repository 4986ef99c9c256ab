#include "search/SearchIndex.h"

#include "base/BlockReadAhead.h"
#include "base/UserError.h"
#include "browse/ChatRowTexts.h"
#include "browse/OpenAccount.h"
#include "search/ChatPlan.h"
#include "search/DocReader.h"
#include "search/IndexWriter.h"
#include "search/SearchText.h"
#include "search/StoreChats.h"
#include "store/AccountStore.h"
#include "store/StoreLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kProgressRows = 4096;

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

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
    // One byte per UTF-16 unit, '?' for any other: the names of the index files made so far.
    const QString key = path + QLatin1Char('\n') + StoreChats::fileIdentity(path);
    QByteArray bytes;
    bytes.reserve(key.size());
    for (const QChar c : key)
        bytes.append(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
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
        throw UserError(QStringLiteral("无法创建文件夹 %1").arg(m_indexFolder));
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
                throw UserError(QStringLiteral("无法创建搜索索引 %1").arg(m_indexPath));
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
        throw UserError(QStringLiteral("无法打开搜索索引 %1").arg(m_indexPath));
    // A cache: after a crash it is checked and, if damaged, built anew, so it waits on no disk flush.
    // A search reads the rows its candidates name, spread over the file: mapped, they are read
    // without a copy or a system call each.
    m_index.exec(
        QStringLiteral("pragma synchronous=off; pragma cache_size=-16384; pragma mmap_size=268435456"));
}

bool SearchIndex::update(const StopToken& stop, const ProgressHook& progress) {
    m_stats = UpdateStats();
    openIndex();

    AccountStore store;
    OpenAccount account(store);
    account.openAccountPath(m_accountPath, Database::Mode::ReadOnly);
    const QString databasePath = StoreLayout::databasePath(m_accountPath);
    // The contacts (chat names, group members' names) cost a friend-list load: read only once a
    // chat has rows to index.
    QHash<QString, QString> userByHash;
    std::shared_ptr<ChatRowTexts> rowTexts;
    auto contacts = [&]() -> ChatRowTexts& {
        if (!rowTexts) {
            try {
                account.load(false);
                for (const ChatRef& chat : account.chats())
                    userByHash.insert(chat.hash, chat.userName);
                rowTexts = account.rowTexts();
                // The index's words do not depend on which files were copied.
                rowTexts->setAccountPath(QString());
            } catch (const DatabaseError&) {
                // No friend list: the chats are still searched, named by their hashes.
                rowTexts = std::make_shared<ChatRowTexts>(ChatRowTexts::storeContacts(store), QStringList());
            }
        }
        return *rowTexts;
    };

    const StoreChats storeChats(databasePath);
    const QList<StoreChats::Chat>& chats = storeChats.chats();
    IndexWriter writer(m_index);
    const QHash<QString, IndexedChat> indexed = writer.indexedChats();

    // Chats gone from the store leave the index.
    QSet<QString> present;
    for (const StoreChats::Chat& chat : chats)
        present.insert(chat.hash);
    for (auto it = indexed.cbegin(); it != indexed.cend(); ++it) {
        if (present.contains(it.key()))
            continue;
        writer.dropChat(it->id);
        ++m_stats.chatsRemoved;
    }

    Progress state;
    state.chatsTotal = int(chats.size());
    auto report = [&]() {
        if (stop.stopRequested())
            return false;
        if (progress)
            progress(state);
        return !stop.stopRequested();
    };
    // Stopped between chats (or after undoing the current one): the whole chats so far stay.
    auto stopped = [&]() {
        writer.commit();
        return false;
    };
    if (!report())
        return false;

    for (qsizetype next = 0; next < chats.size(); ++next) {
        const StoreChats::Chat& chat = chats.at(next);
        const QString table = quoted(chat.table);
        const QString identityBefore = StoreChats::fileIdentity(chat.file);
        const auto knownAt = indexed.constFind(chat.hash);
        const IndexedChat* known = knownAt == indexed.cend() ? nullptr : &*knownAt;

        // One snapshot of the store for this chat.
        Database& db = *chat.database;
        Transaction readTx(db);
        const ChatPlan plan = ChatPlan::make(db, table, known, identityBefore);
        if (plan.step != ChatPlan::Step::Nothing && !rowTexts) {
            // The friend list load runs statements of its own: outside this chat's snapshot, and
            // the chat is looked at again after it.
            readTx.commit();
            contacts();
            --next;
            continue;
        }
        if (plan.step == ChatPlan::Step::Nothing) {
            readTx.commit();
            ++state.chatsDone;
            if (!report())
                return stopped();
            continue;
        }

        const qint64 lastDocBefore = writer.beginChat();
        const QString userName = userByHash.value(chat.hash, chat.hash);
        const qint64 chatId = known ? known->id : writer.addChat(chat.hash, userName);
        QList<qint64> gone;  // Compare: indexed ids the table no longer has
        if (plan.step == ChatPlan::Step::Whole) {
            ++m_stats.chatsRead;
        } else if (plan.step == ChatPlan::Step::Append) {
            ++m_stats.chatsAppended;
        } else {
            gone = ChatPlan::missingIds(db, table, writer.indexedIds(chatId));
            ++m_stats.chatsCompared;
        }

        qint64 sinceReport = 0;
        qint64 added = 0;
        bool cancelled = false;
        {
            DocReader docs(db, table, plan.after, contacts().forChat(chat.hash));
            BlockReadAhead<DocBlock> ahead([&docs](DocBlock& block) { return docs.fill(block); }, 8);
            DocBlock block;
            while (ahead.take(block)) {
                for (const Doc& doc : block.docs)
                    writer.insert(chatId, doc);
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
            // Stopped: this chat stays as it was; the chats before it are kept.
            writer.undoChat(lastDocBefore);
            return stopped();
        }
        m_stats.rowsAdded += added;
        if (plan.step == ChatPlan::Step::Whole && known) {
            m_stats.rowsRemoved += writer.removeRows(chatId, lastDocBefore);
        } else if (plan.step == ChatPlan::Step::Compare) {
            for (const qint64 localId : std::as_const(gone))
                writer.removeRow(chatId, localId);
            m_stats.rowsRemoved += gone.size();
        }

        // A file replaced while it was read may have mixed two copies: read it whole next time.
        const QString identityAfter = StoreChats::fileIdentity(chat.file);
        writer.finishChat(chatId, userName, identityAfter == identityBefore ? identityBefore : QString(),
                          plan.maxLocalId, plan.rowCount, state.rowsIndexed);
        // Let go of the store before anything else runs: another program may be waiting to write.
        readTx.commit();
        ++state.chatsDone;
        if (!report())
            return stopped();
    }
    writer.commit();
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
