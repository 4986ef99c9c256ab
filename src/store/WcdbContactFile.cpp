/*
 * Opens a contact database read-only, walks its Friend table row by row and decodes each row's
 * blobs into a WcdbContact. The collecting read gathers them into a list, and the streaming read
 * hands each to a callback. User names of damaged rows are recorded. A database error discards
 * those names and keeps SQLite's message instead.
 */
#include "store/WcdbContactFile.h"

#include "store/Database.h"

namespace WcdbContactFile {

namespace {
// A column absent from the table (index below zero) or a NULL cell gives an empty blob.
QByteArray blob(const Statement& row, int column) {
    if (column < 0 || row.isNull(column))
        return {};
    return row.value(column).toByteArray();
}
}  // namespace

Contents read(const QString& path) {
    QList<WcdbContact> contacts;
    // Contacts are kept only when the whole read succeeded; after an error the list stays empty,
    // even if some rows came through first.
    Contents contents = read(path, [&contacts](const WcdbContact& contact) { contacts.append(contact); });
    if (contents.error.isEmpty())
        contents.contacts = std::move(contacts);
    return contents;
}

Contents read(const QString& path, const std::function<void(const WcdbContact&)>& each) {
    Contents contents;
    try {
        Database db;
        db.open(path, Database::Mode::ReadOnly);
        // Columns are picked by name: later app versions add columns and their order is not fixed.
        Statement rows = db.prepare(QStringLiteral("select * from Friend"));
        const int userName = rows.columnIndex(QStringLiteral("userName"));
        const int type = rows.columnIndex(QStringLiteral("type"));
        const int remark = rows.columnIndex(QStringLiteral("dbContactRemark"));
        const int head = rows.columnIndex(QStringLiteral("dbContactHeadImage"));
        const int profile = rows.columnIndex(QStringLiteral("dbContactProfile"));
        const int chatRoom = rows.columnIndex(QStringLiteral("dbContactChatRoom"));
        // Only userName is required: a missing type column reads as 0, and a missing blob column
        // as an empty blob.
        if (userName < 0)
            throw DatabaseError(QStringLiteral("no column userName in Friend"));
        while (rows.step()) {
            const QString name = rows.text(userName);
            if (name.isEmpty())
                continue;
            const WcdbContact::Blobs blobs{blob(rows, remark), blob(rows, head), blob(rows, profile),
                                           blob(rows, chatRoom)};
            WcdbContact contact = WcdbContact::decode(name, type < 0 ? 0 : rows.int64(type), blobs);
            if (contact.damaged)
                contents.damagedUserNames.append(name);
            each(contact);
        }
    } catch (const DatabaseError& error) {
        contents.damagedUserNames.clear();
        contents.error = error.message();
    }
    return contents;
}

}  // namespace WcdbContactFile
