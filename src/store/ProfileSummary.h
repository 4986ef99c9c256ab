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

    // The fields of a "ConStrRes2" text (<province>…</province><city>…</city><sign>…</sign>), read
    // as XML: references come back as characters, elements inside a field count as its text, and a
    // missing or unclosed field is empty.
    struct Fields {
        QString province;
        QString city;
        QString signature;
    };
    static Fields readFields(const QString& conStrRes2);

    static ProfileSummary describe(const QString& userName, const QVariant& sex, const QString& displayName,
                                   const QString& conStrRes2);
};
