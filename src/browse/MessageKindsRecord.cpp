// Forwarded chat records: the items of a <recordinfo>, and the display text that lists them.
#include "browse/MessageKindReaders.h"

#include "browse/MessageKindText.h"

namespace MessageKinds {
namespace {

// Maps a dataitem's datatype number to a Kind. Any number not listed here becomes Kind::Other.
Kind recordItemKind(int dataType) {
    switch (dataType) {
        case 1:
            return Kind::Text;
        case 2:
            return Kind::Picture;
        case 3:
            return Kind::Voice;
        case 4:
            return Kind::Video;
        case 5:
            return Kind::Link;
        case 6:
            return Kind::Location;
        case 7:
            return Kind::Music;
        case 8:
            return Kind::File;
        case 17:
            return Kind::ForwardedRecord;
        case 19:
            return Kind::MiniProgram;
        case 22:
            return Kind::ChannelsPost;
        default:
            return Kind::Other;
    }
}

// Builds one item's line. Text items give their words, pictures, voices and videos give only their
// tag, the other known kinds give their tag labelled with a name, and Other gives the name alone,
// or its tag when no name exists.
QString recordItemText(Kind kind, const QString& title, const QString& desc) {
    // The name prefers the title and falls back to desc. For example, title "" and desc "a.pdf"
    // give "a.pdf".
    const QString named = title.isEmpty() ? desc : title;
    switch (kind) {
        case Kind::Text:
            // Text reverses that order: desc holds the message itself and the title is only the
            // fallback.
            return desc.isEmpty() ? title : desc;
        case Kind::Picture:
            return kindTag(Kind::Picture);
        case Kind::Voice:
            return kindTag(Kind::Voice);
        case Kind::Video:
            return kindTag(Kind::Video);
        case Kind::Link:
            return withLabel(kindTag(Kind::Link), named);
        case Kind::Location:
            return withLabel(kindTag(Kind::Location), named);
        case Kind::Music:
            return withLabel(kindTag(Kind::Music), named);
        case Kind::File:
            return withLabel(kindTag(Kind::File), named);
        case Kind::ForwardedRecord:
            return withLabel(kindTag(Kind::ForwardedRecord), named);
        case Kind::MiniProgram:
            return withLabel(kindTag(Kind::MiniProgram), named);
        case Kind::ChannelsPost:
            return withLabel(kindTag(Kind::ChannelsPost), named);
        default:
            return named.isEmpty() ? kindTag(Kind::Other) : named;
    }
}

}  // namespace

// <recordinfo><title/><desc/><datalist><dataitem datatype= dataid=>…</dataitem>…</datalist>
void readRecordInfo(const QString& recordInfo, Parsed& out) {
    const BoundedXml tree(recordInfo, xmlLimits());
    // ORed, so an incomplete mark set by an earlier reader of the same message is kept.
    out.incomplete = out.incomplete || tree.incomplete();
    int info = tree.root();
    // The root may be the recordinfo element itself or an element wrapping it. A negative root
    // skips the search and ends in the return below.
    if (info >= 0 && !tree.named(info, u"recordinfo"))
        info = tree.find(info, u"recordinfo");
    if (info < 0)
        return;
    // A title or description already filled from the outer message is kept; the record's own
    // values only fill blanks.
    if (out.title.isEmpty())
        out.title = tree.textAt(info, u"title");
    if (out.description.isEmpty())
        out.description = tree.textAt(info, u"desc");
    const int list = tree.child(info, u"datalist");
    for (int item = tree.firstChild(list); item >= 0; item = tree.next(item)) {
        if (!tree.named(item, u"dataitem"))
            continue;
        // Items past kMaxRecordItems are only counted, so that recordDisplay can end its list with
        // an ellipsis.
        if (out.items.size() >= kMaxRecordItems) {
            ++out.itemsLeftOff;
            continue;
        }
        RecordItem entry;
        // datatype may come as an attribute or as a child element; the element's number is passed
        // to toInt beside the attribute's text.
        entry.kind =
            recordItemKind(toInt(tree.attribute(item, u"datatype"), toInt(tree.textAt(item, u"datatype"))));
        entry.sender = tree.textAt(item, u"sourcename");
        entry.time = tree.textAt(item, u"sourcetime");
        entry.dataId = tree.attribute(item, u"dataid");
        entry.fileExt = cleanExtension(tree.textAt(item, u"datafmt"));
        const QString url = tree.textAt(item, u"link");
        // The item's own link element is used first, then a nested weburlitem/link.
        entry.url = url.isEmpty() ? tree.textAt(item, u"weburlitem/link") : url;
        QString title = tree.textAt(item, u"datatitle");
        // A location item without a datatitle is named "poiname label" from its locitem; empty
        // parts are skipped.
        if (entry.kind == Kind::Location && title.isEmpty()) {
            const int loc = tree.child(item, u"locitem");
            title =
                joinNonEmpty({tree.textAt(loc, u"poiname"), tree.textAt(loc, u"label")}, QStringLiteral(" "));
        }
        entry.text = capped(recordItemText(entry.kind, oneLine(title), tree.textAt(item, u"datadesc")));
        // A nested forwarded record is kept as the embedded text of recordxml and is not read
        // here.
        if (entry.kind == Kind::ForwardedRecord) {
            const int nested = tree.child(item, u"recordxml");
            if (nested >= 0)
                entry.nestedRecord = tree.embedded(nested);
        }
        out.items.append(entry);
    }
}

// The first line is the record tag with the title. Each item adds "sender：text", with the sender
// cut to 100 characters and the text to kMaxItemLineChars. Left-off items add one ellipsis line,
// so two items plus any left off give four lines.
QString recordDisplay(const Parsed& p) {
    QStringList lines{withLabel(kindTag(Kind::ForwardedRecord), oneLine(p.title))};
    for (const RecordItem& item : p.items) {
        const QString text = oneLine(item.text, kMaxItemLineChars);
        lines.append(item.sender.isEmpty() ? text : oneLine(item.sender, 100) + QStringLiteral("：") + text);
    }
    if (p.itemsLeftOff > 0)
        lines.append(kEllipsis);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace MessageKinds
