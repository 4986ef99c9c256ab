/*
 * One table maps each export format to its name, extension, family and writer formats; entry and
 * parse both scan it.
 */
#include "export/ExportFormat.h"

#include <array>

namespace ExportFormats {

namespace {

using Grid = GridExportFile::Format;
using Archive = ArchiveWriter::Format;

// The grid and archive columns matter only in their own family.
constexpr std::array<Entry, 6> kFormats{{
    {ExportFormat::Xls, "xls", "xls", Family::Grid, Grid::Xls, Archive::Json},
    {ExportFormat::Xlsx, "xlsx", "xlsx", Family::Grid, Grid::Xlsx, Archive::Json},
    {ExportFormat::Html, "html", "html", Family::Grid, Grid::Html, Archive::Json},
    {ExportFormat::Pages, "pages", "html", Family::Pages, Grid::Html, Archive::Json},
    {ExportFormat::Json, "json", "json", Family::Archive, Grid::Xls, Archive::Json},
    {ExportFormat::Txt, "txt", "txt", Family::Archive, Grid::Xls, Archive::Txt},
}};

}  // namespace

const Entry& entry(ExportFormat format) {
    for (const Entry& known : kFormats) {
        if (known.format == format)
            return known;
    }
    // A value that is not in the table falls back to the first row, Xls.
    return kFormats.front();
}

std::optional<ExportFormat> parse(const QString& name) {
    // Only the input is lowercased, since every name in the table is lowercase: "XLSX" parses as
    // Xlsx.
    const QString lower = name.toLower();
    for (const Entry& known : kFormats) {
        if (lower == QLatin1String(known.name))
            return known.format;
    }
    return std::nullopt;
}

}  // namespace ExportFormats
