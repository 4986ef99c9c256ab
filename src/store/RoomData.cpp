#include "store/RoomData.h"

#include "base/BoundedXml.h"

namespace RoomData {

namespace {

// The first element after node's subtree (elements are numbered in document order).
int subtreeEnd(const BoundedXml& tree, int node) {
    for (int up = node; up >= 0; up = tree.parent(up)) {
        if (tree.next(up) >= 0)
            return tree.next(up);
    }
    return tree.elementCount();
}

}  // namespace

std::optional<QHash<QString, QString>> parse(const QString& xml) {
    // A large group's list is long; the bounds that matter here are the depth and the element
    // count, so a text a group may really hold is read whole.
    BoundedXml::Limits limits;
    limits.maxChars = 16 * 1024 * 1024;
    limits.maxDepth = kMaxDepth;
    limits.maxElements = 1000000;
    limits.maxTextChars = -1;
    limits.names = Qt::CaseSensitive;
    const BoundedXml tree(xml, limits);
    // Also catches a document cut short: its end tags are missing.
    if (tree.incomplete() || tree.find(tree.root(), u"RoomData") < 0)
        return std::nullopt;
    QHash<QString, QString> names;
    QString member;
    int nameEnd = 0;  // elements before this one lie inside the last display name and count as its text
    for (int i = 0; i < tree.elementCount(); ++i) {
        if (i < nameEnd)
            continue;
        if (tree.named(i, u"Member")) {
            member = tree.attribute(i, u"UserName");
        } else if (tree.named(i, u"DisplayName")) {
            nameEnd = subtreeEnd(tree, i);
            const QString name = tree.allText(i).trimmed();
            if (!member.isEmpty() && !name.isEmpty())
                names.insert(member, name);
        }
    }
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
