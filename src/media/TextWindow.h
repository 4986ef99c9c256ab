#pragma once

#include <QWidget>

class QPlainTextEdit;

// TForm2, the text window ("文字窗口"): the whole text of a message that the grid cuts to one
// row, read-only, wrapped and scrolling.
class TForm2 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm2(const QString& text, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1() const { return m_Memo1; }

  private:
    QPlainTextEdit* m_Memo1;
};
