/*
 * Builds localhost page addresses from a port, a fixed path and at most one query pair; the public
 * functions differ only in path and key.
 */
#include "orbek/services/overlay_urls.h"

#include <QUrl>

namespace orbek::OverlayUrls {

namespace {

QString base(int port, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("localhost"));
    url.setPort(port);
    url.setPath(path);
    return url.toString(QUrl::FullyEncoded);
}

QString withQuery(int port, const QString& path, const char* key, const QString& value)
{
    // Encoding the value keeps a character such as & or # from ending it early: "a&b" goes out as
    // "a%26b".
    return base(port, path) + QLatin1Char('?') + QLatin1String(key) + QLatin1Char('=') +
           QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString allTypesPage(int port)
{
    return base(port, QStringLiteral("/obs"));
}

QString typePage(int port, const QString& typeKey)
{
    return withQuery(port, QStringLiteral("/obs"), "type", typeKey);
}

QString customOverlayPage(int port, const QString& overlayId)
{
    return withQuery(port, QStringLiteral("/obs-custom"), "id", overlayId);
}

} // namespace orbek::OverlayUrls
