#include "media/HevcPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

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

// Fixed-point YCbCr to RGB (16 fractional bits), for the two matrices phones use.
struct Matrix {
    int yScale, crToR, cbToG, crToG, cbToB;
    int yOffset;
};

Matrix matrixOf(const AVFrame& frame, bool fullRange) {
    const bool bt709 = frame.colorspace == AVCOL_SPC_BT709;
    if (fullRange)
        return bt709 ? Matrix{65536, 103206, 12276, 30679, 121609, 0}
                     : Matrix{65536, 91881, 22554, 46802, 116130, 0};
    return bt709 ? Matrix{76309, 117489, 13975, 34925, 138438, 16}
                 : Matrix{76309, 104597, 25675, 53279, 132201, 16};
}

uchar clampByte(int value) {
    return static_cast<uchar>(std::clamp(value >> 16, 0, 255));
}

QImage toImage(const AVFrame& frame) {
    int xShift = 0;
    int yShift = 0;
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    bool gray = false;
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
            fullRange = true;
            [[fallthrough]];
        case AV_PIX_FMT_YUV420P:
            xShift = yShift = 1;
            break;
        case AV_PIX_FMT_YUVJ422P:
            fullRange = true;
            [[fallthrough]];
        case AV_PIX_FMT_YUV422P:
            xShift = 1;
            break;
        case AV_PIX_FMT_YUVJ444P:
            fullRange = true;
            [[fallthrough]];
        case AV_PIX_FMT_YUV444P:
            break;
        case AV_PIX_FMT_GRAY8:
            gray = true;
            break;
        default:
            return {};  // deeper or packed formats are not what the phone writes
    }
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const Matrix m = matrixOf(frame, fullRange);
    for (int y = 0; y < frame.height; ++y) {
        const uchar* luma = frame.data[0] + std::ptrdiff_t(y) * frame.linesize[0];
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (gray) {
            for (int x = 0; x < frame.width; ++x) {
                const uchar v = clampByte((luma[x] - m.yOffset) * m.yScale + 32768);
                out[x] = qRgb(v, v, v);
            }
            continue;
        }
        const uchar* cb = frame.data[1] + std::ptrdiff_t(y >> yShift) * frame.linesize[1];
        const uchar* cr = frame.data[2] + std::ptrdiff_t(y >> yShift) * frame.linesize[2];
        for (int x = 0; x < frame.width; ++x) {
            const int l = (luma[x] - m.yOffset) * m.yScale + 32768;
            const int u = cb[x >> xShift] - 128;
            const int v = cr[x >> xShift] - 128;
            out[x] = qRgb(clampByte(l + m.crToR * v), clampByte(l - m.cbToG * u - m.crToG * v),
                          clampByte(l + m.cbToB * u));
        }
    }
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
