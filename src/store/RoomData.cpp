#include "store/RoomData.h"

#include <QXmlStreamReader>

namespace RoomData {

std::optional<QHash<QString, QString>> parse(const QString& xml) {
    QHash<QString, QString> names;
    QXmlStreamReader reader(xml);
    bool sawRoot = false;
    QString member;
    int depth = 0;
    // The display name's text is gathered here rather than by readElementText(), which recurses
    // once per nested element; nameDepth is the depth of the open DisplayName, 0 when none is open.
    int nameDepth = 0;
    QString name;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth > kMaxDepth)
                    return std::nullopt;
                if (nameDepth > 0)
                    break;  // elements inside a display name count as its text
                if (reader.name() == QLatin1String("RoomData")) {
                    sawRoot = true;
                } else if (reader.name() == QLatin1String("Member")) {
                    member = reader.attributes().value(QLatin1String("UserName")).toString();
                } else if (reader.name() == QLatin1String("DisplayName")) {
                    nameDepth = depth;
                    name.clear();
                }
                break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                if (nameDepth > 0)
                    name += reader.text();
                break;
            case QXmlStreamReader::EndElement:
                if (depth == nameDepth) {
                    nameDepth = 0;
                    const QString trimmed = name.trimmed();
                    if (!member.isEmpty() && !trimmed.isEmpty())
                        names.insert(member, trimmed);
                }
                --depth;
                break;
            default:
                break;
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
