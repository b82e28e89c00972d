#pragma once

#include <QString>
#include <QUrl>

namespace orbek {

class Prefs;

// Where the hosted backend is: the project URL and its publishable key. Both are settings of the
// installation; without one the built-in default applies.
class BackendSettings
{
public:
    static constexpr const char* kUrlKey = "backend_url";
    static constexpr const char* kPublishableKeyKey = "backend_publishable_key";
    static constexpr const char* kDefaultUrl = "https://orbek-project.supabase.co";
    static constexpr const char* kDefaultPublishableKey = "sb_publishable_OrbekDesktopClientKey0000000";

    explicit BackendSettings(Prefs& prefs);
    static BackendSettings& instance();

    QUrl baseUrl() const;
    QString publishableKey() const;

    // Service addresses derived from the base URL.
    QUrl restUrl() const;     // <base>/rest/v1
    QUrl authUrl() const;     // <base>/auth/v1
    QUrl storageUrl() const;  // <base>/storage/v1
    QUrl realtimeUrl() const; // <base>/realtime/v1
    // <base>/storage/v1/object/public/<bucket>/<path>, each path segment percent-encoded; "." and
    // ".." segments are dropped.
    QUrl publicObjectUrl(const QString& bucket, const QString& objectPath) const;

private:
    QUrl under(const QString& path) const;

    Prefs& m_prefs;
};

} // namespace orbek
