/*
 * Fills the server list from the settings and the folder from the application's temp folder; the
 * fetch options keep their defaults.
 */
#include "online/OnlineConfig.h"

#include "base/AppPaths.h"
#include "base/ServerAddresses.h"

OnlineConfig OnlineConfig::fromSettings(const IniSettings& settings) {
    OnlineConfig config;
    config.updateServers = ServerAddresses(settings).updateServers();
    config.tempFolder = AppPaths::tempFolder();
    return config;
}
