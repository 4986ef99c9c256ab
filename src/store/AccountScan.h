#pragma once

#include <QStringList>

#include <functional>

// Listing a record folder: the account folders in it, or every sub-folder. Entries come in the
// order the file system gives them (not sorted). betweenEntries, when given, runs after each entry
// so that a large folder does not freeze the window.
namespace AccountScan {
using Pump = std::function<void()>;

QStringList ScanAccounts(const QString& folder, const Pump& betweenEntries = {});
QStringList ScanFolders(const QString& folder, const Pump& betweenEntries = {});
}  // namespace AccountScan
