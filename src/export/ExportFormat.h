#pragma once

#include "export/ArchiveWriter.h"
#include "export/GridExportFile.h"

#include <QString>

#include <optional>

// The formats a chat is exported in, one table of them: the name the command line and the manifest
// use, the extension of the files and the writer family each belongs to.
enum class ExportFormat { Xls, Xlsx, Html, Pages, Json, Txt };

namespace ExportFormats {

// Which writer makes the files: one grid file, paged pages with media, or a streamed archive.
enum class Family { Grid, Pages, Archive };

struct Entry {
    ExportFormat format;
    const char* name;       // as the command line takes it and the manifest keeps it
    const char* extension;  // of the chat's file (pages: of the first page)
    Family family;
    GridExportFile::Format grid;    // for the grid family
    ArchiveWriter::Format archive;  // for the archive family
};

const Entry& entry(ExportFormat format);
// The format of that name, compared without regard to case; none for an unknown name.
std::optional<ExportFormat> parse(const QString& name);

inline QString name(ExportFormat format) {
    return QString::fromLatin1(entry(format).name);
}
inline QString extension(ExportFormat format) {
    return QString::fromLatin1(entry(format).extension);
}
inline Family family(ExportFormat format) {
    return entry(format).family;
}

}  // namespace ExportFormats
