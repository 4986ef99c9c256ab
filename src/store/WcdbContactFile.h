#pragma once

#include "store/WcdbContact.h"

#include <QList>
#include <QString>

#include <functional>

// Reads the contact table of a WCDB_Contact.sqlite file (newer app versions), read-only: the file is
// never written.
namespace WcdbContactFile {

struct Contents {
    QList<WcdbContact> contacts;  // damaged blobs leave their fields empty
    QString error;                // the file could not be read at all: SQLite's message
    QStringList damagedUserNames;
};

Contents read(const QString& path);
// The same, handing each contact to each in table order instead of keeping them: an account may
// know a hundred thousand people. When error is set the contacts handed over must be dropped.
Contents read(const QString& path, const std::function<void(const WcdbContact&)>& each);

}  // namespace WcdbContactFile
