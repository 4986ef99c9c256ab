/*
 * Parses an XML string once, in the constructor, into a flat list of element nodes in the order
 * their start tags appear, linked by parent, first child and next sibling indexes, plus a separate
 * list of attributes. Reading stops at the first error or exceeded limit and records why in
 * m_stop, keeping everything read up to that point. An element's text is either an offset and
 * length into m_source or, when it needs decoding or comes in several runs, an owned copy. Node
 * and attribute names are views into m_source, which must not change after read(). Accessors take
 * a node index, give an empty result for -1, and most text results are capped at maxTextChars.
 */
#include "base/BoundedXml.h"

#include <algorithm>

namespace {

// capped() appends this after a cut, so a capped result can be one character longer than
// maxTextChars.
const QString kEllipsis = QStringLiteral("…");

// XML's blanks: the only characters allowed between markup outside the root element.
bool isXmlBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

bool isAllBlank(QStringView text) {
    return std::all_of(text.begin(), text.end(), isXmlBlank);
}

// Where the first character XML does not allow stands (controls other than blanks, U+FFFE, U+FFFF);
// -1 when there is none.
qsizetype firstInvalidChar(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each UTF-16 unit is checked on its own, so characters outside the Basic Multilingual
        // Plane pass as two units above 0xFFFF's range checks.
        const char16_t c = text[i].unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF)
            return i;
    }
    return -1;
}

bool isNameStart(QChar c) {
    // Any unit at or above 0x80 counts, so non-ASCII names are accepted without checking XML's
    // exact name ranges.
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
    // Decoding never makes text longer than its raw form, so this reserve is enough.
    out.reserve(out.size() + raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A "\r\n" pair and a lone "\r" both become one character, e.g. "a\r\nb" gives "a\nb", or
        // "a b" in an attribute value.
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
            // A reference with more than 11 characters between "&" and ";" is refused.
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
                // "&#x41;" and "&#65;" both give "A"; only a lowercase "x" selects hexadecimal, so
                // "&#X41;" fails as a decimal number.
                const uint code = name[1] == QLatin1Char('x') ? name.sliced(2).toUInt(&ok, 16)
                                                              : name.sliced(1).toUInt(&ok, 10);
                // Zero, values past Unicode and surrogate code points are refused.
                if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                const char32_t ucs4 = code;
                // A code above 0xFFFF comes out as a surrogate pair.
                out += QString::fromUcs4(&ucs4, 1);
            } else {
                return false;
            }
        }
    }
    return true;
}

// Character data whose CDATA sections are taken as they stand: their "&" is no reference.
void appendDecodedRun(QStringView run, QString& out, bool cdata) {
    if (!cdata) {
        appendDecoded(run, out, false);
        return;
    }
    // CDATA without "\r" needs no change at all.
    if (!run.contains(QLatin1Char('\r'))) {
        out += run;
        return;
    }
    // Escaping every "&" lets appendDecoded handle the line ends while giving the "&" back
    // unchanged, e.g. "a&b\r\n" becomes "a&amp;b\r\n" and then "a&b\n".
    QString withoutEntities = run.toString();
    withoutEntities.replace(QStringLiteral("&"), QStringLiteral("&amp;"));
    appendDecoded(withoutEntities, out, false);
}

}  // namespace

BoundedXml::BoundedXml(const QString& source, const Limits& limits) : m_limits(limits) {
    // Blanks or a byte order mark may stand before the declaration.
    qsizetype start = 0;
    while (start < source.size() && (source.at(start).isSpace() || source.at(start) == QChar(0xFEFF)))
        ++start;
    // The kept source is counted after the skipped prefix; m_cut tells read() to report Stop::Size
    // rather than Malformed.
    m_source = source.mid(start, m_limits.maxChars);
    m_cut = source.size() - start > m_limits.maxChars;
    read();
}

QString BoundedXml::capped(const QString& text) const {
    // A negative maxTextChars means no cap.
    if (m_limits.maxTextChars < 0 || text.size() <= m_limits.maxTextChars)
        return text;
    // With maxTextChars 5, "abcdefg" becomes "abcde…".
    return text.left(m_limits.maxTextChars) + kEllipsis;
}

QStringView BoundedXml::name(int node) const {
    return node < 0 ? QStringView() : m_nodes.at(node).name;
}

bool BoundedXml::named(int node, QStringView name) const {
    if (node < 0)
        return false;
    const QStringView own = m_nodes.at(node).name;
    // m_limits.names picks case-sensitive or case-insensitive comparison.
    return own.size() == name.size() && own.compare(name, m_limits.names) == 0;
}

int BoundedXml::parent(int node) const {
    return node < 0 ? -1 : m_nodes.at(node).parent;
}

int BoundedXml::firstChild(int node) const {
    return node < 0 ? -1 : m_nodes.at(node).firstChild;
}

int BoundedXml::next(int node) const {
    return node < 0 ? -1 : m_nodes.at(node).next;
}

bool BoundedXml::closed(int node) const {
    return node >= 0 && m_nodes.at(node).end >= 0;
}

int BoundedXml::child(int node, QStringView name) const {
    // Direct children only; the first match in document order wins.
    for (int c = firstChild(node); c >= 0; c = m_nodes.at(c).next) {
        if (named(c, name))
            return c;
    }
    return -1;
}

int BoundedXml::path(int node, QStringView path) const {
    // "a/b" finds the child named "a", then that child's child named "b"; a missing step gives -1.
    for (const auto part : path.tokenize(u'/')) {
        node = child(node, part);
        if (node < 0)
            return -1;
    }
    return node;
}

int BoundedXml::find(int node, QStringView name) const {
    if (node < 0)
        return -1;
    // The node itself and every descendant are searched, in document order.
    const int end = subtreeEnd(node);
    for (int i = node; i < end; ++i) {
        if (named(i, name))
            return i;
    }
    return -1;
}

QList<int> BoundedXml::children(int node, QStringView name) const {
    QList<int> out;
    for (int c = firstChild(node); c >= 0; c = m_nodes.at(c).next) {
        if (named(c, name))
            out.append(c);
    }
    return out;
}

QString BoundedXml::rawText(int node) const {
    if (node < 0)
        return {};
    const QStringView whole = fullText(node);
    if (m_limits.maxTextChars < 0)
        return whole.toString();
    // Taking maxTextChars + 1 characters lets capped() see the text is too long and add the
    // ellipsis without copying all of it.
    return capped(whole.first(std::min(whole.size(), m_limits.maxTextChars + 1)).toString());
}

QString BoundedXml::allText(int node) const {
    if (node < 0)
        return {};
    QString out;
    // Children stand in document order, so the text between them is read run by run.
    const Node& n = m_nodes.at(node);
    // innerEnd is -1 when the element never closed, so its content runs to where reading stopped.
    const qsizetype contentEnd = n.innerEnd >= 0 ? n.innerEnd : m_readEnd;
    qsizetype pos = n.innerStart;
    for (int c = n.firstChild; c >= 0; c = m_nodes.at(c).next) {
        const Node& child = m_nodes.at(c);
        appendCharacterData(pos, child.start, out);
        out += allText(c);
        // An unclosed child means reading stopped inside it, so nothing after it was read.
        if (child.end < 0)
            return capped(out);
        pos = child.end;
    }
    appendCharacterData(pos, std::max(pos, contentEnd), out);
    return capped(out);
}

QString BoundedXml::attribute(int node, QStringView name) const {
    if (node < 0)
        return {};
    const Node& n = m_nodes.at(node);
    // A node's attributes are stored contiguously, attributeCount of them starting at
    // firstAttribute.
    for (int a = n.firstAttribute; a >= 0 && a < n.firstAttribute + n.attributeCount; ++a) {
        const Attribute& attribute = m_attributes.at(a);
        if (attribute.name.compare(name, m_limits.names) != 0)
            continue;
        QString value;
        // readStartTag already decoded every value holding "&" and refused the node on failure, so
        // the result needs no check here.
        appendDecoded(attribute.rawValue, value, true);  // checked while reading
        return capped(value.trimmed());
    }
    return {};
}

QString BoundedXml::inner(int node) const {
    if (node < 0)
        return {};
    const Node& n = m_nodes.at(node);
    // The element never closed: everything read after its start tag is returned.
    if (n.innerStart < 0 || n.innerEnd < n.innerStart)
        return m_source.mid(n.innerStart < 0 ? m_source.size() : n.innerStart);
    return m_source.mid(n.innerStart, n.innerEnd - n.innerStart);
}

QString BoundedXml::embedded(int node) const {
    if (node < 0)
        return {};
    const Node& n = m_nodes.at(node);
    if (n.firstChild >= 0)
        return inner(node);
    if (n.innerEnd >= 0 || n.innerStart < 0)
        return fullText(node).toString();
    // A childless element left open means reading stopped inside its content, for instance at a
    // CDATA section with no "]]>"; the section's content is then returned raw, up to the end of
    // the kept source.
    const QStringView rest = QStringView(m_source).sliced(n.innerStart);
    const QLatin1String cdata("<![CDATA[");
    const qsizetype at = rest.indexOf(cdata);
    return at >= 0 && isAllBlank(rest.first(at)) ? rest.sliced(at + cdata.size()).toString()
                                                 : fullText(node).toString();
}

QString BoundedXml::anyTitle() const {
    // Titles anywhere in the tree are tried in document order; empty ones are passed over.
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (!named(i, u"title"))
            continue;
        if (const QString title = text(i); !title.isEmpty())
            return title;
    }
    return {};
}

QStringView BoundedXml::fullText(int node) const {
    const Node& n = m_nodes.at(node);
    // Text is either an owned decoded copy or a slice of the source; textStart -1 means none.
    if (n.isDecoded)
        return n.decoded;
    if (n.textStart < 0)
        return {};
    return QStringView(m_source).sliced(n.textStart, n.textLength);
}

int BoundedXml::subtreeEnd(int node) const {
    // Nodes are stored in document order, so a subtree is a run ending at the next node that is not
    // below it.
    int end = node + 1;
    while (end < m_nodes.size()) {
        // Parents stand before their children, so climbing while the index exceeds node reaches
        // node itself or something before it. With 0 root, 1 a (parent 0), 2 b (parent 1), 3 c
        // (parent 0), subtreeEnd(1) is 3.
        int p = m_nodes.at(end).parent;
        while (p > node)
            p = m_nodes.at(p).parent;
        if (p != node)
            break;
        ++end;
    }
    return end;
}

// Character data of [from, to), a stretch the reading already checked: comments and processing
// instructions are left out, CDATA is taken as it stands, references are expanded.
void BoundedXml::appendCharacterData(qsizetype from, qsizetype to, QString& out) const {
    // Searches are limited to the source before to, so none runs past the stretch.
    const QStringView source = QStringView(m_source).first(to);
    qsizetype pos = from;
    while (pos < to) {
        const qsizetype tag = source.indexOf(QLatin1Char('<'), pos);
        if (tag < 0) {
            appendDecodedRun(source.sliced(pos), out, false);
            return;
        }
        appendDecodedRun(source.sliced(pos, tag - pos), out, false);
        const QStringView rest = source.sliced(tag);
        qsizetype end = -1;
        if (rest.startsWith(u"<![CDATA[")) {
            end = source.indexOf(u"]]>", tag + 9);
            appendDecodedRun(source.sliced(tag + 9, (end < 0 ? to : end) - tag - 9), out, true);
            end = end < 0 ? to : end + 3;
        } else if (rest.startsWith(u"<!--")) {
            end = source.indexOf(u"-->", tag + 4);
            end = end < 0 ? to : end + 3;
        } else {
            end = source.indexOf(u"?>", tag + 1);
            end = end < 0 ? to : end + 2;
        }
        pos = end;
    }
}

// Character data of [from, to) for the open element; CDATA is taken as it stands. A character XML
// does not allow ends the text there and the reading with it.
bool BoundedXml::appendText(int node, qsizetype from, qsizetype to, bool cdata) {
    const qsizetype invalid = firstInvalidChar(QStringView(m_source).sliced(from, to - from));
    if (invalid < 0)
        return appendValidText(node, from, to, cdata);
    appendValidText(node, from, from + invalid, cdata);
    return false;
}

bool BoundedXml::appendValidText(int node, qsizetype from, qsizetype to, bool cdata) {
    Node& n = m_nodes[node];
    const QStringView run = QStringView(m_source).sliced(from, to - from);
    // Whether an earlier run, before a comment or CDATA section, already gave this element text.
    const bool hasText = n.isDecoded || n.textStart >= 0;
    // Indentation between elements is nobody's text (blanks inside a text stay).
    if (!hasText && isAllBlank(run))
        return true;
    // A plain run can stay a slice; inside CDATA "&" is literal, so only "\r" needs work there.
    const bool plain = !run.contains(QLatin1Char('\r')) && (cdata || !run.contains(QLatin1Char('&')));
    // Only the first run can be a slice: later runs may be separated from it by a comment.
    if (!hasText && plain) {
        n.textStart = from;
        n.textLength = run.size();
        return true;
    }
    // In "a<!--c-->b", "a" was stored as a slice; "b" turns it into the owned copy "a", then "ab".
    if (!n.isDecoded) {
        n.decoded = fullText(node).toString();
        n.isDecoded = true;
    }
    if (cdata && plain) {
        n.decoded += run;
        return true;
    }
    // A bad reference returns false, which ends the reading.
    if (!cdata)
        return appendDecoded(run, n.decoded, false);
    appendDecodedRun(run, n.decoded, true);
    return true;
}

QStringView BoundedXml::scanName(qsizetype& pos) const {
    const QStringView source(m_source);
    const qsizetype start = pos;
    // The result is empty, with pos unchanged, when pos is not at a name start.
    if (pos < source.size() && isNameStart(source[pos])) {
        ++pos;
        while (pos < source.size() && isNameChar(source[pos]))
            ++pos;
    }
    return source.sliced(start, pos - start);
}

void BoundedXml::skipBlanks(qsizetype& pos) const {
    while (pos < m_source.size() && isXmlBlank(m_source.at(pos)))
        ++pos;
}

// One start tag at pos ("<name attributes>" or "<name/>"); false on an error.
bool BoundedXml::readStartTag(qsizetype& pos, OpenElements& open) {
    // open counts the elements now open, so this bounds nesting depth.
    if (open.size() >= m_limits.maxDepth) {
        m_stop = Stop::Depth;
        return false;
    }
    // maxElements bounds nodes and attributes alike.
    if (m_nodes.size() >= m_limits.maxElements) {
        m_stop = Stop::Elements;
        return false;
    }
    const QStringView source(m_source);
    qsizetype p = pos + 1;
    Node node;
    node.start = pos;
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
        // Attributes must be separated by blanks, so `<a b="1"c="2">` is refused.
        if (p == before)
            return false;
        if (m_attributes.size() >= m_limits.maxElements) {
            m_stop = Stop::Elements;
            return false;
        }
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
        // A value ends at the next quote of the same kind, so the other kind may appear inside it.
        const qsizetype close = source.indexOf(source[p], p + 1);
        if (close < 0)
            return false;
        attribute.rawValue = source.sliced(p + 1, close - p - 1);
        QString checked;
        // "<" is refused in values, and references are checked once here so attribute() can decode
        // without checking.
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
    // Content starts right after ">"; a self-closing element has empty content, with inner end and
    // end both at that position.
    node.innerStart = p;
    if (selfClosing) {
        node.innerEnd = p;
        node.end = p;
    }
    node.parent = open.isEmpty() ? -1 : open.last();
    const int index = int(m_nodes.size());
    // lastChild lets each new child be linked in constant time.
    if (node.parent >= 0) {
        Node& parent = m_nodes[node.parent];
        if (parent.lastChild >= 0)
            m_nodes[parent.lastChild].next = index;
        else
            parent.firstChild = index;
        parent.lastChild = index;
    }
    // Index order is start-tag order, which subtreeEnd, find and anyTitle rely on.
    m_nodes.append(std::move(node));
    if (!selfClosing)
        open.append(index);
    pos = p;
    return true;
}

// A "<!DOCTYPE …>" without an internal subset at pos: pos moves past it. One with a subset may
// define entities and is never stepped over.
bool BoundedXml::skipDocumentType(qsizetype& pos) const {
    const QStringView rest = QStringView(m_source).sliced(pos);
    if (!rest.startsWith(u"<!DOCTYPE"))
        return false;
    const qsizetype close = rest.indexOf(QLatin1Char('>'));
    // A "[" before the first ">" marks an internal subset, even when that ">" lies inside the
    // subset.
    if (close < 0 || rest.first(close).contains(QLatin1Char('[')))
        return false;
    pos += close + 1;
    return true;
}

void BoundedXml::read() {
    const QStringView source(m_source);
    OpenElements open;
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
            // Outside every element only blanks are allowed; text inside goes to the innermost
            // open element.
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
            // The declaration and processing instructions say nothing a reader here needs.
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
            // CDATA outside any element, or without its "]]>", ends the reading.
            if (open.isEmpty() || end < 0 || !appendText(open.last(), pos + 9, end, true))
                break;
            pos = end + 3;
        } else if (next == QLatin1Char('!')) {
            // A document type (entity bombs, external entities): nothing in it is ever used.
            if (m_limits.skipDocumentType && m_nodes.isEmpty() && skipDocumentType(pos))
                continue;
            m_stop = Stop::DocumentType;
            break;
        } else if (next == QLatin1Char('/')) {
            qsizetype p = pos + 2;
            const QStringView name = scanName(p);
            skipBlanks(p);
            // The end tag must match the innermost open element's name exactly, whatever
            // m_limits.names says.
            if (open.isEmpty() || p >= source.size() || source[p] != QLatin1Char('>') ||
                name != m_nodes.at(open.last()).name)
                break;
            Node& closing = m_nodes[open.last()];
            closing.innerEnd = pos;
            closing.end = p + 1;
            open.removeLast();
            // Once the root closes, a second start tag at the top level ends the reading.
            rootDone = open.isEmpty();
            pos = p + 1;
        } else {
            if (rootDone || !readStartTag(pos, open))
                break;
            rootDone = open.isEmpty();
        }
    }
    // allText() reads unclosed elements up to this position.
    m_readEnd = pos;
    if (m_stop != Stop::None)
        return;
    // A limit hit while reading keeps its own reason; otherwise cut input is Size even when it
    // breaks off mid-element, and anything unread, still open or without a root is Malformed.
    if (m_cut)
        m_stop = Stop::Size;  // what the input holds past the bound was never looked at
    else if (pos < source.size() || !open.isEmpty() || !rootDone)
        m_stop = Stop::Malformed;
}
