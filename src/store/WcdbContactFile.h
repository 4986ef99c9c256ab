#pragma once

#include "store/WcdbContact.h"

#include <QList>
#include <QString>

// Reads the contact table of a WCDB_Contact.sqlite file (newer app versions), read-only: the file is
// never written.
namespace WcdbContactFile {

struct Contents {
    QList<WcdbContact> contacts;  // damaged blobs leave their fields empty
    QString error;                // the file could not be read at all: SQLite's message
    QStringList damagedUserNames;
};

Contents read(const QString& path);

}  // namespace WcdbContactFile
