#pragma once

#include <QList>
#include <QString>

// Reads a message body by its type: what kind of message it is, the label of its type cell, one
// readable text for the grid, the text window and the exports, and the facts a window or an export
// needs. Stored XML is read by BoundedXml under fixed bounds (input size, depth, element count,
// forwarded items); a document type declaration ends the reading, so no entity beyond XML's own
// five is ever expanded. Whatever the input, the result holds no XML: a damaged
// body gives the best title found, else a fixed label.
namespace MessageKinds {

enum class Kind {
    Text,
    Picture,
    Voice,
    Video,
    Sticker,
    Call,
    Location,
    Card,
    Link,
    Music,
    MiniProgram,
    ChannelsPost,
    Pat,
    Quote,
    File,
    ForwardedRecord,
    Transfer,
    RedPacket,
    AppOther,
    System,
    Notice,
    Other
};

// Stable ASCII id ("text", "picture", …, "app", "system", "notice", "other") for machine-read output.
QString kindName(Kind kind);

struct RecordItem {
    QString sender;
    QString time;
    Kind kind = Kind::Other;
    QString text;
    // For the window that lists the items: a link's address, a file's extension and the id that
    // names the item's media file, and a nested record's own <recordinfo> text (read it with
    // readForwardedRecord()).
    QString url;
    QString dataId;
    QString fileExt;
    QString nestedRecord;
};

struct Parsed {
    Kind kind = Kind::Other;
    // The type cell of the kinds the grid had no label for ("[链接]", "[文件]", "[视频]", …); empty
    // for the types whose label already exists.
    QString label;
    QString displayText;  // one readable text, never XML
    QString title, description, url, sourceName;
    QString fileName, fileExt;
    qint64 fileSize = -1;
    int durationSeconds = -1;
    // A voice message's stated length (<voicemsg voicelength="ms">), -1 when it states none that
    // is a plain number: the rule of VoiceFormat::statedMilliseconds.
    qint64 voiceMs = -1;
    QString amount, memo;
    QString transferState;  // "发起转账", "已收款", "已退还" or empty when the record does not say
    QString quotedSender, quotedText;
    int quotedType = 0;  // the quoted message's type, 0 when unknown
    QList<RecordItem> items;
    qsizetype itemsLeftOff = 0;  // forwarded items beyond the bound, shown as "…"
    QString placeName, address;
    double latitude = 0, longitude = 0;
    bool hasCoordinates = false;
    QString cardUserName, cardNickname, cardAlias;
    QString fromUserName;  // <fromusername> of an app message (or a video's), for group senders
    int appType = 0;       // the <type> of an app message (type 49), 0 when absent
    // True when the body was cut at the input bound, nested too deep or not well-formed: the
    // result holds what was read before that point.
    bool incomplete = false;
};

// type: the row's Type; body: the message text after decoding and after the group "<member>:\n"
// prefix was taken off. Never throws, never returns XML, bounded in depth and size.
Parsed read(int type, const QString& body);

// The same display text as read(type, body).displayText, for callers that need nothing else
// (search, exports); for type 1 it is the body itself.
QString displayText(int type, const QString& body);

// The words a search over this message looks at: what the grid shows and the facts behind it
// (whole titles and descriptions, file names, quoted text, the items of a record), no markup.
QString searchableText(const Parsed& parsed);

// The items of a forwarded record's <recordinfo> text (a nested record, RecordItem::nestedRecord).
Parsed readForwardedRecord(const QString& recordInfo);

// The short text of a message kind inside another one (a quote, a forwarded item): "[图片]", or
// "[链接] " and the title, or the text itself.
QString shortText(int type, const QString& body);

// A file size for people: "512 B", "1.5 KB", … "2.0 TB".
QString sizeText(qint64 bytes);

// True for an http or https address: only those may become links or be opened.
bool isWebUrl(const QString& url);

// A file extension from a record, safe to put into a file name: letters and digits only, at most
// 16 of them; empty when nothing is left.
QString cleanExtension(const QString& ext);

// Input bounds.
inline constexpr qsizetype kMaxXmlChars = 1024 * 1024;
inline constexpr int kMaxDepth = 64;
inline constexpr qsizetype kMaxRecordItems = 1000;
inline constexpr qsizetype kMaxFieldChars = 4096;

}  // namespace MessageKinds
