// The OBS client against the real OBS Studio (obs-websocket 5): the password handshake, a refused
// password, the scene list in OBS's order, a song slide switching OBS's program scene (seen through a
// second, independent client) and a screenshot. Skipped, saying why, only when OBS cannot run here.
#include "common/clock.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/streaming_panel_controller.h"
#include "orbek/services/projector_state.h"
#include "support/fake_clock.h"
#include "support/obs_probe.h"
#include "support/obs_studio.h"
#include "support/wait_until.h"

#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using namespace orbek::test;

namespace {

const QString kPassword = QStringLiteral("orbek-Test-pa55");

// One OBS process serves the whole suite, so scenes and the program scene carry over from test to
// test. A test that depends on the current scene sets it first, and what a test adds must not
// disturb the others.
class RealObsTest : public ::testing::Test
{
protected:
    // Only records why OBS can't be used; SetUp turns that into a skip for each test. The scenes
    // need an identified client, so they are created last.
    static void SetUpTestSuite()
    {
        s_obs = std::make_unique<ObsStudio>(kPassword);
        if (!s_obs->start()) {
            s_skipReason = s_obs->errorString();
            s_obs.reset();
            return;
        }
        // Three scenes besides OBS's own "Scene", added in this order.
        ObsProbe probe;
        if (!probe.open(s_obs->port(), kPassword)) {
            s_skipReason =
                QStringLiteral("OBS started but its WebSocket server did not identify a client: ") + probe.error();
            return;
        }
        // Order matters here, as the scene list test expects exactly this sequence after "Scene".
        for (const char* name : {"Song", "Scripture", "Clear"})
            probe.call("CreateScene", {{"sceneName", name}});
    }

    // Ends OBS when the suite is done rather than at static destruction.
    static void TearDownTestSuite() { s_obs.reset(); }

    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so the port of an OBS that isn't there is never
        // asked for, and the test body doesn't run.
        if (!s_skipReason.isEmpty())
            GTEST_SKIP() << "OBS cannot run on this machine: " << s_skipReason.toStdString();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        // Host and port must be stored before a test builds its client from these preferences.
        prefs->setString("obs_ws_host", "127.0.0.1");
        prefs->setInt("obs_ws_port", s_obs->port());
        ASSERT_TRUE(probe.open(s_obs->port(), kPassword)) << probe.error().toStdString();
    }

    // Waits for the scene list as well as the connection, since being connected alone doesn't mean
    // the scenes have arrived. It uses EXPECT because ASSERT needs a void function; the client is
    // returned even after a failure.
    std::unique_ptr<ObsWebSocketService> connectedClient(Clock& clock = Clock::system())
    {
        keychain.save(kPassword.toUtf8());
        auto client = std::make_unique<ObsWebSocketService>(*prefs, keychain, clock);
        client->connect();
        EXPECT_TRUE(waitUntil([&] { return client->isConnected() && !client->scenes().isEmpty(); }, 20'000))
            << client->errorMessage().toStdString();
        return client;
    }

    static inline std::unique_ptr<ObsStudio> s_obs;
    // Empty means that OBS is usable.
    static inline QString s_skipReason;
    QTemporaryDir dir;
    // A pointer, because the file is opened only in SetUp, after the skip check. Clients are
    // locals of the tests and so are gone before this is.
    std::unique_ptr<Prefs> prefs;
    InMemorySessionStore keychain;
    ObsProbe probe;
};

TEST_F(RealObsTest, PasswordHandshakeAndTheSceneListInObsOrder)
{
    auto client = connectedClient();
    ASSERT_TRUE(client->isConnected());
    EXPECT_TRUE(client->errorMessage().isEmpty());
    // OBS's own scene list shows scenes in the order they were added.
    EXPECT_EQ(client->scenes(), QStringList({"Scene", "Song", "Scripture", "Clear"}));

    const std::optional<Json> raw = probe.call("GetSceneList");
    ASSERT_TRUE(raw.has_value());
    QStringList reversed;
    // OBS answers in the opposite order, with the newest scene first. Prepending each name turns
    // Clear, Scripture, Song, Scene into the order the client must show.
    for (const Json& scene : (*raw)["scenes"])
        reversed.prepend(QString::fromStdString(scene["sceneName"]));
    EXPECT_EQ(client->scenes(), reversed);
    EXPECT_EQ(client->currentScene(), QString::fromStdString((*raw)["currentProgramSceneName"]));
    // Waited for separately, as connectedClient doesn't wait for transitions.
    EXPECT_TRUE(waitUntil([&] { return !client->transitions().isEmpty(); }));
}

TEST_F(RealObsTest, WrongPasswordIsRefusedReportedAndNotRetried)
{
    // With auto connect set, building the client is enough to start the attempt; no connect()
    // follows. Preference and wrong password must both be in place before that.
    prefs->setBool("obs_ws_auto_connect", true);
    keychain.save("not-the-password");
    FakeClock clock;
    ObsWebSocketService client(*prefs, keychain, clock);
    ASSERT_TRUE(waitUntil([&] { return client.errorMessage() == "Authentication failed"; }, 20'000))
        << client.errorMessage().toStdString();
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.reconnectPending());
    // Created after the failure, so the changes that led to it aren't counted.
    QSignalSpy changed(&client, &ObsWebSocketService::changed);
    // The fake clock skips a minute at once, which would set off a retry waiting on it. The real
    // 300 ms then let the event loop deliver any result.
    clock.advance(60'000);
    QTest::qWait(300);
    EXPECT_EQ(changed.count(), 0); // no further attempt was made
    EXPECT_EQ(client.errorMessage(), "Authentication failed");
}

TEST_F(RealObsTest, SongSlideSwitchesObsProgramScene)
{
    // Starting from another scene matters: switching to "Song" while it is already on would bring
    // no change event.
    ASSERT_TRUE(probe.call("SetCurrentProgramScene", {{"sceneName", "Scene"}}).has_value());
    auto client = connectedClient();
    ASSERT_TRUE(waitUntil([&] { return client->currentScene() == "Scene"; }));
    ProjectorState state(*prefs, nullptr, nullptr, client.get());
    state.setObsAutoSceneEnabled(true);
    state.setObsScene("song", "Song");

    QStringList seen;
    // Connected before the slide is shown, or the event could pass unseen.
    QObject::connect(&probe, &ObsProbe::event, [&](const QString& type, const Json& data) {
        if (type == "CurrentProgramSceneChanged")
            seen.append(QString::fromStdString(data.value("sceneName", std::string())));
    });
    // The last argument, "song", is the kind that setObsScene tied to the scene "Song".
    state.showSlide("Amazing grace, how sweet the sound", {}, "", "Amazing Grace", "song");
    ASSERT_TRUE(waitUntil([&] { return seen.contains("Song"); })) << seen.join(",").toStdString();
    const std::optional<Json> current = probe.call("GetCurrentProgramScene");
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ((*current)["currentProgramSceneName"], "Song");
    ASSERT_TRUE(waitUntil([&] { return client->currentScene() == "Song"; }));
}

TEST_F(RealObsTest, ScreenshotOfTheProgramSceneDecodes)
{
    auto client = connectedClient();
    QObject viewer;
    client->addScreenshotViewer(&viewer);
    ASSERT_TRUE(waitUntil([&] { return client->programScreenshot().has_value(); }, 20'000));
    QImage image;
    // Naming the format makes other image data fail. The width is fixed at 192, while the height
    // need only be above zero.
    ASSERT_TRUE(image.loadFromData(*client->programScreenshot(), "JPG"));
    EXPECT_EQ(image.width(), 192);
    EXPECT_GT(image.height(), 0);
}

TEST_F(RealObsTest, StreamingPanelDrivesScenesTriggersTransitionsAndVolume)
{
    // A media source has audio, so OBS lists it among the inputs with a volume.
    const QString input = QStringLiteral("Music %1").arg(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(probe.call("CreateInput", {{"sceneName", "Scene"},
                                           {"inputName", input.toStdString()},
                                           {"inputKind", "ffmpeg_source"},
                                           {"inputSettings", Json::object()}})
                    .has_value());
    ASSERT_TRUE(probe.call("SetCurrentProgramScene", {{"sceneName", "Scene"}}).has_value());
    auto client = connectedClient();
    ProjectorState state(*prefs, nullptr, nullptr, client.get());
    PresentationSession session(PresentationSource{}, PresentationSession::Environment{
                                                          .prefs = prefs.get(), .projector = &state, .obs = client.get()});
    session.init();
    StreamingPanelController& panel = session.controller<StreamingPanelController>();
    // Asks OBS through the probe each time, so the answer doesn't rest on the client under test. A
    // failed call gives an empty name, and the waits just poll again.
    const auto programScene = [&] {
        const std::optional<Json> current = probe.call("GetCurrentProgramScene");
        return current ? QString::fromStdString((*current)["currentProgramSceneName"]) : QString();
    };

    // A scene cell switches the program scene.
    panel.tapScene("Scripture");
    ASSERT_TRUE(waitUntil([&] { return programScene() == "Scripture"; }));
    ASSERT_TRUE(waitUntil([&] { return client->currentScene() == "Scripture"; }));

    // A trigger made through the dialog's check fires its scene.
    ASSERT_TRUE(panel.saveTrigger(std::nullopt, "  Clear it ", "Clear"));
    EXPECT_EQ(state.customTriggers().first().label, "Clear it");
    state.fireCustomTrigger(0);
    ASSERT_TRUE(waitUntil([&] { return programScene() == "Clear"; }));

    // The duration menu's choice reaches OBS.
    client->setTransitionDuration(750);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Json> t = probe.call("GetCurrentSceneTransition");
        // The fallback of 0 can't equal 750, so a reply without the key keeps the wait going.
        return t && (*t).value("transitionDuration", 0) == 750;
    }));
    ASSERT_TRUE(waitUntil([&] { return client->transitionDuration() == 750; }));
    EXPECT_EQ(StreamingPanelController::durationLabel(client->transitionDuration()), "750ms");

    // A drag on the volume bar, halfway: -50 dB.
    ASSERT_TRUE(waitUntil([&] { return probe.call("GetInputVolume", {{"inputName", input.toStdString()}}).has_value(); }))
        << probe.error().toStdString();
    // The client must list the input itself before the drag; the probe seeing it is not enough.
    ASSERT_TRUE(waitUntil([&] {
        for (const ObsAudioInput& a : client->audioInputs())
            if (a.inputName == input)
                return true;
        return false;
    }, 20'000));
    // Position 50 on a bar 100 wide.
    panel.dragVolume(input, 50, 100);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Json> v = probe.call("GetInputVolume", {{"inputName", input.toStdString()}});
        // Adding 50 gives zero at -50 dB. A missing key reads as 0 dB, which is 50 away and
        // doesn't pass.
        return v && std::abs((*v).value("inputVolumeDb", 0.0) + 50.0) < 0.01;
    }));

    // Studio mode: a scene cell sets the preview scene and leaves the program scene.
    client->toggleStudioMode();
    // The tap acts on the preview only once the client knows that studio mode is on, so the state
    // is awaited first.
    ASSERT_TRUE(waitUntil([&] { return client->studioModeEnabled(); }));
    panel.tapScene("Song");
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Json> p = probe.call("GetCurrentPreviewScene");
        return p && (*p).value("currentPreviewSceneName", std::string()) == "Song";
    }));
    // Checked after the preview has changed, so the tap has already taken effect. "Clear" is still
    // on from the trigger.
    EXPECT_EQ(programScene(), "Clear");
    // Studio mode and the input are undone because the same OBS also serves the other tests.
    client->toggleStudioMode();
    ASSERT_TRUE(waitUntil([&] { return !client->studioModeEnabled(); }));
    probe.call("RemoveInput", {{"inputName", input.toStdString()}});
}

} // namespace
