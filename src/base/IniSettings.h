#pragma once

#include <QString>

// The program's settings file: INI text read and written on every call, never cached, so two
// windows reading the same key always see the last write. Booleans are stored as "1"/"0" and read
// as integers; strings are stored as they are unless they could break their line (see IniValue).
class IniSettings {
  public:
    explicit IniSettings(QString filePath);

    const QString& filePath() const { return m_filePath; }

    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // Both throw UserError("Unable to write to <path>") when the file system refuses the write or
    // the value holds a NUL.
    void writeBool(const QString& section, const QString& key, bool value);
    void writeString(const QString& section, const QString& key, const QString& value);

  private:
    QString m_filePath;
};
