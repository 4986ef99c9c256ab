/*
 * Works out what each message row shows, all through shown(): the stored body is decoded within
 * the budget that copies share; in a group, a received row's "<member>:\n" prefix is cut off and
 * the member's name goes in the sender column; every type outside hasStatementText() is then read
 * by MessageKinds. When withAttachments() has set a folder, a file message whose file is missing
 * gets missingFileMark() after its text. Copies share members, attachments and budget until
 * withFreshBudget() or withAttachments() replaces one of them.
 */
#include "browse/MessageRowText.h"

#include "browse/MessageBody.h"
#include "browse/MessageKindTable.h"
#include "browse/MessageKinds.h"

#include <limits>

namespace {

// A row counts as received only when its Des value is 1.
constexpr qint64 kReceived = 1;
constexpr qint64 kAppMessage = MessageKindTable::Type::kAppMessage;
constexpr qint64 kSystemText = MessageKindTable::Type::kSystemText;
constexpr qint64 kNotice = MessageKindTable::Type::kNotice;
// User names are short; a longer run before ":\n" is text that happens to hold a colon.
constexpr qsizetype kMaxUserName = 100;

// mes0 is the message itself, "@" followed by it, or a placeholder that does not depend on it; the
// shown message takes the same place.
QVariant contentFor(const QVariant& content, const QVariant& message, const QVariant& text) {
    // When mes0 is the stored message, the decoded text replaces it; when it is "@" plus the
    // message, e.g. "@abc" stored as "abc" and decoded as "hi", it becomes "@hi"; any other mes0
    // is a placeholder and is returned unchanged.
    if (content == message)
        return text;
    // A blob message is compared as UTF-8 text.
    const QString stored = message.typeId() == QMetaType::QByteArray
                               ? QString::fromUtf8(message.toByteArray())
                               : message.toString();
    if (content.typeId() == QMetaType::QString && content.toString() == QLatin1Char('@') + stored)
        return QString(QLatin1Char('@') + text.toString());
    return content;
}

}  // namespace

MessageRowText::MessageRowText(const QString& chatUserName, GroupMemberNames members)
    : m_group(isGroupUserName(chatUserName)), m_members(std::move(members)) {}

bool MessageRowText::isGroupUserName(const QString& userName) {
    return userName.endsWith(QLatin1String("@chatroom")) || userName.endsWith(QLatin1String("@im.chatroom"));
}

MessageRowText MessageRowText::withFreshBudget() const {
    MessageRowText copy = *this;
    // The copy keeps the members and attachments but gets its own budget, so unpacking in this
    // reading does not draw on the one the original still uses.
    copy.m_budget = std::make_shared<MessageBody::UnpackBudget>();
    return copy;
}

MessageRowText MessageRowText::withAttachments(const QString& accountPath, const QString& chatHash) const {
    MessageRowText copy = *this;
    copy.m_attachments = std::make_shared<const ChatAttachments>(accountPath, chatHash);
    return copy;
}

QString MessageRowText::missingFileMark() {
    return QStringLiteral("（文件不在记录文件夹中）");
}

bool MessageRowText::splitSenderPrefix(const QString& text, QString* member, QString* content) {
    const qsizetype colon = text.indexOf(QLatin1String(":\n"));
    // Rejects a colon at 0 (no name), one past kMaxUserName, and a prefix with nothing after it.
    // For example, "bob:\n" alone stays whole, while "wxid_a:\nhi" gives member "wxid_a" and
    // content "hi".
    if (colon <= 0 || colon > kMaxUserName || colon + 2 >= text.size())
        return false;
    // A space or a lone colon before ":\n" means the text only happens to hold ":\n" and is not a
    // name.
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char(':'))
            return false;
    }
    *member = text.left(colon);
    *content = text.mid(colon + 2);
    return true;
}

bool MessageRowText::hasStatementText(qint64 type) {
    // The range check comes before the cast, so a value outside int cannot wrap round to a listed
    // type.
    return type >= 0 && type <= std::numeric_limits<int>::max() && MessageKindTable::hasTypeCell(int(type));
}

MessageRowText::Shown MessageRowText::shown(const Raw& raw) const {
    // The row starts as stored, and changed stays false unless decoding, splitting or kind reading
    // rewrites it.
    Shown out{raw.sender, raw.content, raw.message, raw.typeLabel, false};
    const MessageBody::Decoded body = MessageBody::decode(raw.message, raw.compression, m_budget.get());
    QVariant text = body.changed ? body.text : raw.message;
    out.changed = body.changed;
    const qint64 type = raw.type.toLongLong();
    const bool received = raw.des.toLongLong() == kReceived;
    bool named = false;
    // A system text or an unreadable body keeps its prefix. A notice is split too, but names no
    // one.
    if (m_group && !body.unreadable && received && type != kSystemText &&
        text.typeId() == QMetaType::QString) {
        QString member;
        QString content;
        if (splitSenderPrefix(text.toString(), &member, &content)) {
            // A notice carries the group's own name there: it is nobody's message.
            if (type != kNotice) {
                out.sender = m_members.name(member);
                named = true;
            }
            text = content;
            out.changed = true;
        }
    }
    // Types outside the statement's own list always return from inside this branch with changed
    // set, even when MessageKinds leaves the label empty.
    if (!body.unreadable && !hasStatementText(type) && text.typeId() == QMetaType::QString) {
        const MessageKinds::Parsed kind = MessageKinds::read(int(type), text.toString());
        // The <fromusername> names the sender only when no prefix already did, so the prefix wins.
        if (m_group && received && !named && type != kNotice && !kind.fromUserName.isEmpty()) {
            out.sender = m_members.name(kind.fromUserName);
        }
        if (!kind.label.isEmpty())
            out.typeLabel = kind.label;
        out.message = text;
        out.content = kind.displayText;
        // Only file messages look at the disk, one lstat each; without a local id nothing is known.
        if (m_attachments && type == kAppMessage && kind.kind == MessageKinds::Kind::File &&
            raw.localId.isValid() && !m_attachments->holds(raw.localId.toString(), kind.fileExt))
            out.content = kind.displayText + missingFileMark();
        out.changed = true;
        return out;
    }
    // This path is reached only by statement-named types or unreadable bodies; message and content
    // are rewritten only when decoding or the prefix changed something.
    if (out.changed) {
        out.message = text;
        out.content = contentFor(raw.content, raw.message, text);
    }
    return out;
}
