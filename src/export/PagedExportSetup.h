#pragma once

#include "export/MediaExport.h"
#include "export/PagedExport.h"

#include <QString>

// What a paged export of one chat starts from, the same for the advanced export window and the
// command line: the media copies' settings and the pages' options. Each caller adds its own
// hooks (the window's boxes and progress bars) on top.
namespace PagedExportSetup {

// Media of the chat copied into outputFolder (ending with a separator) under names carrying stamp
// (see MediaStamp); converterFolder, when not empty, is where the voice converter is looked for.
MediaExport::Settings media(const QString& accountPath, const QString& chatHash, const QString& stamp,
                            const QString& outputFolder, const QString& converterFolder = {});

// Pages of file (and its folder) with perPage rows each when paging, headed by pageTemplate. The
// fallback note links nowhere until the caller sets audioHelpUrl.
PagedExport::Options pages(const QString& file, int perPage, bool paging, const QString& displayName,
                           const QString& pageTemplate);

}  // namespace PagedExportSetup
