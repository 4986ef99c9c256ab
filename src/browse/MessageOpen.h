#pragma once

#include "browse/MessageKinds.h"

#include <QString>
#include <QVariant>

// What a double-click on a message row opens, decided from the row's values alone.
struct MessageOpen {
    enum class Kind {
        TextWindow,
        PictureViewer,
        VoicePlayer,
        MissingVoice,
        VideoPlayer,      // the video window finds the film and the still picture by localId
        File,             // attachmentPath: the file in the record folder, to open or copy
        MissingFile,      // a file message whose file is not in the record folder (or may not be used)
        Link,             // a link, music or mini program with a web address (parsed.url)
        ForwardedRecord,  // parsed.items
        Location          // parsed: place, address, coordinates
    };

    Kind kind = Kind::TextWindow;
    QString text;       // the text window's text
    QString voicePath;  // the voice file, for the player and for the missing-file case
    QString localId;    // the video message's MesLocalID
    QString attachmentPath;
    MessageKinds::Parsed parsed;  // the message read, for the kinds that open more than a text

    struct Row {
        QVariant type;
        QVariant content;  // mes0, what the grid shows at position 2
        QVariant message;  // the stored text (decoded, without a group prefix)
        QVariant localId;  // MesLocalID
    };
    // Text, mail and system messages show the grid's text; stickers, calls and system texts show
    // the text as stored (no "@" marks); the kinds the message reader knows (video, file, link,
    // forwarded record, location…) open their own window or box, and any other of them shows its
    // readable text, never XML; other types show the grid's text.
    static MessageOpen decide(const Row& row, const QString& accountPath, const QString& chatHash);

    // The attachment of a file message in the record folder: OpenData/<hash>/<id>.<extension>, with
    // the extension cleaned (or "dat" when none is left, as the app names such files); empty when it
    // is missing, a symbolic link, or not inside the account folder.
    static QString attachmentFile(const QString& accountPath, const QString& chatHash, const QString& localId,
                                  const QString& extension);
    // The name a saved copy gets by default: the title without characters no file name may hold, with
    // the file's extension added when the title lacks it; the local id when nothing is left.
    static QString copyName(const MessageKinds::Parsed& file, const QString& localId);
    // Copies the record folder's file to target through a temporary file beside it; false when the
    // copy could not be written (target is then untouched).
    static bool saveCopy(const QString& source, const QString& target);

    // The box texts.
    static QString missingVoiceText();  // "该条语音丢失，请尝试重新导出！"
    static QString missingFileText(const MessageKinds::Parsed& file);  // "该文件不在记录文件夹中：" + name
    static QString fileQuestion(const MessageKinds::Parsed& file);  // name (size), then the choice
    static QString copyFailedText();                                // "保存文件失败"
    static QString linkQuestion(const MessageKinds::Parsed& link);  // title, address, the question
    static QString locationText(const MessageKinds::Parsed& location);
    // A web map at the coordinates (https); empty without coordinates.
    static QString mapUrl(const MessageKinds::Parsed& location);
};
