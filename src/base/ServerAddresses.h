#pragma once

#include <QString>
#include <QStringList>

class IniSettings;

// Base addresses of the services the program may contact, kept in the settings section "Servers".
// Every default is empty: with no address set the program makes no request.
class ServerAddresses {
  public:
    explicit ServerAddresses(const IniSettings& settings) : m_settings(settings) {}

    QString webSite() const;
    // The web-site page opened by the menu, or an empty text when no web-site address is set.
    QString webSitePage(const QString& pathAndQuery) const;

    // The update servers in the order they are tried ("UpdateServer1" to "UpdateServer3"), and the
    // export-template servers ("TemplateServer1", "TemplateServer2"). Unset entries are left out;
    // every address returned ends with "/".
    QStringList updateServers() const;
    QStringList templateServers() const;

    // A base address with a "/" appended when it lacks one; an empty text stays empty.
    static QString asBase(const QString& address);

  private:
    QStringList numbered(const QString& keyPrefix, int count) const;

    const IniSettings& m_settings;
};
