#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>
#include <QStringList>

// A chat export in JSON (a chat's file, or an account export's index.json) read back by Qt's
// parser into what the tests assert on. A file that does not parse reads as an empty document
// whose error says why, so a test checks that with one assertion and the rest fail plainly.
struct JsonArchive {
    QJsonObject root;
    QString error;  // empty when the bytes parsed

    static JsonArchive parse(const QByteArray& bytes) {
        JsonArchive archive;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            archive.error = parseError.errorString();
        else
            archive.root = doc.object();
        return archive;
    }

    static JsonArchive read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            JsonArchive archive;
            archive.error = "cannot read " + path;
            return archive;
        }
        return parse(file.readAll());
    }

    bool parsed() const { return error.isEmpty(); }
    QJsonObject chat() const { return root.value("chat").toObject(); }
    QJsonArray messages() const { return root.value("messages").toArray(); }
    // The part a file holds when an update added it (absent in a chat's first file).
    int part() const { return root.value("part").toInt(); }
    // The chats an index.json lists.
    QJsonArray chats() const { return root.value("chats").toArray(); }

    // Each message's text, in the file's order.
    QStringList texts() const {
        QStringList texts;
        for (const QJsonValue& message : messages())
            texts << message.toObject().value("text").toString();
        return texts;
    }

    // The messages by their local id.
    QHash<qint64, QJsonObject> byId() const {
        QHash<qint64, QJsonObject> found;
        for (const QJsonValue& message : messages())
            found.insert(message.toObject().value("id").toInteger(), message.toObject());
        return found;
    }
};

// A chat export in TXT read back as its lines (split at "\n", so a file that ends with a line break
// ends with an empty one).
struct TxtArchive {
    QStringList lines;

    static TxtArchive parse(const QByteArray& bytes) { return {QString::fromUtf8(bytes).split('\n')}; }

    static TxtArchive read(const QString& path) {
        QFile file(path);
        return parse(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
};
