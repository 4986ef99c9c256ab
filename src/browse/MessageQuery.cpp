#include "browse/MessageQuery.h"

#include "browse/MessageKindFilter.h"

namespace MessageQuery {

QString messageHead() {
    return QStringLiteral(
        "select (case type when 3 then '@双击打开图片' when 34 then '@双击播放语音' when 47 then '@Emoji' "
        "when 50 "
        "then '@视频通话' when 10000 then '@'||message else message end) as mes0,(case type when 47 then "
        "'Emoji' "
        "when 40 then '系统' when 3 then '图片' when 1 then '文字' when 35 then '邮件' when 34 then '语音' "
        "when 50 "
        "then '视频' when 10000 then '提示' end) as type0,(case Des when 0 then '我' when 1 then '对方' end) "
        "as "
        "des0,strftime('%Y-%m-%d %H:%M',datetime(CreateTime,'unixepoch','localtime')) as time0,* from Chat_");
}

QString pictureHead() {
    return QStringLiteral("select datetime(CreateTime,'unixepoch','localtime') as time0,* from Chat_");
}

QString allItem() {
    return QStringLiteral("全部");
}

QStringList typeItems() {
    QStringList names = {allItem(), QStringLiteral("文字"), QStringLiteral("图片"), QStringLiteral("语音")};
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
    if (typeItem == QStringLiteral("文字"))
        return QStringLiteral(" type=1 ");
    if (typeItem == QStringLiteral("图片"))
        return QStringLiteral(" type=3");
    if (typeItem == QStringLiteral("语音"))
        return QStringLiteral(" type=34");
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
    return typeItem == QStringLiteral("图片") || typeItem == QStringLiteral("语音");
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
    const QString effectiveText = conditions.clearSearchText ? QString() : searchText;
    conditions.sender = senderCondition(senderItem);
    conditions.type = typeCondition(typeItem, effectiveText);
    conditions.order = orderClause(newestFirst);
    return conditions;
}

ResultStatement fullMessageStatement(const QString& chatHash) {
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
    if (!searchText.trimmed().isEmpty() && readsKinds(typeItem)) {
        // The type condition matches the shown words itself; the stored XML is not searched.
        plan.messages.where = QStringLiteral(" where ") + senderCondition + QStringLiteral(" and ") +
                              typeCondition + dateCondition;
        plan.messages.order = orderClause;
        plan.filteredView = true;
        return plan;
    }
    if (!searchText.trimmed().isEmpty()) {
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
    plan.filteredView = !senderAll || !typeAll || !dateCondition.isEmpty();
    const bool bothAll = senderAll && typeAll;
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
