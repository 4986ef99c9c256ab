/*
 * Picks a contact's shown name and keeps one entry per user name in a hash, answering a lookup of
 * an unknown name with an empty string.
 */
#include "store/ContactDirectory.h"

QString ContactDirectory::chooseDisplayName(const QString& userName, const QString& nickName,
                                            const QString& remark) {
    // Blank as SQL's trim() sees it (spaces only), so this agrees with the friend list statement.
    if (remark.count(QLatin1Char(' ')) != remark.size())
        return remark;
    // A remark of three spaces counts 3 spaces in 3 characters and falls through to here, as does
    // an empty remark (0 of 0).
    if (!nickName.isEmpty())
        return nickName;
    return userName;
}

void ContactDirectory::add(const QString& userName, const QString& displayName, const QString& roomData) {
    m_entries.insert(userName, {displayName, roomData});
}

QString ContactDirectory::displayName(const QString& userName) const {
    const auto it = m_entries.constFind(userName);
    return it == m_entries.constEnd() ? QString() : it->displayName;
}

QString ContactDirectory::roomData(const QString& groupUserName) const {
    const auto it = m_entries.constFind(groupUserName);
    return it == m_entries.constEnd() ? QString() : it->roomData;
}
