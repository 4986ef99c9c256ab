/*
 * Builds the SQL text pieces behind the message grid and the picture list from the filter
 * controls. The heads end in "Chat_", and a ResultStatement appends the chat hash, the where
 * clause and the order. searchConditions turns the sender, type and order controls into fragments.
 * searchPlan joins those fragments with the search text and the date condition into the message
 * statement. It also decides whether the picture list is rebuilt and whether the view counts as
 * filtered.
 */
#include "browse/MessageQuery.h"

#include "browse/MessageKindFilter.h"
#include "browse/MessageKindTable.h"

namespace {
using MessageKindTable::typeCell;
namespace Type = MessageKindTable::Type;
}  // namespace

namespace MessageQuery {

QString messageHead() {
    // Built on the first call and reused. des0 maps Des 0 to "我" and 1 to "对方", and any other
    // value to NULL; time0 is the local time to the minute.
    static const QString head =
        QStringLiteral("select ") + MessageKindTable::gridColumnsSql() +
        QStringLiteral(
            ",(case Des when 0 then '我' when 1 then '对方' end) as "
            "des0,strftime('%Y-%m-%d %H:%M',datetime(CreateTime,'unixepoch','localtime')) as time0,* from "
            "Chat_");
    return head;
}

QString pictureHead() {
    return QStringLiteral("select datetime(CreateTime,'unixepoch','localtime') as time0,* from Chat_");
}

QString allItem() {
    return QStringLiteral("全部");
}

QStringList typeItems() {
    // The three fixed types follow "全部", then the kind items come in MessageKindFilter's order.
    QStringList names = {allItem(), typeCell(Type::kText), typeCell(Type::kPicture), typeCell(Type::kVoice)};
    for (const MessageKindFilter::Item& item : MessageKindFilter::items())
        names.append(item.name);
    return names;
}

bool readsKinds(const QString& typeItem) {
    return MessageKindFilter::item(typeItem) != nullptr;
}

QString senderCondition(const QString& senderItem) {
    if (senderItem == QStringLiteral("对方"))
        return QStringLiteral(" des=1");
    if (senderItem == QStringLiteral("我"))
        return QStringLiteral(" des=0");
    return QStringLiteral(" 1=1");
}

QString typeCondition(const QString& typeItem, const QString& searchText) {
    if (typeItem == typeCell(Type::kText))
        return QStringLiteral(" type=%1 ").arg(Type::kText);
    if (typeItem == typeCell(Type::kPicture))
        return QStringLiteral(" type=%1").arg(Type::kPicture);
    if (typeItem == typeCell(Type::kVoice))
        return QStringLiteral(" type=%1").arg(Type::kVoice);
    // A kind item's condition carries the search text itself, so no LIKE on the stored message is
    // needed.
    if (const MessageKindFilter::Item* kind = MessageKindFilter::item(typeItem))
        return MessageKindFilter::condition(*kind, searchText);
    // Over all types a text search looks only at text messages.
    return searchText.trimmed().isEmpty() ? QStringLiteral(" 1=1") : QStringLiteral(" type=1");
}

QString orderClause(bool newestFirst) {
    return newestFirst ? QStringLiteral(" order by CreateTime desc")
                       : QStringLiteral(" order by CreateTime asc");
}

bool clearsSearchText(const QString& typeItem) {
    return typeItem == typeCell(Type::kPicture) || typeItem == typeCell(Type::kVoice);
}

QString quoteLiteralContent(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return quoted;
}

SearchConditions searchConditions(const QString& senderItem, const QString& typeItem,
                                  const QString& searchText, bool newestFirst) {
    SearchConditions conditions;
    conditions.clearSearchText = clearsSearchText(typeItem);
    // For pictures and voices the search text is dropped from the type condition. clearSearchText
    // tells the caller to empty the box.
    const QString effectiveText = conditions.clearSearchText ? QString() : searchText;
    conditions.sender = senderCondition(senderItem);
    conditions.type = typeCondition(typeItem, effectiveText);
    conditions.order = orderClause(newestFirst);
    return conditions;
}

ResultStatement fullMessageStatement(const QString& chatHash) {
    // Full loads have no where clause and order by CreateTime ascending, SQL's default direction.
    return {messageHead(), chatHash, QString(), QStringLiteral(" order by CreateTime ")};
}

ResultStatement fullPictureStatement(const QString& chatHash) {
    return {pictureHead(), chatHash, QStringLiteral(" where type=3"),
            QStringLiteral(" order by CreateTime ")};
}

SearchPlan searchPlan(const QString& senderCondition, const QString& typeCondition, const QString& chatHash,
                      const QString& orderClause, const QString& searchText, const QString& senderItem,
                      const QString& typeItem, const QString& dateCondition) {
    SearchPlan plan;
    plan.messages.head = messageHead();
    plan.messages.chatHash = chatHash;
    // Kind items match the shown words through their own type condition, so the stored XML is not
    // searched with LIKE.
    if (!searchText.trimmed().isEmpty() && readsKinds(typeItem)) {
        // The type condition matches the shown words itself; the stored XML is not searched.
        plan.messages.where = QStringLiteral(" where ") + senderCondition + QStringLiteral(" and ") +
                              typeCondition + dateCondition;
        plan.messages.order = orderClause;
        plan.filteredView = true;
        return plan;
    }
    if (!searchText.trimmed().isEmpty()) {
        // Single quotes are doubled, so "it's" becomes '%it''s%'. A % or _ typed in the search
        // text still acts as a wildcard. senderCondition starts with a space, which keeps "and"
        // apart from it.
        plan.messages.where = QStringLiteral(" where message like '%") + quoteLiteralContent(searchText) +
                              QStringLiteral("%' and") + senderCondition + QStringLiteral(" and ") +
                              typeCondition + dateCondition;
        plan.messages.order = orderClause;
        plan.filteredView = true;
        return plan;
    }
    plan.messages.where =
        QStringLiteral(" where ") + senderCondition + QStringLiteral(" and ") + typeCondition + dateCondition;
    plan.messages.order = orderClause;
    const bool senderAll = senderItem == allItem();
    const bool typeAll = typeItem == allItem();
    // Without search text, the view counts as filtered only when a control is not "全部" or a date
    // condition is given.
    plan.filteredView = !senderAll || !typeAll || !dateCondition.isEmpty();
    const bool bothAll = senderAll && typeAll;
    // The picture list is rebuilt when both controls are "全部" or the type is "图片". The sender and
    // date conditions still apply to it, so "我" with "图片" lists only one's own pictures.
    plan.rebuildPictures = bothAll || typeItem == QStringLiteral("图片");
    if (plan.rebuildPictures) {
        const QString pictureType = bothAll ? QStringLiteral(" type=3 ") : typeCondition;
        plan.pictures = {pictureHead(), chatHash,
                         QStringLiteral(" where ") + senderCondition + QStringLiteral(" and ") + pictureType +
                             dateCondition,
                         orderClause};
    }
    return plan;
}

}  // namespace MessageQuery
