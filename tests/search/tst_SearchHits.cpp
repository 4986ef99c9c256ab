/*
 * Checks the text helpers behind the search result list. SearchText::snippet flattens a message
 * body to one line, cuts long text before the match and reports where the match sits.
 * SearchText::ftsQuery turns user text into quoted trigrams joined by AND, so no character acts as
 * an FTS operator. SearchHitsModel turns hits into table cells, with names from a map, formatted
 * times and the match position exposed through a role.
 */
#include "search/SearchHitsModel.h"
#include "search/SearchText.h"

#include <QAbstractItemModelTester>
#include <QTest>

// The result list's texts: the one-line snippet with the match placed, and the model over hits.
class TestSearchHits : public QObject {
    Q_OBJECT
  private slots:
    // Set before any case runs, so the time column formats the fixed seconds the same way on every
    // machine.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void snippet_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("start");  // where the match is in shown, -1 for none
        QTest::newRow("at the start") << "hello world"
                                      << "HELLO"
                                      << "hello world" << 0;
        // Each of \n, \t and \r becomes its own blank, so "\r\n" yields two blanks and the match
        // "c" lands at index 4.
        QTest::newRow("line breaks and tabs become blanks") << "a\nb\tc\r\nd"
                                                            << "c"
                                                            << "a b c  d" << 4;
        // Trace: the match starts at 41 in the body. The snippet keeps the 12 characters before it
        // behind a leading ellipsis, so the match is shown at 1 + 12 = 13.
        QTest::newRow("long text cut before the match")
            << "0123456789012345678901234567890123456789 target end"
            << "target"
            << "…90123456789 target end" << 13;
        // Offsets count UTF-16 units: six emoji fill the same 12 units before the match, so
        // hitStart is again 13 and no pair is split here.
        QTest::newRow("emoji before the cut stays whole") << QString("😀").repeated(20) + "target"
                                                          << "target"
                                                          << "…" + QString("😀").repeated(6) + "target" << 13;
        QTest::newRow("no match") << "abc"
                                  << "x"
                                  << "abc" << -1;
        // "%" is matched as itself, at index 3 of "100% a_b", not as a pattern wildcard.
        QTest::newRow("wildcards are plain") << "100% a_b"
                                             << "%"
                                             << "100% a_b" << 3;
    }
    void snippet() {
        QFETCH(QString, body);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(int, start);
        const SearchText::Snippet snippet = SearchText::snippet(body, text);
        QCOMPARE(snippet.text, shown);
        QCOMPARE(int(snippet.hitStart), start);
        // The reported span must hold the query up to case, as "hello" does for "HELLO".
        if (start >= 0)
            QCOMPARE(snippet.text.mid(snippet.hitStart, snippet.hitLength).toLower(), text.toLower());
    }

    void ftsQueryQuotesEverything_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        // Under three characters there is no trigram, so the query is empty.
        QTest::newRow("too short") << "ab"
                                   << "";
        QTest::newRow("one trigram") << "abc"
                                     << "\"abc\"";
        // "a OR b" splits into "a O" and "R b", each quoted, so OR is never read as an operator.
        QTest::newRow("operators are text") << "a OR b"
                                            << "\"a O\" AND \"R b\"";
        QTest::newRow("operator alone") << "AND"
                                        << "\"AND\"";
        // Trigrams are taken side by side from the start, and the last one is moved back to end
        // with the text: "abcdefgh" gives abc and def, then fgh overlapping at f.
        QTest::newRow("side by side, the last one ending the text") << "abcdefgh"
                                                                    << "\"abc\" AND \"def\" AND \"fgh\"";
        // For 30 characters the trigrams chosen start at 0, 5, 10, 16 and 21, and a last one at 27
        // ends the text.
        QTest::newRow("long text: spread, first and last")
            << "abcdefghijklmnopqrstuvwxyz0123"
            << "\"abc\" AND \"fgh\" AND \"klm\" AND \"qrs\" AND "
               "\"vwx\" AND \"123\"";
        // An embedded double quote is doubled inside its quoted term.
        QTest::newRow("quotes doubled") << "\"x\""
                                        << "\"\"\"x\"\"\"";
        // The emoji counts as one character, so with "ab" it makes a single trigram although that
        // spans four UTF-16 units.
        QTest::newRow("emoji is one character") << "😀ab"
                                                << "\"😀ab\"";
        // "aaaa" yields "aaa" twice, and the query keeps it once.
        QTest::newRow("repeats once") << "aaaa"
                                      << "\"aaa\"";
    }
    void ftsQueryQuotesEverything() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QCOMPARE(SearchText::ftsQuery(text), query);
    }

    void model() {
        SearchHitsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SearchIndex::Hit hit;
        hit.chatUserName = "wxid_a";
        hit.createTime = 1370700309;
        hit.sender = "我";
        hit.text = "say hello";
        SearchIndex::Hit unnamed = hit;
        unnamed.chatUserName = "wxid_b";
        // The name map covers only wxid_a, so the second hit's chat cell falls back to its user
        // name.
        model.setHits({hit, unnamed}, "hello", {{"wxid_a", "Ann"}});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, SearchHitsModel::Chat).data().toString(), "Ann");
        QCOMPARE(model.index(1, SearchHitsModel::Chat).data().toString(), "wxid_b");
        // 1370700309 seconds are shown to the minute in UTC, which initTestCase sets.
        QCOMPARE(model.index(0, SearchHitsModel::Time).data().toString(), "2013-06-08 14:05");
        QCOMPARE(model.index(0, SearchHitsModel::Sender).data().toString(), "我");
        // HitStartRole gives the match position within the snippet of "say hello", where "hello"
        // starts at 4.
        QCOMPARE(model.index(0, SearchHitsModel::Content).data(SearchHitsModel::HitStartRole).toInt(), 4);
        QCOMPARE(model.headerData(SearchHitsModel::Content, Qt::Horizontal).toString(), "内容");
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSearchHits)
#include "tst_SearchHits.moc"
