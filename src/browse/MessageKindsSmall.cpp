// The small kinds: notices of the system, locations, contact cards and videos.
#include "browse/MessageKindReaders.h"

#include "browse/MessageKindText.h"

#include <cmath>

namespace MessageKinds {
namespace {

// A template notice: "$name$" links filled from their member lists, or their own title.
QString fillTemplate(const BoundedXml& tree, int templ) {
    // Without a template, the notice's plain text is returned as it is.
    QString text = tree.textAt(templ, u"template");
    if (text.isEmpty())
        return tree.textAt(templ, u"plain");
    // Each named link replaces every "$name$" in the text. Links without a name are skipped.
    for (const int link : tree.children(tree.child(templ, u"link_list"), u"link")) {
        const QString name = tree.attribute(link, u"name");
        if (name.isEmpty())
            continue;
        QStringList names;
        for (const int member : tree.children(tree.child(link, u"memberlist"), u"member")) {
            // A member shows its nickname, or else its username. Members with neither are skipped.
            QString shown = tree.textAt(member, u"nickname");
            if (shown.isEmpty())
                shown = tree.textAt(member, u"username");
            if (!shown.isEmpty())
                names.append(shown);
            // The member names are capped at kMaxRecordItems, so a huge member list cannot grow
            // the text without bound.
            if (names.size() >= kMaxRecordItems)
                break;
        }
        QString value;
        if (!names.isEmpty()) {
            const int sep = tree.child(link, u"separator");
            // The separator element's raw text is used when present, otherwise "、". For example,
            // members X and Y in template "$b$ joined" give "X、Y joined".
            const QString separator = sep >= 0 ? tree.rawText(sep) : QStringLiteral("、");
            value = names.join(separator);
        } else {
            // A link with no member names takes its title, then its plain text.
            value = tree.textAt(link, u"title");
            if (value.isEmpty())
                value = tree.textAt(link, u"plain");
        }
        text.replace(QLatin1Char('$') + name + QLatin1Char('$'), value);
    }
    return text;
}

}  // namespace

// The sysmsg type chooses where the text comes from. An unknown type, or an empty result, falls
// back to a plain element, then to any title in the tree.
void readNotice(const BoundedXml& tree, Parsed& p) {
    p.kind = Kind::Notice;
    p.label = kindTag(Kind::Notice);
    const int sys = tree.find(tree.root(), u"sysmsg");
    const QString kind = tree.attribute(sys, u"type");
    QString text;
    if (kind == QLatin1String("sysmsgtemplate")) {
        text = fillTemplate(tree, tree.find(sys, u"content_template"));
    } else if (kind == QLatin1String("revokemsg")) {
        text = tree.textAt(sys, u"revokemsg/replacemsg");
    } else if (kind == QLatin1String("editrevokecontent")) {
        text = tree.textAt(sys, u"editrevokecontent/text");
    } else if (kind == QLatin1String("pat")) {
        // "${wxid}" stands for a member; without names at hand the plain account stays.
        text = tree.textAt(sys, u"pat/template");
        // "${abc}" becomes "abc": every "${" and every "}" is removed, which leaves the account
        // names.
        text.replace(QStringLiteral("${"), QString()).replace(QLatin1Char('}'), QString());
    }
    if (text.isEmpty()) {
        const int plain = tree.find(sys, u"plain");
        text = plain >= 0 ? tree.text(plain) : tree.anyTitle();
    }
    p.title = text;
    // With no text found, the notice shows only its label.
    p.displayText = text.isEmpty() ? p.label : oneLine(text);
}

void readLocation(const BoundedXml& tree, Parsed& p) {
    p.kind = Kind::Location;
    p.label = kindTag(Kind::Location);
    const int loc = tree.find(tree.root(), u"location");
    p.placeName = tree.attribute(loc, u"poiname");
    p.address = tree.attribute(loc, u"label");
    bool okX = false;
    bool okY = false;
    // x is read as latitude and y as longitude. Both must parse, be finite and lie within ±90 and
    // ±180, or hasCoordinates stays false.
    const double lat = tree.attribute(loc, u"x").toDouble(&okX);
    const double lon = tree.attribute(loc, u"y").toDouble(&okY);
    if (okX && okY && std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 &&
        std::abs(lon) <= 180) {
        p.latitude = lat;
        p.longitude = lon;
        p.hasCoordinates = true;
    }
    QString line =
        withLabel(p.label, joinNonEmpty({oneLine(p.placeName), oneLine(p.address)}, QStringLiteral(" ")));
    if (p.hasCoordinates)
        line += QStringLiteral(" (%1, %2)").arg(QString::number(lat, 'f', 6), QString::number(lon, 'f', 6));
    // The title is the place name, or else the address.
    p.title = p.placeName.isEmpty() ? p.address : p.placeName;
    p.displayText = line;
}

void readCard(const BoundedXml& tree, Parsed& p) {
    p.kind = Kind::Card;
    p.label = kindTag(Kind::Card);
    int card = tree.root();
    // The root counts as a card only when it has a username or a nickname. Otherwise the index
    // becomes -1 and all three attributes are read through it.
    if (card >= 0 && tree.attribute(card, u"username").isEmpty() &&
        tree.attribute(card, u"nickname").isEmpty())
        card = -1;
    p.cardUserName = tree.attribute(card, u"username");
    p.cardNickname = tree.attribute(card, u"nickname");
    p.cardAlias = tree.attribute(card, u"alias");
    QString line = oneLine(p.cardNickname.isEmpty() ? p.cardUserName : p.cardNickname);
    if (!p.cardAlias.isEmpty())
        line += QStringLiteral(" (") + oneLine(p.cardAlias, 100) + QLatin1Char(')');
    p.title = p.cardNickname;
    p.displayText = withLabel(p.label, line);
}

void readVideo(const BoundedXml& tree, Parsed& p) {
    p.kind = Kind::Video;
    p.label = kindTag(Kind::Video);
    const int video = tree.find(tree.root(), u"videomsg");
    const int length = toInt(tree.attribute(video, u"playlength"));
    // Any negative length is stored as -1, and the display then shows the label without a
    // duration.
    p.durationSeconds = length >= 0 ? length : -1;
    p.fromUserName = tree.attribute(video, u"fromusername");
    p.displayText = p.durationSeconds >= 0 ? withLabel(p.label, durationText(p.durationSeconds)) : p.label;
}

}  // namespace MessageKinds
