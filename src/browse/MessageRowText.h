#pragma once

#include "browse/MessageBody.h"
#include "store/GroupMemberNames.h"

#include <QString>
#include <QVariant>

#include <memory>

// What every reader of a message row shows for it (the grid, the text window, each export): the
// sender mark and the content, with a compressed body decoded and, in a group chat, the
// "<member>:\n" that starts a received row turned into the member's name in the sender column.
// Rows without that prefix (sent rows, system rows) keep the statement's texts.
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
    };
    struct Shown {
        QVariant sender;   // des0 to show
        QVariant content;  // mes0 to show
        QVariant message;  // the message's own text: decoded, without a group prefix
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

    // Splits "<member>:\n<content>"; false when the text does not start so.
    static bool splitSenderPrefix(const QString& text, QString* member, QString* content);

  private:
    bool m_group = false;
    GroupMemberNames m_members;
    std::shared_ptr<MessageBody::UnpackBudget> m_budget = std::make_shared<MessageBody::UnpackBudget>();
};
