#include "orbek/widgets/dialogs/about_orbek_dialog.h"

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "orbek/services/update_service.h"
#include "orbek_version.h"
#include "support/loopback_http_server.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

const QString kVersionPath = "/storage/v1/object/public/app-releases/linux/version.json";

// An update service over its own preferences, pointed at a loopback server.
struct Updates
{
    // Order matters here: the preferences and the cache live in this folder, and the service is
    // built from the preferences and the network manager. Being declared after them, it is also
    // destroyed before them.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    QNetworkAccessManager network;
    test::LoopbackHttpServer server;
    UpdateService service{prefs, &network, dir.filePath("cache")};
    int launches = 0;

    Updates()
    {
        // Keeps a proxy set on the machine from catching requests meant for the loopback server.
        network.setProxy(QNetworkProxy::NoProxy);
        prefs.setString(BackendSettings::kUrlKey, server.baseUrl());
        // Counts the call and reports success without starting a program; the comma expression
        // increments first and then yields true.
        service.setLauncher([this](const QString&, const QStringList&, const QString&) { return ++launches, true; });
        // An installation would normally end the application, which here would be the test run
        // itself.
        service.setQuitter([](int) {});
    }

    // Serves the given JSON as the version file, runs one check and turns the event loop for up to
    // five seconds until the service reports it finished, so the caller can look at the dialog
    // right after.
    void publish(const QByteArray& json)
    {
        server.set(kVersionPath, json);
        int finished = 0;
        QObject::connect(&service, &UpdateService::checkFinished, [&finished] { ++finished; });
        service.checkForUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 5000));
    }
};

// Distinct colours in a grab: a blank or unpainted widget has one or two.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    // Reads every second pixel both ways, about a quarter of the image. The result may be lower
    // than the real number of colours but not higher, which suits a lower bound.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

TEST(AboutOrbekDialog, ShowsLogoNameVersionAndDescriptionWithoutABannerWhenUpToDate)
{
    // Nothing is published in this test, so the dialog shows the state before a check has found an
    // update.
    Updates updates;
    AboutOrbekDialog dialog(updates.service);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.width(), 420);
    auto* version = dialog.findChild<QLabel*>("aboutVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version %1").arg(kAppVersion));
    // The line above ties the label to the constant; this one pins the value, so a new release
    // number has to be changed here too.
    EXPECT_EQ(version->text(), "Version 1.4.2");
    EXPECT_EQ(dialog.findChild<QLabel*>("aboutName")->text(), "Zephane Orbek");
    auto* description = dialog.findChild<QLabel*>("aboutDescription");
    EXPECT_TRUE(description->text().startsWith("Zephane Orbek is an all-in-one"));
    // The wrapped description is shown whole, not cut to one line's height.
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    // A second guard in case the height hint itself is wrong: the text must take up more than
    // three lines.
    EXPECT_GT(description->height(), 3 * description->fontMetrics().height());
    auto* logo = dialog.findChild<QLabel*>("aboutLogo");
    EXPECT_EQ(logo->size(), QSize(80, 80));
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("aboutUpdateBanner")->isVisible());

    const QImage shot = dialog.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The grab is measured in device pixels, so a screen scaled by 2 gives 840 for a dialog 420
    // wide.
    EXPECT_EQ(shot.width(), 420 * shot.devicePixelRatio());
    EXPECT_GT(distinctColours(shot), 20);
    // Saves the picture only when the variable names a folder, for looking at the result by eye.
    if (!qEnvironmentVariableIsEmpty("ORBEK_SCREENSHOT_DIR"))
        shot.save(qEnvironmentVariable("ORBEK_SCREENSHOT_DIR") + "/about_up_to_date.png");

    dialog.findChild<QPushButton*>("aboutClose")->click();
    EXPECT_FALSE(dialog.isVisible());
    // Closing counts as accepting, since the dialog has nothing to cancel.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AboutOrbekDialog, BannerFollowsTheServiceAndAClickStartsTheInstallation)
{
    Updates updates;
    AboutOrbekDialog dialog(updates.service);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* banner = dialog.findChild<QPushButton*>("aboutUpdateBanner");
    auto* error = dialog.findChild<QLabel*>("aboutUpdateError");
    // Taken before an update is published, to show below that the dialog grows for the banner
    // instead of squeezing its contents.
    const int heightWithout = dialog.height();

    updates.publish(R"({"version":"v1.4.3"})");
    ASSERT_TRUE(banner->isVisible());
    // The published version already starts with "v", and the banner must not show it twice.
    EXPECT_EQ(banner->text(), QStringLiteral("v1.4.3 available \u2014 Click to restart"));
    EXPECT_GT(dialog.height(), heightWithout);
    EXPECT_FALSE(error->isVisible());
    const QImage shot = dialog.grab().toImage();
    EXPECT_GT(distinctColours(shot), 20);
    if (!qEnvironmentVariableIsEmpty("ORBEK_SCREENSHOT_DIR"))
        shot.save(qEnvironmentVariable("ORBEK_SCREENSHOT_DIR") + "/about_update.png");

    // No publisher key is configured: the click's download is refused and the reason is shown.
    QTest::mouseClick(banner, Qt::LeftButton);
    // The refusal arrives after the click has returned, so the test waits for the service to
    // record an error before looking at the label.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updates.service.lastDownloadError().isEmpty(); }, 5000));
    EXPECT_EQ(updates.launches, 0);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains("no publisher key")) << error->text().toStdString();
    // The button must be usable again after a failed download, so that the user can retry.
    EXPECT_TRUE(banner->isEnabled());

    // A later check that finds nothing newer takes the banner away.
    updates.publish(R"({"version":"1.4.2"})");
    // 1.4.2 equals the running version, and equal does not count as newer. The old error goes
    // along with the banner it belonged to.
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(error->isVisible());
}
