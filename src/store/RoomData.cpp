#include "store/RoomData.h"

#include <QXmlStreamReader>

namespace RoomData {

std::optional<QHash<QString, QString>> parse(const QString& xml) {
    QHash<QString, QString> names;
    QXmlStreamReader reader(xml);
    bool sawRoot = false;
    QString member;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("RoomData")) {
            sawRoot = true;
        } else if (reader.name() == QLatin1String("Member")) {
            member = reader.attributes().value(QLatin1String("UserName")).toString();
        } else if (reader.name() == QLatin1String("DisplayName")) {
            const QString name = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (!member.isEmpty() && !name.isEmpty())
                names.insert(member, name);
        }
    }
    // Also catches a document cut short: the reader reports the missing end tags as an error.
    if (reader.hasError() || !sawRoot)
        return std::nullopt;
    return names;
}

QString extract(const QByteArray& value) {
    const qsizetype start = value.indexOf("<RoomData");
    if (start < 0)
        return {};
    static const QByteArray endTag = QByteArrayLiteral("</RoomData>");
    const qsizetype end = value.indexOf(endTag, start);
    // An unterminated element is handed on whole so that parsing reports it as damaged.
    const qsizetype length = end < 0 ? value.size() - start : end + endTag.size() - start;
    return QString::fromUtf8(value.mid(start, length));
}

}  // namespace RoomData
