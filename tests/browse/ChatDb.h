#pragma once

#include "ChatTableWriter.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A small account database for the browsing tests: the friend tables in plain SQL, the chat
// tables through the fixture's writer.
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

    // Like the app's table, but MesLocalID is a plain column: the rows keep the order they are
    // given in, and a damaged table can repeat an id.
    QString addChat(const QString& userName, const QList<ChatRow>& rows) {
        QList<fixture::ChatTableRow> stored;
        for (const ChatRow& row : rows) {
            fixture::ChatTableRow one;
            one.createTime = row.createTime;
            one.des = row.des;
            one.type = row.type;
            one.message = row.message;
            one.localId = row.localId;
            one.mesSvrId = row.svrId;
            stored << one;
        }
        fixture::writeChatTable(db, StoreLayout::chatTableName(userName), stored,
                                fixture::ChatTableWriter::Layout::Old, fixture::ChatTableKey::Plain);
        return Md5Hex(userName);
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
