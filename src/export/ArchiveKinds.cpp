/*
 * Maps a row's numeric type code to an archive Kind and gives each Kind a fixed ASCII name for the
 * exports. read() sets only the kind, and for some codes the display text; every other field of
 * Parsed keeps its default, such as fileSize -1 and hasCoordinates false. kindName() does not
 * depend on read(): callers read a body first and then name the kind it produced.
 */
#include "export/ArchiveKinds.h"

namespace ArchiveKinds {

// Every listed enumerator has its own name. Kind::Other breaks out of the switch and shares the
// fallback after it, which also covers a value outside the listed enumerators.
QString kindName(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return QStringLiteral("text");
        case Kind::Picture:
            return QStringLiteral("picture");
        case Kind::Voice:
            return QStringLiteral("voice");
        case Kind::Video:
            return QStringLiteral("video");
        case Kind::Sticker:
            return QStringLiteral("sticker");
        case Kind::Call:
            return QStringLiteral("call");
        case Kind::Location:
            return QStringLiteral("location");
        case Kind::Card:
            return QStringLiteral("card");
        case Kind::Link:
            return QStringLiteral("link");
        case Kind::Music:
            return QStringLiteral("music");
        case Kind::MiniProgram:
            return QStringLiteral("mini_program");
        case Kind::ChannelsPost:
            return QStringLiteral("channels_post");
        case Kind::Pat:
            return QStringLiteral("pat");
        case Kind::Quote:
            return QStringLiteral("quote");
        case Kind::File:
            return QStringLiteral("file");
        case Kind::ForwardedRecord:
            return QStringLiteral("forwarded_record");
        case Kind::Transfer:
            return QStringLiteral("transfer");
        case Kind::RedPacket:
            return QStringLiteral("red_packet");
        case Kind::AppOther:
            return QStringLiteral("app");
        case Kind::System:
            return QStringLiteral("system");
        case Kind::Notice:
            return QStringLiteral("notice");
        case Kind::Other:
            break;
    }
    return QStringLiteral("other");
}

// Starts from a default Parsed, so a type code not listed below, for example 999, returns kind
// Other with an empty display text.
Parsed read(int type, const QString& body) {
    Parsed parsed;
    switch (type) {
        // Only type 1 takes the whole body as its display text, unchanged.
        case 1:
            parsed.kind = Kind::Text;
            parsed.displayText = body;
            break;
        case 3:
            parsed.kind = Kind::Picture;
            break;
        case 34:
            parsed.kind = Kind::Voice;
            break;
        // Three type codes share the Video kind.
        case 43:
        case 44:
        case 62:
            parsed.kind = Kind::Video;
            break;
        case 47:
            parsed.kind = Kind::Sticker;
            break;
        case 50:
            parsed.kind = Kind::Call;
            break;
        case 48:
            parsed.kind = Kind::Location;
            break;
        case 42:
            parsed.kind = Kind::Card;
            break;
        case 49:
            parsed.kind = Kind::AppOther;
            break;
        case 35:
        case 37:
        case 40:
            parsed.kind = Kind::Notice;
            // A body whose first non-blank character is '<' is taken as markup and left out, which
            // keeps displayText free of XML. For example, "  <x/>" gives kind Notice with empty
            // text, while "hello" keeps "hello".
            if (!body.trimmed().startsWith(QLatin1Char('<')))
                parsed.displayText = body;
            break;
        case 9999:
        case 10000:
            // Plain text the app wrote itself ("你撤回了一条消息"); XML is left to the reader.
            parsed.kind = Kind::System;
            if (!body.trimmed().startsWith(QLatin1Char('<')))
                parsed.displayText = body;
            break;
        // These two codes are System rows whose body is never shown, even when it is plain text.
        case 10001:
        case 10002:
            parsed.kind = Kind::System;
            break;
        default:
            break;
    }
    return parsed;
}

}  // namespace ArchiveKinds
