#pragma once

#include "browse/ChatAttachments.h"
#include "browse/MessageBody.h"
#include "store/GroupMemberNames.h"

#include <QString>
#include <QVariant>

#include <memory>

// What every reader of a message row shows for it (the grid, the text window, each export): the
// type label, the sender mark and the content, with a compressed body decoded and, in a group chat,
// the "<member>:\n" that starts a received row turned into the member's name in the sender column.
// Kinds stored as XML (links, files, videos, notices, …) show the text and label MessageKinds reads
// from them; the types the statement already names keep its texts. A received app message of a
// group without the prefix is named by its <fromusername>; a notice is nobody's message and names
// no sender.
// With the chat's record folder known (withAttachments()), a file message whose attached file is not
// there says so after its text; no other row looks at the disk.
// Compressed bodies are unpacked within one budget (MessageBody::UnpackBudget) that copies of an
// object share: a chat's showing or export takes a copy with a fresh one (withFreshBudget()).
class MessageRowText {
  public:
    // One row as the message statement gives it.
    struct Raw {
        QVariant des;          // Des
        QVariant type;         // type
        QVariant message;      // Message as stored: text or blob
        QVariant compression;  // WCDB_CT_Message; invalid when the table has no such column
        QVariant sender;       // des0
        QVariant content;      // mes0
        QVariant typeLabel;    // type0
        QVariant localId;      // MesLocalID; invalid when the statement has none
    };
    struct Shown {
        QVariant sender;     // des0 to show
        QVariant content;    // mes0 to show
        QVariant message;    // the message's own text: decoded, without a group prefix
        QVariant typeLabel;  // type0 to show
        bool changed = false;
    };

    // A chat that is no group: only compressed bodies change.
    MessageRowText() = default;
    MessageRowText(const QString& chatUserName, GroupMemberNames members);

    static bool isGroupUserName(const QString& userName);
    bool isGroupChat() const { return m_group; }

    Shown shown(const Raw& raw) const;

    // The same texts with the whole unpacking budget again, for the next reading of the chat.
    MessageRowText withFreshBudget() const;
    // The same texts marking the file messages whose file is missing from the chat's folder of the
    // record folder (OpenData/<chatHash>/), by the rule a double-click opens them by.
    MessageRowText withAttachments(const QString& accountPath, const QString& chatHash) const;

    // What follows the text of a file message whose file is missing: "（文件不在记录文件夹中）".
    static QString missingFileMark();

    // Splits "<member>:\n<content>"; false when the text does not start so.
    static bool splitSenderPrefix(const QString& text, QString* member, QString* content);

    // The types whose grid text and label the statement gives (text, picture, voice, mail, system,
    // sticker, call, system text); every other type is shown as MessageKinds reads it.
    static bool hasStatementText(qint64 type);

  private:
    bool m_group = false;
    GroupMemberNames m_members;
    std::shared_ptr<const ChatAttachments> m_attachments;  // null: the files are not looked at
    std::shared_ptr<MessageBody::UnpackBudget> m_budget = std::make_shared<MessageBody::UnpackBudget>();
};
