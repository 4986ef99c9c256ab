/*
 * Reads the trimmed web-site address from the settings and builds page addresses on it.
 */
#include "app/ServerAddresses.h"

#include "app/IniSettings.h"

QString ServerAddresses::webSite() const {
    return m_settings.readString(QStringLiteral("Servers"), QStringLiteral("WebSite"), QString()).trimmed();
}

QString ServerAddresses::webSitePage(const QString& pathAndQuery) const {
    QString base = webSite();
    if (base.isEmpty())
        return {};
    // A base that already ends in a slash gets no second one.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + pathAndQuery;
}
