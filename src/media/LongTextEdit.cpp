/*
 * Splits each line of a text into paragraphs of at most kLineChunk characters, marking the
 * continuing ones with block state kContinued; textBetween adds a line feed only before unmarked
 * blocks, so text() and copying give back the text as it was set.
 */
#include "media/LongTextEdit.h"

#include <QMimeData>
#include <QTextBlock>

namespace {
// Block state marking a paragraph that continues the line of the one before it.
constexpr int kContinued = 1;
// How far back from the limit a space is looked for, to break between words.
constexpr qsizetype kSpaceSearch = 200;
}  // namespace

LongTextEdit::LongTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

// The views point into text and live only as long as it does; an empty text, or one ending in a
// line feed, gives an empty last piece.
QList<LongTextEdit::Piece> LongTextEdit::pieces(QStringView text) {
    QList<Piece> result;
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype newline = text.indexOf(QLatin1Char('\n'), lineStart);
        const qsizetype lineEnd = newline < 0 ? text.size() : newline;
        qsizetype at = lineStart;
        bool continued = false;
        while (lineEnd - at > kLineChunk) {
            qsizetype cut = at + kLineChunk;
            // kLineChunk exceeds kSpaceSearch, so the window stays inside this piece; with at 0
            // and a space at 150 in the window, cut is 2000 - 200 + 150 + 1 = 1951, and the space
            // ends the first piece.
            const qsizetype space =
                text.sliced(cut - kSpaceSearch, kSpaceSearch).lastIndexOf(QLatin1Char(' '));
            // Without a space, the cut moves back one when it would split a surrogate pair.
            if (space >= 0)
                cut = cut - kSpaceSearch + space + 1;
            else if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
                --cut;
            result.append({text.sliced(at, cut - at), continued});
            continued = true;
            at = cut;
        }
        result.append({text.sliced(at, lineEnd - at), continued});
        if (newline < 0)
            break;
        lineStart = newline + 1;
    }
    return result;
}

void LongTextEdit::setText(const QString& text) {
    // Every character the document takes for a paragraph end becomes a line feed first, so that
    // the paragraphs match the pieces one to one.
    QString lines = text;
    // This runs before the single carriage returns are replaced, so a CRLF pair gives one line
    // feed, not two.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar end : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(0xfdd0), QChar(0xfdd1)})
        lines.replace(end, QLatin1Char('\n'));
    const QList<Piece> parts = pieces(lines);
    QString held;
    held.reserve(lines.size() + parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            held.append(QLatin1Char('\n'));
        held.append(parts.at(i).text);
    }
    setPlainText(held);
    QTextBlock block = document()->firstBlock();
    for (const Piece& part : parts) {
        // Blocks follow the pieces in order, since no piece holds a line feed; -1 is a block's
        // default state.
        block.setUserState(part.continued ? kContinued : -1);
        block = block.next();
    }
}

QString LongTextEdit::text() const {
    return textBetween(0, document()->characterCount() - 1);
}

QString LongTextEdit::textBetween(int from, int to) const {
    QString out;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        // The first block holds from and starts at or before it, so only a later block can add a
        // line feed.
        if (block.position() > from && block.userState() != kContinued)
            out.append(QLatin1Char('\n'));
        out.append(QStringView(block.text()).sliced(start - block.position(), end - start));
    }
    return out;
}

QMimeData* LongTextEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}
