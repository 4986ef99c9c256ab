// A 1080 x 1920 wxgf picture shown by the picture viewer's core (find, copy, parse, decode,
// convert), against libavcodec decoding the same HEVC stream alone, in the same run.
//   bench_wxgf [folder]   the folder that holds (or gets) the record files; default: temporary
#include "BenchTiming.h"
#include "RecordFixture.h"
#include "media/HevcPicture.h"
#include "media/PictureBrowser.h"
#include "media/PictureViewerState.h"
#include "media/PlainPictureList.h"
#include "media/WxgfPicture.h"
#include "store/StoreLayout.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRuns = 9;
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef");

// libavcodec alone, fed the whole stream as one packet: the decoder's own time, no parsing of
// ours, no colour conversion. Returns false when no frame came out.
bool decodeAlone(const QByteArray& stream) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool decoded = false;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        av_new_packet(packet, int(stream.size()));
        memcpy(packet->data, stream.constData(), size_t(stream.size()));
        avcodec_send_packet(context, packet);
        avcodec_send_packet(context, nullptr);
        decoded = avcodec_receive_frame(context, frame) == 0;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return decoded;
}

// A camera picture has texture and sensor noise everywhere, which is what makes its HEVC stream
// large and slow to decode; a flat drawing would measure the colour conversion alone.
QImage photoLike(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 2024;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27) - 16;
            const int r = 120 + 90 * x / size.width() + noise;
            const int g = 60 + 140 * y / size.height() + noise;
            const int b = 200 - 120 * (x + y) / (size.width() + size.height()) + noise;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : scratch.path();
    const QString account = QDir(folder).filePath(QStringLiteral("acc")) + QLatin1Char('/');
    const QString picture = StoreLayout::picturePath(account, kHash, QStringLiteral("1"));
    if (!QFile::exists(picture)) {
        QDir().mkpath(QFileInfo(picture).absolutePath());
        QFile out(picture);
        if (!out.open(QIODevice::WriteOnly) || out.write(fixture::encodeWxgf(photoLike({1080, 1920}))) <= 0) {
            bench::say(QStringLiteral("cannot write %1").arg(picture));
            return 1;
        }
    }
    QFile in(picture);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray stream = WxgfPicture::hevcStream(in.readAll());
    bench::say(QStringLiteral("picture: %1 (%2 bytes)").arg(picture).arg(QFileInfo(picture).size()));

    const QString temp = QDir(scratch.path()).filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    PlainPictureList list{{QStringLiteral("1"), QStringLiteral("100")}};
    std::vector<double> ours, theirs, decodeOnly;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (!decodeAlone(stream)) {
            bench::say(QStringLiteral("libavcodec decoded nothing"));
            return 1;
        }
        theirs.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        if (decodeHevcPicture(stream, qint64(1) << 30).isNull())
            return 1;
        decodeOnly.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        PictureViewerState state;
        PictureBrowser browser(list, state, {account, kHash, temp});
        browser.start(QStringLiteral("100"));
        ours.push_back(clock.nsecsElapsed() / 1e6);
        if (browser.picture().size() != QSize(1080, 1920)) {
            bench::say(QStringLiteral("the viewer showed nothing"));
            return 1;
        }
        bench::say(QStringLiteral("run %1: viewer %2 ms, our decode and conversion %4 ms, libavcodec %3 ms")
                       .arg(run + 1)
                       .arg(ours.back(), 0, 'f', 1)
                       .arg(theirs.back(), 0, 'f', 1)
                       .arg(decodeOnly.back(), 0, 'f', 1));
    }
    const double oursMs = bench::median(ours), theirsMs = bench::median(theirs);
    bench::say(QStringLiteral("median: viewer %1 ms, libavcodec %2 ms")
                   .arg(oursMs, 0, 'f', 1)
                   .arg(theirsMs, 0, 'f', 1));
    bench::say(
        QStringLiteral("ratios: viewer/libavcodec %1 (target <= 2)").arg(oursMs / theirsMs, 0, 'f', 2));
    return 0;
}
