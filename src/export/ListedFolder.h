#pragma once

#include <QSet>
#include <QString>

#include <optional>

// The names in one folder, listed on the first question: an export asks about a file for every
// picture and voice message, and most of them are missing on a phone that kept few, so one listing
// answers "not there" without a file-system look-up each.
class ListedFolder {
  public:
    explicit ListedFolder(QString folder);

    // False when the path names an entry of this folder that was not there when it was listed;
    // true otherwise (the caller still checks the file itself).
    bool mayHold(const QString& path);
    // True when the folder held no entry (or was not there) when it was listed.
    bool holdsNothing();

  private:
    void list();
    QString m_prefix;  // the folder with a trailing separator
    std::optional<QSet<QString>> m_names;
};
