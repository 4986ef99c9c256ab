/*
 * Builds the Chinese explanation of a failed write. A missing parent folder is checked first, then
 * the system text is matched against a short table of known causes, and anything unmatched is
 * shown after a generic failure phrase.
 */
#include "base/FileErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

namespace FileErrorText {

namespace {

// The causes a user can act on. The system's text is matched both as the C library words it in
// the current language and as Qt words it (always English).
QString knownReason(const QString& systemText) {
    // Each errno is paired with Qt's English wording; the C library's wording is taken from
    // strerror at match time, so it follows the current locale.
    static const std::pair<int, const char*> known[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {EPERM, "Operation not permitted"},
        {ENOSPC, "No space left on device"},
        {EDQUOT, "Disk quota exceeded"},
        {EROFS, "Read-only file system"},
        {EISDIR, "Is a directory"},
        {ENAMETOOLONG, "File name too long"},
    };
    const QString text = systemText.trimmed();
    for (const auto& [code, english] : known) {
        if (text.compare(QLatin1String(english), Qt::CaseInsensitive) != 0 &&
            text != QString::fromLocal8Bit(std::strerror(code)).trimmed())
            continue;
        // Codes sharing a cause share one sentence; the default case can only be ENAMETOOLONG, the
        // one code left in the table.
        switch (code) {
            case ENOENT:
                return QStringLiteral("文件或文件夹不存在");
            case EACCES:
            case EPERM:
                return QStringLiteral("没有写入这里的权限");
            case ENOSPC:
            case EDQUOT:
                return QStringLiteral("磁盘空间不足");
            case EROFS:
                return QStringLiteral("磁盘是只读的");
            case EISDIR:
                return QStringLiteral("已有同名的文件夹");
            default:
                return QStringLiteral("文件名太长");
        }
    }
    return {};
}

}  // namespace

QString reason(const QString& path, const QString& systemText) {
    // A missing parent folder is reported before the system text is looked at, so an empty or
    // unknown system text still gets a specific reason.
    if (!path.isEmpty() && !QFileInfo(path).absoluteDir().exists())
        return QStringLiteral("文件夹不存在");
    if (const QString known = knownReason(systemText); !known.isEmpty())
        return known;
    const QString text = systemText.trimmed();
    return text.isEmpty() ? QStringLiteral("写入失败") : QStringLiteral("写入失败（%1）").arg(text);
}

QString writeFailure(const QString& path, const QString& systemText) {
    return QStringLiteral("无法写入文件 %1\r%2")
        .arg(QDir::toNativeSeparators(path), reason(path, systemText));
}

}  // namespace FileErrorText
