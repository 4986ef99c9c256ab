/*
 * Builds the HTML block for one parsed message kind: append switches on the kind, and most kinds
 * get a div whose class names the kind. Kinds without a case hand their display text to the
 * caller's appendText. appendSpan and appendDiv drop fields that are blank after trimming, so
 * missing fields leave no empty elements. Web addresses go through appendWebLink, which falls back
 * to escaped text when MessageKinds::isWebUrl refuses them. The Media links point at copies made
 * elsewhere; an empty one leads to a notice span or to no element at all.
 */
#include "export/KindBlocks.h"

#include "export/HtmlEscape.h"

namespace KindBlocks {

namespace {

using MessageKinds::Kind;

// Text that is blank after trimming writes nothing; the trimmed text is escaped, while cssClass
// goes in unescaped, so callers pass only literal names.
void appendSpan(QString& out, const char* cssClass, const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    out += QStringLiteral("<span class=\"") + QLatin1String(cssClass) + QStringLiteral("\">");
    appendHtmlEscaped(out, text.trimmed());
    out += QStringLiteral("</span>");
}

// The block-level twin of appendSpan, with the same blank rule and trimming.
void appendDiv(QString& out, const char* cssClass, const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    out += QStringLiteral("<div class=\"") + QLatin1String(cssClass) + QStringLiteral("\">");
    appendHtmlEscaped(out, text.trimmed());
    out += QStringLiteral("</div>");
}

// Minutes and two-digit seconds with no hour field: 125 gives "2:05", 3725 gives "62:05".
QString clock(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A blank title falls back to displayText; the ktitle div is written even when both are blank, and
// a url isWebUrl refuses leaves the title as plain text.
void appendCard(QString& out, const MessageKinds::Parsed& p, const char* cssClass) {
    out += QStringLiteral("<div class=\"kind ") + QLatin1String(cssClass) + QStringLiteral("\">");
    appendSpan(out, "klabel", p.label);
    out += QStringLiteral("<div class=\"ktitle\">");
    const QString title = p.title.trimmed().isEmpty() ? p.displayText : p.title;
    appendWebLink(out, p.url, title.trimmed());
    out += QStringLiteral("</div>");
    appendDiv(out, "kdesc", p.description);
    appendDiv(out, "ksource", p.sourceName);
    out += QStringLiteral("</div>");
}

// The top call passes depth 1 and an item nests only while depth is below kMaxRecordDepth, so with
// 4 there are at most four nested lists; past that an item shows its own text only.
void appendItems(QString& out, const MessageKinds::Parsed& record, int depth) {
    out += QStringLiteral("<ul class=\"kitems\">");
    for (const MessageKinds::RecordItem& item : record.items) {
        out += QStringLiteral("<li>");
        appendSpan(out, "ksender", item.sender);
        appendSpan(out, "time", item.time);
        // Item text is neither trimmed nor skipped when empty, unlike the sender and time spans.
        out += QStringLiteral("<div class=\"ktext\">");
        if (item.kind == Kind::Link && MessageKinds::isWebUrl(item.url))
            appendWebLink(out, item.url, item.text);
        else
            appendHtmlEscaped(out, item.text);
        out += QStringLiteral("</div>");
        // The nested body is parsed only when it will be expanded, so too-deep records cost no
        // parsing.
        if (!item.nestedRecord.isEmpty() && depth < kMaxRecordDepth)
            appendItems(out, MessageKinds::readForwardedRecord(item.nestedRecord), depth + 1);
        out += QStringLiteral("</li>");
    }
    // A positive itemsLeftOff adds a single ellipsis item, whatever the count.
    if (record.itemsLeftOff > 0)
        out += QStringLiteral("<li>…</li>");
    out += QStringLiteral("</ul>");
}

// Unlike appendSpan, the notice is written even when blank.
void appendMissing(QString& out, const QString& text) {
    out += QStringLiteral("<span class=\"noex\">");
    appendHtmlEscaped(out, text);
    out += QStringLiteral("</span>");
}

}  // namespace

// Both the href and a fallback label use the trimmed url; an empty text shows the address itself.
// The new tab opens with noopener noreferrer.
void appendWebLink(QString& out, const QString& url, const QString& text) {
    if (!MessageKinds::isWebUrl(url)) {
        appendHtmlEscaped(out, text);
        return;
    }
    out += QStringLiteral("<a href=\"");
    appendHtmlEscaped(out, url.trimmed());
    out += QStringLiteral("\" target=\"_blank\" rel=\"noopener noreferrer\">");
    appendHtmlEscaped(out, text.isEmpty() ? url.trimmed() : text);
    out += QStringLiteral("</a>");
}

// Fixed six decimals, e.g. 31.2 becomes "31.200000"; arg fills both %1 and both %2, so the marker
// and the zoom-16 view share the same point.
QString mapUrl(double latitude, double longitude) {
    const QString lat = QString::number(latitude, 'f', 6);
    const QString lon = QString::number(longitude, 'f', 6);
    return QStringLiteral("https://www.openstreetmap.org/?mlat=%1&mlon=%2#map=16/%1/%2").arg(lat, lon);
}

void append(QString& out, const MessageKinds::Parsed& p, const Media& media, const AppendText& appendText) {
    switch (p.kind) {
        case Kind::Link:
        case Kind::Music:
        case Kind::MiniProgram:
        case Kind::ChannelsPost:
            // Link maps to klink, Music to kmusic, MiniProgram and ChannelsPost share kapp.
            appendCard(out, p, p.kind == Kind::Link ? "klink" : p.kind == Kind::Music ? "kmusic" : "kapp");
            return;
        case Kind::File: {
            out += QStringLiteral("<div class=\"kind kfile\">");
            appendSpan(out, "klabel", p.label);
            // A blank file name falls back to the title.
            const QString name = p.fileName.trimmed().isEmpty() ? p.title : p.fileName;
            out += QStringLiteral("<span class=\"kname\">");
            // The download anchor appears only when a copy exists; otherwise the name is plain
            // text.
            if (!media.attachment.isEmpty()) {
                // The copy's own name, made from the message number; the title is only shown.
                out += QStringLiteral("<a href=\"");
                appendHtmlEscaped(out, media.attachment);
                out += QStringLiteral("\" download=\"\">");
                appendHtmlEscaped(out, name.trimmed());
                out += QStringLiteral("</a>");
            } else {
                appendHtmlEscaped(out, name.trimmed());
            }
            out += QStringLiteral("</span>");
            // A negative size shows no size span.
            if (p.fileSize >= 0)
                appendSpan(out, "ksize",
                           QStringLiteral("(") + MessageKinds::sizeText(p.fileSize) + QLatin1Char(')'));
            // With no copy, filesWanted picks which notice is shown: one for a file that was
            // wanted but not found, another for an export told not to carry files.
            if (media.attachment.isEmpty())
                appendMissing(out, media.filesWanted ? QStringLiteral("文件不在记录文件夹中")
                                                     : QStringLiteral("您没有选择导出文件！"));
            out += QStringLiteral("</div>");
            return;
        }
        case Kind::Quote: {
            // The reply goes through appendText, so face codes become pictures there; the quoted
            // text below is only escaped.
            appendText(out, p.title.trimmed().isEmpty() ? p.label : p.title.trimmed());
            out += QStringLiteral("<blockquote class=\"kquote\">");
            appendSpan(out, "ksender", p.quotedSender);
            out += QStringLiteral("<div class=\"ktext\">");
            appendHtmlEscaped(out, p.quotedText);
            out += QStringLiteral("</div></blockquote>");
            return;
        }
        case Kind::ForwardedRecord:
            out += QStringLiteral("<div class=\"kind krecord\">");
            appendSpan(out, "klabel", p.label);
            appendSpan(out, "ktitle", p.title);
            // Depth 1 is the outer list of the record.
            appendItems(out, p, 1);
            out += QStringLiteral("</div>");
            return;
        case Kind::Video: {
            out += QStringLiteral("<div class=\"kind kvideo\">");
            // A film gives a video element with preload none and the poster if copied; a poster
            // alone gives a still picture; neither gives no media element.
            if (!media.film.isEmpty()) {
                out += QStringLiteral("<video controls preload=\"none\"");
                if (!media.poster.isEmpty()) {
                    out += QStringLiteral(" poster=\"");
                    appendHtmlEscaped(out, media.poster);
                    out += QLatin1Char('"');
                }
                out += QStringLiteral(" src=\"");
                appendHtmlEscaped(out, media.film);
                out += QStringLiteral("\"></video>");
            } else if (!media.poster.isEmpty()) {
                out += QStringLiteral("<img src=\"");
                appendHtmlEscaped(out, media.poster);
                out += QStringLiteral("\" class=\"pic\" alt=\"\" />");
            }
            out += QStringLiteral("<div>");
            appendSpan(out, "klabel", p.label);
            if (p.durationSeconds >= 0)
                appendSpan(out, "ksize", clock(p.durationSeconds));
            // "Not wanted" takes precedence; with files wanted, a poster copied without its film
            // still shows the missing-film notice.
            if (!media.filesWanted)
                appendMissing(out, QStringLiteral("您没有选择导出视频！"));
            else if (media.film.isEmpty())
                appendMissing(out, QStringLiteral("视频文件不在记录文件夹中"));
            out += QStringLiteral("</div></div>");
            return;
        }
        case Kind::Location: {
            out += QStringLiteral("<div class=\"kind klocation\">");
            appendSpan(out, "klabel", p.label);
            appendDiv(out, "ktitle", p.placeName);
            appendDiv(out, "kdesc", p.address);
            if (!media.mapPicture.isEmpty()) {
                out += QStringLiteral("<img src=\"");
                appendHtmlEscaped(out, media.mapPicture);
                out += QStringLiteral("\" class=\"pic\" alt=\"\" />");
            }
            // The coordinates are shown with six decimals and linked through mapUrl and
            // appendWebLink.
            if (p.hasCoordinates) {
                const QString coordinates = QString::number(p.latitude, 'f', 6) + QStringLiteral(", ") +
                                            QString::number(p.longitude, 'f', 6);
                out += QStringLiteral("<div class=\"ksource\">");
                appendWebLink(out, mapUrl(p.latitude, p.longitude),
                              coordinates + QStringLiteral(" 在地图中查看"));
                out += QStringLiteral("</div>");
            }
            out += QStringLiteral("</div>");
            return;
        }
        case Kind::Transfer:
        case Kind::RedPacket:
            out += QStringLiteral("<div class=\"kind kpay\">");
            appendSpan(out, "klabel", p.label);
            // A transfer shows amount, state and memo; a red packet shows its memo, or displayText
            // when the memo is blank.
            if (p.kind == Kind::Transfer) {
                appendSpan(out, "kamount", p.amount);
                appendSpan(out, "kstate", p.transferState);
                appendDiv(out, "kdesc", p.memo);
            } else {
                appendDiv(out, "ktitle", p.memo.trimmed().isEmpty() ? p.displayText : p.memo);
            }
            out += QStringLiteral("</div>");
            return;
        // Any other kind is plain display text through the caller's appendText.
        default:
            appendText(out, p.displayText);
            return;
    }
}

}  // namespace KindBlocks
