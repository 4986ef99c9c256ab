#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// Reads stored markup (message bodies, group member lists, profile texts, property lists) into a
// small element tree under fixed bounds: input size, depth, element count. Only XML's five named
// entities and character references are expanded; a document type declaration ends the reading (or
// is stepped over without being read, where the caller asks), so no entity of a document's own is
// ever defined. Any error ends the reading too: what was read before it stays in the tree.
//
// Elements are numbered in document order from 0 (the root); -1 stands for "none" and every
// accessor takes it, so look-ups chain without checks.
class BoundedXml {
  public:
    struct Limits {
        qsizetype maxChars = 1024 * 1024;  // the input is cut here
        int maxDepth = 64;                 // the root counts as 1
        qsizetype maxElements = 60000;
        // Texts and attribute values longer than this are cut and end in "…"; -1 keeps them whole.
        qsizetype maxTextChars = 4096;
        Qt::CaseSensitivity names = Qt::CaseInsensitive;
        // Step over a document type without an internal subset instead of ending there (property
        // lists always carry one); its content is never read.
        bool skipDocumentType = false;
    };

    // Why the reading ended before the input did.
    enum class Stop { None, Size, Depth, Elements, DocumentType, Malformed };

    explicit BoundedXml(const QString& source) : BoundedXml(source, Limits()) {}
    BoundedXml(const QString& source, const Limits& limits);

    bool isEmpty() const { return m_nodes.isEmpty(); }
    // True when the input was cut, nested too deep, not well-formed or held a document type.
    bool incomplete() const { return m_stop != Stop::None; }
    Stop stop() const { return m_stop; }
    int root() const { return m_nodes.isEmpty() ? -1 : 0; }
    int elementCount() const { return int(m_nodes.size()); }

    QStringView name(int node) const;
    bool named(int node, QStringView name) const;
    int parent(int node) const;
    int firstChild(int node) const;
    int next(int node) const;
    // True when the element's end tag was read (or it closed itself).
    bool closed(int node) const;

    // The first direct child of that name.
    int child(int node, QStringView name) const;
    // A path of direct children, "appmsg/appattach/totallen".
    int path(int node, QStringView path) const;
    // The first element of that name in document order at or below node.
    int find(int node, QStringView name) const;
    // The direct children of that name.
    QList<int> children(int node, QStringView name) const;

    // The element's own character data (CDATA included, child elements' left out) as the document
    // has it, references expanded.
    QString rawText(int node) const;
    QString text(int node) const { return rawText(node).trimmed(); }
    QString textAt(int node, QStringView p) const { return text(path(node, p)); }
    // The character data of the element and everything below it, in document order.
    QString allText(int node) const;
    // An attribute's value, references expanded and trimmed; empty when the element has none.
    QString attribute(int node, QStringView name) const;
    // The element's content as it stands in the source (elements included).
    QString inner(int node) const;
    // A document carried inside an element: as elements, as CDATA or as escaped text, whole. When
    // the reading stopped inside it, the CDATA read so far, so that a long record still shows its
    // first items.
    QString embedded(int node) const;
    // The first non-empty <title> anywhere: the best a damaged or unknown document offers.
    QString anyTitle() const;

  private:
    struct Node {
        QStringView name;
        // The element's own character data: a view into the source while it is one run that needs
        // no decoding, else decoded into `decoded`.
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
        qsizetype start = -1;       // the "<" of the start tag
        qsizetype innerStart = -1;  // where the content starts and ends in the source
        qsizetype innerEnd = -1;
        qsizetype end = -1;  // just past the end tag
    };
    struct Attribute {
        QStringView name;
        QStringView rawValue;
    };

    QString capped(const QString& text) const;
    QStringView fullText(int node) const;
    int subtreeEnd(int node) const;
    void appendCharacterData(qsizetype from, qsizetype to, QString& out) const;
    bool appendText(int node, qsizetype from, qsizetype to, bool cdata);
    bool appendValidText(int node, qsizetype from, qsizetype to, bool cdata);
    QStringView scanName(qsizetype& pos) const;
    void skipBlanks(qsizetype& pos) const;
    using OpenElements = QVarLengthArray<int, 64>;
    bool readStartTag(qsizetype& pos, OpenElements& open);
    bool skipDocumentType(qsizetype& pos) const;
    void read();

    Limits m_limits;
    QString m_source;
    QList<Node> m_nodes;
    QList<Attribute> m_attributes;
    qsizetype m_readEnd = 0;  // where the reading ended
    bool m_cut = false;       // the input was longer than maxChars
    Stop m_stop = Stop::None;
};
