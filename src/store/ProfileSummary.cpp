#include "store/ProfileSummary.h"

#include "store/Md5Hex.h"
#include "store/TextBetween.h"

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

ProfileSummary ProfileSummary::describe(const QString& userName, const QVariant& sex,
                                        const QString& displayName, const QString& conStrRes2) {
    ProfileSummary summary;
    summary.chatHash = Md5Hex(userName);
    summary.accountLabel = QStringLiteral("帐号：") + userName;
    summary.region =
        QStringLiteral("地区：") +
        shownPrefix(TextBetween(conStrRes2, QStringLiteral("<province>"), QStringLiteral("</province>")) +
                    TextBetween(conStrRes2, QStringLiteral("<city>"), QStringLiteral("</city>")));
    summary.signature =
        shownPrefix(TextBetween(conStrRes2, QStringLiteral("<sign>"), QStringLiteral("</sign>")));
    summary.displayName = displayName;
    bool isNumber = false;
    const qint64 code = sex.isNull() ? 0 : sex.toLongLong(&isNumber);
    if (isNumber && code == 1)
        summary.sex = Sex::Male;
    else if (isNumber && code == 2)
        summary.sex = Sex::Female;
    return summary;
}
