/*
 * Checks that MessageQuery builds the exact SQL text the chat browser runs. It covers the fixed
 * select heads, the full-load statements, and the statements a search builds from the filter bar's
 * sender, type, text, order and day range. Each expected string is a head, then the table hash,
 * then a tail, so any change to spacing or clause order fails a comparison. Search rows go through
 * searchConditions and then searchPlan, in that order, because the conditions decide whether the
 * typed text reaches the plan. The time zone is pinned so that day bounds come out as fixed epoch
 * seconds.
 */
#include "browse/DateRange.h"
#include "browse/MessageQuery.h"

#include <QTest>

#include <ctime>

using namespace MessageQuery;

namespace {
// Expected message head: the case expressions turn type and Des into the display columns mes0,
// type0 and des0, plus a local-time time0, and the table hash is appended right after Chat_.
const QString kMessageHead =
    "select (case type when 3 then '@双击打开图片' when 34 then '@双击播放语音' when 47 then '@Emoji' when "
    "50 then "
    "'@视频通话' when 10000 then '@'||message else message end) as mes0,(case type when 47 then 'Emoji' when "
    "40 "
    "then '系统' when 3 then '图片' when 1 then '文字' when 35 then '邮件' when 34 then '语音' when 50 then "
    "'视频' "
    "when 10000 then '提示' end) as type0,(case Des when 0 then '我' when 1 then '对方' end) as "
    "des0,strftime('%Y-%m-%d %H:%M',datetime(CreateTime,'unixepoch','localtime')) as time0,* from Chat_";
// The picture head puts only a local datetime column ahead of every stored column; the tests
// append the hash and a where clause.
const QString kPictureHead = "select datetime(CreateTime,'unixepoch','localtime') as time0,* from Chat_";
// Table suffix shared by every expected statement; the full table name is Chat_ followed by it.
const QString kHash = "900150983cd24fb0d6963f7d28e17f72";
}  // namespace

class TestMessageQuery : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // The day bounds are local midnights.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library take the new TZ at once, before any test turns a date into
        // epoch seconds, so the expected bounds stay fixed.
        tzset();
    }
    void heads();
    void fullLoad();
    void searchButton_data();
    void searchButton();
    void pictureListRule_data();
    void pictureListRule();
    void typeItems();
    void quoteIsDoubled();
};

void TestMessageQuery::heads() {
    QCOMPARE(messageHead(), kMessageHead);
    QCOMPARE(pictureHead(), kPictureHead);
}

void TestMessageQuery::fullLoad() {
    // The full message load adds only an ascending order, while the full picture load also
    // restricts to type=3.
    QCOMPARE(fullMessageStatement(kHash).text(), kMessageHead + kHash + " order by CreateTime ");
    QCOMPARE(fullPictureStatement(kHash).text(), kPictureHead + kHash + " where type=3 order by CreateTime ");
    // tableName is Chat_ plus the hash, without head or tail.
    QCOMPARE(fullMessageStatement(kHash).tableName(), "Chat_" + kHash);
}

// From the filter controls through the search button to the statements the filtered query runs.
void TestMessageQuery::searchButton_data() {
    // sender and type are the combo-box labels, text is the search box and newestFirst the order;
    // the two tails are what follows the hash in each statement.
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<QString>("messageTail");
    QTest::addColumn<QString>("pictureTail");  // empty: the picture list is kept
    // filtered is the plan's filteredView flag; clearsText is searchConditions asking for the
    // search box to be emptied.
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<bool>("clearsText");
    QTest::addColumn<QDate>("from");  // the filter bar's days (Europe/Berlin); null: not set
    QTest::addColumn<QDate>("to");

    // With no filter, both conditions are 1=1, yet the picture list is still rebuilt with type=3,
    // so even this row has a picture tail.
    QTest::newRow("all, no text, oldest first")
        << "全部"
        << "全部"
        << "" << false << " where  1=1 and  1=1 order by CreateTime asc"
        << " where  1=1 and  type=3  order by CreateTime asc" << false << false << QDate() << QDate();
    // A search text forces type=1 and adds a LIKE on message, so only text rows are searched, and
    // the picture list is kept.
    QTest::newRow("text abc, all, newest first")
        << "全部"
        << "全部"
        << "abc" << true << " where message like '%abc%' and 1=1 and  type=1 order by CreateTime desc"
        << "" << true << false << QDate() << QDate();
    QTest::newRow("other side, pictures")
        << "对方"
        << "图片"
        << "" << false << " where  des=1 and  type=3 order by CreateTime asc"
        << " where  des=1 and  type=3 order by CreateTime asc" << true << true << QDate() << QDate();
    // Text of blanks only counts as no text and gives the same statements as the first row.
    QTest::newRow("blanks only count as no text")
        << "全部"
        << "全部"
        << "   " << false << " where  1=1 and  1=1 order by CreateTime asc"
        << " where  1=1 and  type=3  order by CreateTime asc" << false << false << QDate() << QDate();
    // The LIKE keeps the outer spaces: ' a b ' becomes '% a b %'.
    QTest::newRow("text kept untrimmed")
        << "我"
        << "文字"
        << " a b " << false << " where message like '% a b %' and des=0 and  type=1  order by CreateTime asc"
        << "" << true << false << QDate() << QDate();
    // For voice, the type wins over the text: clearsText is true, so the plan gets an empty text
    // and no LIKE appears.
    QTest::newRow("voice empties the search text")
        << "全部"
        << "语音"
        << "abc" << true << " where  1=1 and  type=34 order by CreateTime desc"
        << "" << true << true << QDate() << QDate();
    // Pictures with a text behave as pictures without one: the text is cleared and the picture
    // list is rebuilt with the same sender and type.
    QTest::newRow("pictures with a text: text is emptied first")
        << "我"
        << "图片"
        << "abc" << false << " where  des=0 and  type=3 order by CreateTime asc"
        << " where  des=0 and  type=3 order by CreateTime asc" << true << true << QDate() << QDate();
    QTest::newRow("one sender, all types: picture list kept")
        << "我"
        << "全部"
        << "" << false << " where  des=0 and  1=1 order by CreateTime asc"
        << "" << true << false << QDate() << QDate();
    // A day range adds its condition last, in the message statement and a rebuilt picture list.
    QTest::newRow("all, no text, one day of 23 hours")
        << "全部"
        << "全部"
        << "" << false
        << " where  1=1 and  1=1 and CreateTime>=1711839600 and CreateTime<1711922400 order by CreateTime asc"
        << " where  1=1 and  type=3  and CreateTime>=1711839600 and CreateTime<1711922400 order by "
           "CreateTime asc"
        << true << false << QDate(2024, 3, 31) << QDate(2024, 3, 31);
    // Day bounds are local midnights in Europe/Berlin: the 23-hour day above spans 1711922400 -
    // 1711839600 = 82800 s, and this day runs from 1729980000 to 1730070000, 90000 s or 25 hours.
    // With only a start date, a single >= bound appears.
    QTest::newRow("text abc, from a day of 25 hours")
        << "全部"
        << "全部"
        << "abc" << true
        << " where message like '%abc%' and 1=1 and  type=1 and CreateTime>=1729980000 order by CreateTime "
           "desc"
        << "" << true << false << QDate(2024, 10, 27) << QDate();
    // With only an end date, the bound is the exclusive start of the following day, so the whole
    // end day is included.
    QTest::newRow("pictures up to a day")
        << "对方"
        << "图片"
        << "" << false << " where  des=1 and  type=3 and CreateTime<1730070000 order by CreateTime asc"
        << " where  des=1 and  type=3 and CreateTime<1730070000 order by CreateTime asc" << true << true
        << QDate() << QDate(2024, 10, 27);
    // The kinds read from XML: SQL narrows by type (an app message's subtype as a first cut, blobs
    // left to the reader); the search text goes to the reader, never to a LIKE over the XML.
    QTest::newRow("files, no text")
        << "全部"
        << "文件"
        << "" << false
        << " where  1=1 and  type=49 and (message like '%<type>6</type>%' or typeof(message)='blob') and "
           "talvik_shows(type,message,'file','') order by CreateTime asc"
        << "" << true << false << QDate() << QDate();
    // The text reaches talvik_shows trimmed and with its quote doubled; % and _ are passed on as
    // typed.
    QTest::newRow("files, text with a quote and wildcards, trimmed")
        << "对方"
        << "文件"
        << " it's 100%_ " << true
        << " where  des=1 and  type=49 and (message like '%<type>6</type>%' or typeof(message)='blob') and "
           "talvik_shows(type,message,'file','it''s 100%_') order by CreateTime desc"
        << "" << true << false << QDate() << QDate();
    // Each subtype gets its own LIKE, the blob test keeps rows SQL cannot search, and the date
    // condition still comes after the reader call.
    QTest::newRow("transfers and red packets, one day")
        << "全部"
        << "转账/红包"
        << "房租" << false
        << " where  1=1 and  type=49 and (message like '%<type>2000</type>%' or message like "
           "'%<type>2001</type>%' or typeof(message)='blob') and "
           "talvik_shows(type,message,'transfer,red_packet',"
           "'房租') and CreateTime>=1711839600 and CreateTime<1711922400 order by CreateTime asc"
        << "" << true << false << QDate(2024, 3, 31) << QDate(2024, 3, 31);
    // Videos need no reader: the condition lists two message types and has no XML test.
    QTest::newRow("videos, no text: the type alone")
        << "全部"
        << "视频"
        << "" << false << " where  1=1 and  type in (43,62) order by CreateTime asc"
        << "" << true << false << QDate() << QDate();
    // Places are narrowed by type 48 alone, with no subtype LIKE; the name is left to
    // talvik_shows.
    QTest::newRow("places by name") << "我"
                                    << "位置"
                                    << "公园" << false
                                    << " where  des=0 and  type=48 and "
                                       "talvik_shows(type,message,'location','公园') order by CreateTime asc"
                                    << "" << true << false << QDate() << QDate();
}

void TestMessageQuery::searchButton() {
    QFETCH(QString, sender);
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(bool, newestFirst);
    QFETCH(QString, messageTail);
    QFETCH(QString, pictureTail);
    QFETCH(bool, filtered);
    QFETCH(bool, clearsText);
    QFETCH(QDate, from);
    QFETCH(QDate, to);

    // Runs the same two steps as the search button. When clearSearchText is set, the plan gets a
    // null text rather than the typed one.
    const SearchConditions conditions = searchConditions(sender, type, text, newestFirst);
    QCOMPARE(conditions.clearSearchText, clearsText);
    const QString searchText = conditions.clearSearchText ? QString() : text;
    // The raw labels go in too, since searchPlan uses them for the picture rule and the reader
    // kinds; a null QDate leaves that end of the DateRange open.
    const SearchPlan plan = searchPlan(conditions.sender, conditions.type, kHash, conditions.order,
                                       searchText, sender, type, DateRange(from, to).andCondition());
    QCOMPARE(plan.messages.text(), kMessageHead + kHash + messageTail);
    // An empty pictureTail means no rebuild, so the picture text is compared only when the plan
    // rebuilds it.
    QCOMPARE(plan.rebuildPictures, !pictureTail.isEmpty());
    if (plan.rebuildPictures)
        QCOMPARE(plan.pictures.text(), kPictureHead + kHash + pictureTail);
    QCOMPARE(plan.filteredView, filtered);
}

void TestMessageQuery::pictureListRule_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rebuilt");
    // The picture list is rebuilt for all/all and for the picture type with any sender; it is kept
    // for other types, for one sender with all types, and for any search text.
    QTest::newRow("all/all") << "全部"
                             << "全部"
                             << "" << true;
    QTest::newRow("pictures") << "全部"
                              << "图片"
                              << "" << true;
    QTest::newRow("one sender, pictures") << "对方"
                                          << "图片"
                                          << "" << true;
    QTest::newRow("text") << "全部"
                          << "文字"
                          << "" << false;
    QTest::newRow("voice") << "全部"
                           << "语音"
                           << "" << false;
    QTest::newRow("one sender") << "对方"
                                << "全部"
                                << "" << false;
    QTest::newRow("text search") << "全部"
                                 << "全部"
                                 << "x" << false;
}

void TestMessageQuery::pictureListRule() {
    QFETCH(QString, sender);
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(bool, rebuilt);
    // Conditions come straight from senderCondition and typeCondition, bypassing searchConditions,
    // so the text is never cleared here and no date condition is added.
    const SearchPlan plan = searchPlan(senderCondition(sender), typeCondition(type, text), kHash,
                                       orderClause(false), text, sender, type);
    QCOMPARE(plan.rebuildPictures, rebuilt);
    // A picture statement that is not rebuilt is empty, which gives callers a second way to tell.
    QCOMPARE(plan.pictures.isEmpty(), !rebuilt);
}

void TestMessageQuery::typeItems() {
    const QStringList items = MessageQuery::typeItems();
    // The first four labels are fixed in order; each XML-read kind must be present and report
    // readsKinds, and none of the first four does.
    QCOMPARE(items.mid(0, 4), QStringList({"全部", "文字", "图片", "语音"}));
    for (const QString& item : QStringList{"视频", "文件", "链接", "聊天记录", "转账/红包"}) {
        QVERIFY2(items.contains(item), qPrintable(item));
        QVERIFY(readsKinds(item));
    }
    for (const QString& item : items.mid(0, 4))
        QVERIFY(!readsKinds(item));
    // A set of the same size as the list proves no label repeats.
    QCOMPARE(items.size(), QSet<QString>(items.cbegin(), items.cend()).size());
}

void TestMessageQuery::quoteIsDoubled() {
    const SearchPlan plan =
        searchPlan(" 1=1", " type=1", kHash, orderClause(false), "it's %_", "全部", "全部");
    QCOMPARE(plan.messages.tail(),
             " where message like '%it''s %_%' and 1=1 and  type=1 order by CreateTime asc");
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object, since nothing here
// needs one.
QTEST_APPLESS_MAIN(TestMessageQuery)
#include "tst_MessageQuery.moc"
