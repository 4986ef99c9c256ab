/*
 * Turns a chosen save name into a .png one and writes images as PNG through QSaveFile, so the
 * target is replaced only once the whole image is written.
 */
#include "media/PngFile.h"

#include <QImageWriter>
#include <QSaveFile>

namespace PngFile {

QString withPngExtension(const QString& path) {
    const qsizetype nameStart =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts only inside the last path part: "pic.jpg" becomes "pic.png", while "/a.b/c"
    // becomes "/a.b/c.png".
    const QString stem = dot >= nameStart ? path.left(dot) : path;
    return stem + QStringLiteral(".png");
}

bool write(const QImage& image, const QString& path, QString* error) {
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("没有图片");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        if (error)
            *error = writer.errorString();
        // Discards the temporary file, so a half-written image never reaches the target.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace PngFile
