#pragma once

#include <QString>
#include <QStringList>

// The statements behind the message grid and the picture list: fixed heads, the conditions made
// from the filter controls, and the decisions a search takes. Pure functions, no database.
namespace MessageQuery {

// Both heads end with "Chat_" so that the chat hash follows directly.
QString messageHead();
QString pictureHead();

// The items of the filter drop-downs.
QString allItem();  // "全部"
// The type filter's items: "全部", "文字", "图片", "语音", then the kinds read from XML
// (MessageKindFilter::items()).
QStringList typeItems();
// True for the items whose rows are chosen by the shown text rather than the stored one.
bool readsKinds(const QString& typeItem);

// " 1=1", " des=1" or " des=0" for "全部", "对方", "我".
QString senderCondition(const QString& senderItem);
// " type=1" / " 1=1" for "全部" (by whether the trimmed search text is empty), " type=1 " for
// "文字", " type=3" for "图片", " type=34" for "语音"; the kind items' conditions hold the search
// text themselves (MessageKindFilter::condition()).
QString typeCondition(const QString& typeItem, const QString& searchText);
QString orderClause(bool newestFirst);
// "图片" and "语音" empty the search box before the query runs.
bool clearsSearchText(const QString& typeItem);

// A text becomes an SQL string literal's content: single quotes doubled, so the statement keeps
// its shape and LIKE keeps its wildcards.
QString quoteLiteralContent(const QString& text);

// What the search button hands to the filtered query.
struct SearchConditions {
    QString sender;
    QString type;
    QString order;
    bool clearSearchText = false;
};
SearchConditions searchConditions(const QString& senderItem, const QString& typeItem,
                                  const QString& searchText, bool newestFirst);

// One statement split into its head, the chat hash, its where clause (possibly empty) and its order.
struct ResultStatement {
    QString head;
    QString chatHash;
    QString where;
    QString order;

    QString tail() const { return where + order; }
    QString text() const { return head + chatHash + where + order; }
    QString tableName() const { return QStringLiteral("Chat_") + chatHash; }
    bool isEmpty() const { return head.isEmpty(); }
};

// The full chat load: every message, oldest first; the picture list of the chat.
ResultStatement fullMessageStatement(const QString& chatHash);
ResultStatement fullPictureStatement(const QString& chatHash);

// The filtered query's plan. dateCondition is DateRange::andCondition(): appended to the message
// statement's where clause (and to a rebuilt picture list's); empty leaves every text as it was.
struct SearchPlan {
    ResultStatement messages;
    bool rebuildPictures = false;
    ResultStatement pictures;  // set when rebuildPictures
    bool filteredView = false;
};
SearchPlan searchPlan(const QString& senderCondition, const QString& typeCondition, const QString& chatHash,
                      const QString& orderClause, const QString& searchText, const QString& senderItem,
                      const QString& typeItem, const QString& dateCondition = QString());

}  // namespace MessageQuery
