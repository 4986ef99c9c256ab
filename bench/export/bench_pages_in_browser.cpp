// Opens exported pages in headless Chromium (offline, from disk) and reports how long the page
// takes to load and the tasks that held the page's thread for more than 50 ms (the browser's "long
// tasks", during which the page cannot react). Measured on a chat of 10,000 mixed messages: one page
// of 700 messages and one page holding all 10,000, against a bare page of the same 10,000 texts as
// plain paragraphs, opened in the same run.
//
//   bench_pages_in_browser [FOLDER]    the record folder is built in FOLDER when missing

#include "BenchTiming.h"
#include "RecordFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// The size of the chat the fixture builds, and also the per-page count of the "whole" export, so
// that export puts every message on one page.
constexpr int kMessages = 10000;
// Number of openings per page in best(); the warm-up opening in main is not counted here.
constexpr int kRuns = 3;
// Target for the longest task on the two exported pages; main prints "met" only when both stay
// under it, and the bare page is reported but not checked.
constexpr double kLongestTaskTargetMs = 100;

// Loads the page named in the query in a frame and collects the long tasks seen meanwhile.
const char kProbe[] =
    R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><pre id="r">pending</pre>
<iframe id="f" width="1000" height="800"></iframe>
<script>
var tasks = [];
new PerformanceObserver(function (l) { l.getEntries().forEach(function (e) { tasks.push(e.duration); }); })
  .observe({type: 'longtask', buffered: true});
var f = document.getElementById('f'), t0 = performance.now();
f.onload = function () {
  var load = performance.now() - t0;
  setTimeout(function () {
    var d = f.contentDocument;
    document.getElementById('r').textContent = 'RESULT' + JSON.stringify({load: load, tasks: tasks,
      blocks: d.querySelectorAll('tr.t1tr1').length + d.querySelectorAll('p.bare').length}) + 'END';
  }, 1000);
};
f.src = decodeURIComponent(location.search.substring(1));
</script></body></html>)";

// What one opening reports: load time from setting the frame's src to its onload, the count and
// the longest of the tasks the probe's observer collected, and blocks as exported rows (tr.t1tr1)
// plus bare paragraphs (p.bare), so one count serves both kinds of page.
struct Seen {
    double loadMs = 0;
    double longestMs = 0;
    int longTasks = 0;
    int blocks = 0;
};

// Waits up to 300000 ms (five minutes); a timeout, a crash or a nonzero exit ends the whole
// benchmark through qFatal with the child's stderr, otherwise stdout comes back decoded as UTF-8.
QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The probe is written into the page's own folder so the frame can load the page by its bare file
// name; the name travels percent-encoded in the query and the probe decodes it, and each opening
// truncates the previous probe.
Seen open(const QString& chromium, const QString& profile, const QString& page) {
    const QString folder = QFileInfo(page).absolutePath();
    QFile probe(folder + QStringLiteral("/probe.html"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate) || probe.write(kProbe) < 0)
        qFatal("cannot write the probe");
    probe.close();
    // Every host resolves to NOTFOUND and no proxy is used, so nothing is fetched from the
    // network; the virtual time budget lets the probe's 1000 ms timeout fire before --dump-dom
    // prints the DOM.
    const QString dom =
        run(chromium,
            {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
             QStringLiteral("--no-first-run"), QStringLiteral("--allow-file-access-from-files"),
             QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"), QStringLiteral("--no-proxy-server"),
             QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--virtual-time-budget=60000"),
             QStringLiteral("--dump-dom"),
             QUrl::fromLocalFile(probe.fileName()).toString() + QLatin1Char('?') +
                 QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(page).fileName()))});
    // The probe's pre reads "pending" until its timeout writes RESULT{json}END, so missing markers
    // mean the report never arrived.
    const qsizetype start = dom.indexOf(QStringLiteral("RESULT"));
    const qsizetype end = dom.indexOf(QStringLiteral("END"), start);
    if (start < 0 || end < 0)
        qFatal("the probe reported nothing for %s", qPrintable(page));
    // 6 is the length of "RESULT"; mid keeps only the JSON between the markers.
    const QJsonObject result = QJsonDocument::fromJson(dom.mid(start + 6, end - start - 6).toUtf8()).object();
    Seen seen;
    seen.loadMs = result.value(QStringLiteral("load")).toDouble();
    seen.blocks = result.value(QStringLiteral("blocks")).toInt();
    // Each entry is one task's duration; an empty list leaves both the count and the longest at 0.
    for (const QJsonValue task : result.value(QStringLiteral("tasks")).toArray()) {
        seen.longestMs = std::max(seen.longestMs, task.toDouble());
        ++seen.longTasks;
    }
    return seen;
}

// The best of a few openings: the machine is shared, and a slow opening tells of the machine.
Seen best(const QString& chromium, const QString& profile, const QString& page) {
    // The longest task and its count are taken together from the opening with the smallest longest
    // task, while load is the minimum over all openings on its own; blocks come from the last
    // opening. Example: longest tasks 120, 80 and 95 ms keep 80 and that opening's count.
    Seen best;
    for (int i = 0; i < kRuns; ++i) {
        const Seen seen = open(chromium, profile, page);
        if (i == 0 || seen.longestMs < best.longestMs) {
            best.longestMs = seen.longestMs;
            best.longTasks = seen.longTasks;
        }
        best.loadMs = i == 0 ? seen.loadMs : std::min(best.loadMs, seen.loadMs);
        best.blocks = seen.blocks;
    }
    return best;
}

// The same messages with nothing but their texts, one paragraph each.
void writeBarePage(const QString& exported, const QString& bare) {
    QFile in(exported);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(exported));
    const QString page = QString::fromUtf8(in.readAll());
    // Lazy match up to the end of the cell's row and table; DotMatchesEverything keeps a text that
    // spans lines inside one match.
    static const QRegularExpression cell(QStringLiteral("<td class=\"t2td2\">(.*?)</td></tr></table>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString out = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><title>bare</title>"
        "</head><body>\n");
    // Example: <td class="t2td2">hi <b>x</b></td></tr></table> becomes <p class="bare">hi x</p>.
    for (auto it = cell.globalMatch(page); it.hasNext();)
        out += QStringLiteral("<p class=\"bare\">") + it.next().captured(1).remove(tag) +
               QStringLiteral("</p>\n");
    out += QStringLiteral("</body></html>\n");
    QFile file(bare);
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(bare));
}

// The divisor is floored at 1 ms, so a bare load of 0 ms cannot divide by zero; 300 ms against a
// bare 150 ms prints 2.00x.
QString line(const QString& name, const Seen& seen, const Seen& bare) {
    return QStringLiteral("%1: %2 blocks, load %3 ms (%4x the bare page), %5 long tasks, longest %6 ms")
        .arg(name)
        .arg(seen.blocks)
        .arg(seen.loadMs, 0, 'f', 0)
        .arg(seen.loadMs / std::max(1.0, bare.loadMs), 0, 'f', 2)
        .arg(seen.longTasks)
        .arg(seen.longestMs, 0, 'f', 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Looked up on PATH; when it is absent main exits with 2 before building or exporting
    // anything.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        bench::say(QStringLiteral("chromium is not installed"));
        return 2;
    }
    QTemporaryDir scratch;
    // Without an argument the records live in the scratch directory and go when main returns; a
    // given folder is kept, and it is built only when the folder itself does not exist, whatever
    // it holds.
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.filePath(QStringLiteral("records"));
    const QString exporter = QCoreApplication::applicationDirPath() + QStringLiteral("/talvik-export");
    if (!QFileInfo::exists(folder)) {
        fixture::Options options;
        options.accounts = 1;
        options.contacts = 2;
        options.chatContacts = 1;
        options.bigChatMessages = kMessages;
        fixture::buildRecordFolder(folder, options);
    }
    // Takes the first line of the accounts listing as the account, and the first tab-separated
    // field of the first chats line as the user.
    const QString account =
        run(exporter, {QStringLiteral("accounts"), folder}).section(QLatin1Char('\n'), 0, 0);
    const QString user = run(exporter, {QStringLiteral("chats"), folder, account})
                             .section(QLatin1Char('\n'), 0, 0)
                             .section(QLatin1Char('\t'), 0, 0);

    // Writes chat.html into a folder of its own under scratch, with perPage messages per page, and
    // returns that folder.
    auto exportPages = [&](const QString& name, int perPage) {
        const QString out = scratch.filePath(name);
        QDir().mkpath(out);
        run(exporter, {QStringLiteral("chat"), folder, account, user, QStringLiteral("--format"),
                       QStringLiteral("pages"), QStringLiteral("--per-page"), QString::number(perPage),
                       QStringLiteral("-o"), out + QStringLiteral("/chat.html")});
        return out;
    };
    // 10,000 messages at 700 per page make 15 pages (14 full, the last with 200), so page 2 is a
    // full page.
    const QString paged = exportPages(QStringLiteral("paged"), 700);
    const QString whole = exportPages(QStringLiteral("whole"), kMessages);
    const QString page2 = paged + QStringLiteral("/chat_第2页.html");
    const QString wholePage = whole + QStringLiteral("/chat.html");
    const QString barePage = whole + QStringLiteral("/bare.html");
    // Built from the single-page export, so it holds the same 10,000 texts.
    writeBarePage(wholePage, barePage);

    const QString profile = scratch.filePath(QStringLiteral("profile"));
    open(chromium, profile, barePage);  // the browser's first start pays for its profile
    // All openings share one profile directory, which the warm-up opening above has already set
    // up.
    const Seen bare = best(chromium, profile, barePage);
    const Seen seven = best(chromium, profile, page2);
    const Seen all = best(chromium, profile, wholePage);
    bench::say(line(QStringLiteral("bare page"), bare, bare));
    bench::say(line(QStringLiteral("page of 700"), seven, bare));
    bench::say(line(QStringLiteral("page of 10,000"), all, bare));
    // The bare page's longest task is shown for comparison but plays no part in the verdict.
    const bool met = seven.longestMs < kLongestTaskTargetMs && all.longestMs < kLongestTaskTargetMs;
    bench::say(QStringLiteral("longest task: 700 %1 ms, 10,000 %2 ms, bare %3 ms (target: under %4 ms) %5")
                   .arg(seven.longestMs, 0, 'f', 0)
                   .arg(all.longestMs, 0, 'f', 0)
                   .arg(bare.longestMs, 0, 'f', 0)
                   .arg(kLongestTaskTargetMs, 0, 'f', 0)
                   .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met")));
    // Returns 0 whether or not the target is met; the verdict exists only in the printed line.
    return 0;
}
