// App messages (type 49): the <appmsg> subtypes from links and files to quotes, transfers and red packets.
#include "browse/MessageKindReaders.h"

#include "browse/MessageKindText.h"

namespace MessageKinds {
namespace {

// Codes other than 1, 3 and 4, and a missing value (which toInt turns into -1), leave
// transferState empty.
QString transferState(int paySubtype) {
    switch (paySubtype) {
        case 1:
            return QStringLiteral("发起转账");
        case 3:
            return QStringLiteral("已收款");
        case 4:
            return QStringLiteral("已退还");
        default:
            return {};
    }
}

}  // namespace

// Reads the fields common to all subtypes first, then picks the kind by the <type> inside
// <appmsg>. Each case sets kind, label and displayText and returns. An empty line always falls
// back to at least the bare tag, so displayText is never empty.
void readAppMessage(const BoundedXml& tree, Parsed& p, int nesting) {
    const int app = tree.find(tree.root(), u"appmsg");
    // msg is the element that holds <appmsg>, or the root when that parent index is negative;
    // fromusername and appinfo are read from there, not from inside appmsg.
    const int msg = tree.parent(app) >= 0 ? tree.parent(app) : tree.root();
    p.fromUserName = tree.textAt(msg, u"fromusername");
    p.appType = toInt(tree.textAt(app, u"type"), 0);
    p.title = tree.textAt(app, u"title");
    p.description = tree.textAt(app, u"des");
    p.url = tree.textAt(app, u"url");
    p.sourceName = tree.textAt(app, u"sourcedisplayname");
    if (p.sourceName.isEmpty())
        p.sourceName = tree.textAt(msg, u"appinfo/appname");
    // Flattened copies are for display only; p keeps the raw fields for search and for the
    // windows.
    const QString title = oneLine(p.title);
    const QString desc = oneLine(p.description);
    const QString source = oneLine(p.sourceName);

    switch (p.appType) {
        case 5:
            p.kind = Kind::Link;
            p.label = kindTag(Kind::Link);
            p.displayText = joinNonEmpty({withLabel(p.label, title), desc, source}, QStringLiteral("\n"));
            return;
        // A music item with no <url> takes <dataurl>; title "Song" and description "Singer" show
        // as "Song — Singer".
        case 3: {
            p.kind = Kind::Music;
            p.label = kindTag(Kind::Music);
            if (p.url.isEmpty())
                p.url = tree.textAt(app, u"dataurl");
            const QString line = joinNonEmpty({title, desc}, QStringLiteral(" — "));
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 33:
        case 36: {
            p.kind = Kind::MiniProgram;
            p.label = kindTag(Kind::MiniProgram);
            // The test uses the flattened source, so a blank-only name also falls back to
            // <weappinfo><appname>; the line is then "source: title", or whichever of the two is
            // present.
            if (source.isEmpty())
                p.sourceName = tree.textAt(app, u"weappinfo/appname");
            const QString from = oneLine(p.sourceName);
            const QString line = from.isEmpty()    ? title
                                 : title.isEmpty() ? from
                                                   : from + QStringLiteral(": ") + title;
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 51: {
            p.kind = Kind::ChannelsPost;
            p.label = kindTag(Kind::ChannelsPost);
            // The feed's own <desc> comes first, then the title, then the description. The author
            // becomes sourceName, and the text fills an empty description so that search finds it.
            const int feed = tree.child(app, u"finderFeed");
            const QString author = oneLine(tree.textAt(feed, u"nickname"));
            QString text = oneLine(tree.textAt(feed, u"desc"));
            if (text.isEmpty())
                text = title.isEmpty() ? desc : title;
            if (!author.isEmpty())
                p.sourceName = tree.textAt(feed, u"nickname");
            if (!text.isEmpty() && p.description.isEmpty())
                p.description = text;
            const QString line = author.isEmpty() ? text
                                 : text.isEmpty() ? author
                                                  : author + QStringLiteral(": ") + text;
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 62:
            p.kind = Kind::Pat;
            p.label = kindTag(Kind::Pat);
            p.displayText = title.isEmpty() ? p.label : title;
            return;
        case 57: {
            p.kind = Kind::Quote;
            p.label = kindTag(Kind::Quote);
            const int refer = tree.child(app, u"refermsg");
            p.quotedType = toInt(tree.textAt(refer, u"type"), 0);
            p.quotedSender = tree.textAt(refer, u"displayname");
            if (p.quotedSender.isEmpty())
                p.quotedSender = tree.textAt(refer, u"fromusr");
            // The group sender prefix is stripped before reading, and the content is read one
            // level deeper, so three quotes deep the innermost text becomes the Other tag.
            const QString content = withoutSenderPrefix(tree.text(tree.child(refer, u"content")));
            if (refer >= 0)
                p.quotedText = shortTextOf(p.quotedType, content, nesting + 1);
            QString quote;
            // Sender "Ann" and text "hi" show as 「Ann：hi」 under the title; the sender is cut to
            // 100 characters.
            if (!p.quotedText.isEmpty() || !p.quotedSender.isEmpty())
                quote = QStringLiteral("「") +
                        joinNonEmpty({oneLine(p.quotedSender, 100), p.quotedText}, QStringLiteral("：")) +
                        QStringLiteral("」");
            const QString line = joinNonEmpty({title, quote}, QStringLiteral("\n"));
            p.displayText = line.isEmpty() ? p.label : line;
            return;
        }
        case 6: {
            p.kind = Kind::File;
            p.label = kindTag(Kind::File);
            const int attach = tree.child(app, u"appattach");
            bool ok = false;
            const qint64 size = tree.textAt(attach, u"totallen").toLongLong(&ok);
            p.fileSize = ok && size >= 0 ? size : -1;
            p.fileExt = cleanExtension(tree.textAt(attach, u"fileext"));
            // The name is shown and offered when saving; it never names a file in the record folder.
            QString name = title;
            // Slashes, backslashes and control characters become underscores: "a/b.txt" gives
            // "a_b.txt".
            for (QChar& c : name) {
                if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
                    c = QLatin1Char('_');
            }
            p.fileName = name;
            QString line = withLabel(p.label, name);
            // The size is added only when <totallen> parsed as a non-negative number; 1536 adds "
            // (1.5 KB)".
            if (p.fileSize >= 0)
                line += QStringLiteral(" (") + sizeText(p.fileSize) + QLatin1Char(')');
            p.displayText = line;
            return;
        }
        case 19: {
            p.kind = Kind::ForwardedRecord;
            p.label = kindTag(Kind::ForwardedRecord);
            const int record = tree.child(app, u"recorditem");
            // The item list inside <recorditem> is read as its own document by readRecordInfo,
            // from the text tree.embedded gives for it.
            if (record >= 0)
                readRecordInfo(tree.embedded(record), p);
            p.displayText = recordDisplay(p);
            return;
        }
        case 2000: {
            p.kind = Kind::Transfer;
            p.label = kindTag(Kind::Transfer);
            const int pay = tree.child(app, u"wcpayinfo");
            p.amount = tree.textAt(pay, u"feedesc");
            p.memo = tree.textAt(pay, u"pay_memo");
            p.transferState = transferState(toInt(tree.textAt(pay, u"paysubtype")));
            // The line is the tag, the amount cut to 100 characters and the state text, followed
            // by the memo when there is one.
            QString line = joinNonEmpty({oneLine(p.amount, 100), p.transferState}, QStringLiteral(" "));
            line = withLabel(p.label, line);
            if (!p.memo.isEmpty())
                line += QStringLiteral(" ") + oneLine(p.memo);
            p.displayText = line;
            return;
        }
        case 2001: {
            p.kind = Kind::RedPacket;
            p.label = kindTag(Kind::RedPacket);
            const int pay = tree.child(app, u"wcpayinfo");
            p.memo = tree.textAt(pay, u"sendertitle");
            // The memo falls back from sendertitle to receivertitle to the description; the amount
            // is kept in p but not shown.
            if (p.memo.isEmpty())
                p.memo = tree.textAt(pay, u"receivertitle");
            if (p.memo.isEmpty())
                p.memo = p.description;
            p.amount = tree.textAt(pay, u"feedesc");
            p.displayText = withLabel(p.label, oneLine(p.memo));
            return;
        }
        default:
            p.kind = Kind::AppOther;
            p.label = kindTag(Kind::AppOther);
            // Unknown subtypes show the tag with the title, or with any title in the tree when
            // <title> is empty.
            p.displayText = withLabel(p.label, title.isEmpty() ? oneLine(tree.anyTitle()) : title);
            return;
    }
}

}  // namespace MessageKinds
