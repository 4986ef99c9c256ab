/*
 * Decodes the four protobuf blobs of one contact row into the fields of a WcdbContact. It also
 * picks the display name and rebuilds the old layout's profile text from the decoded province,
 * city and signature.
 */
#include "store/WcdbContact.h"

#include "store/ContactDirectory.h"
#include "store/ProtobufReader.h"

WcdbContact WcdbContact::decode(const QString& userName, qint64 type, const Blobs& blobs) {
    WcdbContact contact;
    contact.userName = userName;
    contact.type = type;
    // Every blob goes through this lambda, so any malformed one marks the whole contact damaged,
    // while decoding still goes on with the other blobs.
    const auto read = [&contact](const QByteArray& blob) {
        ProtobufReader reader(blob);
        if (!reader.isValid())
            contact.damaged = true;
        return reader;
    };
    const ProtobufReader remark = read(blobs.remark);
    contact.nickName = remark.text(1);
    contact.alias = remark.text(2);
    contact.remark = remark.text(3);
    const ProtobufReader profile = read(blobs.profile);
    // The sex is set only when field 1 is present; otherwise it stays a null QVariant.
    if (const std::optional<quint64> sex = profile.varint(1))
        contact.sex = static_cast<qint64>(*sex);
    contact.country = profile.text(2);
    contact.province = profile.text(3);
    contact.city = profile.text(4);
    contact.signature = profile.text(5);
    const ProtobufReader head = read(blobs.headImage);
    contact.smallHeadUrl = head.text(2);
    contact.bigHeadUrl = head.text(3);
    const ProtobufReader room = read(blobs.chatRoom);
    contact.roomData = room.text(6);
    return contact;
}

QString WcdbContact::displayName() const {
    return ContactDirectory::chooseDisplayName(userName, nickName, remark);
}

QString WcdbContact::profileText() const {
    // Escaped as the old layout stores them, so that reading the text gives the fields back.
    return QStringLiteral("<province>") + province.toHtmlEscaped() + QStringLiteral("</province><city>") +
           city.toHtmlEscaped() + QStringLiteral("</city><sign>") + signature.toHtmlEscaped() +
           QStringLiteral("</sign>");
}
