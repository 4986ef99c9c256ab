/*
 * Keeps one image, paints it in pictureRect and emits clicked for a left-button release inside the
 * widget.
 */
#include "media/PictureArea.h"

#include "media/PictureDecoder.h"

#include <QMouseEvent>
#include <QPainter>

PictureArea::PictureArea(QWidget* parent) : QWidget(parent) {}

void PictureArea::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

QRect PictureArea::pictureRect() const {
    const QSize shown = PictureDecoder::fitSize(m_picture.size(), size());
    if (shown.isEmpty())
        return {};
    // The picture is centred: a 100x50 picture in a 400x400 area is doubled to 200x100 and placed
    // at (100, 150).
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void PictureArea::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_picture);
}

void PictureArea::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A release outside the widget, after a press inside it, does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
