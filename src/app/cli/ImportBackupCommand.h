#pragma once

#include <QStringList>

// talvik-export import-backup BACKUP_FOLDER RECORD_FOLDER [--password-stdin]: turns a computer
// backup of the phone into a record folder and prints the account folders it made.
namespace ImportBackupCommand {
bool matches(const QStringList& arguments);
// arguments: the program's arguments; returns the exit code.
int run(const QStringList& arguments);
}  // namespace ImportBackupCommand
