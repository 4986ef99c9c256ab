#include "online/OnlineConfig.h"

#include "app/AppPaths.h"
#include "app/ServerAddresses.h"

OnlineConfig OnlineConfig::fromSettings(const IniSettings& settings) {
    OnlineConfig config;
    config.updateServers = ServerAddresses(settings).updateServers();
    config.tempFolder = AppPaths::tempFolder();
    return config;
}
