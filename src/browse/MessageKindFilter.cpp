#include "browse/MessageKindFilter.h"

#include "browse/MessageBody.h"
#include "browse/MessageKindTable.h"
#include "browse/MessageKinds.h"
#include "browse/MessageQuery.h"
#include "browse/MessageRowText.h"
#include "store/Database.h"

namespace MessageKindFilter {
namespace {

// An app message's subtype as a first cut in SQL; a compressed body (a blob) cannot be cut so and
// is left to the reader.
QString appTypes(std::initializer_list<int> types) {
    QStringList likes;
    for (int type : types)
        likes.append(QStringLiteral("message like '%<type>%1</type>%'").arg(type));
    likes.append(QStringLiteral("typeof(message)='blob'"));
    return QStringLiteral(" type=49 and (") + likes.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

// A number reads as SQLite writes it: the filter takes texts (and a body as a blob).
QVariant argument(const SqlArguments& args, int index) {
    const SqlType type = args.type(index);
    return type == SqlType::Integer || type == SqlType::Real ? QVariant(args.text(index)) : args.value(index);
}

QVariant shows(const SqlArguments& args) {
    if (args.count() != 4)
        return 0;
    try {
        const QStringList kinds = argument(args, 2).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        const bool match = rowMatches(args.int64(0), argument(args, 1), kinds, argument(args, 3).toString());
        return match ? 1 : 0;
    } catch (const std::exception&) {
        // A row that cannot be read is no hit; the statement goes on.
        return 0;
    }
}

}  // namespace

const QList<Item>& items() {
    using MessageKinds::Kind;
    // The drop-down names an item by the labels of its kinds.
    const auto item = [](std::initializer_list<Kind> kinds, const QString& typeCondition, bool byTypeAlone) {
        Item made{{}, typeCondition, {}, byTypeAlone};
        QStringList labels;
        for (const Kind kind : kinds) {
            labels.append(MessageKindTable::kindLabel(kind));
            made.kinds.append(MessageKindTable::kindName(kind));
        }
        made.name = labels.join(QLatin1Char('/'));
        return made;
    };
    static const QList<Item> all = {
        item({Kind::Video}, QStringLiteral(" type in (43,62)"), true),
        item({Kind::File}, appTypes({6}), false),
        item({Kind::Link}, appTypes({5}), false),
        item({Kind::ForwardedRecord}, appTypes({19}), false),
        item({Kind::Quote}, appTypes({57}), false),
        item({Kind::Transfer, Kind::RedPacket}, appTypes({2000, 2001}), false),
        item({Kind::MiniProgram}, appTypes({33, 36}), false),
        item({Kind::Location}, QStringLiteral(" type=48"), true),
        item({Kind::Card}, QStringLiteral(" type in (42,66)"), true),
    };
    return all;
}

const Item* item(const QString& name) {
    for (const Item& candidate : items()) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

QString functionName() {
    return QStringLiteral("talvik_shows");
}

QString condition(const Item& item, const QString& searchText) {
    const QString words = searchText.trimmed();
    if (item.byTypeAlone && words.isEmpty())
        return item.typeCondition;
    return item.typeCondition + QStringLiteral(" and ") + functionName() + QStringLiteral("(type,message,'") +
           item.kinds.join(QLatin1Char(',')) + QStringLiteral("','") +
           MessageQuery::quoteLiteralContent(words) + QStringLiteral("')");
}

void install(Database& database) {
    database.addFunction(functionName(), 4, &shows);
}

bool rowMatches(qint64 type, const QVariant& message, const QStringList& kinds, const QString& searchText) {
    const MessageBody::Decoded body = MessageBody::decode(message, QVariant());
    if (body.unreadable)
        return false;
    const QVariant value = body.changed ? body.text : message;
    if (value.typeId() != QMetaType::QString)
        return false;
    QString text = value.toString();
    // A received row of a group starts with its member; the filter does not know the chat, but a
    // body read as XML never starts so otherwise.
    QString member;
    QString rest;
    if (MessageRowText::splitSenderPrefix(text, &member, &rest) &&
        rest.trimmed().startsWith(QLatin1Char('<')))
        text = rest;
    const MessageKinds::Parsed parsed = MessageKinds::read(int(type), text);
    if (!kinds.contains(MessageKinds::kindName(parsed.kind)))
        return false;
    return searchText.isEmpty() ||
           MessageKinds::searchableText(parsed).contains(searchText, Qt::CaseInsensitive);
}

}  // namespace MessageKindFilter
