#pragma once

#include "base/StopToken.h"
#include "export/ArchiveRows.h"
#include "export/ExportManifest.h"
#include "export/ExportWatermark.h"

#include <QString>

#include <functional>

class MediaExport;

// Writes one chat as a JSON document or a plain UTF-8 text file, streamed: rows are written as
// they are read, in chunks, under a temporary name renamed into place at the end (a failed or
// cancelled export leaves no half-written file).
class ArchiveWriter {
  public:
    enum class Format { Json, Txt };

    struct Person {
        QString userName;
        QString displayName;
    };
    struct Options {
        Format format = Format::Json;
        QString path;  // the file to write; media links are relative to its folder
        Person chat;
        bool group = false;
        Person owner;
        // 1 for a chat's first file; an update writes the new messages into part 2, 3, …
        int part = 1;
        // For the text file's header: the times of the chat's first and last message written.
        qint64 firstTime = 0;
        qint64 lastTime = 0;
    };
    struct Hooks {
        std::function<void(qint64 rowsDone)> rowsDone;  // every few hundred rows and at the end
        std::function<bool()> cancelled;                // asked with rowsDone; true stops the export
    };
    // The rows written, the times of the first and last (0 without rows) and the highest local id
    // of the last second.
    struct Result : ExportWatermark {
        // Media of the rows written that were not there to copy (only when media are copied).
        ExportManifest::MissingMedia missing;
    };
    // When Hooks::cancelled answers true, JobStopped is thrown; nothing was left under the target
    // name.

    // media: copies pictures, voice, films (with their stills) and attached files beside the file;
    // null for none. Throws UserError when the
    // file cannot be written.
    static Result write(const Options& options, ArchiveRowSource& rows, MediaExport* media,
                        const Hooks& hooks = {});

    // The bracket text of a message that is not plain text in the text export, e.g. "[图片 Img/…]".
    static QString bracketText(int type, const QString& body, const QString& mediaLink);
};
