/*
 * Reads a contact's shown name and a group's RoomData text from Friend and Friend_Ext, binding
 * each user name as a parameter. Any DatabaseError becomes an empty result, so a missing table, a
 * missing column and an unknown contact all look the same to the caller.
 */
#include "store/LegacyContacts.h"

#include "store/Database.h"
#include "store/RoomData.h"

#include <QStringList>

QString LegacyContacts::displayName(const QString& userName) {
    try {
        // The left join keeps a Friend row that has no Friend_Ext row; its ConRemark then reads as
        // NULL, and the nickname is used.
        Statement read = m_database.prepare(QStringLiteral(
            "select ConRemark,NickName from Friend left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName "
            "where Friend.UsrName=?"));
        read.bind(1, userName);
        if (!read.step())
            return {};
        const QString remark = read.isNull(0) ? QString() : read.text(0);
        // A remark of only spaces counts as blank, but a remark that is not blank is returned
        // untrimmed.
        return remark.trimmed().isEmpty() ? read.text(1) : remark;
    } catch (const DatabaseError&) {
        return {};
    }
}

QString LegacyContacts::roomData(const QString& groupUserName) {
    try {
        Statement read = m_database.prepare(QStringLiteral("select * from Friend_Ext where UsrName=?"));
        read.bind(1, groupUserName);
        if (!read.step())
            return {};
        // The fields are tried in this order, and the first one that holds a RoomData element
        // wins. A blob is searched as it is; any other value is searched as its UTF-8 text.
        for (const QString& column : {QStringLiteral("ConChatRoomMem"), QStringLiteral("ConStrRes1"),
                                      QStringLiteral("ConStrRes2"), QStringLiteral("ConStrRes3")}) {
            const QVariant value = read.value(column);
            const QByteArray bytes =
                value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            const QString xml = RoomData::extract(bytes);
            if (!xml.isEmpty())
                return xml;
        }
    } catch (const DatabaseError&) {
    }
    return {};
}
