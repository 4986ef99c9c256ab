// talvik-export: lists the accounts and chats of a record folder and exports chats without a window.
#include "ImportBackupCommand.h"
#include "ListingField.h"
#include "SearchCommand.h"
#include "base/ErrorText.h"
#include "base/UserError.h"
#include "browse/DateRange.h"
#include "browse/OpenAccount.h"
#include "export/AccountExport.h"
#include "export/CellLimitTable.h"
#include "export/ChatExport.h"
#include "store/AccountScan.h"
#include "store/Database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {

// Exit code for a malformed command line; failed work exits with 1 and success with 0.
constexpr int kUsage = 2;

QString usage() {
    return QStringLiteral(
        "usage:\n"
        "  talvik-export accounts FOLDER\n"
        "  talvik-export chats FOLDER ACCOUNT\n"
        "  talvik-export chat FOLDER ACCOUNT USERNAME --format xls|xlsx|html|pages|json|txt [--per-page "
        "N] [--style N] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--no-media] [--update] -o FILE\n"
        "  talvik-export all FOLDER ACCOUNT --format xls|xlsx|html|pages|json|txt [--per-page N] [--style N] "
        "[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--no-media] [--update] -o DIR\n"
        "  talvik-export search FOLDER ACCOUNT TEXT [--chat USER] [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
        "  talvik-export import-backup BACKUP_FOLDER RECORD_FOLDER [--password-stdin]\n");
}

// Reads an optional integer option: absent gives fallback, otherwise it must parse as an int
// within low..high inclusive or a UserError names the option and range; --style 9 against 1 to 8
// is refused.
int wholeNumber(const QCommandLineParser& parser, const QString& name, int fallback, int low, int high) {
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < low || value > high)
        throw UserError(
            QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high));
    return value;
}

// Writes a note only when at least one cell was cut, naming the file with native separators.
void reportCutCells(QTextStream& err, const QString& file, int cutCells) {
    if (cutCells > 0)
        err << "talvik-export: " << QDir::toNativeSeparators(file) << ": "
            << CellLimitTable::cutReport(cutCells) << '\n';
}

// `chat … --update`: the chat's file and the manifest beside it, brought up to date as `all` does;
// the file's name gives the base name of the parts. 0 when done, 1 when the chat failed.
int updateChat(ChatExport& exporter, const QString& userName, ChatExport::Format format,
               const ChatExport::PageOptions& pages, const QString& output, QTextStream& out,
               QTextStream& err) {
    // An unknown user name is refused before anything is written.
    exporter.chat(userName);
    // The folder holding the -o file is where AccountExport writes.
    const QFileInfo target(output);
    const QString extension = ExportFormats::extension(format);
    // A last suffix equal to the format's extension, case ignored, is dropped: with extension
    // xlsx, Alice.v2.XLSX gives Alice.v2, while Alice.txt stays whole.
    const QString baseName = target.suffix().compare(extension, Qt::CaseInsensitive) == 0
                                 ? target.completeBaseName()
                                 : target.fileName();
    // The manifest keeps the name; one that it would refuse to read back is refused now.
    if (baseName.isEmpty() || baseName.startsWith(QLatin1Char('.')) || baseName.contains(QLatin1Char('\\')))
        throw UserError(
            QStringLiteral("-o needs a file name that neither starts with a dot nor holds a backslash"));
    AccountExport::Options options;
    options.format = format;
    options.pages = pages;
    // This path always updates, and only the one chat named on the command line.
    options.update = true;
    options.userNames = {userName};
    options.baseName = baseName;
    options.index = false;
    AccountExport::Hooks hooks;
    // The user name is escaped and carriage returns in the message become spaces, so one failure
    // stays one line of standard error.
    hooks.failed = [&err](const QString& user, const QString& message) {
        err << "talvik-export: " << listingField(user) << ": "
            << QString(message).replace(QLatin1Char('\r'), QLatin1Char(' ')) << '\n';
    };
    hooks.note = [&err](const QString& message) { err << "talvik-export: " << message << '\n'; };
    AccountExport run(exporter, target.absolutePath(), options);
    const AccountExport::Result result = run.run(hooks);
    for (const QString& file : result.written)
        out << file << '\n';
    // The cut-cell note names only the first written file and is skipped when nothing was written.
    if (exporter.cutCells() > 0 && !result.written.isEmpty())
        reportCutCells(err, result.written.constFirst(), exporter.cutCells());
    // Any failed chat gives exit code 1.
    return result.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // import-backup is dispatched before the parser, which does not know --password-stdin and
    // would stop the program on it.
    if (ImportBackupCommand::matches(app.arguments()))
        return ImportBackupCommand::run(app.arguments());
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Exports chats of a copied WeChat record folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("accounts, chats, chat, all or search"));
    parser.addOptions({
        {QStringLiteral("format"),
         QStringLiteral("xls, xlsx, html (a table), pages (paged pages with media), json or txt"),
         QStringLiteral("FORMAT")},
        {QStringLiteral("per-page"), QStringLiteral("messages per page of the paged export; 0: one page"),
         QStringLiteral("N")},
        {QStringLiteral("style"), QStringLiteral("page style 1 to 8"), QStringLiteral("N")},
        {QStringLiteral("chat"), QStringLiteral("search: only this chat (its user name)"),
         QStringLiteral("USER")},
        {QStringLiteral("from"), QStringLiteral("first day, local time (YYYY-MM-DD)"), QStringLiteral("DAY")},
        {QStringLiteral("to"), QStringLiteral("last day, local time, included (YYYY-MM-DD)"),
         QStringLiteral("DAY")},
        {QStringLiteral("no-media"),
         QStringLiteral("json and txt: copy no pictures, voice, videos or files")},
        {QStringLiteral("update"),
         QStringLiteral("chat and all: add only messages newer than the earlier export in the folder (its "
                        "manifest)")},
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("the file (chat) or folder (all)"),
         QStringLiteral("PATH")},
    });
    // process answers --help itself and ends the program on an unknown option.
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    // Positional counts include the command word: chat FOLDER ACCOUNT USERNAME is 4.
    const QHash<QString, int> arity{{QStringLiteral("accounts"), 2},
                                    {QStringLiteral("chats"), 3},
                                    {QStringLiteral("chat"), 4},
                                    {QStringLiteral("all"), 3},
                                    {QStringLiteral("search"), 4}};
    // A missing or unknown command, or a wrong number of positionals, prints the usage and exits
    // 2.
    if (!arity.contains(command) || args.size() != arity.value(command)) {
        err << usage();
        return kUsage;
    }

    // A malformed day is a usage error, caught before anything is opened.
    DateRange dates;
    QString dateError;
    if (!DateRange::parse(parser.value(QStringLiteral("from")), parser.value(QStringLiteral("to")), &dates,
                          &dateError)) {
        err << "talvik-export: " << dateError << '\n' << usage();
        return kUsage;
    }

    try {
        const QString folder = args.at(1);
        if (command == QLatin1String("accounts")) {
            OpenAccount::checkRecordFolder(folder);
            QStringList accounts = AccountScan::ScanAccounts(folder);
            // Sorted so the listing does not depend on the order the scan returns.
            std::sort(accounts.begin(), accounts.end());
            for (const QString& account : accounts)
                out << account << '\n';
            return 0;
        }

        if (command == QLatin1String("search")) {
            // An empty text is a usage error, refused before the index is opened or updated.
            if (args.at(3).isEmpty()) {
                err << "talvik-export: the search text is empty\n" << usage();
                return kUsage;
            }
            return SearchCommand::run(folder, args.at(2), args.at(3), parser.value(QStringLiteral("chat")),
                                      dates, out, err);
        }

        // Placeholders for the chats command, which reads neither; chat and all overwrite them
        // below.
        ChatExport::Format format = ChatExport::Format::Xls;
        ChatExport::PageOptions pages;
        if (command == QLatin1String("chat") || command == QLatin1String("all")) {
            const std::optional<ExportFormat> chosen =
                ExportFormats::parse(parser.value(QStringLiteral("format")));
            // An absent --format is refused whatever parse makes of the empty value it then reads.
            if (!parser.isSet(QStringLiteral("format")) || !chosen)
                throw UserError(QStringLiteral("--format takes xls, xlsx, html, pages, json or txt"));
            format = *chosen;
            if (!parser.isSet(QStringLiteral("output")))
                throw UserError(QStringLiteral("-o names the output"));
            // 700 messages per page unless --per-page says otherwise; 0 switches paging off on the
            // next line.
            pages.perPage = wholeNumber(parser, QStringLiteral("per-page"), 700, 0, 1000000);
            pages.paging = pages.perPage > 0;
            pages.style = wholeNumber(parser, QStringLiteral("style"), 1, 1, 8);
            pages.media = !parser.isSet(QStringLiteral("no-media"));
        }

        // ACCOUNT is args.at(2) for chats, chat and all alike; the skipped list is printed before
        // any listing or export.
        ChatExport exporter(folder, args.at(2));
        exporter.setDateRange(dates);
        exporter.setWarn([&err](const QString& text) { err << "talvik-export: " << text << '\n'; });
        for (const QString& skipped : exporter.skipped())
            err << "skipped: " << skipped << Qt::endl;
        // An account whose contact file cannot be read is listed and exported as far as it goes,
        // but never reported as a success.
        const int incomplete = exporter.contactsUnreadable() ? 1 : 0;
        // Four tab-separated fields per chat: the three texts escaped, the message count as a
        // plain number; exit 1 only when contacts were unreadable.
        if (command == QLatin1String("chats")) {
            for (const ChatExport::Chat& chat : exporter.chats())
                out << listingField(chat.userName) << '\t' << listingField(chat.displayName) << '\t'
                    << listingField(chat.lastChat) << '\t' << chat.messages << '\n';
            return incomplete;
        }
        const QString output = parser.value(QStringLiteral("output"));
        const bool update = parser.isSet(QStringLiteral("update"));
        if (command == QLatin1String("chat") && update)
            return updateChat(exporter, args.at(3), format, pages, output, out, err) || incomplete;
        if (command == QLatin1String("chat")) {
            // Each file exportChat reports is printed on its own line of standard output.
            for (const QString& file : exporter.exportChat(args.at(3), format, output, pages))
                out << file << '\n';
            // The note names the -o path, not each file printed above.
            reportCutCells(err, output, exporter.cutCells());
            return incomplete;
        }

        // Unlike updateChat, the user names, base name and index keep their defaults here.
        AccountExport::Options options;
        options.format = format;
        options.pages = pages;
        options.update = update;
        AccountExport::Hooks hooks;
        int shown = 0;
        // Trace: the first report with chatsDone 0 prints [1/N] and sets shown to 1; later reports
        // for that chat are skipped by chatsDone + 1 == shown, and the closing report with
        // chatsDone equal to chatsTotal prints nothing.
        hooks.progress = [&err, &shown](const AccountExport::Progress& progress) {
            // One line per chat, not per few hundred rows.
            if (progress.chatsDone + 1 == shown || progress.chatsDone >= progress.chatsTotal)
                return;
            // shown is the 1-based number of the chat in progress; non-zero also means a progress
            // line is open.
            shown = progress.chatsDone + 1;
            err << QStringLiteral("\r[%1/%2] %3")
                       .arg(shown)
                       .arg(progress.chatsTotal)
                       .arg(listingField(progress.currentChat))
                << Qt::flush;
        };
        // The leading line break ends the open progress line, which was written with \r and no
        // line end.
        hooks.failed = [&err](const QString& user, const QString& message) {
            err << "\ntalvik-export: " << listingField(user) << ": "
                << QString(message).replace(QLatin1Char('\r'), QLatin1Char(' ')) << '\n';
        };
        // Checks the exporter's cut-cell count each time files are written and names the first
        // file; the line break first closes the progress line.
        hooks.written = [&err, &exporter](const QStringList& files) {
            if (exporter.cutCells() > 0) {
                err << '\n';
                reportCutCells(err, files.constFirst(), exporter.cutCells());
            }
        };
        hooks.note = [&err](const QString& message) { err << "\ntalvik-export: " << message << '\n'; };
        AccountExport run(exporter, output, options);
        const AccountExport::Result result = run.run(hooks);
        for (const QString& file : result.written)
            out << file << '\n';
        // Closes the last progress line so that following output starts on a fresh line.
        if (shown)
            err << '\n';
        // Exit 1 when any chat failed or contacts were unreadable, else 0.
        return result.failed || incomplete ? 1 : 0;
    } catch (const std::exception& error) {
        // Carriage returns become spaces so the message cannot move back to the start of the line
        // and hide its own prefix.
        err << "talvik-export: " << errorText(error).replace(QLatin1Char('\r'), QLatin1Char(' ')) << '\n';
    }
    // Reached only after a caught error.
    return 1;
}
