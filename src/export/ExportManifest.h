#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// What an export folder holds, kept in the folder as "talvik-export.manifest.json" so that a later
// export can bring it up to date: the format and the options it was written with, and per chat
// its files and the last message written. Files the update would rewrite (the last page, the
// index) are recorded with their size and SHA-256, so a file edited by hand is noticed.
class ExportManifest {
  public:
    static constexpr int kVersion = 1;

    // Media of written messages that were not there to copy (JSON and text exports), by local id,
    // so that an update copies them if they appear. Kept as lists of numbers: a long chat without
    // its media folders has hundreds of thousands.
    struct MissingMedia {
        QList<qint64> pictures;
        QList<qint64> voices;
        QList<qint64> videos;                 // the film or its still
        QList<QPair<qint64, QString>> files;  // with the extension the message gives
        bool isEmpty() const {
            return pictures.isEmpty() && voices.isEmpty() && videos.isEmpty() && files.isEmpty();
        }
        void append(const MissingMedia& more) {
            pictures += more.pictures;
            voices += more.voices;
            videos += more.videos;
            files += more.files;
        }
    };

    struct FileStamp {
        qint64 size = -1;
        QString sha256;
        bool isEmpty() const { return size < 0; }
    };
    struct Chat {
        QString baseName;  // the chat's file name without extension, chosen by the first export
        QString displayName;
        QStringList files;  // relative to the folder, in the order written
        qint64 messages = 0;
        qint64 firstTime = 0;
        qint64 lastTime = 0;     // CreateTime of the last message written
        qint64 lastLocalId = 0;  // its MesLocalID
        // JSON and text exports: the time in the names of media copies, the chat's first message
        // time when first exported; an update keeps it though that message is gone from the phone.
        // Empty in manifests written before it was kept.
        QString mediaStamp;
        // Paged exports: the number of pages and the rows on the last one, and each page's stamp.
        int pages = 0;
        int rowsOnLastPage = 0;
        QHash<QString, FileStamp> stamps;
        MissingMedia missing;
        // Copies made by an update for messages written before, by local id: what the earlier
        // files do not name.
        QMap<qint64, QStringList> mediaAdded;
    };

    QString format;   // "pages", "json", "txt", …
    QString options;  // the options that shape the files, as one comparable text
    QString account;
    QHash<QString, Chat> chats;  // by user name
    QHash<QString, FileStamp> indexStamps;

    static QString fileName() { return QStringLiteral("talvik-export.manifest.json"); }
    static QString lockName() { return QStringLiteral("talvik-export.lock"); }

    // Reads folder's manifest; false when there is none. Throws UserError when it is there but
    // cannot be read, is damaged, or of a version this program does not know.
    bool read(const QString& folder);
    // Writes it under a temporary name and renames it into place; throws UserError.
    void write(const QString& folder) const;

    static FileStamp stamp(const QString& path);
    // True when the file is as stamped (same size and hash).
    static bool matches(const QString& path, const FileStamp& stamp);
};
