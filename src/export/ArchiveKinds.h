#pragma once

#include <QList>
#include <QString>

// What the archive exports (JSON, text) learn of a message body: its kind, its display text and
// the facts of its kind. It has the names and meanings of the browse core's message-kinds reader,
// so the exports move to that reader by replacing read() and kindName() here; until then it knows
// the kinds by their type code alone.
namespace ArchiveKinds {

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
// Stable ASCII id: "text", "picture", …, "other".
QString kindName(Kind kind);

struct RecordItem {
    QString sender;
    QString time;
    Kind kind = Kind::Other;
    QString text;
};

struct Parsed {
    Kind kind = Kind::Other;
    QString label;
    QString displayText;  // one readable text, never XML; empty when none is known
    QString title, description, url, sourceName;
    QString fileName, fileExt;
    qint64 fileSize = -1;
    int durationSeconds = -1;
    QString amount, memo;
    QString transferState;
    QString quotedSender, quotedText;
    QList<RecordItem> items;
    QString placeName, address;
    double latitude = 0, longitude = 0;
    bool hasCoordinates = false;
    QString cardUserName, cardNickname, cardAlias;
    QString fromUserName;
};

// type: the row's Type; body: the decoded text without a group prefix. Never returns XML.
Parsed read(int type, const QString& body);

}  // namespace ArchiveKinds
