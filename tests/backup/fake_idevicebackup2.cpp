// A stand-in for idevicebackup2: prints what the real tool prints for `backup --full FOLDER` and,
// when told to succeed, writes a small backup of a generated record folder into FOLDER/<id>.
// FAKE_BACKUP_MODE: success (default), untrusted, nodevice, crash. FAKE_BACKUP_ARGS: a file that
// receives the arguments, one a line.

#include "BackupBuilder.h"
#include "RecordFixture.h"
#include "backup/BackupEntries.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {
void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's own name, leaving only what the caller passed.
    const QStringList args = app.arguments().mid(1);
    // The arguments are written before they are checked, so a test can read back even a call this
    // program rejects.
    if (qEnvironmentVariableIsSet("FAKE_BACKUP_ARGS")) {
        QFile file(qEnvironmentVariable("FAKE_BACKUP_ARGS"));
        file.open(QIODevice::WriteOnly);
        file.write(args.join(QLatin1Char('\n')).toUtf8());
    }
    // Only the exact form backup --full FOLDER is accepted; anything else gets the usage line and
    // exit code 1.
    if (args.size() != 3 || args.at(0) != QLatin1String("backup") || args.at(1) != QLatin1String("--full")) {
        say("Usage: idevicebackup2 [OPTIONS] CMD [CMDOPTIONS] DIRECTORY\n");
        return 1;
    }
    const QString mode = qEnvironmentVariable("FAKE_BACKUP_MODE", QStringLiteral("success"));
    if (mode == QLatin1String("nodevice")) {
        say("No device found.\n");
        return 1;
    }
    // printf does not flush here; the next say() flushes this line along with its own text.
    std::printf("Backup directory is \"%s\"\n", args.at(2).toLocal8Bit().constData());
    if (mode == QLatin1String("untrusted")) {
        say("ERROR: Could not connect to lockdownd: Pairing dialog response pending (-19)\n");
        return 1;
    }
    say("Started \"com.apple.mobilebackup2\" service on port 49722.\n");
    say("Negotiated Protocol Version 2.1\n");
    say("Starting backup...\n");
    say("Requesting backup from device...\n");
    say("Full backup mode.\n");
    for (int percent = 0; percent <= 100; percent += 25) {
        // \r redraws the bar on one line: percent/2 '=' signs, left-aligned in 50 columns, so 50%
        // shows 25 of them.
        std::printf("\r[%-50s] %3d%% Finished", QByteArray(percent / 2, '=').constData(), percent);
        std::fflush(stdout);
        QThread::msleep(20);
        // In crash mode the run ends after the 50% step with exit code 255, and no backup is
        // written.
        if (mode == QLatin1String("crash") && percent == 50) {
            say("\nERROR: Backup Failed (Error Code -4)\n");
            return 255;
        }
    }
    say("\nReceiving files\n");

    QTemporaryDir records;
    fixture::Options options;
    options.accounts = 1;
    options.contacts = 3;
    options.chatContacts = 1;
    options.messagesPerChat = 5;
    options.withMedia = false;
    // A small record folder is built in a temporary directory, then added under Documents of the
    // app domain in FOLDER/<id>.
    fixture::buildRecordFolder(records.path(), options);
    fixture::BackupBuilder builder(args.at(2) + QStringLiteral("/00008030-001A2B3C4D5E802E"), {});
    builder.addTree(BackupEntries::appDomain(), QStringLiteral("Documents"), records.path());
    builder.finish();
    say("Received 7 files from device.\n");
    say("Backup Successful.\n");
    return 0;
}
