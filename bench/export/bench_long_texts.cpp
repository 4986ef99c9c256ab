// Work on one very long message: the face-code replacement of the paged export over texts of many
// "[" and one "]", and the text a grid cell shows of a 10 MB message, each against a plain pass over
// a text of the same length (QString::count of one character) measured in the same run.
// Usage: bench_long_texts (no record folder: the texts are made in memory).

#include "BenchTiming.h"
#include "browse/MessageGridDelegate.h"
#include "browse/MessageGridStyles.h"
#include "export/FaceCodes.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double msOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    double worst = 0;
    for (const qsizetype n : {qsizetype(100'000), qsizetype(1'000'000)}) {
        const QString brackets = QString(n, QLatin1Char('[')) + QLatin1Char(']');
        qsizetype sink = 0;
        const double plain = msOf([&] { sink += brackets.count(QLatin1Char('[')); });
        const double faces =
            msOf([&] { sink += FaceCodes::ReplaceFaceCodes(brackets, QStringLiteral("f/")).size(); });
        worst = std::max(worst, faces / std::max(plain, 0.001));
        bench::say(QStringLiteral("face codes, %1 \"[\" and one \"]\": %2 ms, plain pass %3 ms (%4)")
                       .arg(n)
                       .arg(faces, 0, 'f', 2)
                       .arg(plain, 0, 'f', 3)
                       .arg(sink));
    }
    const QString message = QString(10'000'000, QLatin1Char('x'));
    const QFont font = MessageGridStyles::standard().cxStyle9.font;
    qsizetype sink = 0;
    const double plain = msOf([&] { sink += message.count(QLatin1Char('y')); });
    const double cell = msOf([&] { sink += MessageGridDelegate::shownText(message, font, 425).size(); });
    const double whole = msOf(
        [&] { sink += QFontMetrics(font).elidedText(message.simplified(), Qt::ElideRight, 425).size(); });
    bench::say(
        QStringLiteral(
            "grid cell of a 10 MB message: %1 ms; simplified and elided whole: %2 ms; plain pass %3 ms (%4)")
            .arg(cell, 0, 'f', 3)
            .arg(whole, 0, 'f', 1)
            .arg(plain, 0, 'f', 2)
            .arg(sink));
    bench::say(
        QStringLiteral("ratios: face codes/plain pass worst %1, cell/plain pass %2, whole/plain pass %3")
            .arg(worst, 0, 'f', 1)
            .arg(cell / std::max(plain, 0.001), 0, 'f', 3)
            .arg(whole / std::max(plain, 0.001), 0, 'f', 1));
    return 0;
}
