#include "ImportBackupCommand.h"

#include "backup/BackupCipher.h"
#include "backup/BackupImport.h"
#include "backup/BackupInfo.h"
#include "base/ErrorText.h"
#include "base/StopToken.h"
#include "base/UserError.h"

#include <QDir>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace ImportBackupCommand {

namespace {
constexpr int kUsage = 2;

volatile std::sig_atomic_t g_signal = 0;
// Set from the signal handler: a lock-free atomic store, safe there.
StopToken g_stop;

void onSignal(int signal) {
    g_signal = signal;
    g_stop.requestStop();
}

// Ctrl-C, a closed terminal and kill cancel the import the way the window's cancel does, so that
// the half-made folder with decrypted files is removed. Without SA_RESTART, so that a password read
// at the terminal returns too.
void catchSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// One line from standard input, without its line end; never kept. At a terminal it is asked for on
// standard error and read without echo. False when a signal stopped the reading.
bool readPassword(QByteArray* password) {
    password->reserve(256);  // no copies left behind by growing
    termios saved{};
    bool quiet = false;
    if (::isatty(STDIN_FILENO)) {
        // Echo goes off before the question, so that nothing typed after it is shown.
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios silent = saved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            silent.c_lflag |= ECHONL;
            quiet = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
        }
        std::fputs("备份密码：", stderr);
        std::fflush(stderr);
    }
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR && !g_signal)
            continue;
        if (n <= 0 || c == '\n')
            break;
        password->append(c);
    }
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        if (g_signal)
            std::fputs("\n", stderr);
    }
    if (password->endsWith('\r'))
        password->chop(1);
    return !g_signal;
}

int signalExitCode() {
    return 128 + g_signal;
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
                QStringLiteral("%1 里没有备份（没有 Manifest.db 或 Manifest.mbdb）").arg(positional.at(0)));
        if (backup.encrypted && !passwordFromStdin)
            throw UserError(QStringLiteral("这个备份已加密，需要备份密码：用 --password-stdin 给出"));
        catchSignals();
        if (passwordFromStdin && !readPassword(&password)) {
            BackupCipher::wipe(password);
            return signalExitCode();
        }
        if (backup.encrypted && password.isEmpty())
            throw UserError(QStringLiteral("没有给出备份密码（标准输入里没有内容）"));
        BackupImport::Hooks hooks;
        hooks.log = [&err](const QString& text, BackupImport::LogKind kind) {
            if (kind != BackupImport::LogKind::FileCopied)
                err << text << '\n' << Qt::flush;
        };
        BackupImport importer(hooks);
        const BackupImport::Result result = importer.run(backup, QDir::cleanPath(positional.at(1)),
                                                         passwordFromStdin ? &password : nullptr, g_stop);
        for (const QString& account : result.accounts)
            out << QDir(result.recordFolder).filePath(account) << '\n';
        return result.failed == 0 ? 0 : 1;
    } catch (const JobStopped&) {
        BackupCipher::wipe(password);
        return signalExitCode();
    } catch (const std::exception& error) {
        err << "talvik-export: " << errorText(error) << '\n';
    }
    BackupCipher::wipe(password);
    return 1;
}

}  // namespace ImportBackupCommand
