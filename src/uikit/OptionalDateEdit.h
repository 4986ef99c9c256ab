#pragma once

#include <QDateEdit>

// A date field that may be empty: empty shows no text and date() gives a null QDate. The calendar
// pops up on today's month while the field is empty; Delete or Backspace empties it again.
class OptionalDateEdit : public QDateEdit {
    Q_OBJECT
  public:
    explicit OptionalDateEdit(QWidget* parent = nullptr);

    // Null while empty.
    QDate optionalDate() const;
    void setOptionalDate(QDate date);
    void clearDate() { setOptionalDate(QDate()); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // The minimum stands for "empty" and is shown as the special value text.
    static QDate emptyDate() { return QDate(1752, 9, 14); }
};
