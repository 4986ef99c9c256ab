#include "store/ProfileSummary.h"

#include "store/Md5Hex.h"

#include "base/BoundedXml.h"

#include <limits>

namespace {

QString shownPrefix(const QString& text) {
    if (text.size() <= ProfileSummary::kShownLength)
        return text;
    qsizetype length = ProfileSummary::kShownLength;
    if (text.at(length - 1).isHighSurrogate())
        --length;  // never split a character outside the basic plane
    return text.left(length) + QStringLiteral("…");
}

}  // namespace

ProfileSummary::Fields ProfileSummary::readFields(const QString& conStrRes2) {
    // The text is a run of sibling elements without one root, so it is read inside one of ours.
    BoundedXml::Limits limits;
    limits.maxChars = std::numeric_limits<qsizetype>::max();
    limits.maxTextChars = -1;
    limits.names = Qt::CaseSensitive;
    const BoundedXml tree(QStringLiteral("<profile>") + conStrRes2 + QStringLiteral("</profile>"), limits);
    // An element the reading did not close is no field: its end may lie anywhere.
    const auto field = [&tree](QStringView name) {
        const int node = tree.find(tree.root(), name);
        return tree.closed(node) ? tree.allText(node) : QString();
    };
    return {field(u"province"), field(u"city"), field(u"sign")};
}

ProfileSummary ProfileSummary::describe(const QString& userName, const QVariant& sex,
                                        const QString& displayName, const QString& conStrRes2) {
    ProfileSummary summary;
    summary.chatHash = Md5Hex(userName);
    summary.accountLabel = QStringLiteral("帐号：") + userName;
    const Fields fields = readFields(conStrRes2);
    summary.region = QStringLiteral("地区：") + shownPrefix(fields.province + fields.city);
    summary.signature = shownPrefix(fields.signature);
    summary.displayName = displayName;
    bool isNumber = false;
    const qint64 code = sex.isNull() ? 0 : sex.toLongLong(&isNumber);
    if (isNumber && code == 1)
        summary.sex = Sex::Male;
    else if (isNumber && code == 2)
        summary.sex = Sex::Female;
    return summary;
}
