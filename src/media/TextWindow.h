#pragma once

#include <QWidget>

class LongTextEdit;

// TForm2, the text window ("文字窗口"): the whole text of a message that the grid cuts to one
// row, read-only, wrapped and scrolling.
class TForm2 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm2(const QString& text, QWidget* parent = nullptr);

    LongTextEdit* Memo1() const { return m_Memo1; }

  private:
    LongTextEdit* m_Memo1;
};
