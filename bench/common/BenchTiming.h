#pragma once

// What every benchmark here needs: a line on stdout, the best and the median of a few runs, and
// the sqlite3 shell timed as the baseline.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace bench {

inline void say(const QString& line) {
    QTextStream(stdout) << line << Qt::endl;
}

// The middle value of a list of timings (the upper one of the two for an even count).
template <typename List>
double median(List values) {
    std::sort(std::begin(values), std::end(values));
    return values[values.size() / 2];
}

// The best of a few runs, so a cold cache or a busy neighbour does not decide the figure.
inline double bestMs(int runs, const std::function<void()>& run) {
    double best = 1e12;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The sqlite3 shell running one statement on a database into /dev/null; a failure ends the
// benchmark, since a baseline that did not run would make every ratio meaningless.
inline double shellMs(const QString& database, const QString& sql) {
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {database, sql});
    shell.waitForFinished(-1);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
        std::exit(2);
    }
    return ms;
}

}  // namespace bench
