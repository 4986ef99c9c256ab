/*
 * Reads service addresses from the settings' Servers section on each call and turns each into a
 * base address ending in a slash.
 */
#include "base/ServerAddresses.h"

#include "base/IniSettings.h"

namespace {
const QString kServers = QStringLiteral("Servers");
}

QString ServerAddresses::webSite() const {
    return m_settings.readString(kServers, QStringLiteral("WebSite"), QString()).trimmed();
}

QString ServerAddresses::webSitePage(const QString& pathAndQuery) const {
    const QString base = asBase(webSite());
    if (base.isEmpty())
        return {};
    // pathAndQuery is appended as given: with WebSite set to "x", "help" gives "x/help", while
    // "/help" would give "x//help".
    return base + pathAndQuery;
}

QStringList ServerAddresses::updateServers() const {
    return numbered(QStringLiteral("UpdateServer"), 3);
}

QStringList ServerAddresses::templateServers() const {
    return numbered(QStringLiteral("TemplateServer"), 2);
}

QString ServerAddresses::asBase(const QString& address) {
    QString base = address.trimmed();
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QStringList ServerAddresses::numbered(const QString& keyPrefix, int count) const {
    QStringList bases;
    // Keys run from 1 to count, e.g. UpdateServer1 to UpdateServer3; a blank entry is skipped and
    // the others keep their order.
    for (int i = 1; i <= count; ++i) {
        const QString base =
            asBase(m_settings.readString(kServers, keyPrefix + QString::number(i), QString()));
        if (!base.isEmpty())
            bases.append(base);
    }
    return bases;
}
