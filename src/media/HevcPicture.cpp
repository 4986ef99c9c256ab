#include "media/HevcPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QSysInfo>

#include <algorithm>
#include <memory>

namespace {

struct ContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ParserFree {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

struct ScaleFree {
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};

bool isFullRange(const AVFrame& frame) {
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
            return true;
        default:
            return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

// Colour conversion through libswscale, whose SIMD code keeps it well under the decoding time.
QImage toImage(const AVFrame& frame) {
    switch (frame.format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_GRAY8:
            break;
        default:
            return {};  // deeper or packed formats are not what the phone writes
    }
    // libswscale's vector code may write a little past a row's end, so the picture gets padded rows
    // of its own and a margin after the last one.
    const qsizetype stride = (qsizetype(frame.width) * 4 + 63) & ~qsizetype(63);
    auto* buffer = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(frame.height) + 1024));
    if (!buffer)
        return {};
    QImage image(
        buffer, frame.width, frame.height, stride, QImage::Format_RGB32, [](void* data) { av_free(data); },
        buffer);
    if (image.isNull())
        return {};
    // Format_RGB32 is 0xffRRGGBB in native order: B, G, R, A bytes on little-endian machines.
    const AVPixelFormat target =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    std::unique_ptr<SwsContext, ScaleFree> scale(
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height,
                       target, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    const int matrix = frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int* coefficients = sws_getCoefficients(matrix);
    sws_setColorspaceDetails(scale.get(), coefficients, isFullRange(frame) ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != frame.height)
        return {};
    return image;
}

}  // namespace

QImage decodeHevcPicture(const QByteArray& annexB, qint64 maxPixels) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec || annexB.isEmpty())
        return {};
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVCodecParserContext, ParserFree> parser(av_parser_init(AV_CODEC_ID_HEVC));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!context || !parser || !packet || !frame)
        return {};
    context->max_pixels = std::clamp<qint64>(maxPixels, 1, INT_MAX);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return {};

    // The parser cuts the stream into access units; the first frame that comes out is the picture.
    auto receive = [&]() -> QImage {
        if (avcodec_receive_frame(context.get(), frame.get()) == 0)
            return toImage(*frame);
        return {};
    };
    const auto* data = reinterpret_cast<const uint8_t*>(annexB.constData());
    int remaining = int(annexB.size());
    while (remaining > 0) {
        uint8_t* unit = nullptr;
        int unitSize = 0;
        const int used = av_parser_parse2(parser.get(), context.get(), &unit, &unitSize, data, remaining,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return {};
        data += used;
        remaining -= used;
        if (unitSize > 0) {
            packet->data = unit;
            packet->size = unitSize;
            if (avcodec_send_packet(context.get(), packet.get()) < 0)
                continue;  // a broken unit; a later one may still hold the picture
            if (QImage image = receive(); !image.isNull())
                return image;
        }
    }
    // What the parser still holds, then the decoder's delayed frames.
    uint8_t* unit = nullptr;
    int unitSize = 0;
    av_parser_parse2(parser.get(), context.get(), &unit, &unitSize, nullptr, 0, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    if (unitSize > 0) {
        packet->data = unit;
        packet->size = unitSize;
        avcodec_send_packet(context.get(), packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    return receive();
}
