#pragma once

#include <QPlainTextEdit>

// A read-only plain-text box for texts of any length. A line longer than kLineChunk characters is
// held as several paragraphs (broken after a space near the limit where there is one), because the
// box lays out a paragraph as a whole and one line of megabytes would freeze it. The breaks are
// the box's own: text() and copying give the text exactly as it was set.
class LongTextEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr qsizetype kLineChunk = 2000;

    explicit LongTextEdit(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

    // The paragraphs a text is held as, and for each whether it continues the one before it.
    struct Piece {
        QStringView text;
        bool continued = false;
    };
    static QList<Piece> pieces(QStringView text);

  protected:
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // The text between two document positions, without the box's own breaks.
    QString textBetween(int from, int to) const;
};
