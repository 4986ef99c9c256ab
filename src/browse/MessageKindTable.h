#pragma once

#include "browse/MessageKinds.h"

#include <QString>

// The one table of message types: for each type code the kind it reads as, the grid's type cell
// and content prompt, whether the kind reader makes its text from the body, which media file it
// has and whether its tag alone stands for it inside another message; and for each kind its
// machine name, label and tag.
// The grid's statement, the row texts, the exports and the search take what they need from here.
namespace MessageKindTable {

// The type codes the program tells apart (the row's Type).
namespace Type {
inline constexpr int kText = 1;
inline constexpr int kPicture = 3;
inline constexpr int kVoice = 34;
inline constexpr int kMail = 35;
inline constexpr int kFriendRequest = 37;
inline constexpr int kFriendSuggestion = 40;
inline constexpr int kCard = 42;
inline constexpr int kVideo = 43;
inline constexpr int kSticker = 47;
inline constexpr int kLocation = 48;
inline constexpr int kAppMessage = 49;
inline constexpr int kCall = 50;
inline constexpr int kShortVideo = 62;
inline constexpr int kCardOfAccount = 66;
inline constexpr int kSystemText = 10000;
inline constexpr int kNotice = 10002;
}  // namespace Type

// The file a message of that type has beside the database.
enum class Media { None, Picture, Voice, Video };

// How the grid's content cell (mes0) shows a type.
enum class GridText {
    Message,        // the stored message
    Prompt,         // a fixed prompt to double-click instead ("@双击打开图片")
    MarkedMessage,  // the stored message after "@" (tips of the system)
};

struct Entry {
    int type = 0;
    MessageKinds::Kind kind = MessageKinds::Kind::Other;  // before the body is read (49: by its body)
    const char16_t* typeCell = nullptr;                   // the grid's type cell (type0); nullptr: none
    GridText gridText = GridText::Message;
    const char16_t* prompt = nullptr;  // Prompt: the prompt; MarkedMessage: the mark
    // The kind reader makes the row's text from the body (XML): the grid's text is no help.
    bool readByKind = false;
    Media media = Media::None;
    // Inside a quote or a record the kind's tag alone stands for it ("[图片]"); else it is read.
    bool tagOnly = false;
};

// The entry of a type; nullptr for a type the table does not know.
const Entry* find(int type);

// The content prompt of a type as the grid shows it ("@双击打开图片"), the body after its mark, or the
// body itself.
QString gridText(int type, const QString& body);
// The grid's type cell (type0) of a type; empty when it has none.
QString typeCell(int type);
// A fixed prompt stands in the grid instead of anything the message says.
bool hasPrompt(int type);
// True for the types whose grid texts the statement already makes (those with a type cell).
bool hasTypeCell(int type);
bool readByKind(int type);
Media media(int type);

// "(case type when 3 then '@双击打开图片' … end) as mes0,(case type when 47 then 'Emoji' … end) as
// type0": the grid statement's two columns made from the table.
QString gridColumnsSql();
// The prompt types as an SQL list, "(3, 34, 47, 50)".
QString promptTypesSql();

// A kind's stable ASCII name ("text", "picture", …), its label in the exports ("文字", …) and its
// tag in the texts of the message reader ("[图片]", "[系统消息]"; empty for text and the system's).
QString kindName(MessageKinds::Kind kind);
QString kindLabel(MessageKinds::Kind kind);
QString kindTag(MessageKinds::Kind kind);

}  // namespace MessageKindTable
