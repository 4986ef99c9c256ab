#pragma once

#include <QWidget>

class QPushButton;

// The about window: program name, version and what the program is for.
class AboutWindow : public QWidget {
    Q_OBJECT
  public:
    explicit AboutWindow(QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

  private:
    QPushButton* m_close;
};
