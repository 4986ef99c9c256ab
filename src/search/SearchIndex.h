#pragma once

#include "base/StopToken.h"
#include "browse/DateRange.h"
#include "store/Database.h"

#include <QList>
#include <QString>

#include <functional>

class AccountStore;

// The account's messages in a full-text index of Talvik's own (SQLite FTS5, trigram tokenizer,
// detail=none), kept in a file under the user's cache folder named by the account folder's
// identity, never inside the record folder; created readable by the user only. The FTS table
// keeps no column sizes (columnsize=0): the search ranks nothing.
//
// Kept current per chat table at each update():
// - the store file that holds the table is identified by device and inode; another file under the
//   same name (a new copy of the records) re-reads that chat whole;
// - otherwise the table's row count and largest MesLocalID are compared with the ones indexed:
//   equal means unchanged; rows past the old largest id that account for the whole difference are
//   appended; anything else (deleted rows) compares the ids, drops the missing ones and adds the
//   new ones.
// Each chat is read inside one read transaction of the store, and the index rows and the counts of
// that chat are written in one transaction of the index, so a chat is either indexed as one
// snapshot of the store or not at all; a store file replaced while it was read leaves the chat
// marked for a whole re-read at the next update.
// A file that is damaged, from another version or from another account is removed and built anew.
//
// Not thread-safe: one thread at a time uses an instance.
class SearchIndex {
  public:
    enum class ChatKind { All, OneToOne, Group };
    enum class Sender { All, Other, Me };  // "全部", "对方", "我"

    struct Query {
        QString text;
        ChatKind kind = ChatKind::All;
        Sender sender = Sender::All;
        DateRange dates;
        QString chatUserName;  // empty: every chat
        int limit = 0;         // the newest this many hits; 0: all
    };

    struct Hit {
        QString chatUserName;  // the chat hash where the account does not name the chat
        QString chatHash;
        qint64 localId = 0;
        qint64 createTime = 0;
        int des = -1;
        int type = 0;
        QString sender;  // as the grid shows it: "我", "对方" or a group member's name
        QString text;    // the searched text
    };

    struct Progress {
        int chatsDone = 0;
        int chatsTotal = 0;
        qint64 rowsIndexed = 0;
    };
    // Called between chats and every few thousand rows. The update stops at the first of these
    // points after its stop token is set (what was committed stays: the next update goes on from
    // there).
    using ProgressHook = std::function<void(const Progress&)>;

    struct UpdateStats {
        bool createdAnew = false;  // no usable index file was there
        int chatsRead = 0;         // read whole (new, or another store file)
        int chatsAppended = 0;
        int chatsCompared = 0;  // ids compared after deletes
        int chatsRemoved = 0;
        qint64 rowsAdded = 0;
        qint64 rowsRemoved = 0;
    };

    // accountPath: the account's folder (ending with a separator, as StoreLayout gives it);
    // indexFolder: where the index files live.
    explicit SearchIndex(const QString& accountPath, const QString& indexFolder = defaultFolder());
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // "<the user's cache folder>/talvik/search" (~/.cache/talvik/search).
    static QString defaultFolder();
    // The index file of this account (named by the account folder's path, device and inode).
    const QString& indexPath() const { return m_indexPath; }

    // Opens the index (building it anew when missing, damaged or foreign) and brings it up to date
    // with the store. False when stopped. Throws DatabaseError or UserError when the store or
    // the index folder cannot be used.
    bool update(const StopToken& stop, const ProgressHook& progress = {});
    bool update() { return update(StopToken()); }
    const UpdateStats& lastUpdate() const { return m_stats; }
    // Whether the index is open and was brought up to date once.
    bool isReady() const { return m_ready; }

    // The hits, newest first (the newest query.limit of them when set), and in *total how many
    // there are in all. Texts of one or two characters are scanned, longer ones looked up in the
    // index; both give the same hits. Needs update() first.
    QList<Hit> search(const Query& query, qint64* total = nullptr);

    // A message deleted through Talvik leaves the index at once.
    void removeMessage(const QString& chatHash, qint64 localId);

    static constexpr int kVersion = 2;
    // How many of the newest hits a result list holds; the count still covers all of them.
    static constexpr int kListedHits = 2000;

  private:
    void openIndex();
    bool indexUsable();
    void createSchema();
    void removeIndexFiles();
    QString accountKey() const;

    QString m_accountPath;
    QString m_indexFolder;
    QString m_indexPath;
    Database m_index;
    bool m_ready = false;
    UpdateStats m_stats;
};
