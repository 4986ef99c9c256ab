#include "uikit/OptionalDateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(emptyDate());
    // A blank, not an empty string: QDateTimeEdit shows the special value only when it is not empty.
    setSpecialValueText(QStringLiteral(" "));
    setDate(emptyDate());
}

QDate OptionalDateEdit::optionalDate() const {
    return date() == emptyDate() ? QDate() : date();
}

void OptionalDateEdit::setOptionalDate(QDate date) {
    setDate(date.isValid() && date > emptyDate() ? date : emptyDate());
}

void OptionalDateEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clearDate();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void OptionalDateEdit::mousePressEvent(QMouseEvent* event) {
    QDateEdit::mousePressEvent(event);
    // An empty field would open the calendar in 1752.
    if (!optionalDate().isValid() && calendarWidget()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}
