#pragma once

#include <QString>

class IniSettings;

// Base addresses of the services the program may contact, kept in the settings section "Servers".
// Every default is empty: with no address set the program makes no request.
class ServerAddresses {
public:
    explicit ServerAddresses(const IniSettings& settings) : m_settings(settings) {}

    QString webSite() const;
    // The web-site page opened by the menu, or an empty text when no web-site address is set.
    QString webSitePage(const QString& pathAndQuery) const;

private:
    const IniSettings& m_settings;
};
