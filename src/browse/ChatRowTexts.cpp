/*
 * Builds each chat's MessageRowText. The constructor maps the chat hashes of group user names.
 * namesFor parses a group's RoomData member list into names once and caches the result by chat
 * hash. forChat adds the attached-file check when an account path is set, and a chat that is not a
 * known group gets a default MessageRowText.
 */
#include "browse/ChatRowTexts.h"

#include "store/AccountStore.h"
#include "store/RoomData.h"

ChatRowTexts::ChatRowTexts(Contacts contacts, const QStringList& userNames, Warn warn)
    : m_contacts(std::move(contacts)), m_warn(std::move(warn)) {
    // Without a chatHash function no chat is treated as a group; two group names with one hash
    // keep the later one.
    for (const QString& userName : userNames) {
        if (MessageRowText::isGroupUserName(userName) && m_contacts.chatHash)
            m_groupByHash.insert(m_contacts.chatHash(userName), userName);
    }
}

ChatRowTexts::Contacts ChatRowTexts::storeContacts(AccountStore& store) {
    // The store's directory covers both layouts: MM.sqlite's Friend tables, and WCDB_Contact.sqlite
    // with the people known only from groups.
    AccountStore* const source = &store;
    return {
        [source](const QString& userName) { return source->contactDirectory().displayName(userName); },
        [source](const QString& groupUserName) { return source->contactDirectory().roomData(groupUserName); },
        [source](const QString& userName) { return source->chat(userName).hash; }};
}

QString ChatRowTexts::damagedMemberListText(const QString& groupUserName) {
    return QStringLiteral("群聊 %1 的成员名单（RoomData）已损坏，已跳过；该群的发送者按联系人名或帐号显示。")
        .arg(groupUserName);
}

MessageRowText ChatRowTexts::forChat(const QString& chatHash) {
    const MessageRowText texts = namesFor(chatHash);
    // withAttachments is applied on every call and not cached, so a file added to or removed from
    // the disk shows on the next call.
    return m_accountPath.isEmpty() ? texts : texts.withAttachments(m_accountPath, chatHash);
}

MessageRowText ChatRowTexts::namesFor(const QString& chatHash) {
    const auto group = m_groupByHash.constFind(chatHash);
    if (group == m_groupByHash.constEnd())
        return {};
    // A cached group is returned with withFreshBudget, so the parse and any warning happen once
    // per chat.
    const auto built = m_built.constFind(chatHash);
    if (built != m_built.constEnd())
        return built->withFreshBudget();
    const QString& groupUserName = *group;
    QHash<QString, QString> names;
    // The stored field may hold more than the list (a blob around it); only the list is parsed.
    const QString xml =
        m_contacts.roomData ? RoomData::extract(m_contacts.roomData(groupUserName).toUtf8()) : QString();
    if (!xml.isEmpty()) {
        if (const auto parsed = RoomData::parse(xml))
            names = *parsed;
        else if (m_warn)
            m_warn(damagedMemberListText(groupUserName));
    }
    const MessageRowText texts(groupUserName, GroupMemberNames(std::move(names), m_contacts.displayName));
    // Cached even when the list was damaged, so the warning is not sent again for this chat.
    m_built.insert(chatHash, texts);
    return texts;
}
