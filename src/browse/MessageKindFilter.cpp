#include "browse/MessageKindFilter.h"

#include "browse/MessageBody.h"
#include "browse/MessageKindTable.h"
#include "browse/MessageKinds.h"
#include "browse/MessageQuery.h"
#include "browse/MessageRowText.h"
#include "store/Database.h"

#include <sqlite3.h>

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

QVariant sqlValue(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                     sqlite3_value_bytes(value));
        case SQLITE_BLOB: {
            const int size = sqlite3_value_bytes(value);
            return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), size);
        }
        case SQLITE_NULL:
            return {};
        default:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)));
    }
}

void shows(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 4) {
        sqlite3_result_int(context, 0);
        return;
    }
    try {
        const QStringList kinds = sqlValue(argv[2]).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        const bool match =
            rowMatches(sqlite3_value_int64(argv[0]), sqlValue(argv[1]), kinds, sqlValue(argv[3]).toString());
        sqlite3_result_int(context, match ? 1 : 0);
    } catch (const std::exception&) {
        // A row that cannot be read is no hit; the statement goes on.
        sqlite3_result_int(context, 0);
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
    const int rc = sqlite3_create_function_v2(database.handle(), functionName().toUtf8().constData(), 4,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &shows, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(database.handle())));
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
