#pragma once

#include <QImage>
#include <QString>

// Saving a shown picture or avatar: whatever ending the user typed, the file is a PNG named ".png".
namespace PngFile {

// The name with its extension replaced by ".png", or ".png" appended when it has none.
QString withPngExtension(const QString& path);

// Writes image as PNG through a temporary file in the target folder, so a failed write leaves any
// older file intact. False with the reason in error when it fails.
bool write(const QImage& image, const QString& path, QString* error = nullptr);

}  // namespace PngFile
