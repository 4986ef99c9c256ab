#pragma once

#include "online/HttpFetch.h"

#include <QString>
#include <QStringList>

class IniSettings;

// Where the online notices fetch from and where they keep their files.
struct OnlineConfig {
    // Base addresses of the update servers, each ending with "/", tried in order.
    QStringList updateServers;
    // Folder of the information file and the advertisement picture.
    QString tempFolder;
    FetchOptions fetch;

    // The servers from the settings section "Servers" and the platform's temporary folder.
    static OnlineConfig fromSettings(const IniSettings& settings);
};
