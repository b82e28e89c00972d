/*
 * Runs UpdateService against a loopback HTTP server that stands in for the backend. The fixture
 * records what the service would start and the exit codes it would quit with, so no installer
 * runs. A test publishes a version file, an installer and its signature, lets the service check,
 * and then downloads; check() has to come first, as it gives the service the version and address.
 * Retries and the check's time-out follow a fake clock that the tests advance, while the repeat
 * timer and the download's stall limit run in real time.
 */
#include "orbek/services/update_service.h"

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "support/fake_clock.h"
#include "support/full_folder.h"
#include "support/loopback_http_server.h"
#include "support/temp_env.h"
#include "support/wait_until.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <sys/time.h>

using namespace orbek;
using test::HttpResponse;
using test::LoopbackHttpServer;

namespace {

// These paths must match the ones the service appends to the backend address. The server answers
// by path, so a mismatch would look like a missing file.
const QString kVersionPath = "/storage/v1/object/public/app-releases/linux/version.json";
const QString kInstallerPath = "/storage/v1/object/public/app-releases/linux/ZephaneOrbekSetup.run";
// A second place for an installer, used for published addresses and as the target of redirects.
// Its request count shows whether such an address was fetched.
const QString kOtherPath = "/storage/v1/object/public/app-releases/linux/1.4.3/Setup.run";

// Log lines of the service, captured while a fixture lives.
QStringList g_log;
// Qt takes a plain function as message handler, so the lines go into a global list. While it is
// installed, messages are collected and not printed.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log.append(message);
}

bool logHas(const QString& text)
{
    return std::any_of(g_log.begin(), g_log.end(), [&](const QString& line) { return line.contains(text); });
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed command
// is recorded and its output is returned all the same.
QByteArray runOpenssl(const QStringList& arguments)
{
    QProcess process;
    process.start("openssl", arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A throwaway Ed25519 key pair made by the openssl command.
struct SigningKey
{
    QTemporaryDir dir;
    QByteArray publicPem;

    SigningKey()
    {
        runOpenssl({"genpkey", "-algorithm", "ed25519", "-out", dir.filePath("key.pem")});
        // Reads key.pem, so it has to follow the command that writes it.
        runOpenssl({"pkey", "-in", dir.filePath("key.pem"), "-pubout", "-out", dir.filePath("pub.pem")});
        publicPem = test::readFile(dir.filePath("pub.pem"));
    }

    // The raw 64-byte signature of data.
    QByteArray sign(const QByteArray& data) const
    {
        test::writeFile(dir.filePath("data"), data);
        // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin. Each
        // call overwrites the same two files.
        runOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey", dir.filePath("key.pem"), "-in", dir.filePath("data"),
                    "-out", dir.filePath("data.sig")});
        return test::readFile(dir.filePath("data.sig"));
    }

    // The public key in its DER form, base64 on one line.
    QByteArray publicDerBase64() const
    {
        // A PEM body is base64 broken into lines. simplified() turns the line breaks into single
        // spaces, and the last replace removes those.
        QByteArray body = publicPem;
        body.replace("-----BEGIN PUBLIC KEY-----", "").replace("-----END PUBLIC KEY-----", "");
        return body.simplified().replace(" ", "");
    }
};

// The fixed seed gives the same bytes in each run. The size counts the random part alone: the
// script head adds 26 bytes, so 256 KiB become 262170 bytes.
QByteArray installerBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return "#!/bin/sh\necho installing\n" + bytes;
}

// Joins the text without escaping, so the arguments must hold no quotes or backslashes. Without an
// address the key is left out, and the service uses its default installer address.
QByteArray versionJson(const QString& version, const QString& downloadUrl = {})
{
    QByteArray json = R"({"version":")" + version.toUtf8() + R"(","notes":"Bug fixes")";
    if (!downloadUrl.isEmpty())
        json += R"(,"download_url":")" + downloadUrl.toUtf8() + '"';
    return json + "}";
}

class UpdateServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body, but TearDown still runs. The previous handler
        // is null then, which gives Qt its default handler back.
        if (QStandardPaths::findExecutable("openssl").isEmpty())
            GTEST_SKIP() << "openssl command not available";
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(captureLog);
        ASSERT_TRUE(server.isListening());
        // A proxy set up on the machine must not come between the service and the loopback server.
        network.setProxy(QNetworkProxy::NoProxy);
        prefs.setString(BackendSettings::kUrlKey, server.baseUrl());
        prefs.setString(UpdateService::kPublisherKeyPref, QString::fromLatin1(key().publicPem));
        makeService();
    }

    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    // Made on first use and shared by the tests of this process, because a key pair takes two runs
    // of openssl.
    static const SigningKey& key()
    {
        static SigningKey k;
        return k;
    }

    // Replaces the service and keeps the settings, server and clock, much like a restart of the
    // program. The new service knows nothing of earlier checks.
    void makeService(UpdateService::Timing timing = shortTiming())
    {
        service = std::make_unique<UpdateService>(prefs, &network, downloadRoot(), clock);
        service->setTiming(timing);
        // Records the start instead of running the file. A test sets launchResult to false to play
        // an installer that cannot be started.
        service->setLauncher([this](const QString& program, const QStringList& arguments, const QString& workDir) {
            launched.append(program);
            launchArguments = arguments;
            launchDir = workDir;
            return launchResult;
        });
        service->setQuitter([this](int code) { exitCodes.append(code); });
        // The service is also the context object, so the connection ends with it. Each
        // notification adds a value, which is why download() clears the list first.
        QObject::connect(service.get(), &UpdateService::changed, service.get(),
                         [this] { progress.append(service->downloadProgress()); });
    }

    static UpdateService::Timing shortTiming()
    {
        UpdateService::Timing t;
        // Times on the fake clock can be long, since advance() skips them. The stall limit is
        // waited out in real time and is kept short.
        t.firstRetryMs = 60'000;
        t.repeatMs = 600'000;
        t.checkTimeoutMs = 1'000;
        t.downloadStallMs = 500;
        return t;
    }

    QString downloadRoot() const { return dir.filePath("cache"); }

    // Runs one check to its end. A stalled answer ends at the check's time-out, which falls due on the
    // clock once the request has reached the server.
    bool check(bool stalls = false)
    {
        // The signal is connected before the check starts, because a check that needs no request
        // may finish within the call.
        int finished = 0;
        const auto connection =
            QObject::connect(service.get(), &UpdateService::checkFinished, [&finished] { ++finished; });
        // Advancing the clock before the request has arrived would test a time-out without a
        // server that stalls.
        const int before = server.count(kVersionPath);
        service->checkForUpdate();
        if (stalls && test::waitUntil([&] { return server.count(kVersionPath) > before; }))
            clock.advance(shortTiming().checkTimeoutMs);
        const bool done = QTest::qWaitFor([&] { return finished > 0; }, 5000);
        // The slot refers to a local counter, so it must not outlive this call.
        QObject::disconnect(connection);
        // True means that the check ended, not that it succeeded. Tests of failing checks rely on
        // this.
        return done && !service->isChecking();
    }

    // Publishes a release with its installer (signed unless told otherwise) and checks for it.
    void publish(const QByteArray& installer, const QString& path = kInstallerPath, bool sign = true)
    {
        // 1.4.3 is one step above the running version, 1.4.2, so the check offers it. The leading
        // "v" is removed by the service.
        server.set(kVersionPath, versionJson("v1.4.3", server.url(path).toString()));
        server.set(path, installer);
        // The service looks for the signature at the installer's address with ".sig" added.
        if (sign)
            server.set(path + ".sig", key().sign(installer));
        ASSERT_TRUE(check());
        ASSERT_TRUE(service->updateAvailable());
    }

    // Runs a download to its end: a started installer or a failure.
    bool download()
    {
        progress.clear();
        service->downloadAndInstall();
        // There are two ways to end. A failure clears isDownloading(), but after a successful
        // start it stays true because the program is about to quit, so the exit code marks that
        // end.
        return QTest::qWaitFor([&] { return !service->isDownloading() || !exitCodes.isEmpty(); }, 10000);
    }

    // Hidden and system files are included, so a partial download under an unusual name is found
    // too. Empty folders are not listed.
    QStringList filesUnderDownloadRoot() const
    {
        QStringList files;
        QDirIterator it(downloadRoot(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    QNetworkAccessManager network;
    LoopbackHttpServer server;
    test::FakeClock clock;
    // Declared after the settings, network and clock it uses, so it is destroyed before them.
    std::unique_ptr<UpdateService> service;
    QStringList launched;
    QStringList launchArguments;
    QString launchDir;
    bool launchResult = true;
    QList<int> exitCodes;
    QList<double> progress;

private:
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

// The comparison is by number and not by text, as 1.4.10 over 1.4.2 shows.
TEST(UpdateServiceVersion, ComparesThreeNumericPartsAgainstTheRunningVersion)
{
    struct Row
    {
        const char* version;
        bool newer;
    };
    // Missing parts count as 0, so "1.4" is below 1.4.2, and a fourth part is ignored. "1.5.-1" is
    // already decided by its second part, 5 over 4. Text such as "1.4.3-beta" and a number too
    // large to read are not offered as newer.
    const Row rows[] = {
        {"1.4.3", true},   {"1.4.2", false}, {"1.5", true},
        {"1.4", false},    {"2", true},      {"1.4.2.9", false},
        {"1.x.9", false},  {"", false},      {"0.9.9", false},
        {"1.10.0", true},  {"1.4.10", true}, {"01.04.03", true},
        {"v1.5.0", false}, {"1..3", false},  {"1.4.3-beta", false},
        {"1.3.99", false}, {"1.5.-1", true}, {"99999999999999999999.0.0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(UpdateService::isNewer(row.version, "1.4.2"), row.newer);
    }
    // Without a second argument the running version is the one compared with.
    EXPECT_TRUE(UpdateService::isNewer("99.0.0"));
    EXPECT_FALSE(UpdateService::isNewer("0.0.1"));
}

TEST_F(UpdateServiceTest, CheckTakesOverThePublishedVersionAndItsAddress)
{
    struct Row
    {
        QByteArray json;
        QString latest;
        bool available;
        QString url; // empty: the default installer address
    };
    const QString custom = server.url(kOtherPath).toString();
    const Row rows[] = {
        {versionJson("v1.4.3", custom), "1.4.3", true, custom},
        {versionJson("1.4.2"), "1.4.2", false, {}},
        // Only the first "v" goes: "v1.5.0" does not read as a number.
        {versionJson("vv1.5.0"), "v1.5.0", false, {}},
        {R"({"version":"2.0.0","notes":null,"download_url":null})", "2.0.0", true, {}},
        {R"({})", "", false, {}},
    };
    // The rows run on one service, so each starts from the state the row before it left. The last
    // one shows that an empty but valid file clears the version and brings back the default
    // address.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json.toStdString());
        server.set(kVersionPath, row.json);
        ASSERT_TRUE(check());
        EXPECT_EQ(service->latestVersion(), row.latest);
        EXPECT_EQ(service->updateAvailable(), row.available);
        EXPECT_EQ(service->downloadUrl(), row.url.isEmpty() ? server.url(kInstallerPath).toString() : row.url);
    }
    EXPECT_TRUE(logHas("[UpdateService] Checking for updates..."));
    // 1.4.2 is the program's own version. This line and the rows above depend on it and have to
    // move along when it changes.
    EXPECT_TRUE(logHas("[UpdateService] Current: 1.4.2, Latest: 2.0.0, Update available: true"));
}

TEST_F(UpdateServiceTest, FailedChecksKeepTheLastKnownState)
{
    const QString custom = server.url(kOtherPath).toString();
    server.set(kVersionPath, versionJson("v1.4.3", custom));
    // Sets the state that each failing answer below must leave alone.
    ASSERT_TRUE(check());
    ASSERT_TRUE(service->updateAvailable());

    struct Row
    {
        const char* what;
        HttpResponse response;
        const char* log;
    };
    // The bodies name 9.9.9, so an answer that was accepted even in part would show in
    // latestVersion(). The 404 carries a valid version file, which leaves the status as the one
    // reason to refuse it.
    const Row rows[] = {
        {"404", {404, versionJson("9.9.9")}, "[UpdateService] Check failed with status: 404"},
        {"500", {500, "oops"}, "[UpdateService] Check failed with status: 500"},
        {"broken JSON", {200, R"({"version":"9.9.9")"}, "[UpdateService] Check failed: "},
        {"not an object", {200, R"(["9.9.9"])"}, "not a JSON object"},
        {"number as version", {200, R"({"version":9})"}, "[UpdateService] Check failed: "},
        // A bad "notes" rejects the whole file, the version before it included.
        {"notes of the wrong type", {200, R"({"version":"9.9.9","notes":["a"]})"}, "[UpdateService] Check failed: "},
        {"address of the wrong type",
         {200, R"({"version":"9.9.9","download_url":5})"},
         "[UpdateService] Check failed: "},
        {"stalled", {200, R"({"version":"9.9.9"})", HttpResponse::Delivery::Stalled}, "no answer within 1000 ms"},
        {"redirect to another host",
         {302, "", HttpResponse::Delivery::Whole, {{"Location", "http://localhost:1/version.json"}}},
         "refused redirect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared so that the expected line must come from this row.
        g_log.clear();
        server.set(kVersionPath, row.response);
        ASSERT_TRUE(check(row.response.delivery == HttpResponse::Delivery::Stalled));
        EXPECT_EQ(service->latestVersion(), "1.4.3");
        EXPECT_TRUE(service->updateAvailable());
        EXPECT_EQ(service->downloadUrl(), custom);
        EXPECT_TRUE(logHas(row.log)) << g_log.join('\n').toStdString();
    }

    // Without a usable backend address nothing is requested and the check still ends.
    const int requests = int(server.requests().size());
    // ftp is not a usable scheme for the backend. check() still returns true because checkFinished
    // is sent, while the server's request count stays the same.
    prefs.setString(BackendSettings::kUrlKey, "ftp://127.0.0.1");
    ASSERT_TRUE(check());
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_TRUE(service->updateAvailable());
}

TEST_F(UpdateServiceTest, ScheduleRetriesOnceAfterAFruitlessFirstCheckThenRepeats)
{
    UpdateService::Timing timing = shortTiming();
    // Compares with == so that a request too many fails as well as one too few. The counts run on
    // through the whole test, across the new services.
    const auto checked = [&](int requests) {
        return test::waitUntil([&] { return server.count(kVersionPath) == requests && !service->isChecking(); });
    };

    // Nothing new: one retry, no more until the long repeat.
    server.set(kVersionPath, versionJson("1.4.2"));
    makeService(timing);
    EXPECT_EQ(service->checkTimer(), nullptr);
    service->init();
    service->checkForUpdate(); // overlaps the running check: ignored
    ASSERT_TRUE(checked(1));
    // Stops one millisecond short of the retry and then takes the last step, so both sides of the
    // limit are checked.
    clock.advance(timing.firstRetryMs - 1);
    EXPECT_FALSE(service->isChecking());
    clock.advance(1);
    EXPECT_TRUE(service->isChecking());
    ASSERT_TRUE(checked(2));
    // A second interval passes without a request: the retry happens once and not again.
    clock.advance(timing.firstRetryMs);
    EXPECT_FALSE(service->isChecking());
    EXPECT_EQ(server.count(kVersionPath), 2);
    ASSERT_NE(service->checkTimer(), nullptr);
    EXPECT_TRUE(service->checkTimer()->isActive());
    // The repeat uses a real timer that the fake clock does not move, so here just its interval is
    // checked.
    EXPECT_EQ(service->checkTimer()->interval(), 600'000);

    // A failed first check counts as finding nothing.
    server.set(kVersionPath, HttpResponse{404, "missing"});
    // The new service takes the place of the old one, whose timers end with it. The next requests
    // are therefore this service's own.
    makeService(timing);
    service->init();
    ASSERT_TRUE(checked(3));
    clock.advance(timing.firstRetryMs);
    EXPECT_TRUE(checked(4));

    // An update found at once: no retry.
    server.set(kVersionPath, versionJson("1.4.3"));
    makeService(timing);
    service->init();
    ASSERT_TRUE(checked(5));
    EXPECT_TRUE(service->updateAvailable());
    clock.advance(timing.firstRetryMs);
    EXPECT_FALSE(service->isChecking());
    EXPECT_EQ(server.count(kVersionPath), 5);

    // The repeat runs on and on.
    timing.repeatMs = 100;
    makeService(timing);
    service->init();
    // Five requests came before: the first check makes six, and three repeats reach nine. The
    // clock stands still, so no retry adds to them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.count(kVersionPath) >= 9; }, 5000));
}

// Goes through the variants of key, signature and transfer that must end in a started installer.
// Each row changes one thing after the release has been published and checked.
TEST_F(UpdateServiceTest, VerifiedInstallerIsStartedFromAPrivateFolderAndTheProgramQuits)
{
    struct Row
    {
        const char* what;
        std::function<void(const QByteArray& installer)> setUp;
    };
    const Row rows[] = {
        {"raw signature, PEM key", [](const QByteArray&) {}},
        {"base64 signature",
         [&](const QByteArray& installer) {
             server.set(kInstallerPath + ".sig", key().sign(installer).toBase64() + "\n");
         }},
        {"base64 key",
         [&](const QByteArray&) {
             // Set after the check, so the service has to use the key that is stored when the
             // download is verified.
             prefs.setString(UpdateService::kPublisherKeyPref, QString::fromLatin1(key().publicDerBase64()));
         }},
        {"no content length",
         [&](const QByteArray& installer) {
             server.set(kInstallerPath, {200, installer, HttpResponse::Delivery::NoLength});
         }},
        {"redirect on the backend host",
         [&](const QByteArray& installer) {
             // The redirect applies to the installer alone. Its signature is still published under
             // the original address, and none exists at the target.
             server.set(kInstallerPath,
                        {302, "", HttpResponse::Delivery::Whole, {{"Location", server.url(kOtherPath).toEncoded()}}});
             server.set(kOtherPath, installer);
         }},
    };
    // A folder of an earlier run is removed once old; a recent one may still hold a running installer.
    const QString oldFolder = downloadRoot() + "/update-old111";
    const QString recentFolder = downloadRoot() + "/update-new111";
    test::writeFile(oldFolder + "/ZephaneOrbekSetup.run", "old");
    test::writeFile(recentFolder + "/ZephaneOrbekSetup.run", "recent");
    // Backdates the folder by 172800 seconds. This has to come after the file is written, because
    // creating a file in a folder renews the folder's own time.
    const timeval twoDaysAgo[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(oldFolder).constData(), twoDaysAgo), 0);

    const QByteArray installer = installerBytes(3 * 1024 * 1024);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The row with the base64 key changed this setting, so it is put back for the next row.
        prefs.setString(UpdateService::kPublisherKeyPref, QString::fromLatin1(key().publicPem));
        makeService();
        launched.clear();
        // download() takes a recorded exit code as the end, so one left from the row before would
        // end the wait at once.
        exitCodes.clear();
        publish(installer);
        row.setUp(installer);
        const int installerRequests = server.count(kInstallerPath);

        service->downloadAndInstall();
        service->downloadAndInstall(); // a second click while downloading does nothing
        // Asks for a third time, which is ignored as well, and then waits for the first download
        // to end. The count below confirms a single request.
        ASSERT_TRUE(download());
        ASSERT_EQ(launched.size(), 1) << service->lastDownloadError().toStdString();
        EXPECT_EQ(server.count(kInstallerPath), installerRequests + 1);
        EXPECT_EQ(exitCodes, QList<int>{0});
        EXPECT_TRUE(launchArguments.isEmpty());
        // Stays true after the start, so nothing can begin another download while the program is
        // quitting.
        EXPECT_TRUE(service->isDownloading());
        EXPECT_TRUE(service->lastDownloadError().isEmpty());

        const QFileInfo file(launched.first());
        EXPECT_EQ(file.fileName(), "ZephaneOrbekSetup.run");
        EXPECT_EQ(file.absolutePath(), launchDir);
        // The installer's folder lies directly in the download root.
        EXPECT_EQ(QFileInfo(launchDir).absolutePath(), QFileInfo(downloadRoot()).absoluteFilePath());
        EXPECT_EQ(test::readFile(file.filePath()), installer);
        // Qt reports the rights of the owner and of the current user separately, and here they are
        // the same person. The mask also covers group and others, so equality means that those
        // have no rights: mode 0700.
        EXPECT_EQ(file.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_EQ(QFileInfo(launchDir).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), 1.0);
        // The share must not fall back during a download.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        if (std::string(row.what) == "no content length") {
            // Without a length the share stays 0 until it jumps to 1.
            EXPECT_TRUE(std::all_of(progress.begin(), progress.end() - 1, [](double p) { return p == 0.0; }));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_TRUE(QFileInfo::exists(recentFolder));
}

// Each row breaks one condition for starting the installer. The reason must name it, and the
// download folder must hold no files afterwards.
TEST_F(UpdateServiceTest, RefusedDownloadsLeaveNothingBehindAndStartNothing)
{
    SigningKey otherKey;
    const QByteArray installer = installerBytes(256 * 1024);
    // The same server under another name: localhost is not the host of the backend address. If the
    // service did follow it, the request would arrive here and be counted.
    const QString foreign = QStringLiteral("http://localhost:%1%2").arg(server.port()).arg(kOtherPath);

    struct Row
    {
        const char* what;
        std::function<void()> setUp;
        QString reason;
    };
    const Row rows[] = {
        {"tampered", [&] { server.set(kInstallerPath, installer.left(installer.size() - 1) + "X"); },
         "failed verification: the signature does not match"},
        {"unsigned", [&] { server.remove(kInstallerPath + ".sig"); }, "not signed"},
        {"signed by another key", [&] { server.set(kInstallerPath + ".sig", otherKey.sign(installer)); },
         "failed verification"},
        {"signature of the wrong size", [&] { server.set(kInstallerPath + ".sig", "not a signature"); },
         "signature is malformed"},
        {"error page",
         [&] {
             server.set(kInstallerPath, {404, installer});
         },
         "status 404"},
        {"cut short",
         [&] {
             // The server announces twice the size plus one and then stops, so the expected reason
             // reads 262170 of 524341 bytes.
             server.set(kInstallerPath, {200, installer, HttpResponse::Delivery::Truncated});
         },
         QStringLiteral("the download is incomplete (%1 of %2 bytes)")
             .arg(installer.size())
             .arg(installer.size() * 2 + 1)},
        {"stalled",
         [&] {
             server.set(kInstallerPath, {200, installer, HttpResponse::Delivery::Stalled});
         },
         "no data received for 500 ms"},
        {"address on another host", [&] { server.set(kVersionPath, versionJson("1.4.3", foreign)); },
         "is not on the backend host"},
        {"address of another scheme", [&] { server.set(kVersionPath, versionJson("1.4.3", "file:///bin/sh")); },
         "is not an http(s) address"},
        {"redirect to another host",
         [&] {
             server.set(kInstallerPath, {302, "", HttpResponse::Delivery::Whole, {{"Location", foreign.toUtf8()}}});
         },
         "refused redirect"},
        {"no publisher key", [&] { prefs.remove(UpdateService::kPublisherKeyPref); }, "no publisher key"},
        {"publisher key of another kind", [&] { prefs.setString(UpdateService::kPublisherKeyPref, "c2VjcmV0"); },
         "not an Ed25519 public key"},
        {"installer does not start", [&] { launchResult = false; }, "cannot start the installer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        prefs.setString(UpdateService::kPublisherKeyPref, QString::fromLatin1(key().publicPem));
        launchResult = true;
        launched.clear();
        makeService();
        publish(installer);
        row.setUp();
        // Rows that change the version file take effect through this second check. For the others
        // it repeats what is known.
        ASSERT_TRUE(check());
        g_log.clear();
        const int otherRequests = server.count(kOtherPath);
        QStringList failures;
        QObject::connect(service.get(), &UpdateService::downloadFailed,
                         [&failures](const QString& reason) { failures.append(reason); });

        // A failure is an end too, so true is expected here.
        ASSERT_TRUE(download());
        EXPECT_FALSE(service->isDownloading());
        EXPECT_TRUE(exitCodes.isEmpty());
        // In the last row the file passed verification and the launcher was called, but it
        // reported a failure.
        EXPECT_EQ(launched.size(), std::string(row.what) == "installer does not start" ? 1 : 0);
        // One signal per download, with the same text as the stored error.
        EXPECT_EQ(failures, QStringList{service->lastDownloadError()});
        EXPECT_TRUE(service->lastDownloadError().contains(row.reason)) << service->lastDownloadError().toStdString();
        EXPECT_TRUE(logHas("[UpdateService] Download failed: ")) << g_log.join('\n').toStdString();
        // Applies to the verified installer as well: one that could not be started is removed.
        EXPECT_TRUE(filesUnderDownloadRoot().isEmpty()) << filesUnderDownloadRoot().join(' ').toStdString();
        EXPECT_EQ(server.count(kOtherPath), otherRequests); // the foreign address was never fetched
        EXPECT_TRUE(service->updateAvailable());            // still offered
    }
}

// A full disk stops the download with the system's reason; nothing half-written is verified,
// kept or started.
TEST_F(UpdateServiceTest, AFullDiskEndsTheDownloadWithTheSystemsReason)
{
    // Two sizes, so that a short body as well as a long one meets the full disk.
    for (const int size : {8 * 1024, 300 * 1024}) {
        SCOPED_TRACE(size);
        test::FullFolder full;
        const QString root = full.filePath("cache");
        ASSERT_TRUE(QDir().mkpath(root));
        // Built by hand because makeService() uses the fixture's own folder, which does not fill
        // up.
        service = std::make_unique<UpdateService>(prefs, &network, root, clock);
        service->setTiming(shortTiming());
        service->setLauncher([this](const QString& program, const QStringList&, const QString&) {
            launched.append(program);
            return true;
        });
        launched.clear();
        // Publishing comes before the disk is filled, so the download is the first step to run
        // short of space.
        publish(installerBytes(size));

        full.fill();
        const bool ended = download();
        // Released before the assertions, so a failing one cannot leave the folder full.
        full.release();
        ASSERT_TRUE(ended);

        EXPECT_TRUE(launched.isEmpty());
        EXPECT_TRUE(service->lastDownloadError().contains("cannot"));
        EXPECT_TRUE(service->lastDownloadError().contains(full.expectedReason()))
            << service->lastDownloadError().toStdString();
        QDirIterator left(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
        // The service belongs to the fixture and would outlive this round's folder, so it is
        // removed before the folder goes.
        service.reset();
    }
}

// refusalFor() gives a reason for a refused address and an empty text for an allowed one.
TEST_F(UpdateServiceTest, OnlyAddressesOfTheBackendOriginMayBeFetched)
{
    const QString port = QString::number(server.port());
    struct Row
    {
        QString url;
        bool allowed;
    };
    // Scheme, host and port must all match the backend, ignoring the case of the scheme. A port
    // one higher, https in place of http, or a longer host that begins with the same digits is
    // refused, and so are relative and empty addresses.
    const Row rows[] = {
        {"http://127.0.0.1:" + port + "/storage/x", true},
        {"HTTP://127.0.0.1:" + port + "/storage/x", true},
        {"http://127.0.0.1:" + QString::number(server.port() + 1) + "/x", false},
        {"https://127.0.0.1:" + port + "/x", false},
        {"http://localhost:" + port + "/x", false},
        {"http://127.0.0.1.evil.example:" + port + "/x", false},
        {"ftp://127.0.0.1:" + port + "/x", false},
        {"/storage/x", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        EXPECT_EQ(service->refusalFor(QUrl(row.url)).isEmpty(), row.allowed);
    }
    // The setting is read at each call, so the service from SetUp follows the new backend.
    prefs.setString(BackendSettings::kUrlKey, "https://project.example.co");
    // 443 is the default port of https, so naming it makes no difference.
    EXPECT_TRUE(service->refusalFor(QUrl("https://project.example.co:443/a")).isEmpty());
    EXPECT_TRUE(service->refusalFor(QUrl("https://PROJECT.example.co/a")).isEmpty());
    EXPECT_FALSE(service->refusalFor(QUrl("http://project.example.co/a")).isEmpty());
    EXPECT_EQ(service->versionUrl().toString(),
              "https://project.example.co/storage/v1/object/public/app-releases/linux/version.json");
}
