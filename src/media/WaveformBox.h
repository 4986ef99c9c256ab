#pragma once

#include <QImage>
#include <QWidget>

// The voice player's paint box: shows the waveform picture stretched over the whole box.
class WaveformBox : public QWidget {
    Q_OBJECT
  public:
    explicit WaveformBox(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_image;
};
