#pragma once

#include <QList>
#include <QString>

// The page or file that lists every chat of a whole-account export: index.html (opens offline in a
// browser, sortable by the last message's time) or index.json (for programs). Links are relative
// to the export folder and made only from the file names the export chose itself.
namespace ExportIndex {

struct Entry {
    QString userName;
    QString displayName;
    qint64 messages = 0;
    qint64 firstTime = 0;  // Unix seconds; 0 when unknown
    qint64 lastTime = 0;
    QString link;    // the chat's file, relative to the export folder
    QString avatar;  // the avatar's copy, relative to the export folder; empty when none
};

// Copies the chat's avatar ("Usr/<hash>.pic_usr") into "avatar/<hash>.png" under folder, decoded by
// content and made small; returns the relative link, or empty when there is none that decodes.
QString copyAvatar(const QString& accountPath, const QString& chatHash, const QString& folder);

// Writes the index as fileName in folder (JSON when json, else the page) under a temporary name,
// and returns its path; throws UserError on failure.
QString write(const QString& folder, const QList<Entry>& entries, bool json, const QString& ownerUserName,
              const QString& ownerName, const QString& fileName);

// The page's text, for tests.
QString html(const QList<Entry>& entries, const QString& ownerName);

}  // namespace ExportIndex
