/*
 * Accepts the trimmed address only when it parses strictly as http or https with a non-empty host.
 */
#include "online/WebAddress.h"

#include <QUrl>

bool isWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}
