/*
 * Dispatches a message body to a reader by its type code and wraps the result for outside callers.
 * readBody() first settles the types the table alone decides, then handles bodies that do not
 * start with '<'. Only then does it parse the XML under xmlLimits() and hand the tree to a kind
 * reader from MessageKindReaders.h. shortTextOf() reuses readBody() for text inside quotes and
 * records. It carries a nesting count that stops the recursion past kMaxQuoteNesting, and the
 * public wrappers start that count at 0.
 */
#include "browse/MessageKinds.h"

#include "browse/MessageKindReaders.h"
#include "browse/MessageKindTable.h"
#include "browse/MessageKindText.h"

namespace MessageKinds {

namespace Type = MessageKindTable::Type;
using MessageKindTable::gridText;

namespace {

// Mail, friend requests and suggestions are the system's; unknown types are nobody's kind.
Kind kindOfOther(int type) {
    // Any table kind other than System maps to Other here, so a location body that is not XML, for
    // example, comes out as Other.
    const MessageKindTable::Entry* entry = MessageKindTable::find(type);
    return entry && entry->kind == Kind::System ? Kind::System : Kind::Other;
}

}  // namespace

// The quick paths come first. Text is only flattened and capped at 500. Tag-only types (sticker,
// picture, voice, call, video, short video) give just their tag without being read. Beyond
// kMaxQuoteNesting, the generic tag stops any deeper reading.
QString shortTextOf(int type, const QString& body, int nesting) {
    if (type == Type::kText)
        return oneLine(body, kMaxQuotedChars);
    if (const MessageKindTable::Entry* entry = MessageKindTable::find(type); entry && entry->tagOnly)
        return kindTag(entry->kind);
    if (nesting > kMaxQuoteNesting)
        return kindTag(Kind::Other);
    const Parsed inner = readBody(type, body, nesting);
    // Keeps only the first line and puts the label in front when it is not already there; a music
    // body showing "Song — Singer" becomes "[音乐] Song — Singer".
    QString text = inner.displayText.section(QLatin1Char('\n'), 0, 0);
    if (!inner.label.isEmpty() && !text.startsWith(inner.label))
        text = withLabel(inner.label, text);
    return oneLine(text, kMaxQuotedChars);
}

Parsed readBody(int type, const QString& body, int nesting) {
    Parsed p;
    // The kinds the type alone settles: what the grid shows is all there is.
    switch (type) {
        // Every case here is a kEntries type, so find() cannot be null.
        case Type::kText:
        case Type::kPicture:
        case Type::kSticker:
        case Type::kCall:
        case Type::kSystemText:
            p.kind = MessageKindTable::find(type)->kind;
            p.displayText = gridText(type, body);
            return p;
        default:
            break;
    }

    const bool xml = looksLikeXml(body);
    if (!xml) {
        // Not XML: a kind that has its own text shows a label, anything else the text itself.
        switch (type) {
            case Type::kVoice:
                p.kind = Kind::Voice;
                p.displayText = gridText(type, body);
                return p;
            case Type::kVideo:
            case Type::kShortVideo:
                // A video body that is not XML still goes through readVideo, with an empty tree,
                // so both paths are built by the same reader.
                readVideo(BoundedXml(QString(), xmlLimits()), p);
                return p;
            case Type::kAppMessage:
                p.kind = Kind::AppOther;
                p.label = kindTag(Kind::AppOther);
                p.displayText = p.label;
                return p;
            default:
                p.kind = kindOfOther(type);
                p.displayText = body;
                return p;
        }
    }

    const BoundedXml tree(body, xmlLimits());
    p.incomplete = tree.incomplete();
    switch (type) {
        case Type::kVoice: {
            p.kind = Kind::Voice;
            const int voice = tree.find(tree.root(), u"voicemsg");
            const QString length = tree.attribute(voice, u"voicelength");
            const int ms = toInt(length);
            // Milliseconds round up to whole seconds: 1000 gives 1 and 1001 gives 2. A missing or
            // non-numeric length gives -1. voiceMs is parsed again as 64-bit, so a length beyond
            // int range still counts there.
            p.durationSeconds = ms >= 0 ? (ms + 999) / 1000 : -1;
            bool ok = false;
            const qint64 stated = length.toLongLong(&ok);
            p.voiceMs = ok && stated >= 0 ? stated : -1;
            p.displayText = gridText(type, body);
            return p;
        }
        case Type::kVideo:
        case Type::kShortVideo:
            readVideo(tree, p);
            return p;
        case Type::kLocation:
            readLocation(tree, p);
            return p;
        case Type::kCard:
        case Type::kCardOfAccount:
            readCard(tree, p);
            return p;
        case Type::kAppMessage:
            readAppMessage(tree, p, nesting);
            return p;
        case Type::kNotice:
            readNotice(tree, p);
            return p;
        default: {
            // Mail, friend requests and suggestions, unknown types: their title, or a fixed text.
            p.kind = kindOfOther(type);
            // The fallback runs from any title in the tree to a root content attribute, and then
            // to the generic tag, so the display text is never the XML itself.
            QString title = tree.anyTitle();
            if (title.isEmpty())
                title = tree.attribute(tree.root(), u"content");
            p.title = title;
            p.displayText = title.isEmpty() ? kindTag(Kind::Other) : oneLine(title);
            return p;
        }
    }
}

QString kindName(Kind kind) {
    return MessageKindTable::kindName(kind);
}

Parsed read(int type, const QString& body) {
    return readBody(type, body, 0);
}

QString displayText(int type, const QString& body) {
    // Type 1 skips even oneLine, so the body comes back with its line breaks.
    if (type == Type::kText)
        return body;
    return readBody(type, body, 0).displayText;
}

QString searchableText(const Parsed& p) {
    // Empty fields are dropped; record items add each sender and text, so a search also matches
    // inside a forwarded record.
    QStringList parts = {p.displayText, p.title,        p.description,  p.sourceName, p.fileName,
                         p.amount,      p.memo,         p.quotedSender, p.quotedText, p.placeName,
                         p.address,     p.cardNickname, p.cardAlias};
    for (const RecordItem& item : p.items)
        parts << item.sender << item.text;
    return joinNonEmpty(parts, QStringLiteral("\n"));
}

Parsed readForwardedRecord(const QString& recordInfo) {
    Parsed p;
    p.kind = Kind::ForwardedRecord;
    p.label = kindTag(Kind::ForwardedRecord);
    readRecordInfo(recordInfo, p);
    p.displayText = recordDisplay(p);
    return p;
}

QString shortText(int type, const QString& body) {
    return shortTextOf(type, body, 0);
}

bool isWebUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    return trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString cleanExtension(const QString& ext) {
    QString out;
    for (const QChar c : ext) {
        // Non-ASCII letters and punctuation are dropped, and the 16 counts kept characters only:
        // ".tar.gz" gives "targz".
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
        if (out.size() >= 16)
            break;
    }
    return out;
}

}  // namespace MessageKinds
