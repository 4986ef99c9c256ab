#include "ImportBackupCommand.h"

#include "backup/BackupCipher.h"
#include "backup/BackupImport.h"
#include "backup/BackupInfo.h"
#include "base/UserError.h"
#include "store/Database.h"

#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace ImportBackupCommand {

namespace {
constexpr int kUsage = 2;

// One line from standard input, without its line end; never echoed or kept.
QByteArray readPassword() {
    QByteArray password;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        password.append(static_cast<char>(c));
    if (password.endsWith('\r'))
        password.chop(1);
    return password;
}
}  // namespace

bool matches(const QStringList& arguments) {
    return arguments.value(1) == QLatin1String("import-backup");
}

int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList positional;
    bool passwordFromStdin = false;
    for (const QString& argument : arguments.mid(2)) {
        if (argument == QLatin1String("--password-stdin"))
            passwordFromStdin = true;
        else
            positional.append(argument);
    }
    if (positional.size() != 2 || positional.at(0).startsWith(QLatin1Char('-')) ||
        positional.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: talvik-export import-backup BACKUP_FOLDER RECORD_FOLDER [--password-stdin]\n";
        return kUsage;
    }
    QByteArray password;
    try {
        const BackupInfo backup = BackupInfo::read(positional.at(0));
        if (!backup.isBackup())
            throw UserError(
                QStringLiteral("no backup in %1 (no Manifest.db or Manifest.mbdb)").arg(positional.at(0)));
        if (backup.encrypted && !passwordFromStdin)
            throw UserError(
                QStringLiteral("the backup is encrypted: give its password with --password-stdin"));
        if (passwordFromStdin)
            password = readPassword();
        BackupImport::Hooks hooks;
        hooks.log = [&err](const QString& text, BackupImport::LogKind kind) {
            if (kind != BackupImport::LogKind::FileCopied)
                err << text << '\n' << Qt::flush;
        };
        BackupImport importer(hooks);
        const BackupImport::Result result =
            importer.run(backup, QDir::cleanPath(positional.at(1)), passwordFromStdin ? &password : nullptr);
        for (const QString& account : result.accounts)
            out << QDir(result.recordFolder).filePath(account) << '\n';
        return result.failed == 0 ? 0 : 1;
    } catch (const UserError& error) {
        err << "talvik-export: " << error.message() << '\n';
    } catch (const DatabaseError& error) {
        err << "talvik-export: " << error.message() << '\n';
    } catch (const std::exception& error) {
        err << "talvik-export: " << error.what() << '\n';
    }
    BackupCipher::wipe(password);
    return 1;
}

}  // namespace ImportBackupCommand
