/*
 * Turns packed level values into a lime-on-black picture, one column per value, with each bar
 * growing up and down from the middle row.
 */
#include "media/WaveformImage.h"

namespace WaveformImage {

QImage draw(const QList<quint32>& levels, int height) {
    const int width = int(levels.size());
    if (width == 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QRgb lime = qRgb(0, 255, 0);
    const int half = height / 2;
    for (int i = 0; i < width; ++i) {
        // The low 16 bits hold the left level and the high 16 bits the right, both capped at
        // 32768; with height 100, half is 50, so a left level of 16384 gives 25 and the bar's top
        // row 25.
        const double left = qMin<quint32>(levels[i] & 0xFFFFu, 32768u);
        const double right = qMin<quint32>(levels[i] >> 16, 32768u);
        const int top = qMax(0, half - int(left / 32768.0 * half));
        const int bottom = qMin(height - 1, half + int(right / 32768.0 * half));
        for (int y = top; y <= bottom; ++y)
            image.setPixel(i, y, lime);
    }
    return image;
}

}  // namespace WaveformImage
