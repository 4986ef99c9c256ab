#pragma once

#include "store/Database.h"
#include "store/Md5Hex.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A small account database for the browsing tests, written with plain SQL.
struct ChatRow {
    qint64 createTime;
    int des;
    int type;
    QString message;
    qint64 localId;
    qint64 svrId;
};

class ChatDb {
  public:
    ChatDb() {
        m_path = m_dir.path() + "/MM.sqlite";
        QFile file(m_path);
        file.open(QIODevice::WriteOnly);
        file.close();
        db.open(m_path);
        db.exec("create table Friend (UsrName text, NickName text, Sex integer)");
        db.exec("create table Friend_Ext (UsrName text, ConRemark text, ConStrRes2 text)");
    }

    // Like the app's table, but MesLocalID is a plain column so a damaged table can repeat it.
    QString addChat(const QString& userName, const QList<ChatRow>& rows) {
        const QString hash = Md5Hex(userName);
        db.exec(
            "create table if not exists Chat_" + hash +
            " (TableVer integer default 1, MesLocalID integer, MesSvrID integer default 0, CreateTime "
            "integer default 0, Message text, Status integer default 0, ImgStatus integer default 0, Type "
            "integer, Des integer)");
        Transaction transaction(db);
        Statement insert =
            db.prepare("insert into Chat_" + hash +
                       " (MesLocalID, MesSvrID, CreateTime, Message, Type, Des) values (?,?,?,?,?,?)");
        for (const ChatRow& row : rows) {
            insert.reset();
            insert.bind(1, row.localId).bind(2, row.svrId).bind(3, row.createTime).bind(4, row.message);
            insert.bind(5, row.type).bind(6, row.des);
            insert.step();
        }
        transaction.commit();
        return hash;
    }

    void addFriend(const QString& userName, const QString& nickName) {
        Statement insert = db.prepare("insert into Friend (UsrName, NickName, Sex) values (?,?,1)");
        insert.bind(1, userName).bind(2, nickName);
        insert.step();
        Statement ext = db.prepare("insert into Friend_Ext (UsrName, ConRemark) values (?,'')");
        ext.bind(1, userName);
        ext.step();
    }

    qint64 scalar(const QString& sql) {
        Statement st = db.prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }

    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    Database db;

  private:
    QTemporaryDir m_dir;
    QString m_path;
};
