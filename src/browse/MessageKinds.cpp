#include "browse/MessageKinds.h"

#include <QVarLengthArray>

#include <cmath>

namespace MessageKinds {
namespace {

// A forwarded record holds its items as the text of <recorditem>; nested records inside it are
// kept as text and only read when opened, so one body never costs more than a few readings.
constexpr int kMaxQuoteNesting = 2;
// Elements kept per reading; past this the document is cut (a forwarded record of 1,000 items uses
// about 10,000).
constexpr qsizetype kMaxNodes = 60000;
// An item's line in the record's display text.
constexpr qsizetype kMaxItemLineChars = 200;
constexpr qsizetype kMaxQuotedChars = 500;

const QString kEllipsis = QStringLiteral("…");

QString capped(const QString& text, qsizetype max = kMaxFieldChars) {
    if (text.size() <= max)
        return text;
    return text.left(max) + kEllipsis;
}

// Display texts are one cell: runs of blanks and line breaks inside a field become one blank.
QString oneLine(const QString& text, qsizetype max = kMaxFieldChars) {
    return capped(text.simplified(), max);
}

// XML's blanks: the only characters allowed between markup outside the root element.
bool isXmlBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

bool isAllBlank(QStringView text) {
    for (const QChar c : text) {
        if (!isXmlBlank(c))
            return false;
    }
    return true;
}

// Where the first character XML does not allow stands (controls other than blanks, U+FFFE, U+FFFF);
// -1 when there is none.
qsizetype firstInvalidChar(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF)
            return i;
    }
    return -1;
}

bool isNameStart(QChar c) {
    return c.unicode() >= 0x80 || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_') || c == QLatin1Char(':');
}

bool isNameChar(QChar c) {
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// Appends character data with its references resolved (only XML's five named entities and
// character references exist without a document type) and line ends made "\n"; an attribute value
// also turns blanks into spaces, as XML reads them. False on a reference XML does not allow.
bool appendDecoded(QStringView raw, QString& out, bool attributeValue) {
    out.reserve(out.size() + raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < raw.size() && raw[i + 1] == QLatin1Char('\n'))
                ++i;
            out += attributeValue ? QLatin1Char(' ') : QLatin1Char('\n');
        } else if (attributeValue && isXmlBlank(c)) {
            out += QLatin1Char(' ');
        } else if (c != QLatin1Char('&')) {
            out += c;
        } else {
            const qsizetype semicolon = raw.indexOf(QLatin1Char(';'), i + 1);
            if (semicolon < 0 || semicolon - i > 12)
                return false;
            const QStringView name = raw.sliced(i + 1, semicolon - i - 1);
            i = semicolon;
            if (name == u"lt")
                out += QLatin1Char('<');
            else if (name == u"gt")
                out += QLatin1Char('>');
            else if (name == u"amp")
                out += QLatin1Char('&');
            else if (name == u"quot")
                out += QLatin1Char('"');
            else if (name == u"apos")
                out += QLatin1Char('\'');
            else if (name.startsWith(u'#') && name.size() > 1) {
                bool ok = false;
                const uint code = name[1] == QLatin1Char('x') ? name.sliced(2).toUInt(&ok, 16)
                                                              : name.sliced(1).toUInt(&ok, 10);
                if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                const char32_t ucs4 = code;
                out += QString::fromUcs4(&ucs4, 1);
            } else {
                return false;
            }
        }
    }
    return true;
}

// A small element tree of one reading. Names, attribute values and plain texts stay views into the
// source the tree holds, so a body costs one pass and a text is copied only when it is asked for.
struct Node {
    QStringView name;
    // The element's own character data (CDATA included): a view into the source while it is one
    // run that needs no decoding, else decoded into `decoded`.
    qsizetype textStart = -1;
    qsizetype textLength = 0;
    QString decoded;
    bool isDecoded = false;
    int firstAttribute = -1;
    int attributeCount = 0;
    int parent = -1;
    int firstChild = -1;
    int lastChild = -1;
    int next = -1;
    qsizetype innerStart = -1;  // where the element's content starts and ends in the source
    qsizetype innerEnd = -1;
};

struct Attribute {
    QStringView name;
    QStringView rawValue;
};

// The tree is read by a bounded scanner of our own: bodies are small documents without document
// types, and a general reader cost ten times more than everything else a row needs. A document
// type, an entity XML does not define or any other error ends the reading; what was read stays.
class Tree {
  public:
    explicit Tree(const QString& source) {
        // Blanks or a byte order mark may stand before the declaration.
        qsizetype start = 0;
        while (start < source.size() && (source.at(start).isSpace() || source.at(start) == QChar(0xFEFF)))
            ++start;
        m_source = source.mid(start, kMaxXmlChars);
        m_incomplete = source.size() - start > kMaxXmlChars;
        read();
    }

    bool isEmpty() const { return m_nodes.isEmpty(); }
    bool incomplete() const { return m_incomplete; }
    int root() const { return m_nodes.isEmpty() ? -1 : 0; }

    const Node& at(int node) const { return m_nodes.at(node); }
    bool named(int node, QStringView name) const {
        if (node < 0)
            return false;
        const QStringView own = m_nodes.at(node).name;
        return own.size() == name.size() && own.compare(name, Qt::CaseInsensitive) == 0;
    }

    // The first direct child of that name.
    int child(int node, QStringView name) const {
        if (node < 0)
            return -1;
        for (int c = m_nodes.at(node).firstChild; c >= 0; c = m_nodes.at(c).next) {
            if (named(c, name))
                return c;
        }
        return -1;
    }
    // A path of direct children, "appmsg/appattach/totallen".
    int path(int node, QStringView path) const {
        for (const auto part : path.tokenize(u'/')) {
            node = child(node, part);
            if (node < 0)
                return -1;
        }
        return node;
    }
    // The first element of that name in document order at or below node.
    int find(int node, QStringView name) const {
        if (node < 0)
            return -1;
        const int end = subtreeEnd(node);
        for (int i = node; i < end; ++i) {
            if (named(i, name))
                return i;
        }
        return -1;
    }
    QList<int> children(int node, QStringView name) const {
        QList<int> out;
        if (node < 0)
            return out;
        for (int c = m_nodes.at(node).firstChild; c >= 0; c = m_nodes.at(c).next) {
            if (named(c, name))
                out.append(c);
        }
        return out;
    }

    // The element's own text as the document has it, capped.
    QString rawText(int node) const {
        if (node < 0)
            return {};
        const QStringView whole = fullText(node);
        return capped(whole.first(std::min(whole.size(), kMaxFieldChars + 1)).toString());
    }
    QString text(int node) const { return rawText(node).trimmed(); }
    QString textAt(int node, QStringView p) const { return text(path(node, p)); }
    QString attribute(int node, QStringView name) const {
        if (node < 0)
            return {};
        const Node& n = m_nodes.at(node);
        for (int a = n.firstAttribute; a >= 0 && a < n.firstAttribute + n.attributeCount; ++a) {
            const Attribute& attribute = m_attributes.at(a);
            if (attribute.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            QString value;
            appendDecoded(attribute.rawValue, value, true);  // checked while reading
            return capped(value.trimmed());
        }
        return {};
    }
    // The element's content as it stands in the source (elements included), for nested records.
    QString inner(int node) const {
        const Node& n = m_nodes.at(node);
        if (n.innerStart < 0 || n.innerEnd < n.innerStart)
            return m_source.mid(n.innerStart < 0 ? m_source.size() : n.innerStart);
        return m_source.mid(n.innerStart, n.innerEnd - n.innerStart);
    }

    // A document carried inside an element: as elements, as CDATA or as escaped text, whole. When
    // the reading stopped inside it (the input bound), the CDATA read so far, so that a long record
    // still shows its first items.
    QString embedded(int node) const {
        const Node& n = m_nodes.at(node);
        if (n.firstChild >= 0)
            return inner(node);
        if (n.innerEnd >= 0 || n.innerStart < 0)
            return fullText(node).toString();
        const QStringView rest = QStringView(m_source).sliced(n.innerStart);
        const QLatin1String cdata("<![CDATA[");
        const qsizetype at = rest.indexOf(cdata);
        return at >= 0 && isAllBlank(rest.first(at)) ? rest.sliced(at + cdata.size()).toString()
                                                     : fullText(node).toString();
    }

    // The first non-empty <title> anywhere: the best a damaged or unknown body offers.
    QString anyTitle() const {
        for (int i = 0; i < m_nodes.size(); ++i) {
            if (!named(i, u"title"))
                continue;
            if (const QString title = text(i); !title.isEmpty())
                return title;
        }
        return {};
    }

  private:
    QStringView fullText(int node) const {
        const Node& n = m_nodes.at(node);
        if (n.isDecoded)
            return n.decoded;
        if (n.textStart < 0)
            return {};
        return QStringView(m_source).sliced(n.textStart, n.textLength);
    }

    int subtreeEnd(int node) const {
        // Nodes are stored in document order, so a subtree is a run ending at the next node that is
        // not below it.
        int end = node + 1;
        while (end < m_nodes.size()) {
            int p = m_nodes.at(end).parent;
            while (p > node)
                p = m_nodes.at(p).parent;
            if (p != node)
                break;
            ++end;
        }
        return end;
    }

    // Character data of [from, to) for the open element; CDATA is taken as it stands. A character
    // XML does not allow ends the text there and the reading with it.
    bool appendText(int node, qsizetype from, qsizetype to, bool cdata) {
        const qsizetype invalid = firstInvalidChar(QStringView(m_source).sliced(from, to - from));
        if (invalid < 0)
            return appendValidText(node, from, to, cdata);
        appendValidText(node, from, from + invalid, cdata);
        return false;
    }

    bool appendValidText(int node, qsizetype from, qsizetype to, bool cdata) {
        Node& n = m_nodes[node];
        const QStringView run = QStringView(m_source).sliced(from, to - from);
        const bool hasText = n.isDecoded || n.textStart >= 0;
        // Indentation between elements is nobody's text (blanks inside a text stay).
        if (!hasText && isAllBlank(run))
            return true;
        const bool plain = !run.contains(QLatin1Char('\r')) && (cdata || !run.contains(QLatin1Char('&')));
        if (!hasText && plain) {
            n.textStart = from;
            n.textLength = run.size();
            return true;
        }
        if (!n.isDecoded) {
            n.decoded = fullText(node).toString();
            n.isDecoded = true;
        }
        if (cdata && plain) {
            n.decoded += run;
            return true;
        }
        if (!cdata)
            return appendDecoded(run, n.decoded, false);
        QString withoutEntities = run.toString();
        withoutEntities.replace(QStringLiteral("&"), QStringLiteral("&amp;"));
        return appendDecoded(withoutEntities, n.decoded, false);
    }

    // A name at pos; pos moves past it. Empty when none starts there.
    QStringView scanName(qsizetype& pos) const {
        const QStringView source(m_source);
        const qsizetype start = pos;
        if (pos < source.size() && isNameStart(source[pos])) {
            ++pos;
            while (pos < source.size() && isNameChar(source[pos]))
                ++pos;
        }
        return source.sliced(start, pos - start);
    }

    void skipBlanks(qsizetype& pos) const {
        while (pos < m_source.size() && isXmlBlank(m_source.at(pos)))
            ++pos;
    }

    // One start tag at pos ("<name attributes>" or "<name/>"); false on an error.
    bool readStartTag(qsizetype& pos, QVarLengthArray<int, kMaxDepth>& open) {
        if (open.size() >= kMaxDepth || m_nodes.size() >= kMaxNodes)
            return false;
        const QStringView source(m_source);
        qsizetype p = pos + 1;
        Node node;
        node.name = scanName(p);
        if (node.name.isEmpty())
            return false;
        bool selfClosing = false;
        for (;;) {
            const qsizetype before = p;
            skipBlanks(p);
            if (p >= source.size())
                return false;
            if (source[p] == QLatin1Char('>')) {
                ++p;
                break;
            }
            if (source[p] == QLatin1Char('/')) {
                if (p + 1 >= source.size() || source[p + 1] != QLatin1Char('>'))
                    return false;
                p += 2;
                selfClosing = true;
                break;
            }
            if (p == before || m_attributes.size() >= kMaxNodes)
                return false;
            Attribute attribute;
            attribute.name = scanName(p);
            if (attribute.name.isEmpty())
                return false;
            skipBlanks(p);
            if (p >= source.size() || source[p] != QLatin1Char('='))
                return false;
            ++p;
            skipBlanks(p);
            if (p >= source.size() || (source[p] != QLatin1Char('"') && source[p] != QLatin1Char('\'')))
                return false;
            const qsizetype close = source.indexOf(source[p], p + 1);
            if (close < 0)
                return false;
            attribute.rawValue = source.sliced(p + 1, close - p - 1);
            QString checked;
            if (attribute.rawValue.contains(QLatin1Char('<')) || firstInvalidChar(attribute.rawValue) >= 0 ||
                (attribute.rawValue.contains(QLatin1Char('&')) &&
                 !appendDecoded(attribute.rawValue, checked, true)))
                return false;
            if (node.firstAttribute < 0)
                node.firstAttribute = int(m_attributes.size());
            ++node.attributeCount;
            m_attributes.append(attribute);
            p = close + 1;
        }
        node.innerStart = p;
        if (selfClosing)
            node.innerEnd = p;
        node.parent = open.isEmpty() ? -1 : open.last();
        const int index = int(m_nodes.size());
        if (node.parent >= 0) {
            Node& parent = m_nodes[node.parent];
            if (parent.lastChild >= 0)
                m_nodes[parent.lastChild].next = index;
            else
                parent.firstChild = index;
            parent.lastChild = index;
        }
        m_nodes.append(std::move(node));
        if (!selfClosing)
            open.append(index);
        pos = p;
        return true;
    }

    void read() {
        const QStringView source(m_source);
        QVarLengthArray<int, kMaxDepth> open;
        bool rootDone = false;
        qsizetype pos = 0;
        m_nodes.reserve(32);
        while (pos < source.size()) {
            if (source[pos] != QLatin1Char('<')) {
                qsizetype end = source.indexOf(QLatin1Char('<'), pos);
                if (end < 0) {
                    // Blanks may follow the root; text the input ends in inside it was cut.
                    if (!open.isEmpty() || !isAllBlank(source.sliced(pos)))
                        break;
                    pos = source.size();
                    continue;
                }
                const bool ok = open.isEmpty() ? isAllBlank(source.sliced(pos, end - pos))
                                               : appendText(open.last(), pos, end, false);
                if (!ok)
                    break;
                pos = end;
                continue;
            }
            // One character after "<" tells the markup apart; the rest is compared only then.
            const QChar next = pos + 1 < source.size() ? source[pos + 1] : QChar();
            qsizetype end = -1;
            if (next == QLatin1Char('?')) {
                // The declaration and processing instructions say nothing a message needs.
                end = source.indexOf(u"?>", pos + 2);
                if (end < 0)
                    break;
                pos = end + 2;
            } else if (next == QLatin1Char('!') && source.sliced(pos).startsWith(u"<!--")) {
                end = source.indexOf(u"-->", pos + 4);
                if (end < 0)
                    break;
                pos = end + 3;
            } else if (next == QLatin1Char('!') && source.sliced(pos).startsWith(u"<![CDATA[")) {
                end = source.indexOf(u"]]>", pos + 9);
                if (open.isEmpty() || end < 0 || !appendText(open.last(), pos + 9, end, true))
                    break;
                pos = end + 3;
            } else if (next == QLatin1Char('!')) {
                // A document type (entity bombs, external entities): nothing in it is ever used.
                break;
            } else if (next == QLatin1Char('/')) {
                qsizetype p = pos + 2;
                const QStringView name = scanName(p);
                skipBlanks(p);
                if (open.isEmpty() || p >= source.size() || source[p] != QLatin1Char('>') ||
                    name != m_nodes.at(open.last()).name)
                    break;
                m_nodes[open.last()].innerEnd = pos;
                open.removeLast();
                rootDone = open.isEmpty();
                pos = p + 1;
            } else {
                if (rootDone || !readStartTag(pos, open))
                    break;
                rootDone = open.isEmpty();
            }
        }
        if (pos < source.size() || !open.isEmpty() || !rootDone)
            m_incomplete = true;
    }

    QString m_source;
    QList<Node> m_nodes;
    QList<Attribute> m_attributes;
    bool m_incomplete = false;
};

bool looksLikeXml(const QString& body) {
    for (const QChar c : body) {
        if (c.isSpace())
            continue;
        return c == QLatin1Char('<');
    }
    return false;
}

QString joinNonEmpty(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& p : parts) {
        if (!p.isEmpty())
            kept.append(p);
    }
    return kept.join(separator);
}

QString withLabel(const QString& label, const QString& text) {
    return text.isEmpty() ? label : label + QLatin1Char(' ') + text;
}

QString sizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

QString durationText(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int toInt(const QString& text, int fallback = -1) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

// Grid texts of the types the grid already labels; a reader of these types shows them as well.
QString gridText(int type, const QString& body) {
    switch (type) {
        case 3:
            return QStringLiteral("@双击打开图片");
        case 34:
            return QStringLiteral("@双击播放语音");
        case 47:
            return QStringLiteral("@Emoji");
        case 50:
            return QStringLiteral("@视频通话");
        case 10000:
            return QLatin1Char('@') + body;
        default:
            return body;
    }
}

Parsed readBody(int type, const QString& body, int nesting);

// "<member>:\n" before a quoted message of a group.
QString withoutSenderPrefix(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1String(":\n"));
    if (colon <= 0 || colon > 100)
        return text;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char(':') || c == QLatin1Char('<'))
            return text;
    }
    return text.mid(colon + 2);
}

QString shortTextOf(int type, const QString& body, int nesting) {
    switch (type) {
        case 1:
            return oneLine(body, kMaxQuotedChars);
        case 3:
            return QStringLiteral("[图片]");
        case 34:
            return QStringLiteral("[语音]");
        case 43:
        case 62:
            return QStringLiteral("[视频]");
        case 47:
            return QStringLiteral("[表情]");
        case 50:
            return QStringLiteral("[通话]");
        default:
            break;
    }
    if (nesting > kMaxQuoteNesting)
        return QStringLiteral("[消息]");
    const Parsed inner = readBody(type, body, nesting);
    QString text = inner.displayText.section(QLatin1Char('\n'), 0, 0);
    if (!inner.label.isEmpty() && !text.startsWith(inner.label))
        text = withLabel(inner.label, text);
    return oneLine(text, kMaxQuotedChars);
}

Kind recordItemKind(int dataType) {
    switch (dataType) {
        case 1:
            return Kind::Text;
        case 2:
            return Kind::Picture;
        case 3:
            return Kind::Voice;
        case 4:
            return Kind::Video;
        case 5:
            return Kind::Link;
        case 6:
            return Kind::Location;
        case 7:
            return Kind::Music;
        case 8:
            return Kind::File;
        case 17:
            return Kind::ForwardedRecord;
        case 19:
            return Kind::MiniProgram;
        case 22:
            return Kind::ChannelsPost;
        default:
            return Kind::Other;
    }
}

QString recordItemText(Kind kind, const QString& title, const QString& desc) {
    const QString named = title.isEmpty() ? desc : title;
    switch (kind) {
        case Kind::Text:
            return desc.isEmpty() ? title : desc;
        case Kind::Picture:
            return QStringLiteral("[图片]");
        case Kind::Voice:
            return QStringLiteral("[语音]");
        case Kind::Video:
            return QStringLiteral("[视频]");
        case Kind::Link:
            return withLabel(QStringLiteral("[链接]"), named);
        case Kind::Location:
            return withLabel(QStringLiteral("[位置]"), named);
        case Kind::Music:
            return withLabel(QStringLiteral("[音乐]"), named);
        case Kind::File:
            return withLabel(QStringLiteral("[文件]"), named);
        case Kind::ForwardedRecord:
            return withLabel(QStringLiteral("[聊天记录]"), named);
        case Kind::MiniProgram:
            return withLabel(QStringLiteral("[小程序]"), named);
        case Kind::ChannelsPost:
            return withLabel(QStringLiteral("[视频号]"), named);
        default:
            return named.isEmpty() ? QStringLiteral("[消息]") : named;
    }
}

// <recordinfo><title/><desc/><datalist><dataitem datatype= dataid=>…</dataitem>…</datalist>
void readRecordInfo(const QString& recordInfo, Parsed& out) {
    const Tree tree(recordInfo);
    out.incomplete = out.incomplete || tree.incomplete();
    int info = tree.root();
    if (info >= 0 && !tree.named(info, u"recordinfo"))
        info = tree.find(info, u"recordinfo");
    if (info < 0)
        return;
    if (out.title.isEmpty())
        out.title = tree.textAt(info, u"title");
    if (out.description.isEmpty())
        out.description = tree.textAt(info, u"desc");
    const int list = tree.child(info, u"datalist");
    for (int item = list < 0 ? -1 : tree.at(list).firstChild; item >= 0; item = tree.at(item).next) {
        if (!tree.named(item, u"dataitem"))
            continue;
        if (out.items.size() >= kMaxRecordItems) {
            ++out.itemsLeftOff;
            continue;
        }
        RecordItem entry;
        entry.kind =
            recordItemKind(toInt(tree.attribute(item, u"datatype"), toInt(tree.textAt(item, u"datatype"))));
        entry.sender = tree.textAt(item, u"sourcename");
        entry.time = tree.textAt(item, u"sourcetime");
        entry.dataId = tree.attribute(item, u"dataid");
        entry.fileExt = cleanExtension(tree.textAt(item, u"datafmt"));
        const QString url = tree.textAt(item, u"link");
        entry.url = url.isEmpty() ? tree.textAt(item, u"weburlitem/link") : url;
        QString title = tree.textAt(item, u"datatitle");
        if (entry.kind == Kind::Location && title.isEmpty()) {
            const int loc = tree.child(item, u"locitem");
            title =
                joinNonEmpty({tree.textAt(loc, u"poiname"), tree.textAt(loc, u"label")}, QStringLiteral(" "));
        }
        entry.text = capped(recordItemText(entry.kind, oneLine(title), tree.textAt(item, u"datadesc")));
        if (entry.kind == Kind::ForwardedRecord) {
            const int nested = tree.child(item, u"recordxml");
            if (nested >= 0)
                entry.nestedRecord = tree.embedded(nested);
        }
        out.items.append(entry);
    }
}

QString recordDisplay(const Parsed& p) {
    QStringList lines{withLabel(QStringLiteral("[聊天记录]"), oneLine(p.title))};
    for (const RecordItem& item : p.items) {
        const QString text = oneLine(item.text, kMaxItemLineChars);
        lines.append(item.sender.isEmpty() ? text : oneLine(item.sender, 100) + QStringLiteral("：") + text);
    }
    if (p.itemsLeftOff > 0)
        lines.append(kEllipsis);
    return lines.join(QLatin1Char('\n'));
}

QString transferState(int paySubtype) {
    switch (paySubtype) {
        case 1:
            return QStringLiteral("发起转账");
        case 3:
            return QStringLiteral("已收款");
        case 4:
            return QStringLiteral("已退还");
        default:
            return {};
    }
}

void readAppMessage(const Tree& tree, Parsed& p, int nesting) {
    const int app = tree.find(tree.root(), u"appmsg");
    const int msg = app >= 0 && tree.at(app).parent >= 0 ? tree.at(app).parent : tree.root();
    p.fromUserName = tree.textAt(msg, u"fromusername");
    p.appType = toInt(tree.textAt(app, u"type"), 0);
    p.title = tree.textAt(app, u"title");
    p.description = tree.textAt(app, u"des");
    p.url = tree.textAt(app, u"url");
    p.sourceName = tree.textAt(app, u"sourcedisplayname");
    if (p.sourceName.isEmpty())
        p.sourceName = tree.textAt(msg, u"appinfo/appname");
    const QString title = oneLine(p.title);
    const QString desc = oneLine(p.description);
    const QString source = oneLine(p.sourceName);

    switch (p.appType) {
        case 5:
            p.kind = Kind::Link;
            p.label = QStringLiteral("[链接]");
            p.displayText = joinNonEmpty({withLabel(p.label, title), desc, source}, QStringLiteral("\n"));
            return;
        case 3: {
            p.kind = Kind::Music;
            p.label = QStringLiteral("[音乐]");
            if (p.url.isEmpty())
                p.url = tree.textAt(app, u"dataurl");
            const QString line = joinNonEmpty({title, desc}, QStringLiteral(" — "));
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 33:
        case 36: {
            p.kind = Kind::MiniProgram;
            p.label = QStringLiteral("[小程序]");
            if (source.isEmpty())
                p.sourceName = tree.textAt(app, u"weappinfo/appname");
            const QString from = oneLine(p.sourceName);
            const QString line = from.isEmpty()    ? title
                                 : title.isEmpty() ? from
                                                   : from + QStringLiteral(": ") + title;
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 51: {
            p.kind = Kind::ChannelsPost;
            p.label = QStringLiteral("[视频号]");
            const int feed = tree.child(app, u"finderFeed");
            const QString author = oneLine(tree.textAt(feed, u"nickname"));
            QString text = oneLine(tree.textAt(feed, u"desc"));
            if (text.isEmpty())
                text = title.isEmpty() ? desc : title;
            if (!author.isEmpty())
                p.sourceName = tree.textAt(feed, u"nickname");
            if (!text.isEmpty() && p.description.isEmpty())
                p.description = text;
            const QString line = author.isEmpty() ? text
                                 : text.isEmpty() ? author
                                                  : author + QStringLiteral(": ") + text;
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 62:
            p.kind = Kind::Pat;
            p.label = QStringLiteral("[拍一拍]");
            p.displayText = title.isEmpty() ? p.label : title;
            return;
        case 57: {
            p.kind = Kind::Quote;
            p.label = QStringLiteral("[引用]");
            const int refer = tree.child(app, u"refermsg");
            p.quotedType = toInt(tree.textAt(refer, u"type"), 0);
            p.quotedSender = tree.textAt(refer, u"displayname");
            if (p.quotedSender.isEmpty())
                p.quotedSender = tree.textAt(refer, u"fromusr");
            const QString content = withoutSenderPrefix(tree.text(tree.child(refer, u"content")));
            if (refer >= 0)
                p.quotedText = shortTextOf(p.quotedType, content, nesting + 1);
            QString quote;
            if (!p.quotedText.isEmpty() || !p.quotedSender.isEmpty())
                quote = QStringLiteral("「") +
                        joinNonEmpty({oneLine(p.quotedSender, 100), p.quotedText}, QStringLiteral("：")) +
                        QStringLiteral("」");
            const QString line = joinNonEmpty({title, quote}, QStringLiteral("\n"));
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 6: {
            p.kind = Kind::File;
            p.label = QStringLiteral("[文件]");
            const int attach = tree.child(app, u"appattach");
            bool ok = false;
            const qint64 size = tree.textAt(attach, u"totallen").toLongLong(&ok);
            p.fileSize = ok && size >= 0 ? size : -1;
            p.fileExt = cleanExtension(tree.textAt(attach, u"fileext"));
            // The name is shown and offered when saving; it never names a file in the record folder.
            QString name = title;
            for (QChar& c : name) {
                if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
                    c = QLatin1Char('_');
            }
            p.fileName = name;
            QString line = withLabel(p.label, name);
            if (p.fileSize >= 0)
                line += QStringLiteral(" (") + sizeText(p.fileSize) + QLatin1Char(')');
            p.displayText = line;
            return;
        }
        case 19: {
            p.kind = Kind::ForwardedRecord;
            p.label = QStringLiteral("[聊天记录]");
            const int record = tree.child(app, u"recorditem");
            if (record >= 0)
                readRecordInfo(tree.embedded(record), p);
            p.displayText = recordDisplay(p);
            return;
        }
        case 2000: {
            p.kind = Kind::Transfer;
            p.label = QStringLiteral("[转账]");
            const int pay = tree.child(app, u"wcpayinfo");
            p.amount = tree.textAt(pay, u"feedesc");
            p.memo = tree.textAt(pay, u"pay_memo");
            p.transferState = transferState(toInt(tree.textAt(pay, u"paysubtype")));
            QString line = joinNonEmpty({oneLine(p.amount, 100), p.transferState}, QStringLiteral(" "));
            line = withLabel(p.label, line);
            if (!p.memo.isEmpty())
                line += QStringLiteral(" ") + oneLine(p.memo);
            p.displayText = line;
            return;
        }
        case 2001: {
            p.kind = Kind::RedPacket;
            p.label = QStringLiteral("[红包]");
            const int pay = tree.child(app, u"wcpayinfo");
            p.memo = tree.textAt(pay, u"sendertitle");
            if (p.memo.isEmpty())
                p.memo = tree.textAt(pay, u"receivertitle");
            if (p.memo.isEmpty())
                p.memo = p.description;
            p.amount = tree.textAt(pay, u"feedesc");
            p.displayText = withLabel(p.label, oneLine(p.memo));
            return;
        }
        default:
            p.kind = Kind::AppOther;
            p.label = QStringLiteral("[应用消息]");
            p.displayText = withLabel(p.label, title.isEmpty() ? oneLine(tree.anyTitle()) : title);
            return;
    }
}

// A template notice: "$name$" links filled from their member lists, or their own title.
QString fillTemplate(const Tree& tree, int templ) {
    QString text = tree.textAt(templ, u"template");
    if (text.isEmpty())
        return tree.textAt(templ, u"plain");
    for (const int link : tree.children(tree.child(templ, u"link_list"), u"link")) {
        const QString name = tree.attribute(link, u"name");
        if (name.isEmpty())
            continue;
        QStringList names;
        for (const int member : tree.children(tree.child(link, u"memberlist"), u"member")) {
            QString shown = tree.textAt(member, u"nickname");
            if (shown.isEmpty())
                shown = tree.textAt(member, u"username");
            if (!shown.isEmpty())
                names.append(shown);
            if (names.size() >= kMaxRecordItems)
                break;
        }
        QString value;
        if (!names.isEmpty()) {
            const int sep = tree.child(link, u"separator");
            const QString separator = sep >= 0 ? tree.rawText(sep) : QStringLiteral("、");
            value = names.join(separator);
        } else {
            value = tree.textAt(link, u"title");
            if (value.isEmpty())
                value = tree.textAt(link, u"plain");
        }
        text.replace(QLatin1Char('$') + name + QLatin1Char('$'), value);
    }
    return text;
}

void readNotice(const Tree& tree, Parsed& p) {
    p.kind = Kind::Notice;
    p.label = QStringLiteral("[系统消息]");
    const int sys = tree.find(tree.root(), u"sysmsg");
    const QString kind = tree.attribute(sys, u"type");
    QString text;
    if (kind == QLatin1String("sysmsgtemplate")) {
        text = fillTemplate(tree, tree.find(sys, u"content_template"));
    } else if (kind == QLatin1String("revokemsg")) {
        text = tree.textAt(sys, u"revokemsg/replacemsg");
    } else if (kind == QLatin1String("editrevokecontent")) {
        text = tree.textAt(sys, u"editrevokecontent/text");
    } else if (kind == QLatin1String("pat")) {
        // "${wxid}" stands for a member; without names at hand the plain account stays.
        text = tree.textAt(sys, u"pat/template");
        text.replace(QStringLiteral("${"), QString()).replace(QLatin1Char('}'), QString());
    }
    if (text.isEmpty()) {
        const int plain = tree.find(sys, u"plain");
        text = plain >= 0 ? tree.text(plain) : tree.anyTitle();
    }
    p.title = text;
    p.displayText = text.isEmpty() ? p.label : oneLine(text);
}

void readLocation(const Tree& tree, Parsed& p) {
    p.kind = Kind::Location;
    p.label = QStringLiteral("[位置]");
    const int loc = tree.find(tree.root(), u"location");
    p.placeName = tree.attribute(loc, u"poiname");
    p.address = tree.attribute(loc, u"label");
    bool okX = false;
    bool okY = false;
    const double lat = tree.attribute(loc, u"x").toDouble(&okX);
    const double lon = tree.attribute(loc, u"y").toDouble(&okY);
    if (okX && okY && std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 &&
        std::abs(lon) <= 180) {
        p.latitude = lat;
        p.longitude = lon;
        p.hasCoordinates = true;
    }
    QString line =
        withLabel(p.label, joinNonEmpty({oneLine(p.placeName), oneLine(p.address)}, QStringLiteral(" ")));
    if (p.hasCoordinates)
        line += QStringLiteral(" (%1, %2)").arg(QString::number(lat, 'f', 6), QString::number(lon, 'f', 6));
    p.title = p.placeName.isEmpty() ? p.address : p.placeName;
    p.displayText = line;
}

void readCard(const Tree& tree, Parsed& p) {
    p.kind = Kind::Card;
    p.label = QStringLiteral("[名片]");
    int card = tree.root();
    if (card >= 0 && tree.attribute(card, u"username").isEmpty() &&
        tree.attribute(card, u"nickname").isEmpty())
        card = -1;
    p.cardUserName = tree.attribute(card, u"username");
    p.cardNickname = tree.attribute(card, u"nickname");
    p.cardAlias = tree.attribute(card, u"alias");
    QString line = oneLine(p.cardNickname.isEmpty() ? p.cardUserName : p.cardNickname);
    if (!p.cardAlias.isEmpty())
        line += QStringLiteral(" (") + oneLine(p.cardAlias, 100) + QLatin1Char(')');
    p.title = p.cardNickname;
    p.displayText = withLabel(p.label, line);
}

void readVideo(const Tree& tree, Parsed& p) {
    p.kind = Kind::Video;
    p.label = QStringLiteral("[视频]");
    const int video = tree.find(tree.root(), u"videomsg");
    const int length = toInt(tree.attribute(video, u"playlength"));
    p.durationSeconds = length >= 0 ? length : -1;
    p.fromUserName = tree.attribute(video, u"fromusername");
    p.displayText = p.durationSeconds >= 0 ? withLabel(p.label, durationText(p.durationSeconds)) : p.label;
}

Parsed readBody(int type, const QString& body, int nesting) {
    Parsed p;
    switch (type) {
        case 1:
            p.kind = Kind::Text;
            p.displayText = body;
            return p;
        case 3:
            p.kind = Kind::Picture;
            p.displayText = gridText(type, body);
            return p;
        case 47:
            p.kind = Kind::Sticker;
            p.displayText = gridText(type, body);
            return p;
        case 50:
            p.kind = Kind::Call;
            p.displayText = gridText(type, body);
            return p;
        case 10000:
            p.kind = Kind::System;
            p.displayText = gridText(type, body);
            return p;
        default:
            break;
    }

    const bool xml = looksLikeXml(body);
    if (!xml) {
        // Not XML: a kind that has its own text shows a label, anything else the text itself.
        switch (type) {
            case 34:
                p.kind = Kind::Voice;
                p.displayText = gridText(type, body);
                return p;
            case 43:
            case 62:
                readVideo(Tree(QString()), p);
                return p;
            case 49:
                p.kind = Kind::AppOther;
                p.label = QStringLiteral("[应用消息]");
                p.displayText = p.label;
                return p;
            default:
                p.kind = type == 35 || type == 37 || type == 40 ? Kind::System : Kind::Other;
                p.displayText = body;
                return p;
        }
    }

    const Tree tree(body);
    p.incomplete = tree.incomplete();
    switch (type) {
        case 34: {
            p.kind = Kind::Voice;
            const int voice = tree.find(tree.root(), u"voicemsg");
            const int ms = toInt(tree.attribute(voice, u"voicelength"));
            p.durationSeconds = ms >= 0 ? (ms + 999) / 1000 : -1;
            p.displayText = gridText(type, body);
            return p;
        }
        case 43:
        case 62:
            readVideo(tree, p);
            return p;
        case 48:
            readLocation(tree, p);
            return p;
        case 42:
        case 66:
            readCard(tree, p);
            return p;
        case 49:
            readAppMessage(tree, p, nesting);
            return p;
        case 10002:
            readNotice(tree, p);
            return p;
        default: {
            // Mail, friend requests and suggestions, unknown types: their title, or a fixed text.
            p.kind = type == 35 || type == 37 || type == 40 ? Kind::System : Kind::Other;
            QString title = tree.anyTitle();
            if (title.isEmpty())
                title = tree.attribute(tree.root(), u"content");
            p.title = title;
            p.displayText = title.isEmpty() ? QStringLiteral("[消息]") : oneLine(title);
            return p;
        }
    }
}

}  // namespace

QString kindName(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return QStringLiteral("text");
        case Kind::Picture:
            return QStringLiteral("picture");
        case Kind::Voice:
            return QStringLiteral("voice");
        case Kind::Video:
            return QStringLiteral("video");
        case Kind::Sticker:
            return QStringLiteral("sticker");
        case Kind::Call:
            return QStringLiteral("call");
        case Kind::Location:
            return QStringLiteral("location");
        case Kind::Card:
            return QStringLiteral("card");
        case Kind::Link:
            return QStringLiteral("link");
        case Kind::Music:
            return QStringLiteral("music");
        case Kind::MiniProgram:
            return QStringLiteral("mini_program");
        case Kind::ChannelsPost:
            return QStringLiteral("channels_post");
        case Kind::Pat:
            return QStringLiteral("pat");
        case Kind::Quote:
            return QStringLiteral("quote");
        case Kind::File:
            return QStringLiteral("file");
        case Kind::ForwardedRecord:
            return QStringLiteral("forwarded_record");
        case Kind::Transfer:
            return QStringLiteral("transfer");
        case Kind::RedPacket:
            return QStringLiteral("red_packet");
        case Kind::AppOther:
            return QStringLiteral("app");
        case Kind::System:
            return QStringLiteral("system");
        case Kind::Notice:
            return QStringLiteral("notice");
        case Kind::Other:
            break;
    }
    return QStringLiteral("other");
}

Parsed read(int type, const QString& body) {
    return readBody(type, body, 0);
}

QString displayText(int type, const QString& body) {
    if (type == 1)
        return body;
    return readBody(type, body, 0).displayText;
}

QString searchableText(const Parsed& p) {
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
    p.label = QStringLiteral("[聊天记录]");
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
