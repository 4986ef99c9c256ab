#pragma once

#include <QString>

class Database;

// One chat's identity in an open account, made by AccountStore::chat() and carried everywhere a
// chat is named (exports, friend rows, row texts, the search index), so that nothing else computes
// a chat's hash or table name.
struct ChatRef {
    QString userName;
    QString hash;                  // Md5Hex(userName): names the chat's media folders
    QString table;                 // "Chat_" + hash
    Database* database = nullptr;  // the connection that sees the table (AccountStore::databaseFor)
    bool hasTable = false;         // the table exists in some file of the account

    bool isValid() const { return database != nullptr; }
};
