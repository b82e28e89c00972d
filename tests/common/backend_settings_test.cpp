/*
 * Checks the addresses and key BackendSettings derives from Prefs: built-in defaults while nothing
 * is stored, then REST, auth and storage URLs built on a stored base address.
 */
#include "common/backend_settings.h"
#include "common/prefs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

TEST(BackendSettings, DefaultsAndOverrides)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("p.ini"));
    BackendSettings settings(prefs);
    EXPECT_EQ(settings.baseUrl(), QUrl(BackendSettings::kDefaultUrl));
    EXPECT_EQ(settings.publishableKey(), BackendSettings::kDefaultPublishableKey);

    // Set after `settings` was built, so the override must reach an existing object. The spaces
    // and the final slash must go, or the paths would hold a double slash.
    prefs.setString(BackendSettings::kUrlKey, " http://127.0.0.1:5555/ ");
    EXPECT_EQ(settings.restUrl().toString(), "http://127.0.0.1:5555/rest/v1");
    EXPECT_EQ(settings.authUrl().toString(), "http://127.0.0.1:5555/auth/v1");
    EXPECT_EQ(settings.publicObjectUrl("app-releases", "windows/Setup 1.exe").toString(QUrl::FullyEncoded),
              "http://127.0.0.1:5555/storage/v1/object/public/app-releases/windows/Setup%201.exe");
    // The leading "../" is dropped, and "?" and "#" are encoded so that they stay in the path
    // instead of starting a query or fragment.
    EXPECT_EQ(settings.publicObjectUrl("b", "../x?y#z").toString(QUrl::FullyEncoded),
              "http://127.0.0.1:5555/storage/v1/object/public/b/x%3Fy%23z");
}
