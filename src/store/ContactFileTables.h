#pragma once

#include "store/ContactDirectory.h"
#include "store/LastChatTimes.h"
#include "store/WcdbContact.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// The contacts of DB/WCDB_Contact.sqlite as temporary "Friend" and "Friend_Ext" tables of the account's
// connection, so the old layout's statements read them, and the contact directory of either layout.
// Errors: an unreadable contact file and contacts with damaged blobs are reported as skipped lines;
// building the temporary tables throws DatabaseError; the directory swallows read errors (the names it
// could not read are missing).
class ContactFileTables {
  public:
    explicit ContactFileTables(Database& database) : m_db(database) {}
    ContactFileTables(const ContactFileTables&) = delete;
    ContactFileTables& operator=(const ContactFileTables&) = delete;

    // The folder of the open MM.sqlite, where the contact file lies.
    void open(const QString& databaseFolder) { m_databaseFolder = databaseFolder; }
    // Forgets the folder, the tables and the directory; the tables went with the closed connection.
    void close();

    // True when the contacts must come from the contact file: MM.sqlite's Friend has no rows (or no
    // table) and something of the file's name is there (a damaged one is then reported, not passed
    // over in silence).
    bool replacesFriendTable();
    // Empty temporary tables, hiding MM.sqlite's for this connection, with the columns the statements
    // read. Throws DatabaseError.
    void create();
    // Reads the contact file one contact at a time into the temporary tables (friends and anyone whose
    // chat table is among chatTables, less the removed ones, with the times remembered for them) and
    // into the directory, so no list of every contact is held. Appends a line to skipped when the file
    // cannot be read or holds damaged contacts; false when it cannot be read at all (the tables and
    // the directory are then empty). Throws DatabaseError when the tables cannot be written.
    bool fillFromFile(const QSet<QString>& chatTables,
                      const QHash<QString, LastChatTimes::Remembered>& remembered, QStringList& skipped);
    void drop();

    // The names of everyone the account knows and the RoomData of its groups: the contact file's
    // after fillFromFile(), else read from MM.sqlite's tables (and the contact file beside them) on
    // first use.
    const ContactDirectory& directory();
    void forgetDirectory() { m_directory.reset(); }

  private:
    bool mainFriendIsEmpty();
    void readOldDirectory();
    QString contactFilePath() const;
    // Why the contact file cannot be read (StoreLayout::databaseFileProblem); empty when it can.
    QString contactFileProblem() const;

    Database& m_db;
    QString m_databaseFolder;
    bool m_tables = false;
    std::optional<ContactDirectory> m_directory;
};
