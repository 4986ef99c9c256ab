/*
 * Lists a record folder's sub-folders, or only those StoreLayout accepts as account folders. Both
 * listings go through one shared scan.
 */
#include "store/AccountScan.h"

#include "store/StoreLayout.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace AccountScan {

namespace {
QStringList scan(const QString& folder, const Pump& betweenEntries, bool accountsOnly) {
    QStringList names;
    // A missing path, or a path that is not a folder, gives an empty list, not an error.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (info.isDir() && (!accountsOnly || StoreLayout::isAccountFolderName(name)))
            names.append(name);
        // The pump runs after every entry, kept or not, so a folder full of plain files still lets
        // the window respond.
        if (betweenEntries)
            betweenEntries();
    }
    return names;
}
}  // namespace

QStringList ScanAccounts(const QString& folder, const Pump& betweenEntries) {
    return scan(folder, betweenEntries, true);
}

QStringList ScanFolders(const QString& folder, const Pump& betweenEntries) {
    return scan(folder, betweenEntries, false);
}

}  // namespace AccountScan
