/*
 * Looks a member up in the group's own names, then in the shared Known cache, then through the
 * contact callback, and caches only what the last two steps give.
 */
#include "store/GroupMemberNames.h"

GroupMemberNames::GroupMemberNames(QHash<QString, QString> groupNames, ContactName contactName)
    : m_groupNames(std::move(groupNames)), m_contactName(std::move(contactName)) {}

QString GroupMemberNames::name(const QString& memberUserName) const {
    const auto inGroup = m_groupNames.constFind(memberUserName);
    if (inGroup != m_groupNames.constEnd())
        return *inGroup;
    // Held across the look-up so that two threads cannot both run it for one member.
    std::lock_guard lock(m_known->mutex);
    const auto known = m_known->names.constFind(memberUserName);
    if (known != m_known->names.constEnd())
        return *known;
    QString name = m_contactName ? m_contactName(memberUserName) : QString();
    if (name.trimmed().isEmpty())
        name = memberUserName;
    m_known->names.insert(memberUserName, name);
    return name;
}
