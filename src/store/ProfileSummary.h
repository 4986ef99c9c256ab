#pragma once

#include <QString>
#include <QVariant>

// What the profile header shows for one contact, worked out from its friend-list row and the
// "ConStrRes2" text of its Friend_Ext row.
struct ProfileSummary {
    enum class Sex { NotGiven, Male, Female };

    QString chatHash;      // names the avatar file
    QString accountLabel;  // "帐号：" + user name
    QString region;        // "地区：" + province + city
    QString signature;     // at most kShownLength characters of the stored one, then "…"
    QString displayName;
    Sex sex = Sex::NotGiven;

    // The header's boxes lay out their whole text at once (a megabyte took minutes): the region and
    // signature are cut to this many characters, as the grid draws long texts from a prefix.
    static constexpr qsizetype kShownLength = 1000;

    static ProfileSummary describe(const QString& userName, const QVariant& sex, const QString& displayName,
                                   const QString& conStrRes2);
};
