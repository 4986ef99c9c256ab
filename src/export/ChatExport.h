#pragma once

#include "browse/DateRange.h"
#include "browse/OpenAccount.h"
#include "export/ExportFormat.h"
#include "export/ExportManifest.h"
#include "export/ExportWatermark.h"
#include "export/MediaExport.h"
#include "export/PagedExport.h"
#include "store/AccountStore.h"
#include "store/ChatRef.h"

#include <QString>
#include <QStringList>

#include <functional>

class MessageModel;

// Exports whole chats of one account without a window: what the command-line exporter and the
// account export run. The account is opened by OpenAccount, as the window opens it (last-chat
// times computed and stored when needed); this class only writes.
class ChatExport {
  public:
    using Format = ExportFormat;

    struct Chat {
        QString userName;
        QString displayName;  // as the friend grid shows it
        QString lastChat;     // the friend grid's last-chat text
        qint64 messages = 0;
        ChatRef ref;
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
        // The time in media names (see MediaStamp); empty: the chat's first message time.
        QString mediaStamp;
        // JSON, text and pages: called every few hundred rows; returning true stops the chat.
        std::function<bool(qint64 rowsDone)> rowsDone;
    };
    // What the last export wrote: its rows and where an update goes on from.
    struct Written : ExportWatermark {
        ExportManifest::MissingMedia missing;  // media of those rows not there to copy
        QString mediaStamp;                    // the time in the names of its media copies
    };

    // Throws UserError when the folder, account or database is not there, DatabaseError when the
    // store fails.
    ChatExport(const QString& recordFolder, const QString& accountCode);

    // Damaged pieces that were skipped (a group's member list) are told here, once each.
    void setWarn(std::function<void(const QString&)> warn) { m_warn = std::move(warn); }

    const QList<Chat>& chats() const { return m_chats; }
    // The listed chat of that user name; throws UserError for one the account does not list.
    const Chat& chat(const QString& userName) const;
    // The identity of any chat of the account, listed or not (a manifest's chat gone since).
    const ChatRef& chatRef(const QString& userName) { return m_store.chat(userName); }
    // Narrows every later export to these days (local time, both ends included); an empty range,
    // the default, exports whole chats.
    void setDateRange(const DateRange& range) { m_dates = range; }
    const DateRange& dateRange() const { return m_dates; }
    // The chat's messages in the date range (all of them without one).
    qint64 messagesInRange(const Chat& chat);
    // Damaged or locked pieces of the account that were left out, one line each.
    const QStringList& skipped() const { return m_account.loaded().skipped; }
    // The account's contacts come from a contact file that could not be read at all (named in
    // skipped()): whatever is listed or exported, the account is incomplete.
    bool contactsUnreadable() const { return m_account.loaded().contactsUnreadable; }
    // Writes one chat, all its messages (of the date range) oldest first, as the grid shows them.
    // Returns the files written. Throws UserError for an unknown user name, a chat without messages
    // (in the range) or a target that cannot be written.
    QStringList exportChat(const QString& userName, Format format, const QString& target,
                           const PageOptions& pages);

    // Spreadsheet cells the last exportChat cut to the format's limit.
    int cutCells() const { return m_cutCells; }
    const Written& written() const { return m_written; }
    // The owner of the account as the phone app keeps it; empty names when unknown.
    const QString& ownerUserName() const { return m_account.owner().userName; }
    const QString& ownerDisplayName() const { return m_ownerDisplayName; }
    const QString& accountPath() const { return m_account.accountPath(); }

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
    // The chat's statement (of the date range, after options' last message) on its connection.
    void openRows(MessageModel& model, const ChatRef& chat, const PageOptions& options);
    QString noMessagesText(const QString& userName) const;
    QStringList writeGrid(const Chat& chat, Format format, const QString& target, MessageModel& model);
    QStringList writePages(const Chat& chat, const QString& target, MessageModel& model,
                           const PageOptions& options);
    QStringList writeArchive(const Chat& chat, Format format, const QString& target, MessageModel& model,
                             const PageOptions& options);
    MediaExport::Settings mediaSettings(const ChatRef& chat, const QString& stamp, const QString& folder,
                                        const PageOptions& pages) const;
    static PagedExport::Hooks pageHooks(const PageOptions& pages, bool mayCancel);

    AccountStore m_store;
    OpenAccount m_account{m_store};
    QList<Chat> m_chats;
    int m_cutCells = 0;
    Written m_written;
    QString m_ownerDisplayName;
    std::function<void(const QString&)> m_warn;
    DateRange m_dates;
};
