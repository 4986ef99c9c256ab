#pragma once

#include "export/ChatExport.h"
#include "export/ExportManifest.h"

#include <QString>
#include <QStringList>

#include <functional>

// Exports chats of one account into one folder: what "导出全部聊天…" and `talvik-export all` run.
// Each chat gets its own file or pages (names from ChatFileNames, never leaving the folder); the
// folder gets an index (index.json for JSON, index.html otherwise) and a manifest of what it
// holds, so that an update adds only newer messages. A lock file keeps two exports out of one
// folder at a time.
class AccountExport {
  public:
    struct Options {
        ChatExport::Format format = ChatExport::Format::Pages;
        ChatExport::PageOptions pages;
        QStringList userNames;  // the chats to export; empty: every chat with messages
        bool update = false;    // add only what is newer than the folder's manifest
        int lockWaitMs = 3000;  // how long to wait for another export of the folder to finish
        // One chat's export (`talvik-export chat`): the base name its files take, and no index. A
        // chat the manifest already lists under another name, or a name another chat of the
        // folder has, is refused.
        QString baseName;
        bool index = true;  // write index.html / index.json
    };
    struct Progress {
        int chatsDone = 0;
        int chatsTotal = 0;
        qint64 messagesDone = 0;  // rows read so far, of all chats
        qint64 messagesTotal = 0;
        QString currentChat;  // its display name
    };
    struct Hooks {
        std::function<void(const Progress&)> progress;
        std::function<bool()> cancelled;  // asked between chats and every few hundred rows
        std::function<void(const QString& userName, const QString& message)> failed;
        std::function<void(const QString& message)> note;       // something the user should know
        std::function<void(const QStringList& files)> written;  // after each chat with new files
    };
    struct Result {
        QStringList written;  // chat files written, absolute
        QString index;        // the index written (index.html, index.json, or one beside them)
        int chats = 0;        // chats exported or brought up to date
        int failed = 0;
        qint64 messages = 0;  // messages written
        bool cancelled = false;
    };

    AccountExport(ChatExport& exporter, QString folder, Options options);

    // Throws UserError when the folder cannot be made, another export holds it, or (for an update)
    // its manifest is of another format, other options or another account. A chat that fails is
    // reported and skipped. On cancel, the chats written stay complete and recorded.
    Result run(const Hooks& hooks = {});

    // The options text a manifest keeps for these options: what shapes the files.
    static QString optionsText(ChatExport::Format format, const ChatExport::PageOptions& pages);

  private:
    // The folder's manifest, checked against this export when it updates, made anew otherwise.
    ExportManifest startManifest();
    // The chats to write, in the friend list's order, with their messages in the date range.
    QList<ChatExport::Chat> chosenChats();
    // One base name per chat: the one the folder gave it, or one no other chat of the folder has.
    QStringList baseNames(const QList<ChatExport::Chat>& chats, const ExportManifest& manifest) const;
    // Writes or updates one chat and records it in the manifest; false when the export was
    // stopped. A chat that fails is counted and told.
    bool exportOne(const ChatExport::Chat& chat, const QString& baseName, ExportManifest& manifest,
                   Result& result);
    // The new messages of a JSON or text chat into a part file of their own; returns the files.
    QStringList writeChat(const ChatExport::Chat& chat, ExportManifest::Chat& entry, bool updating,
                          ChatExport::PageOptions options);
    void writeIndex(ExportManifest& manifest, Result& result);
    void report();
    bool cancelled() const { return m_hooks.cancelled && m_hooks.cancelled(); }

    ChatExport& m_exporter;
    QString m_folder;
    Options m_options;
    Hooks m_hooks;
    Progress m_progress;
};
