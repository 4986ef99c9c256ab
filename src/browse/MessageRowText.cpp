#include "browse/MessageRowText.h"

#include "browse/MessageBody.h"

namespace {

constexpr qint64 kReceived = 1;
constexpr qint64 kSystemText = 10000;
// User names are short; a longer run before ":\n" is text that happens to hold a colon.
constexpr qsizetype kMaxUserName = 100;

// mes0 is the message itself, "@" followed by it, or a placeholder that does not depend on it; the
// shown message takes the same place.
QVariant contentFor(const QVariant& content, const QVariant& message, const QVariant& text) {
    if (content == message)
        return text;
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
    copy.m_budget = std::make_shared<MessageBody::UnpackBudget>();
    return copy;
}

bool MessageRowText::splitSenderPrefix(const QString& text, QString* member, QString* content) {
    const qsizetype colon = text.indexOf(QLatin1String(":\n"));
    if (colon <= 0 || colon > kMaxUserName || colon + 2 >= text.size())
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char(':'))
            return false;
    }
    *member = text.left(colon);
    *content = text.mid(colon + 2);
    return true;
}

MessageRowText::Shown MessageRowText::shown(const Raw& raw) const {
    Shown out{raw.sender, raw.content, raw.message, false};
    const MessageBody::Decoded body = MessageBody::decode(raw.message, raw.compression, m_budget.get());
    QVariant text = body.changed ? body.text : raw.message;
    out.changed = body.changed;
    if (m_group && !body.unreadable && raw.des.toLongLong() == kReceived &&
        raw.type.toLongLong() != kSystemText && text.typeId() == QMetaType::QString) {
        QString member;
        QString content;
        if (splitSenderPrefix(text.toString(), &member, &content)) {
            out.sender = m_members.name(member);
            text = content;
            out.changed = true;
        }
    }
    if (out.changed) {
        out.message = text;
        out.content = contentFor(raw.content, raw.message, text);
    }
    return out;
}
