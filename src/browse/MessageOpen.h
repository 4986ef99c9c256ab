#pragma once

#include <QString>
#include <QVariant>

// What a double-click on a message row opens, decided from the row's values alone.
struct MessageOpen {
    enum class Kind { TextWindow, PictureViewer, VoicePlayer, MissingVoice };

    Kind kind = Kind::TextWindow;
    QString text;       // the text window's text
    QString voicePath;  // the voice file, for the player and for the missing-file case

    struct Row {
        QVariant type;
        QVariant content;  // mes0, what the grid shows at position 2
        QVariant message;  // the stored text
        QVariant localId;  // MesLocalID
    };
    // Text, mail and system messages show the grid's text; stickers, calls and system texts show
    // the text as stored (no "@" marks); the kinds read from their XML (links, files, notices, …)
    // show their readable text, which is the grid's.
    static MessageOpen decide(const Row& row, const QString& accountPath, const QString& chatHash);

    static QString missingVoiceText();  // "该条语音丢失，请尝试重新导出！"
};
