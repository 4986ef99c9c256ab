#pragma once

#include <QImage>
#include <QList>

// The voice player's waveform picture: one column per level value (20 ms each), lime on black, the
// left level rising above the middle and the right level falling below it.
namespace WaveformImage {
QImage draw(const QList<quint32>& levels, int height);
}
