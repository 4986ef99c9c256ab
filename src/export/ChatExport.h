#pragma once

#include "browse/ChatRowTexts.h"
#include "browse/DateRange.h"
#include "export/ExportManifest.h"
#include "export/MediaExport.h"
#include "export/PagedExport.h"
#include "store/AccountStore.h"

#include <QString>
#include <QStringList>

#include <functional>

// Exports whole chats of one account without a window: what the command-line exporter runs. The
// account opens as the window opens it (last-chat times computed and stored when needed).
class ChatExport {
  public:
    enum class Format { Xls, Xlsx, Html, Pages, Json, Txt };

    struct Chat {
        QString userName;
        QString displayName;  // as the friend grid shows it
        QString lastChat;     // the friend grid's last-chat text
        qint64 messages = 0;
    };

    struct PageOptions {
        int perPage = 700;
        bool paging = true;
        int style = 1;
        // Where the voice converter library is looked for; empty: the program's folder.
        QString converterFolder;
        // JSON and text: copy pictures and voice beside the file.
        bool media = true;
        // Only messages after this one (CreateTime, then MesLocalID); -1: all. An export with this
        // set and nothing newer writes no file. The date range (--from/--to) joins this condition.
        qint64 afterTime = -1;
        qint64 afterLocalId = 0;
        int part = 1;  // JSON and text: the part number an update writes
        // JSON and text: the time in media names; empty: the chat's first message time.
        QString mediaStamp;
        // JSON and text: called every few hundred rows; returning true cancels the chat.
        std::function<bool(qint64 rowsDone)> rowsDone;
    };
    // What the last JSON or text export wrote.
    struct Written {
        qint64 rows = 0;
        qint64 firstTime = 0;
        qint64 lastTime = 0;
        qint64 lastLocalId = 0;
        ExportManifest::MissingMedia missing;  // media of those rows not there to copy
        QString mediaStamp;                    // the time in the names of its media copies
    };

    // Throws UserError when the folder or account is not there, DatabaseError when the store fails.
    ChatExport(const QString& recordFolder, const QString& accountCode);

    // Damaged pieces that were skipped (a group's member list) are told here, once each.
    void setWarn(std::function<void(const QString&)> warn) { m_warn = std::move(warn); }

    QList<Chat> chats();
    // Narrows every later export to these days (local time, both ends included); an empty range,
    // the default, exports whole chats.
    void setDateRange(const DateRange& range) { m_dates = range; }
    const DateRange& dateRange() const { return m_dates; }
    // The chat's messages in the date range (all of them without one).
    qint64 messagesInRange(const Chat& chat);
    // Damaged or locked pieces of the account that were left out, one line each.
    const QStringList& skipped() const { return m_skipped; }
    // The account's contacts come from a contact file that could not be read at all (named in
    // skipped()): whatever is listed or exported, the account is incomplete.
    bool contactsUnreadable() const { return m_contactsUnreadable; }
    // Writes one chat, all its messages (of the date range) oldest first, as the grid shows them.
    // Returns the files written. Throws UserError for an unknown user name, a chat without messages
    // (in the range) or a target that cannot be written.
    QStringList exportChat(const QString& userName, Format format, const QString& target,
                           const PageOptions& pages);

    // Spreadsheet cells the last exportChat cut to the format's limit.
    int cutCells() const { return m_cutCells; }
    const Written& written() const { return m_written; }
    // The owner of the account as the phone app keeps it; empty names when unknown.
    const QString& ownerUserName() const { return m_ownerUserName; }
    const QString& ownerDisplayName() const { return m_ownerDisplayName; }
    const QString& accountPath() const { return m_accountPath; }
    // Called by exportAll around each chat; all optional.
    struct AllHooks {
        std::function<void(int done, int total, const QString& userName)> started;
        std::function<void(const QString& target)> written;  // after a chat was exported
        std::function<void(const QString& userName, const QString& message)> failed;
    };
    // Every chat with messages (in the date range) into folder, one file (or set of pages) each, named by
    // ChatFileNames. A chat that fails is reported and skipped; the others are still written.
    // Returns the files written.
    QStringList exportAll(Format format, const QString& folder, const PageOptions& pages,
                          const AllHooks& hooks);

    static bool parseFormat(const QString& text, Format* format);
    static QString extension(Format format);
    // A file name made of the user name, safe in any folder: letters, digits, "_", "-" and "@".
    static QString safeFileName(const QString& userName);
    // A text as the chats listing writes it: backslashes, tabs, line breaks and the other control
    // characters escaped ("\\", "\t", "\n", "\r", "\xHH"), so each chat stays one line of fields.
    static QString listingField(const QString& text);

    // Adds the messages after entry's last one to the paged export in folder that entry describes
    // (see PagedExport::runContinued) and brings entry up to date. Returns the pages written, none
    // when nothing is new. Throws UserError when a page was changed since it was written.
    QStringList updatePages(const QString& userName, const QString& folder, ExportManifest::Chat& entry,
                            const PageOptions& pages);

    // JSON and text updates: copies the media entry lists as missing that are there now, into
    // folder under the names their messages would have linked (never over a file already there),
    // and moves them from entry.missing to entry.mediaAdded. Returns the files copied.
    QStringList copyAppearedMedia(const QString& userName, const QString& folder, ExportManifest::Chat& entry,
                                  const PageOptions& pages);

  private:
    // The chat's first CreateTime as decimal text: it names the media copies of every export of it.
    QString firstTimeStamp(const QString& userName);
    void noteWritten(class MessageModel& model);
    MediaExport::Settings mediaSettings(const QString& hash, const QString& stamp, const QString& folder,
                                        const PageOptions& pages) const;
    static PagedExport::Options pageOptions(const Chat& chat, const QString& file, const PageOptions& pages);
    static PagedExport::Hooks pageHooks(const PageOptions& pages, bool mayCancel);
    QStringList exportArchive(const Chat& chat, Format format, const QString& target,
                              const PageOptions& options);
    const Chat* find(const QString& userName);

    QString m_accountPath;
    AccountStore m_store;
    QList<Chat> m_chats;
    int m_cutCells = 0;
    Written m_written;
    QString m_ownerUserName;
    QString m_ownerDisplayName;
    ChatRowTexts m_rowTexts;
    std::function<void(const QString&)> m_warn;
    QStringList m_skipped;
    DateRange m_dates;
    bool m_contactsUnreadable = false;
};
