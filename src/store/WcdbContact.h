#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// One row of the contact table of WCDB_Contact.sqlite, its protobuf blobs decoded. A blob that is
// malformed leaves all of its fields empty and sets damaged.
struct WcdbContact {
    QString userName;
    qint64 type = 0;
    QString nickName;      // remark blob 1
    QString alias;         // remark blob 2 (the WeChat ID)
    QString remark;        // remark blob 3
    QVariant sex;          // profile blob 1; null when absent
    QString country;       // profile blob 2
    QString province;      // profile blob 3
    QString city;          // profile blob 4
    QString signature;     // profile blob 5
    QString smallHeadUrl;  // head image blob 2
    QString bigHeadUrl;    // head image blob 3
    QString roomData;      // chat room blob 6
    bool damaged = false;

    struct Blobs {
        QByteArray remark;
        QByteArray headImage;
        QByteArray profile;
        QByteArray chatRoom;
    };
    static WcdbContact decode(const QString& userName, qint64 type, const Blobs& blobs);

    bool isFriend() const { return (type & 1) != 0; }
    QString displayName() const;
    // The region and signature as the old layout's Friend_Ext.ConStrRes2 text carries them, so the
    // profile header reads both layouts alike.
    QString profileText() const;
};
