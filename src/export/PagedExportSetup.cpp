/*
 * Fills the two settings structs that a paged export of one chat starts from. Each argument is
 * copied into its own field, and every other field keeps the struct's default.
 */
#include "export/PagedExportSetup.h"

#include "media/AudToWav.h"

namespace PagedExportSetup {

MediaExport::Settings media(const QString& accountPath, const QString& chatHash, const QString& stamp,
                            const QString& outputFolder, const QString& converterFolder) {
    MediaExport::Settings settings;
    settings.accountPath = accountPath;
    settings.chatHash = chatHash;
    settings.stamp = stamp;
    settings.outputFolder = outputFolder;
    // The converter settings start from AudConversion::forProgram(). A non-empty converterFolder
    // replaces only their library folder, so an empty one keeps the program's own choice.
    settings.conversion = AudConversion::forProgram();
    if (!converterFolder.isEmpty())
        settings.conversion.libraryFolder = converterFolder;
    return settings;
}

PagedExport::Options pages(const QString& file, int perPage, bool paging, const QString& displayName,
                           const QString& pageTemplate) {
    PagedExport::Options options;
    options.chosenFile = file;
    options.perPage = perPage;
    options.paging = paging;
    options.displayName = displayName;
    options.pageTemplate = pageTemplate;
    options.audioHelpUrl = QStringLiteral("#");
    return options;
}

}  // namespace PagedExportSetup
