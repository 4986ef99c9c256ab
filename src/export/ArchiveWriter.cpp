/*
 * Writes one chat's messages as a JSON document or as a plain-text transcript, copying each
 * message's files as it goes. ArchiveWriter::write creates the target's folder and runs a Writer.
 * The Writer emits a head, then one record for each row of an ArchiveRowSource. It collects the
 * bytes in a chunk, writes the chunk to a SaveTarget each time it passes 256 KiB, and commits at
 * the end. Every 512 rows, and once after the last row, it reports the row count and asks whether
 * to stop, throwing JobStopped if so. Files that could not be copied go to the result's missing
 * lists.
 */
#include "export/ArchiveWriter.h"

#include "browse/MessageKindTable.h"
#include "browse/MessageKinds.h"
#include "export/JsonText.h"
#include "export/MediaExport.h"
#include "export/SaveTarget.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// The chunk is written out once it grows past this size. The constructor reserves 64 KiB more as
// room for the row that crosses the limit.
constexpr qsizetype kFlushBytes = 256 * 1024;
// Progress and cancellation are checked when the row count is a multiple of this, for example
// after rows 512 and 1024.
constexpr qint64 kRowsBetweenHooks = 512;

using MessageKinds::Kind;

namespace Type = MessageKindTable::Type;
using MessageKindTable::kindLabel;

// U+2028 and U+2029 count as line breaks too, so names and texts split on them just as on \n and
// \r.
bool lineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

// Whole minutes and zero-padded seconds: 75 gives "1:15" and 600 gives "10:00".
QString durationText(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The message's readable text: the reader's display text without the grid's prompts and marks.
QString readableText(int type, const MessageKinds::Parsed& parsed) {
    // A prompt to double-click ("@双击打开图片") is no text of the message.
    if (MessageKindTable::hasPrompt(type))
        return {};
    // A system text that begins with '@' is shown without that first character.
    if (type == Type::kSystemText && parsed.displayText.startsWith(QLatin1Char('@')))
        return parsed.displayText.mid(1);
    return parsed.displayText;
}

// Builds the bracketed form of a message that is not plain text. Media kinds show their label plus
// either the copy's path or, when there is none, the duration. Files show the file name and the
// path. Every other kind falls through to the readable text.
QString bracket(int type, const MessageKinds::Parsed& parsed, const QString& mediaLink) {
    QString detail;
    switch (parsed.kind) {
        case Kind::Picture:
        case Kind::Voice:
        case Kind::Video:
        case Kind::Sticker:
        case Kind::Call:
            detail = mediaLink;
            // For example, a voice with no copy and 75 seconds gives "[<label> 1:15]".
            if (detail.isEmpty() && parsed.durationSeconds >= 0)
                detail = durationText(parsed.durationSeconds);
            return QLatin1Char('[') + kindLabel(parsed.kind) +
                   (detail.isEmpty() ? QString() : QLatin1Char(' ') + detail) + QLatin1Char(']');
        case Kind::File:
            if (!parsed.fileName.isEmpty())
                return QStringLiteral("[文件 ") + parsed.fileName +
                       (mediaLink.isEmpty() ? QString() : QLatin1Char(' ') + mediaLink) + QLatin1Char(']');
            if (!mediaLink.isEmpty())
                return QStringLiteral("[文件 ") + mediaLink + QLatin1Char(']');
            // A file with neither a name nor a copy falls through to the text form below.
            break;
        default:
            break;
    }
    // "[链接] 标题" reads "[链接 标题]"; a text without a label stands in the brackets as it is.
    const QString text = readableText(type, parsed);
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    // close > 1 needs at least one character between the brackets, so "[]x" is not taken as a
    // label. A newline before the ']' rules it out as well. "[x]" with nothing after it stays
    // "[x]".
    if (text.startsWith(QLatin1Char('[')) && close > 1 && !text.left(close).contains(QLatin1Char('\n'))) {
        const QString rest = text.mid(close + 1).trimmed();
        return text.left(close) + (rest.isEmpty() ? QString() : QLatin1Char(' ') + rest) + QLatin1Char(']');
    }
    // An empty text falls back to the kind's label, as "[<label>]".
    return QLatin1Char('[') + (text.isEmpty() ? kindLabel(parsed.kind) : text) + QLatin1Char(']');
}

// The copies of a message's files, relative to the export's folder; empty where none.
struct Copies {
    QString media;   // the picture, the voice as WAV, the film or the attached file
    QString poster;  // a film's still picture
};

// Copies a message's files; what was not there to copy goes to missing.
Copies copyMedia(MediaExport* media, const ArchiveRow& row, const MessageKinds::Parsed& parsed,
                 ExportManifest::MissingMedia* missing) {
    Copies copies;
    // Without a MediaExport nothing is copied and nothing is counted as missing.
    if (!media)
        return copies;
    const QString id = QString::number(row.localId);
    // Pictures and voices are chosen by the type code's media class; films and files are chosen by
    // the parsed kind.
    const MessageKindTable::Media kind = MessageKindTable::media(row.type);
    if (kind == MessageKindTable::Media::Picture) {
        copies.media = media->ExportPicture(id);
        if (copies.media.isEmpty())
            missing->pictures.append(row.localId);
    } else if (kind == MessageKindTable::Media::Voice) {
        const MediaExport::VoiceLink voice = media->ExportVoice(id, parsed.voiceMs);
        if (voice.outcome == VoiceOutcome::Converted)
            copies.media = voice.link;
        // Missing, or no converter yet; a file too big or that does not decode stays so.
        else if (voice.outcome == VoiceOutcome::Missing || voice.outcome == VoiceOutcome::NoSilkDecoder)
            missing->voices.append(row.localId);
    } else if (parsed.kind == Kind::Video) {
        const MediaExport::VideoLinks links = media->ExportVideo(id);
        copies.media = links.film;
        copies.poster = links.poster;
        // A film counts as missing when either the film or its poster did not copy, even if the
        // other did.
        if (links.film.isEmpty() || links.poster.isEmpty())
            missing->videos.append(row.localId);
    } else if (parsed.kind == Kind::File) {
        copies.media = media->ExportAttachment(id, parsed.fileExt);
        if (copies.media.isEmpty())
            missing->files.append({row.localId, MessageKinds::cleanExtension(parsed.fileExt)});
    }
    return copies;
}

// Writes the decimal digits straight into out without building a QString. 24 characters are enough
// for any qint64, sign included.
void appendNumber(QByteArray& out, qint64 value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// The name is written as given, without escaping. Every caller passes a literal ASCII key.
void key(QByteArray& out, const char* name) {
    out += '"';
    out += name;
    out += "\":";
}

// Each field begins with a comma, so the object it joins must already hold a first member.
void field(QByteArray& out, const char* name, const QString& value) {
    out += ',';
    key(out, name);
    JsonText::appendString(out, value);
}

void fieldIfSet(QByteArray& out, const char* name, const QString& value) {
    if (!value.isEmpty())
        field(out, name, value);
}

// An empty user name is written as null. The display name is always written as a string, even when
// it is empty.
void person(QByteArray& out, const ArchiveWriter::Person& p) {
    out += "{\"user_name\":";
    if (p.userName.isEmpty())
        out += "null";
    else
        JsonText::appendString(out, p.userName);
    out += ",\"display_name\":";
    JsonText::appendString(out, p.displayName);
    out += '}';
}

// Appends only the facts the parser set: empty strings and negative sizes or durations are left
// out. A grouped fact (quoted, items, location, card) appears as soon as any part of it is set.
void facts(QByteArray& out, const MessageKinds::Parsed& parsed) {
    fieldIfSet(out, "title", parsed.title);
    fieldIfSet(out, "description", parsed.description);
    fieldIfSet(out, "url", parsed.url);
    fieldIfSet(out, "source", parsed.sourceName);
    fieldIfSet(out, "file_name", parsed.fileName);
    fieldIfSet(out, "file_ext", parsed.fileExt);
    if (parsed.fileSize >= 0)
        out += ",\"file_size\":" + QByteArray::number(parsed.fileSize);
    if (parsed.durationSeconds >= 0)
        out += ",\"duration\":" + QByteArray::number(parsed.durationSeconds);
    fieldIfSet(out, "amount", parsed.amount);
    fieldIfSet(out, "memo", parsed.memo);
    fieldIfSet(out, "transfer_state", parsed.transferState);
    if (!parsed.quotedSender.isEmpty() || !parsed.quotedText.isEmpty()) {
        out += ",\"quoted\":{\"sender\":";
        JsonText::appendString(out, parsed.quotedSender);
        out += ",\"text\":";
        JsonText::appendString(out, parsed.quotedText);
        out += '}';
    }
    if (!parsed.items.isEmpty()) {
        out += ",\"items\":[";
        for (qsizetype i = 0; i < parsed.items.size(); ++i) {
            const MessageKinds::RecordItem& item = parsed.items.at(i);
            if (i > 0)
                out += ',';
            out += "{\"sender\":";
            JsonText::appendString(out, item.sender);
            field(out, "time", item.time);
            field(out, "kind", MessageKinds::kindName(item.kind));
            field(out, "text", item.text);
            out += '}';
        }
        out += ']';
        // items_left_off is only written together with a non-empty items list.
        if (parsed.itemsLeftOff > 0)
            out += ",\"items_left_off\":" + QByteArray::number(parsed.itemsLeftOff);
    }
    if (!parsed.placeName.isEmpty() || !parsed.address.isEmpty() || parsed.hasCoordinates) {
        out += ",\"location\":{\"name\":";
        JsonText::appendString(out, parsed.placeName);
        field(out, "address", parsed.address);
        if (parsed.hasCoordinates) {
            // 'g' with 12 significant digits writes 39.9042 as 39.9042 and not as a long binary
            // expansion.
            out += ",\"latitude\":" + QByteArray::number(parsed.latitude, 'g', 12);
            out += ",\"longitude\":" + QByteArray::number(parsed.longitude, 'g', 12);
        }
        out += '}';
    }
    if (!parsed.cardUserName.isEmpty() || !parsed.cardNickname.isEmpty()) {
        out += ",\"card\":{\"user_name\":";
        JsonText::appendString(out, parsed.cardUserName);
        field(out, "nickname", parsed.cardNickname);
        field(out, "alias", parsed.cardAlias);
        out += '}';
    }
}

// Holds the state of one run: the options and hooks it borrows by reference, the output target,
// the pending chunk, the result, and JSON fragments that are built once and reused on every row.
class Writer {
  public:
    Writer(const ArchiveWriter::Options& options, MediaExport* media, const ArchiveWriter::Hooks& hooks)
        : m_options(options), m_media(media), m_hooks(hooks), m_target(options.path) {
        m_chunk.reserve(kFlushBytes + 64 * 1024);
        // What repeats on every row is made once.
        person(m_ownerJson, m_options.owner);
        person(m_chatJson, m_options.chat);
        // Builds one ready-made ",\"kind\":…" fragment for each enumerator, indexed by the
        // enumerator's value. This relies on Other being the last enumerator of Kind.
        for (int kind = 0; kind <= int(Kind::Other); ++kind) {
            m_kindJson[size_t(kind)] = ",\"kind\":";
            JsonText::appendString(m_kindJson[size_t(kind)], MessageKinds::kindName(Kind(kind)));
        }
    }

    // The head is written before any row is read. commit() is reached only if no hook asked to
    // stop and no read threw an exception.
    ArchiveWriter::Result run(ArchiveRowSource& rows) {
        if (m_options.format == ArchiveWriter::Format::Json)
            jsonHead();
        else
            textHead(rows.rowCount());
        ArchiveRow row;
        while (rows.next(&row)) {
            if (m_options.format == ArchiveWriter::Format::Json)
                jsonRow(row);
            else
                textRow(row);
            // add() runs after the record is written, so while a row is being written
            // m_result.rows still counts only the rows before it.
            m_result.add(row.createTime, row.localId);
            if (m_chunk.size() > kFlushBytes)
                flush();
            if (m_result.rows % kRowsBetweenHooks == 0)
                progress();
        }
        if (m_options.format == ArchiveWriter::Format::Json)
            m_chunk += m_result.rows ? "\n]}\n" : "]}\n";
        progress();
        flush();
        m_target.commit();
        return m_result;
    }

  private:
    // rowsDone is reported before cancelled is asked, so the last count is delivered even when the
    // run stops.
    void progress() {
        if (m_hooks.rowsDone)
            m_hooks.rowsDone(m_result.rows);
        if (m_hooks.cancelled && m_hooks.cancelled())
            throw JobStopped();
    }
    void flush() {
        m_target.write(m_chunk);
        m_chunk.clear();
    }

    // The chat person is written, then its closing brace is chopped off so the kind member joins
    // the same object, for example {"user_name":null,"display_name":"A","kind":"group"}.
    void jsonHead() {
        m_chunk += "{\"format\":\"talvik-chat\",\"version\":1,\"part\":" + QByteArray::number(m_options.part);
        m_chunk += ",\"chat\":";
        person(m_chunk, m_options.chat);
        m_chunk.chop(1);
        m_chunk += m_options.group ? ",\"kind\":\"group\"}" : ",\"kind\":\"one_to_one\"}";
        m_chunk += ",\"owner\":";
        person(m_chunk, m_options.owner);
        m_chunk += ",\"messages\":[";
    }

    // Sent rows get the owner. In a group, a received row whose trimmed shown name is non-empty
    // and not "对方" gets that name, written untrimmed, with a null user name. Every other received
    // row is attributed to the chat person.
    void sender(const ArchiveRow& row) {
        if (row.des == 0) {
            m_chunk += m_ownerJson;
            return;
        }
        const QString shown = row.sender.trimmed();
        if (m_options.group && !shown.isEmpty() && shown != QStringLiteral("对方")) {
            m_chunk += "{\"user_name\":null,\"display_name\":";
            JsonText::appendString(m_chunk, row.sender);
            m_chunk += '}';
            return;
        }
        m_chunk += m_chatJson;
    }

    void jsonRow(const ArchiveRow& row) {
        const MessageKinds::Parsed parsed = MessageKinds::read(row.type, row.body);
        const Copies copies = copyMedia(m_media, row, parsed, &m_result.missing);
        // The first record has no leading comma because the count does not yet include this row.
        m_chunk += m_result.rows ? ",\n{\"id\":" : "\n{\"id\":";
        appendNumber(m_chunk, row.localId);
        m_chunk += ",\"server_id\":";
        if (row.serverId.isEmpty())
            m_chunk += "null";
        else
            JsonText::appendString(m_chunk, row.serverId);
        m_chunk += ",\"time\":\"";
        m_time.appendIso(m_chunk, row.createTime);
        m_chunk += "\",\"timestamp\":";
        appendNumber(m_chunk, row.createTime);
        m_chunk +=
            row.des == 0 ? ",\"direction\":\"sent\",\"sender\":" : ",\"direction\":\"received\",\"sender\":";
        sender(row);
        // Looks up the fragment by the parsed kind's value among those built in the constructor.
        m_chunk += m_kindJson[size_t(parsed.kind)];
        m_chunk += ",\"type\":";
        appendNumber(m_chunk, row.type);
        field(m_chunk, "type_label", row.typeLabel);
        field(m_chunk, "text", readableText(row.type, parsed));
        facts(m_chunk, parsed);
        fieldIfSet(m_chunk, "media", copies.media);
        fieldIfSet(m_chunk, "poster", copies.poster);
        m_chunk += '}';
    }

    // count is the source's rowCount(), taken before any row is read. The time line is left out
    // when count is zero.
    void textHead(qint64 count) {
        const auto line = [this](const QString& text) {
            JsonText::appendUtf8(m_chunk, text);
            m_chunk += '\n';
        };
        // A person shows as "display (user)" unless the user name is empty or equal to the display
        // name.
        const auto named = [](const ArchiveWriter::Person& p) {
            return p.userName.isEmpty() || p.userName == p.displayName
                       ? p.displayName
                       : QStringLiteral("%1 (%2)").arg(p.displayName, p.userName);
        };
        line(QStringLiteral("聊天：") + named(m_options.chat) +
             (m_options.group ? QStringLiteral("（群聊）") : QString()));
        line(QStringLiteral("导出者：") + named(m_options.owner));
        if (count > 0)
            line(QStringLiteral("时间：%1 至 %2")
                     .arg(m_time.minutes(m_options.firstTime), m_time.minutes(m_options.lastTime)));
        line(QStringLiteral("消息数：%1").arg(count));
        if (m_options.part > 1)
            line(QStringLiteral("续第 %1 部分").arg(m_options.part));
        m_chunk += '\n';
    }

    // Follows the same rule as sender(), but falls back to "我" or "对方" when the option's display
    // name is empty.
    QString senderName(const ArchiveRow& row) const {
        if (row.des == 0)
            return m_options.owner.displayName.isEmpty() ? QStringLiteral("我") : m_options.owner.displayName;
        const QString shown = row.sender.trimmed();
        if (m_options.group && !shown.isEmpty() && shown != QStringLiteral("对方"))
            return row.sender;
        return m_options.chat.displayName.isEmpty() ? QStringLiteral("对方") : m_options.chat.displayName;
    }

    void textRow(const ArchiveRow& row) {
        const MessageKinds::Parsed parsed = MessageKinds::read(row.type, row.body);
        // Plain text messages are written as their display text. Every other kind goes through
        // bracket() with the copied file's path, so the files are copied here as a side effect; a
        // film's poster is copied but not named.
        const QString text =
            parsed.kind == Kind::Text
                ? parsed.displayText
                : bracket(row.type, parsed, copyMedia(m_media, row, parsed, &m_result.missing).media);
        // Each record is the time to the minute, two spaces, a one-line name, ": ", and then the
        // text.
        m_time.appendMinutes(m_chunk, row.createTime);
        m_chunk += "  ";
        // A name is one line, or its rest would read as a continuation of the message.
        const QString name = senderName(row);
        if (std::any_of(name.cbegin(), name.cend(), lineBreak)) {
            QString oneLine = name;
            std::replace_if(oneLine.begin(), oneLine.end(), lineBreak, QLatin1Char(' '));
            JsonText::appendUtf8(m_chunk, oneLine);
        } else {
            JsonText::appendUtf8(m_chunk, name);
        }
        m_chunk += ": ";
        // Continuation lines are indented, so every message starts a line with its time.
        qsizetype start = 0;
        bool first = true;
        // Writes each piece between line breaks on a line of its own. An empty text still writes
        // one empty line, and a trailing break adds one more empty indented line. For example,
        // "a\r\nb" gives "a" and then "    b".
        for (;;) {
            qsizetype end = start;
            while (end < text.size() && !lineBreak(text.at(end)))
                ++end;
            if (!first)
                m_chunk += "    ";
            JsonText::appendUtf8(m_chunk, QStringView(text).mid(start, end - start));
            m_chunk += '\n';
            first = false;
            if (end >= text.size())
                break;
            // "\r\n" is one line break.
            if (text.at(end) == QLatin1Char('\r') && end + 1 < text.size() &&
                text.at(end + 1) == QLatin1Char('\n'))
                ++end;
            start = end + 1;
        }
    }

    const ArchiveWriter::Options& m_options;
    MediaExport* m_media;
    const ArchiveWriter::Hooks& m_hooks;
    SaveTarget m_target;
    QByteArray m_chunk;
    LocalTimeText m_time;
    ArchiveWriter::Result m_result;
    QByteArray m_ownerJson;
    QByteArray m_chatJson;
    std::array<QByteArray, size_t(Kind::Other) + 1> m_kindJson;
};

}  // namespace

ArchiveWriter::Result ArchiveWriter::write(const Options& options, ArchiveRowSource& rows, MediaExport* media,
                                           const Hooks& hooks) {
    // Creates the file's parent folder before the Writer's SaveTarget is built on options.path.
    QDir().mkpath(QFileInfo(options.path).absolutePath());
    Writer writer(options, media, hooks);
    return writer.run(rows);
}

// Gives the bracketed form of one message without copying any files. The caller supplies the media
// link, or an empty one for none.
QString ArchiveWriter::bracketText(int type, const QString& body, const QString& mediaLink) {
    return bracket(type, MessageKinds::read(type, body), mediaLink);
}
