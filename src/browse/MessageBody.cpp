#include "browse/MessageBody.h"

#include <QByteArray>
#include <QStringDecoder>

#include <zstd.h>

namespace MessageBody {

namespace {

// WCDB marks a compressed column with (kind << 1) | wasBlob: kind 1 is zstd with a dictionary,
// kind 2 plain zstd.
constexpr qint64 kPlainZstd = 2;

bool hasZstdMagic(const QByteArray& bytes) {
    return bytes.startsWith(QByteArrayLiteral("\x28\xB5\x2F\xFD"));
}

// The magic as it reads after SQLite handed raw bytes out as text: 0xB5 and 0xFD are no UTF-8.
bool hasMangledMagic(const QString& text) {
    return text.size() >= 4 && text.at(0) == QLatin1Char('(') && text.at(1) == QChar::ReplacementCharacter &&
           text.at(2) == QLatin1Char('/') && text.at(3) == QChar::ReplacementCharacter;
}

std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> unpack(const QByteArray& frame, UnpackBudget* budget) {
    qint64 limit = kMaxUnpackedBytes;
    if (budget) {
        limit = qMin(limit, budget->remaining.load());
        if (limit <= 0)
            return std::nullopt;
    }
    if (ZSTD_getDictID_fromFrame(frame.constData(), static_cast<size_t>(frame.size())) != 0)
        return std::nullopt;
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context)
        return std::nullopt;
    QByteArray out;
    ZSTD_inBuffer input{frame.constData(), static_cast<size_t>(frame.size()), 0};
    QByteArray chunk(static_cast<qsizetype>(ZSTD_DStreamOutSize()), Qt::Uninitialized);
    size_t result = 1;
    bool failed = false;
    while (input.pos < input.size || result != 0) {
        ZSTD_outBuffer output{chunk.data(), static_cast<size_t>(chunk.size()), 0};
        result = ZSTD_decompressStream(context, &output, &input);
        if (ZSTD_isError(result) || out.size() + static_cast<qsizetype>(output.pos) > limit) {
            // A frame that would pass the budget spends what is left of it: the work is done.
            if (budget && !ZSTD_isError(result))
                out.append(chunk.constData(), static_cast<qsizetype>(output.pos));
            failed = true;
            break;
        }
        out.append(chunk.constData(), static_cast<qsizetype>(output.pos));
        // No progress with all input used: the frame is cut short.
        if (input.pos == input.size && output.pos == 0 && result != 0) {
            failed = true;
            break;
        }
    }
    ZSTD_freeDCtx(context);
    if (budget)
        budget->remaining.fetch_sub(out.size());
    if (failed)
        return std::nullopt;
    return out;
}

Decoded unreadable() {
    return {unreadableText(), true, true};
}

Decoded fromBytes(const QByteArray& bytes, bool compressed, UnpackBudget* budget) {
    if (compressed) {
        const std::optional<QByteArray> unpacked = unpack(bytes, budget);
        if (!unpacked)
            return unreadable();
        const std::optional<QString> text = utf8Text(*unpacked);
        return text ? Decoded{*text, true, false} : unreadable();
    }
    const std::optional<QString> text = utf8Text(bytes);
    return text ? Decoded{*text, true, false} : unreadable();
}

}  // namespace

QString unreadableText() {
    return QStringLiteral("[压缩消息，暂无法读取]");
}

Decoded decode(const QVariant& message, const QVariant& compression, UnpackBudget* budget) {
    const qint64 mark = compression.isNull() ? 0 : compression.toLongLong();
    const bool marked = mark != 0;
    if (message.isNull())
        return {};
    if (message.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = message.toByteArray();
        if (marked)
            return (mark >> 1) == kPlainZstd ? fromBytes(bytes, true, budget) : unreadable();
        // Unmarked with the magic: a frame without a dictionary id can still be unpacked.
        return fromBytes(bytes, hasZstdMagic(bytes), budget);
    }
    if (message.typeId() != QMetaType::QString)
        return {};
    // Compressed bytes stored as text are lost already; nothing but the placeholder is honest.
    if (marked || hasMangledMagic(message.toString()))
        return unreadable();
    return {};
}

}  // namespace MessageBody
