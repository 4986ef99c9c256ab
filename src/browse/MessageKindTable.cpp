/*
 * Holds the two constant tables behind MessageKindTable. kEntries maps each known type code to its
 * kind, its grid cells, its media and its flags; kKinds maps each Kind to its machine name, label
 * and tag. Every lookup is a linear scan. For an unknown type, find() returns null and each
 * per-type accessor turns that into an empty or default answer. For a kind missing from kKinds,
 * kindEntry() falls back to the last row. gridColumnsSql() and promptTypesSql() build SQL
 * fragments from the same entries, so the grid statement and the C++ texts cannot drift apart.
 */
#include "browse/MessageKindTable.h"

#include <algorithm>
#include <array>

namespace MessageKindTable {
namespace {

using MessageKinds::Kind;

// In the order of the grid's type cells (the statement lists them so).
constexpr std::array kEntries = {
    Entry{Type::kSticker, Kind::Sticker, u"Emoji", GridText::Prompt, u"@Emoji", false, Media::None, true},
    Entry{Type::kFriendSuggestion, Kind::System, u"系统", GridText::Message, nullptr, false, Media::None,
          false},
    Entry{Type::kPicture, Kind::Picture, u"图片", GridText::Prompt, u"@双击打开图片", false, Media::Picture,
          true},
    Entry{Type::kText, Kind::Text, u"文字", GridText::Message, nullptr, false, Media::None, false},
    Entry{Type::kMail, Kind::System, u"邮件", GridText::Message, nullptr, false, Media::None, false},
    Entry{Type::kVoice, Kind::Voice, u"语音", GridText::Prompt, u"@双击播放语音", false, Media::Voice, true},
    Entry{Type::kCall, Kind::Call, u"视频", GridText::Prompt, u"@视频通话", false, Media::None, true},
    Entry{Type::kSystemText, Kind::System, u"提示", GridText::MarkedMessage, u"@", false, Media::None, false},
    Entry{Type::kFriendRequest, Kind::System, nullptr, GridText::Message, nullptr, false, Media::None, false},
    Entry{Type::kCard, Kind::Card, nullptr, GridText::Message, nullptr, true, Media::None, false},
    Entry{Type::kVideo, Kind::Video, nullptr, GridText::Message, nullptr, true, Media::Video, true},
    Entry{Type::kLocation, Kind::Location, nullptr, GridText::Message, nullptr, true, Media::None, false},
    Entry{Type::kAppMessage, Kind::AppOther, nullptr, GridText::Message, nullptr, true, Media::None, false},
    Entry{Type::kShortVideo, Kind::Video, nullptr, GridText::Message, nullptr, true, Media::Video, true},
    Entry{Type::kCardOfAccount, Kind::Card, nullptr, GridText::Message, nullptr, true, Media::None, false},
    Entry{Type::kNotice, Kind::Notice, nullptr, GridText::Message, nullptr, true, Media::None, false},
};

// One row per Kind: the ASCII id for machine output, the label for exports and the bracketed tag
// used inside other messages; a null label or tag reads as an empty string through text().
struct KindEntry {
    Kind kind;
    const char* name;
    const char16_t* label;
    const char16_t* tag;
};

// Other must stay the last row, because kindEntry() answers with kKinds.back() for any kind it
// does not find; Text and System carry a null tag, so kindTag() gives an empty string for them.
constexpr std::array kKinds = {
    KindEntry{Kind::Text, "text", u"文字", nullptr},
    KindEntry{Kind::Picture, "picture", u"图片", u"[图片]"},
    KindEntry{Kind::Voice, "voice", u"语音", u"[语音]"},
    KindEntry{Kind::Video, "video", u"视频", u"[视频]"},
    KindEntry{Kind::Sticker, "sticker", u"表情", u"[表情]"},
    KindEntry{Kind::Call, "call", u"视频通话", u"[通话]"},
    KindEntry{Kind::Location, "location", u"位置", u"[位置]"},
    KindEntry{Kind::Card, "card", u"名片", u"[名片]"},
    KindEntry{Kind::Link, "link", u"链接", u"[链接]"},
    KindEntry{Kind::Music, "music", u"音乐", u"[音乐]"},
    KindEntry{Kind::MiniProgram, "mini_program", u"小程序", u"[小程序]"},
    KindEntry{Kind::ChannelsPost, "channels_post", u"视频号", u"[视频号]"},
    KindEntry{Kind::Pat, "pat", u"拍一拍", u"[拍一拍]"},
    KindEntry{Kind::Quote, "quote", u"引用", u"[引用]"},
    KindEntry{Kind::File, "file", u"文件", u"[文件]"},
    KindEntry{Kind::ForwardedRecord, "forwarded_record", u"聊天记录", u"[聊天记录]"},
    KindEntry{Kind::Transfer, "transfer", u"转账", u"[转账]"},
    KindEntry{Kind::RedPacket, "red_packet", u"红包", u"[红包]"},
    KindEntry{Kind::AppOther, "app", u"应用消息", u"[应用消息]"},
    KindEntry{Kind::System, "system", u"系统", nullptr},
    KindEntry{Kind::Notice, "notice", u"通知", u"[系统消息]"},
    KindEntry{Kind::Other, "other", u"消息", u"[消息]"},
};

// A kind absent from kKinds gets Other's name, label and tag rather than an error.
const KindEntry& kindEntry(Kind kind) {
    const auto found =
        std::find_if(kKinds.begin(), kKinds.end(), [kind](const KindEntry& e) { return e.kind == kind; });
    return found != kKinds.end() ? *found : kKinds.back();
}

// Null literals mark absent cells and prompts in both tables and become a null QString here.
QString text(const char16_t* literal) {
    return literal ? QString::fromUtf16(literal) : QString();
}

}  // namespace

// Returns a pointer into the static array, valid for the program's whole run; the first entry with
// that type is the one found.
const Entry* find(int type) {
    const auto found =
        std::find_if(kEntries.begin(), kEntries.end(), [type](const Entry& e) { return e.type == type; });
    return found != kEntries.end() ? &*found : nullptr;
}

// Unknown types and Message entries give the body unchanged. A Prompt entry ignores the body: type
// 3 always gives its fixed prompt. A MarkedMessage entry puts the mark in front, so type 10000
// with body "x" gives "@x".
QString gridText(int type, const QString& body) {
    const Entry* entry = find(type);
    if (!entry)
        return body;
    switch (entry->gridText) {
        case GridText::Prompt:
            return text(entry->prompt);
        case GridText::MarkedMessage:
            return text(entry->prompt) + body;
        case GridText::Message:
            break;
    }
    return body;
}

QString typeCell(int type) {
    const Entry* entry = find(type);
    return entry ? text(entry->typeCell) : QString();
}

bool hasPrompt(int type) {
    const Entry* entry = find(type);
    return entry && entry->gridText == GridText::Prompt;
}

bool hasTypeCell(int type) {
    const Entry* entry = find(type);
    // typeCell is a pointer, so this is true exactly for entries whose cell literal is non-null.
    return entry && entry->typeCell;
}

bool readByKind(int type) {
    const Entry* entry = find(type);
    return entry && entry->readByKind;
}

Media media(int type) {
    const Entry* entry = find(type);
    return entry ? entry->media : Media::None;
}

// mes0 gets a when-branch only for Prompt and MarkedMessage entries, and the rest fall to "else
// message"; type 10000, for example, adds " when 10000 then '@'||message". type0 has no else, so
// types without a cell give SQL NULL there.
QString gridColumnsSql() {
    // The content cell lists its types in ascending order, the type cell in the table's.
    std::array<const Entry*, kEntries.size()> byType{};
    // Pointers are sorted, not the entries, because kEntries is constexpr and its own order still
    // drives the type0 column below.
    std::transform(kEntries.begin(), kEntries.end(), byType.begin(), [](const Entry& e) { return &e; });
    std::sort(byType.begin(), byType.end(), [](const Entry* a, const Entry* b) { return a->type < b->type; });
    QString sql = QStringLiteral("(case type");
    for (const Entry* e : byType) {
        if (e->gridText == GridText::Prompt)
            sql += QStringLiteral(" when %1 then '%2'").arg(e->type).arg(text(e->prompt));
        else if (e->gridText == GridText::MarkedMessage)
            sql += QStringLiteral(" when %1 then '%2'||message").arg(e->type).arg(text(e->prompt));
    }
    sql += QStringLiteral(" else message end) as mes0,(case type");
    for (const Entry& e : kEntries) {
        if (e.typeCell)
            sql += QStringLiteral(" when %1 then '%2'").arg(e.type).arg(text(e.typeCell));
    }
    sql += QStringLiteral(" end) as type0");
    return sql;
}

// Table order yields 47, 3, 34, 50; the numeric sort turns that into "(3, 34, 47, 50)".
QString promptTypesSql() {
    QStringList types;
    for (const Entry& e : kEntries) {
        if (e.gridText == GridText::Prompt)
            types.append(QString::number(e.type));
    }
    std::sort(types.begin(), types.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return QLatin1Char('(') + types.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Wrapping as Latin-1 holds because every name in kKinds is plain ASCII.
QString kindName(Kind kind) {
    return QLatin1String(kindEntry(kind).name);
}

QString kindLabel(Kind kind) {
    return text(kindEntry(kind).label);
}

QString kindTag(Kind kind) {
    return text(kindEntry(kind).tag);
}

}  // namespace MessageKindTable
