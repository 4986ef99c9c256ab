/*
 * Keeps its own copy of the waveform picture and repaints it stretched over the whole box; an
 * empty picture leaves the box unpainted.
 */
#include "media/WaveformBox.h"

#include <QPainter>

WaveformBox::WaveformBox(QWidget* parent) : QWidget(parent) {}

void WaveformBox::setImage(const QImage& image) {
    m_image = image;
    update();
}

void WaveformBox::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), m_image);
}
