/*
 * Runs the search subcommand: opens the account's search index and brings it up to date, showing
 * chat progress on standard error only during a first build. It then prints each hit as one
 * tab-separated line of escaped fields.
 */
#include "SearchCommand.h"
#include "ListingField.h"

#include "browse/OpenAccount.h"
#include "search/SearchIndex.h"

#include <QDateTime>

namespace SearchCommand {

int run(const QString& folder, const QString& account, const QString& text, const QString& chatUserName,
        const DateRange& dates, QTextStream& out, QTextStream& err) {
    SearchIndex index(OpenAccount::accountPath(folder, account));
    bool told = false;
    index.update(StopToken(), [&](const SearchIndex::Progress& progress) {
        // Only a first build takes long enough to be worth a word.
        if (index.lastUpdate().createdAnew && progress.chatsTotal > 0) {
            err << QStringLiteral("\r[%1/%2] indexing").arg(progress.chatsDone).arg(progress.chatsTotal)
                << Qt::flush;
            told = true;
        }
    });
    // Ends the progress line, which each report rewrote in place with a carriage return, so later
    // text starts on a fresh line.
    if (told)
        err << '\n';
    SearchIndex::Query query;
    query.text = text;
    query.chatUserName = chatUserName;
    query.dates = dates;
    const QList<SearchIndex::Hit> hits = index.search(query);
    for (const SearchIndex::Hit& hit : hits) {
        // Times are shown in local time, to the minute.
        const QString time =
            QDateTime::fromSecsSinceEpoch(hit.createTime).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        out << listingField(hit.chatUserName) << '\t' << hit.localId << '\t' << time << '\t'
            << listingField(hit.sender) << '\t' << listingField(hit.text) << '\n';
    }
    // No hits gives exit code 1.
    return hits.isEmpty() ? 1 : 0;
}

}  // namespace SearchCommand
