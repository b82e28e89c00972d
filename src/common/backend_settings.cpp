/*
 * Reads the backend's address and key from the preferences anew on each call, so a changed setting
 * shows in the next URL asked for. The service addresses are built on baseUrl() by appending to
 * its path, so a base that has a path of its own keeps it.
 */
#include "common/backend_settings.h"

#include "common/prefs.h"

namespace orbek {

BackendSettings::BackendSettings(Prefs& prefs) : m_prefs(prefs) {}

BackendSettings& BackendSettings::instance()
{
    static BackendSettings settings(Prefs::instance());
    return settings;
}

QUrl BackendSettings::baseUrl() const
{
    QString text = m_prefs.getString(kUrlKey, kDefaultUrl).trimmed();
    while (text.endsWith('/'))
        text.chop(1);
    return QUrl(text);
}

QString BackendSettings::publishableKey() const
{
    return m_prefs.getString(kPublishableKeyKey, kDefaultPublishableKey).trimmed();
}

QUrl BackendSettings::under(const QString& path) const
{
    QUrl url = baseUrl();
    url.setPath(url.path() + path);
    return url;
}

QUrl BackendSettings::restUrl() const
{
    return under("/rest/v1");
}

QUrl BackendSettings::authUrl() const
{
    return under("/auth/v1");
}

QUrl BackendSettings::storageUrl() const
{
    return under("/storage/v1");
}

QUrl BackendSettings::realtimeUrl() const
{
    return under("/realtime/v1");
}

QUrl BackendSettings::publicObjectUrl(const QString& bucket, const QString& objectPath) const
{
    // Encoding each segment on its own keeps the slashes between them: "a b/c.png" in bucket "m"
    // becomes "m/a%20b/c.png".
    QStringList segments{QString::fromLatin1(QUrl::toPercentEncoding(bucket))};
    for (const QString& segment : objectPath.split('/', Qt::SkipEmptyParts)) {
        if (segment == "." || segment == "..")
            continue; // an object path never climbs out of its bucket
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    QUrl url = baseUrl();
    // The mode matters: setPath's default, DecodedMode, would encode the percent signs again,
    // "%20" to "%2520".
    url.setPath(url.path() + "/storage/v1/object/public/" + segments.join('/'), QUrl::TolerantMode);
    return url;
}

} // namespace orbek
