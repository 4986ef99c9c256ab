/*
 * Checks BoundedXml, which reads XML text into an element tree within limits on depth, size and
 * element count, and records in stop() why the reading ended. Each data-driven pair passes a
 * document, and sometimes a Limits value, to the constructor, then reads the result through
 * index-based accessors. root(), child(), find() and path() return an int index, with -1 for none,
 * and the text and attribute accessors give empty strings for -1. The rows check both what is
 * decoded and that the part read before a stop stays usable. incomplete() and closed() tell
 * whether the reading got past an element.
 */
#include "base/BoundedXml.h"

#include <QTest>

using Stop = BoundedXml::Stop;

class TestBoundedXml : public QObject {
    Q_OBJECT
  private slots:
    void characterData_data();
    void characterData();
    void attributes_data();
    void attributes();
    void bounds_data();
    void bounds();
    void whatWasReadStays_data();
    void whatWasReadStays();
    void documentTypeSteppedOver();
    void navigation();
    void embeddedDocument_data();
    void embeddedDocument();
};

// The text of <t> in a document: its own text and its whole text.
void TestBoundedXml::characterData_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("ownText");
    // Where the reading stops, allText is expected empty while ownText keeps what was decoded
    // before the bad reference; the two differ on a complete document only in the mixed-content
    // row.
    QTest::addColumn<QString>("allText");
    // complete is compared with both !incomplete() and closed(t), so a stop inside <t> must also
    // leave <t> unclosed.
    QTest::addColumn<bool>("complete");
    QTest::newRow("named references") << "<t>&lt;a&gt; &amp; &quot;q&quot; &apos;s&apos;</t>"
                                      << "<a> & \"q\" 's'"
                                      << "<a> & \"q\" 's'" << true;
    QTest::newRow("decimal reference")
        << "<t>&#20320;&#22909;</t>" << QStringLiteral("你好") << QStringLiteral("你好") << true;
    // The expected value is built from UTF-8 bytes, so the reference above U+FFFF must come out as
    // one whole character: two UTF-16 units in the QString.
    QTest::newRow("hex reference, outside the basic plane")
        << "<t>&#x1F600;</t>" << QString::fromUtf8("\xF0\x9F\x98\x80")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << true;
    // A reference XML does not allow ends the reading; the text before it stays.
    QTest::newRow("reference to nothing") << "<t>a &#0; b</t>"
                                          << "a "
                                          << "" << false;
    // A reference to a lone surrogate is refused like &#0;: the text before it is kept, and the
    // reading stops.
    QTest::newRow("reference to a surrogate") << "<t>a&#xD800;</t>"
                                              << "a"
                                              << "" << false;
    QTest::newRow("reference past Unicode") << "<t>&#x110000;</t>"
                                            << ""
                                            << "" << false;
    QTest::newRow("reference not a number") << "<t>&#x12g;</t>"
                                            << ""
                                            << "" << false;
    // The five XML named references decode in the first row, while an HTML name such as nbsp stops
    // the reading after the a.
    QTest::newRow("entity of HTML") << "<t>a&nbsp;b</t>"
                                    << "a"
                                    << "" << false;
    QTest::newRow("bare ampersand") << "<t>a & b</t>"
                                    << "a "
                                    << "" << false;
    // CDATA content is taken literally, so the &amp; inside it stays five characters.
    QTest::newRow("CDATA as it stands") << "<t><![CDATA[<b>&amp;</b>]]></t>"
                                        << "<b>&amp;</b>"
                                        << "<b>&amp;</b>" << true;
    // Text and CDATA next to each other join into one string: a, the decoded &, the literal &, and
    // b.
    QTest::newRow("CDATA between texts") << "<t>a&amp;<![CDATA[&]]>b</t>"
                                         << "a&&b"
                                         << "a&&b" << true;
    // CRLF and a lone CR each become a single LF.
    QTest::newRow("line ends made one") << "<t>a\r\nb\rc</t>"
                                        << "a\nb\nc"
                                        << "a\nb\nc" << true;
    // Own text leaves the children's out; the whole text keeps document order.
    QTest::newRow("mixed content") << "<t>a<b>b<c>c</c></b><!-- x -->d<?pi x?>e</t>"
                                   << "ade"
                                   << "abcde" << true;
    // The QString is built with QChar(1), so the raw control character reaches the reader, which
    // stops at it.
    QTest::newRow("control character") << QString("<t>a" + QString(QChar(1)) + "b</t>") << "a"
                                       << "" << false;
}

void TestBoundedXml::characterData() {
    QFETCH(QString, xml);
    QFETCH(bool, complete);
    const BoundedXml tree(xml);
    // Here <t> is the root itself, so find() has to match the element it starts from as well as
    // the elements below it.
    const int t = tree.find(tree.root(), u"t");
    QVERIFY(t >= 0);
    // rawText() gives only the text directly inside <t>, and allText() adds the text of
    // descendants in document order.
    QTEST(tree.rawText(t), "ownText");
    QTEST(tree.allText(t), "allText");
    QCOMPARE(!tree.incomplete(), complete);
    QCOMPARE(tree.closed(t), complete);
}

void TestBoundedXml::attributes_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("complete");
    QTest::newRow("double quotes") << "<t a=\"1\"/>"
                                   << "1" << true;
    QTest::newRow("single quotes holding double") << "<t a='say \"x\"'/>"
                                                  << "say \"x\"" << true;
    QTest::newRow("references") << "<t a=\"&lt;&#65;&amp;\"/>"
                                << "<A&" << true;
    // Tab and newline inside the value become spaces, and the leading and trailing spaces are
    // trimmed, giving x y z.
    QTest::newRow("blanks become spaces, ends trimmed") << "<t a=\" x\ty\nz \"/>"
                                                        << "x y z" << true;
    // With the default Limits, attribute names match regardless of case.
    QTest::newRow("name in another case") << "<t A=\"1\"/>"
                                          << "1" << true;
    // The name has to match whole, so xa is a different attribute and the lookup of a gives empty
    // text.
    QTest::newRow("a longer name is another") << "<t xa=\"1\"/>"
                                              << "" << true;
    // A bare ampersand, a raw < or an unquoted value each stop the reading, and attribute() then
    // gives empty text.
    QTest::newRow("bare ampersand") << "<t a=\"x&y\"/>"
                                    << "" << false;
    QTest::newRow("less-than in a value") << "<t a=\"<\"/>"
                                          << "" << false;
    QTest::newRow("no quotes") << "<t a=1/>"
                               << "" << false;
}

void TestBoundedXml::attributes() {
    QFETCH(QString, xml);
    QFETCH(bool, complete);
    const BoundedXml tree(xml);
    QTEST(tree.attribute(tree.root(), u"a"), "value");
    QCOMPARE(!tree.incomplete(), complete);
}

void TestBoundedXml::bounds_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<qsizetype>("maxChars");
    QTest::addColumn<qsizetype>("maxElements");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("elements");  // elements read
    // For example, nested(3) gives <e><e><e></e></e></e>: depth elements, each one inside the one
    // before.
    const auto nested = [](int depth) {
        return QStringLiteral("<e>").repeated(depth) + QStringLiteral("</e>").repeated(depth);
    };
    // With maxDepth 64, 64 nested elements read in full; a 65th is refused with Stop::Depth, and
    // the 64 elements before it stay.
    QTest::newRow("at the depth bound")
        << nested(64) << 64 << qsizetype(1 << 20) << qsizetype(100) << int(Stop::None) << 64;
    QTest::newRow("one past the depth bound")
        << nested(65) << 64 << qsizetype(1 << 20) << qsizetype(100) << int(Stop::Depth) << 64;
    // The input is 700,000 characters, within maxChars and maxElements, so only the depth bound
    // stops it, again after 64 elements.
    QTest::newRow("100,000 deep") << nested(100000) << 64 << qsizetype(1 << 21) << qsizetype(1000000)
                                  << int(Stop::Depth) << 64;
    // wide is 47 characters long: <r> with ten <e/> children, 11 elements in all.
    const QString wide = "<r>" + QStringLiteral("<e/>").repeated(10) + "</r>";
    // maxElements equal to the element count, 11, reads through; with 5, reading stops at
    // Stop::Elements once 5 elements are kept.
    QTest::newRow("at the element bound")
        << wide << 64 << qsizetype(1 << 20) << qsizetype(11) << int(Stop::None) << 11;
    QTest::newRow("past the element bound")
        << wide << 64 << qsizetype(1 << 20) << qsizetype(5) << int(Stop::Elements) << 5;
    // maxChars equal to the input length, 47, is allowed. At 46 the final > is cut off, so the
    // result is Stop::Size even though all 11 start tags were read.
    QTest::newRow("input as long as the bound")
        << wide << 64 << qsizetype(wide.size()) << qsizetype(100) << int(Stop::None) << 11;
    // Past the size bound the input is cut, even when the rest would be well-formed.
    QTest::newRow("input one past the bound")
        << wide << 64 << qsizetype(wide.size() - 1) << qsizetype(100) << int(Stop::Size) << 11;
    // 3 + 4*4 + 2 = 21 characters keep <r>, four whole <e/> and the start <e of a fifth. The
    // expected count 5 is <r> and four <e/>, so the cut fifth element is not counted.
    QTest::newRow("cut inside the elements")
        << wide << 64 << qsizetype(3 + 4 * 4 + 2) << qsizetype(100) << int(Stop::Size) << 5;
    // Trailing blanks would be harmless XML, but they take the input past maxChars, so Size is
    // reported although the document itself was complete.
    QTest::newRow("blanks past the bound still cut")
        << QString(wide + "  \n") << 64 << qsizetype(wide.size()) << qsizetype(100) << int(Stop::Size) << 11;
}

// Only the three limits set below differ from the Limits defaults. stop() is compared as an int
// because the data column stores it that way.
void TestBoundedXml::bounds() {
    QFETCH(QString, xml);
    QFETCH(int, maxDepth);
    QFETCH(qsizetype, maxChars);
    QFETCH(qsizetype, maxElements);
    BoundedXml::Limits limits;
    limits.maxDepth = maxDepth;
    limits.maxChars = maxChars;
    limits.maxElements = maxElements;
    const BoundedXml tree(xml, limits);
    QTEST(int(tree.stop()), "stop");
    QTEST(tree.elementCount(), "elements");
}

// Whatever ends the reading, the elements read before stay readable.
void TestBoundedXml::whatWasReadStays_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("title");
    QTest::newRow("well-formed") << "<m><title>T</title></m>" << int(Stop::None) << "T";
    // Input that ends inside <des> is Malformed, yet the closed <title> before it still answers
    // anyTitle().
    QTest::newRow("cut short") << "<m><title>T</title><des>d" << int(Stop::Malformed) << "T";
    QTest::newRow("end tags that do not match")
        << "<m><title>T</title></x></m>" << int(Stop::Malformed) << "T";
    // Anything after the root end tag, whether an element (here) or text (the next row), is
    // Malformed, and the tree read up to the root end tag stays.
    QTest::newRow("a second root") << "<m><title>T</title></m><n/>" << int(Stop::Malformed) << "T";
    QTest::newRow("text after the root") << "<m><title>T</title></m>x" << int(Stop::Malformed) << "T";
    // Text before the root stops the reading before any element exists, so anyTitle() gives empty
    // text.
    QTest::newRow("text before the root") << "x<m><title>T</title></m>" << int(Stop::Malformed) << "";
    // Blanks, a byte order mark, an XML declaration and a comment before the root, and a newline
    // after it, are all accepted.
    QTest::newRow("blanks, a byte order mark and a declaration before the root")
        << QStringLiteral(" \ufeff<?xml version=\"1.0\"?>\n<!-- c --><m><title>T</title></m>\n")
        << int(Stop::None) << "T";
    // A document type may define entities (a billion laughs, external files): it ends the reading.
    QTest::newRow("document type before the root")
        << "<!DOCTYPE m [<!ENTITY e \"x\">]><m><title>&e;</title></m>" << int(Stop::DocumentType) << "";
    // A DOCTYPE inside the root still stops the reading. The title read before it is kept, and the
    // &e; after it is never reached.
    QTest::newRow("document type inside")
        << "<m><title>T</title><!DOCTYPE m><x>&e;</x></m>" << int(Stop::DocumentType) << "T";
    // Without a document type, &e; is just an unknown entity, so the stop is Malformed, not
    // DocumentType.
    QTest::newRow("an unknown entity after a title")
        << "<m><title>T</title><x>&e;</x></m>" << int(Stop::Malformed) << "T";
}

void TestBoundedXml::whatWasReadStays() {
    QFETCH(QString, xml);
    const BoundedXml tree(xml);
    QTEST(int(tree.stop()), "stop");
    QTEST(tree.anyTitle(), "title");
}

// Where asked, a document type without an internal subset is stepped over unread; one with a
// subset still ends the reading.
void TestBoundedXml::documentTypeSteppedOver() {
    BoundedXml::Limits limits;
    limits.skipDocumentType = true;
    // This DOCTYPE has public and system identifiers but no bracketed subset, so with
    // skipDocumentType it is passed over and the plist after it reads in full.
    const BoundedXml plain(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"http://x/p.dtd\">\n"
        "<plist><dict/></plist>",
        limits);
    QCOMPARE(plain.stop(), Stop::None);
    // firstChild(root()) is <dict>, which shows that the root is the <plist> after the skipped
    // declaration.
    QCOMPARE(plain.name(plain.firstChild(plain.root())).toString(), QString("dict"));
    const BoundedXml subset("<!DOCTYPE plist [<!ENTITY e \"x\">]><plist/>", limits);
    QCOMPARE(subset.stop(), Stop::DocumentType);
    // The stop at the subset comes before the root, so the tree holds no element at all.
    QVERIFY(subset.isEmpty());
    // Skipping applies only to a DOCTYPE before the root; one inside an element still ends the
    // reading with DocumentType.
    const BoundedXml afterRoot("<plist><!DOCTYPE plist></plist>", limits);
    QCOMPARE(afterRoot.stop(), Stop::DocumentType);
}

void TestBoundedXml::navigation() {
    const BoundedXml tree(
        "<msg><appmsg><Title>a</Title><appattach><totallen>12</totallen></appattach>"
        "<item n=\"1\"/><other/><item n=\"2\"><item n=\"3\"/></item></appmsg></msg>");
    QCOMPARE(tree.stop(), Stop::None);
    const int app = tree.child(tree.root(), u"appmsg");
    // textAt() follows a slash-separated path of child names and returns the text at its end.
    QCOMPARE(tree.textAt(app, u"appattach/totallen"), QString("12"));
    // path() gives -1 as soon as one step of the path has no match.
    QCOMPARE(tree.path(app, u"appattach/missing"), -1);
    QCOMPARE(tree.text(tree.child(app, u"title")), QString("a"));  // names in any case by default
    QList<QString> direct;
    // children() lists only direct children of that name, so item 3, nested inside item 2, is left
    // out.
    for (const int item : tree.children(app, u"item"))
        direct << tree.attribute(item, u"n");
    QCOMPARE(direct, QList<QString>({"1", "2"}));
    // find() looks below too, in document order, and not beyond the element.
    QCOMPARE(tree.attribute(tree.find(tree.root(), u"item"), u"n"), QString("1"));
    QCOMPARE(tree.text(tree.find(tree.root(), u"totallen")), QString("12"));
    // appattach holds no item, and find() does not go on into the siblings that follow it.
    QCOMPARE(tree.find(tree.child(app, u"appattach"), u"item"), -1);
    // parent() goes back up one level: the parent of totallen is appattach.
    QCOMPARE(tree.parent(tree.find(app, u"totallen")), tree.child(app, u"appattach"));
    // "None" chains through every accessor.
    QCOMPARE(tree.textAt(-1, u"x"), QString());
    QCOMPARE(tree.attribute(-1, u"x"), QString());
    QCOMPARE(tree.allText(-1), QString());
    QVERIFY(!tree.closed(-1));

    BoundedXml::Limits exact;
    // With Qt::CaseSensitive, child names must match exactly.
    exact.names = Qt::CaseSensitive;
    const BoundedXml strict("<RoomData><member/></RoomData>", exact);
    QCOMPARE(strict.child(strict.root(), u"Member"), -1);
    // The first child of the root has index 1 here, consistent with indices counting elements in
    // document order.
    QCOMPARE(strict.child(strict.root(), u"member"), 1);
}

// A document carried inside another as elements, CDATA or escaped text comes out whole; when the
// input is cut inside its CDATA, what was read of it.
void TestBoundedXml::embeddedDocument_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<qsizetype>("maxChars");
    QTest::addColumn<QString>("embedded");
    // Child elements come back as markup again, with the attribute and its quotes.
    QTest::newRow("elements") << "<r><in><a x=\"1\">t</a></in></r>" << qsizetype(1000) << "<a x=\"1\">t</a>";
    // CDATA comes back as written, so the &amp; inside it stays escaped.
    QTest::newRow("CDATA") << "<r><in><![CDATA[<a>&amp;</a>]]></in></r>" << qsizetype(1000) << "<a>&amp;</a>";
    // Escaped text is decoded once: &amp;amp; becomes &amp;, giving the same result as the CDATA
    // row.
    QTest::newRow("escaped") << "<r><in>&lt;a&gt;&amp;amp;&lt;/a&gt;</in></r>" << qsizetype(1000)
                             << "<a>&amp;</a>";
    // <r><in><![CDATA[ is 16 characters, and <a>1</a> adds 8 more, so a bound of 26 ends after <a
    // and embedded() returns that partial text.
    QTest::newRow("CDATA cut by the size bound")
        << "<r><in><![CDATA[<a>1</a><a>2</a>]]></in></r>" << qsizetype(26) << "<a>1</a><a";
}

void TestBoundedXml::embeddedDocument() {
    QFETCH(QString, xml);
    QFETCH(qsizetype, maxChars);
    BoundedXml::Limits limits;
    limits.maxChars = maxChars;
    const BoundedXml tree(xml, limits);
    QTEST(tree.embedded(tree.child(tree.root(), u"in")), "embedded");
}

// QTEST_APPLESS_MAIN runs the tests without creating an application object, since the parser needs
// no event loop.
QTEST_APPLESS_MAIN(TestBoundedXml)
#include "tst_BoundedXml.moc"
