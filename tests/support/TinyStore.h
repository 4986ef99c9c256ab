#pragma once

#include "ChatTableWriter.h"
#include "store/Database.h"
#include "store/Md5Hex.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

// Small account databases shaped like the phone app's tables: NickName and Sex in Friend,
// ConRemark and ConStrRes2 in Friend_Ext, written with plain SQL; chat tables through the
// fixture's writer (users link talvik_fixture).
namespace tinystore {

struct Friend {
    QString userName;
    QVariant nickName = QString();
    QVariant remark;  // null: NULL
    QVariant sex;
    QString conStrRes2;
    bool extRow = true;
    bool chatTable = false;
    QList<qint64> times;  // CreateTime of its messages
    bool upperCaseTable = false;
};

inline Friend person(const QString& userName, const QVariant& nickName) {
    Friend f;
    f.userName = userName;
    f.nickName = nickName;
    return f;
}

inline void create(const QString& path, const QList<Friend>& friends) {
    QFile::remove(path);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.close();
    Database db;
    db.open(path);
    db.exec("create table Friend (UsrName text, NickName text, Sex integer, Type integer)");
    db.exec("create table Friend_Ext (UsrName text, ConRemark text, ConStrRes2 text, ConStrRes1 text)");
    Transaction tx(db);
    for (const Friend& f : friends) {
        db.prepare("insert into Friend (UsrName, NickName, Sex, Type) values (?, ?, ?, 1)")
            .bind(1, f.userName)
            .bind(2, f.nickName)
            .bind(3, f.sex)
            .step();
        if (f.extRow) {
            db.prepare("insert into Friend_Ext (UsrName, ConRemark, ConStrRes2) values (?, ?, ?)")
                .bind(1, f.userName)
                .bind(2, f.remark)
                .bind(3, f.conStrRes2)
                .step();
        }
        if (f.chatTable) {
            QString hash = Md5Hex(f.userName);
            if (f.upperCaseTable)
                hash = hash.toUpper();
            QList<fixture::ChatTableRow> rows;
            for (qint64 t : f.times) {
                fixture::ChatTableRow row;
                row.createTime = t;
                row.message = QString("x");
                rows << row;
            }
            fixture::writeChatTable(db, "Chat_" + hash, rows);
        }
    }
    tx.commit();
}

inline QByteArray bytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Last0ChatT of one contact as stored in the file, read on a connection of its own.
inline QVariant storedTime(const QString& path, const QString& userName) {
    Database db;
    db.open(path, Database::Mode::ReadOnly);
    Statement s = db.prepare("select Last0ChatT from Friend where UsrName = ?");
    s.bind(1, userName);
    return s.step() ? s.value(0) : QVariant();
}

inline QString friendSql(const QString& path) {
    Database db;
    db.open(path, Database::Mode::ReadOnly);
    Statement s = db.prepare("select sql from sqlite_master where name = 'Friend'");
    return s.step() ? s.text(0) : QString();
}

}  // namespace tinystore
