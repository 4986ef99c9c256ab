#include "base/IniSettings.h"

#include "base/IniValue.h"
#include "base/SmallFile.h"
#include "base/UserError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

QStringList readLines(const QString& path) {
    // A settings file is a few kilobytes; anything but a regular file of sane size reads as empty.
    const std::optional<QByteArray> bytes =
        SmallFile::read(path, kMaxSettingsBytes, SmallFile::Links::Follow);
    if (!bytes)
        return {};
    // The platform's narrow encoding is UTF-8 here; lines may end in CRLF when a user edited the file.
    const QString text = QString::fromUtf8(*bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> sectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

// Section and key names compare without regard to case, as INI readers traditionally do.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> keyLine(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    return KeyLine{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

}  // namespace

IniSettings::IniSettings(QString filePath) : m_filePath(std::move(filePath)) {}

QString IniSettings::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    bool inSection = false;
    for (const QString& line : readLines(m_filePath)) {
        if (auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto entry = keyLine(line); entry && sameName(entry->key, key))
            return IniValue::decoded(entry->value);
    }
    return defaultValue;
}

bool IniSettings::readBool(const QString& section, const QString& key, bool defaultValue) const {
    bool ok = false;
    const int value = readString(section, key, QString()).toInt(&ok);
    return ok ? value != 0 : defaultValue;
}

void IniSettings::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniSettings::writeString(const QString& section, const QString& key, const QString& value) {
    // A NUL cannot be stored in a text line; a line break would start a line of its own.
    if (value.contains(QChar(0)))
        throw UserError(QStringLiteral("Unable to write to %1").arg(m_filePath));
    QStringList lines = readLines(m_filePath);
    const QString newLine = key + QLatin1Char('=') + IniValue::encoded(value);

    qsizetype sectionStart = -1;  // index of the section's header line
    qsizetype sectionEnd = -1;    // one past its last non-empty line
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        if (auto name = sectionName(lines[i])) {
            if (sectionStart >= 0)
                break;
            if (sameName(*name, section))
                sectionStart = sectionEnd = i + 1;
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (auto entry = keyLine(lines[i]); entry && sameName(entry->key, key)) {
            lines[i] = newLine;
            written = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            sectionEnd = i + 1;
        }
    }
    if (!written) {
        if (sectionStart >= 0) {
            lines.insert(sectionEnd, newLine);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(newLine);
        }
    }

    // Replace the file whole, so an interrupted write never leaves half a settings file behind.
    QSaveFile file(m_filePath);
    file.setDirectWriteFallback(true);
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(QStringLiteral("Unable to write to %1").arg(m_filePath));
}
