#pragma once

#include <QString>

// How the search across chats reads and matches text: what of a message is searched, the
// matching rule, and the user's text turned into an FTS5 query and a LIKE pattern that carry it
// literally. Pure functions.
namespace SearchText {

// The searched text of a message whose body is already decoded and free of a group sender's
// prefix: a text message's body; the display text of other kinds (link titles, file names,
// quoted text…, from MessageKinds); nothing for pictures, voice, stickers and calls, whose grid
// text is only a placeholder.
QString textForSearch(int type, const QString& body);

// The same for a kind whose text MessageKinds has read already: its display text and its label.
QString kindText(int type, const QString& displayText, const QString& label);

// A condition (" and …") that leaves out the stored rows whose kind gives no searched text, so a
// build does not read them.
QString storedTypeCondition();

// Characters as SQLite and the trigram tokenizer count them (code points, not UTF-16 units).
qsizetype codePoints(const QString& text);

// The matching rule of every search: text appears in body, ASCII letters compared without regard
// to case, everything else exactly (SQLite's LIKE). Empty text matches nothing.
bool matches(const QString& body, const QString& text);

// The text as a LIKE pattern "%…%" with "\" escaping %, _ and itself (use ESCAPE '\').
QString likePattern(const QString& text);

// Texts shorter than this cannot be served by a trigram index and are scanned.
constexpr qsizetype kIndexedLength = 3;

// For a text of kIndexedLength code points or more: an FTS5 query that every row containing the
// text matches, as an AND of its trigrams, each one quoted (quotes doubled) so no character of the
// user's text is FTS5 syntax. Rows it gives are candidates, checked with the LIKE pattern.
// Empty for shorter text.
QString ftsQuery(const QString& text);

// One line of a hit for a result list: line breaks and tabs as blanks, the text cut to start a
// little before the first match ("…" marks the cut), and where the match stands in it.
struct Snippet {
    QString text;
    qsizetype hitStart = -1;  // -1: the text does not hold the query
    qsizetype hitLength = 0;
};
Snippet snippet(const QString& body, const QString& text, qsizetype before = 12);

}  // namespace SearchText
