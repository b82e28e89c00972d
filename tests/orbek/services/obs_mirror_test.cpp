// The OBS client's mirror of the OBS state and its commands, against a loopback obs-websocket 5
// server: the initial fetch, events, the status poll, screenshots, meters and every command.
#include "common/clock.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/obs_websocket_service.h"
#include "support/fake_clock.h"
#include "support/fake_obs_server.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace orbek;
using namespace orbek::test;

namespace {

// The fixture gives a test its own preference file, loopback server and in-memory session store;
// the client is made later, in connected(), so a test can first set the server's fields, its
// handlers or a fake clock. Members are destroyed in reverse order, so the client goes before the
// server, store and preferences it was built on.
class ObsMirrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        // The server must listen before its port is read, and host and port must be in the
        // preferences before connected() builds the client.
        ASSERT_TRUE(server.listen());
        prefs->setString("obs_ws_host", "127.0.0.1");
        prefs->setInt("obs_ws_port", server.port());
    }

    // Connects and waits until the initial fetch has run to its end (the last audio input asked).
    ObsWebSocketService& connected(Clock& clock = Clock::system())
    {
        client = std::make_unique<ObsWebSocketService>(*prefs, keychain, clock);
        client->connect();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a time-out the test therefore runs on with a half-filled mirror.
        EXPECT_TRUE(waitUntil([&] { return client->isConnected(); }));
        // This relies on the fake server having exactly two inputs with audio. A change to its
        // inputs needs a change here, or the wait runs out in the tests that connect.
        EXPECT_TRUE(waitUntil([&] { return client->audioInputs().size() == 2; }));
        return *client;
    }

    // Wraps the list of inputs the way the event carries it, under the key "inputs".
    void sendMeters(const Json& inputs) { server.sendEvent("InputVolumeMeters", {{"inputs", inputs}}); }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    InMemorySessionStore keychain;
    FakeObsServer server;
    std::unique_ptr<ObsWebSocketService> client;
};

TEST_F(ObsMirrorTest, InitialFetchFillsTheMirror)
{
    // Server state is set before connected(), so it reaches the mirror through the initial fetch
    // and not through an event.
    server.studioMode = true;
    server.timecode = "01:02:03.456";
    server.recording = true;
    server.scenes.insert(1, ""); // a scene without a name is not listed
    auto& c = connected();
    EXPECT_EQ(c.scenes(), QStringList({"Camera", "Band", "Slides", "Clear"}));
    EXPECT_EQ(c.currentScene(), "Camera");
    EXPECT_EQ(c.previewScene(), "Slides");
    EXPECT_TRUE(c.studioModeEnabled());
    ASSERT_EQ(c.sceneItems().size(), 2);
    EXPECT_EQ(c.sceneItems()[1],
              (ObsSceneItem{2, "Lower third", "OBS_SOURCE_TYPE_INPUT", "browser_source", false, false, 1}));
    EXPECT_TRUE(c.isRecording());
    EXPECT_FALSE(c.isStreaming());
    // The milliseconds are cut off: 01:02:03.456 becomes 01:02:03.
    EXPECT_EQ(c.recordTimecode(), "01:02:03");
    EXPECT_EQ(c.transitions(), QStringList({"Cut", "Fade"}));
    EXPECT_EQ(c.currentTransition(), "Fade");
    EXPECT_EQ(c.transitionDuration(), 300);
    // The input without audio refuses its volume and is left out; the order is OBS's.
    ASSERT_EQ(c.audioInputs().size(), 2);
    EXPECT_EQ(c.audioInputs()[0], (ObsAudioInput{"Mic", "pulse_input_capture", -6.0, 0.5, false}));
    EXPECT_EQ(c.audioInputs()[1].inputName, "Music");
    EXPECT_TRUE(c.audioInputs()[1].inputMuted);
}

TEST_F(ObsMirrorTest, FetchEdgeCases)
{
    // A failing scene list does not stop the rest; missing keys take their defaults.
    server.setHandler("GetSceneList", [](const Json&) {
        return FakeObsServer::Reply{false, {}, 500, QString("busy")};
    });
    // The reply has no timecode, so streamTimecode() must read 00:00:00 although the stream is
    // active.
    server.setHandler("GetStreamStatus", [](const Json&) {
        return FakeObsServer::Reply{true, {{"outputActive", true}}};
    });
    // This name must not show up in currentTransition(), which is expected to be empty below: the
    // list reply that follows names no current transition.
    server.setHandler("GetCurrentSceneTransition", [](const Json&) {
        return FakeObsServer::Reply{true, {{"transitionName", "Cut"}}};
    });
    // Of the two entries the one with an empty name is dropped, which leaves "Swipe".
    server.setHandler("GetSceneTransitionList", [](const Json&) {
        return FakeObsServer::Reply{
            true, {{"transitions", Json::array({{{"transitionName", ""}}, {{"transitionName", "Swipe"}}})}}};
    });
    server.transitionDurationMs = std::nullopt;
    // connected() waits for the audio inputs, so its success already shows that the fetch went on
    // after the refused scene list.
    auto& c = connected();
    EXPECT_TRUE(c.scenes().isEmpty());
    EXPECT_TRUE(c.currentScene().isEmpty());
    // With no program scene, no items are asked for.
    EXPECT_EQ(server.requestCount("GetSceneItemList"), 0);
    EXPECT_TRUE(c.isStreaming());
    EXPECT_EQ(c.streamTimecode(), "00:00:00");
    EXPECT_EQ(c.transitions(), QStringList({"Swipe"}));
    EXPECT_TRUE(c.currentTransition().isEmpty());
    EXPECT_EQ(c.transitionDuration(), 300);
}

TEST_F(ObsMirrorTest, EventsUpdateTheMirror)
{
    auto& c = connected();
    // The spy is created after the initial fetch, so the count of 1 below belongs to the event
    // alone.
    QSignalSpy sceneChanges(&c, &ObsWebSocketService::currentSceneChanged);
    server.sendEvent("CurrentProgramSceneChanged", {{"sceneName", "Band"}});
    // The items of the new scene come from a further request, so the wait is for them and not for
    // the scene name. "Camera" has two items and "Band" one, which makes the size a usable sign.
    ASSERT_TRUE(waitUntil([&] { return c.sceneItems().size() == 1; }));
    EXPECT_EQ(c.currentScene(), "Band");
    EXPECT_EQ(c.sceneItems()[0], (ObsSceneItem{7, "Wide shot", "", "", false, true, 0}));
    EXPECT_EQ(sceneChanges.count(), 1);

    server.scenes.append("Outro");
    // The event carries an empty list, yet five scenes are expected: the client has to ask the
    // server again and not take the list from the event.
    server.sendEvent("SceneListChanged", {{"scenes", Json::array()}});
    ASSERT_TRUE(waitUntil([&] { return c.scenes().size() == 5; }));
    // The mirror lists scenes in the reverse of the server's order, so the scene appended last
    // comes first.
    EXPECT_EQ(c.scenes().front(), "Outro");

    server.sendEvent("CurrentPreviewSceneChanged", {{"sceneName", "Clear"}});
    server.sendEvent("StreamStateChanged", {{"outputActive", true}});
    server.sendEvent("RecordStateChanged", {{"outputActive", true}});
    server.sendEvent("StudioModeStateChanged", {{"studioModeEnabled", true}});
    server.sendEvent("CurrentSceneTransitionChanged", {{"transitionName", "Cut"}});
    // An event without its duration must leave the value at 300.
    server.sendEvent("CurrentSceneTransitionDurationChanged", Json::object());
    server.sendEvent("InputVolumeChanged", {{"inputName", "Mic"}, {"inputVolumeDb", -20.5}});
    server.sendEvent("InputMuteStateChanged", {{"inputName", "Mic"}, {"inputMuted", true}});
    server.sendEvent("SomethingElse", {{"x", 1}});
    // Messages on one connection keep their order, so once the mute event has taken effect the
    // events sent before it have been handled too, and the checks below need no waits of their
    // own.
    ASSERT_TRUE(waitUntil([&] { return c.audioInputs()[0].inputMuted; }));
    EXPECT_EQ(c.previewScene(), "Clear");
    EXPECT_TRUE(c.isStreaming());
    EXPECT_TRUE(c.isRecording());
    EXPECT_TRUE(c.studioModeEnabled());
    EXPECT_EQ(c.currentTransition(), "Cut");
    EXPECT_EQ(c.transitionDuration(), 300);
    EXPECT_EQ(c.audioInputs()[0].inputVolumeDb, -20.5);

    // An event with a value of the wrong type changes nothing; the next one is handled.
    const int before = server.requestCount("GetSceneItemList");
    server.sendEvent("StreamStateChanged", {{"outputActive", "yes"}});
    server.sendEvent("SceneItemEnableStateChanged", {{"sceneName", "Band"}});
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("GetSceneItemList") == before + 1; }));
    EXPECT_TRUE(c.isStreaming());
}

TEST_F(ObsMirrorTest, DropClearsSomeFieldsAndKeepsOthers)
{
    server.studioMode = true;
    server.streaming = true;
    auto& c = connected();
    server.sendEvent("InputVolumeMeters",
                     {{"inputs", Json::array({{{"inputName", "Mic"}, {"inputLevelsMul", {{0.1, 0.4, 0.3}}}}})}});
    // The level is the middle one of the three numbers, here 0.4. The wait makes sure there is a
    // level to keep before the connection drops.
    ASSERT_TRUE(waitUntil([&] { return c.audioLevels().contains("Mic"); }));
    server.closeClients(1000);
    ASSERT_TRUE(waitUntil([&] { return !c.isConnected(); }));
    EXPECT_TRUE(c.scenes().isEmpty());
    EXPECT_TRUE(c.currentScene().isEmpty());
    EXPECT_TRUE(c.sceneItems().isEmpty());
    EXPECT_FALSE(c.isStreaming());
    EXPECT_FALSE(c.programScreenshot().has_value());
    EXPECT_FALSE(c.screenshotLoopActive());
    // From here on come the fields that keep their last value over a drop; those checked above
    // fall back to empty or false.
    EXPECT_EQ(c.previewScene(), "Slides");
    EXPECT_TRUE(c.studioModeEnabled());
    EXPECT_EQ(c.audioInputs().size(), 2);
    EXPECT_EQ(c.audioLevels().value("Mic"), 0.4);
    EXPECT_EQ(c.transitions().size(), 2);
}

TEST_F(ObsMirrorTest, StatusPollEveryTwoSecondsSkippedWhileOutstanding)
{
    // The poll runs on this clock, so a tick comes when the test advances it. The qWait calls are
    // real time and let the loopback traffic through.
    FakeClock clock;
    auto& c = connected(clock);
    // This one request comes from the initial fetch; the counts below build on it.
    ASSERT_EQ(server.requestCount("GetStreamStatus"), 1);
    server.timecode = "00:10:00.999";
    server.streaming = true;
    // One millisecond short of the two seconds; the single millisecond added below completes 2000
    // and sets off the poll.
    clock.advance(1'999);
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount("GetStreamStatus"), 1);
    clock.advance(1);
    // A poll asks for the stream first and the recording second, so the record timecode shows that
    // both answers are in and the next tick may send again. The .999 is cut, not rounded up to
    // 00:10:01.
    ASSERT_TRUE(waitUntil([&] { return c.recordTimecode() == "00:10:00"; }));
    EXPECT_TRUE(c.isStreaming());
    EXPECT_EQ(c.streamTimecode(), "00:10:00");

    // OBS stops answering: the ticks that follow send nothing until the poll ends (by its time-out).
    server.setHandler("GetStreamStatus",
                      [](const Json&) { return FakeObsServer::Reply{true, {}, 100, {}, false, 0, true}; });
    clock.advance(2'000);
    // Three requests: the initial fetch, the answered poll and this stuck one.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("GetStreamStatus") == 3; }));
    clock.advance(2'000);
    clock.advance(2'000);
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount("GetStreamStatus"), 3);
    // With the two steps above this makes 8 s since the stuck request was sent. The normal handler
    // has to be back before the last 2 s pass, or the next poll would hang as well.
    clock.advance(4'000);
    server.clearHandler("GetStreamStatus");
    clock.advance(2'000); // 10 s after it was sent, the stuck poll times out
    QTest::qWait(200);    // and its record request is answered
    // The stuck poll is over, so this tick sends the fourth request.
    clock.advance(2'000);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("GetStreamStatus") == 4; }));
}

TEST_F(ObsMirrorTest, ScreenshotsOnlyWhileViewedAtMostTenPassesASecond)
{
    auto& c = connected();
    QTest::qWait(300);
    EXPECT_EQ(server.requestCount("GetSourceScreenshot"), 0);

    // A bare QObject is enough as a viewer. The test never unregisters it: destroying it must end
    // the requests.
    auto viewer = std::make_unique<QObject>();
    c.addScreenshotViewer(viewer.get());
    ASSERT_TRUE(waitUntil([&] { return c.programScreenshot().has_value(); }));
    QImage image;
    // The image loads straight from the stored bytes, so the mirror holds decoded JPEG data and
    // not the base64 text of the reply.
    ASSERT_TRUE(image.loadFromData(*c.programScreenshot(), "JPG"));
    EXPECT_EQ(image.width(), 192);
    const Json asked = server.requestsOf("GetSourceScreenshot").front()["requestData"];
    EXPECT_EQ(
        asked,
        (Json{{"imageFormat", "jpg"}, {"imageWidth", 192}, {"imageCompressionQuality", 25}, {"sourceName", "Camera"}}));
    EXPECT_FALSE(c.previewScreenshot().has_value()); // studio mode off

    // With studio mode off a pass is a single request, so counting requests counts passes.
    const int start = server.requestCount("GetSourceScreenshot");
    QElapsedTimer t;
    t.start();
    QTest::qWait(1000);
    const int passes = server.requestCount("GetSourceScreenshot") - start;
    // For 1000 ms the bound is 1000 / 100 + 1 = 11; the extra one allows for a pass right at the
    // start. The lower bound of 3 is loose so that a slow machine still passes.
    EXPECT_LE(passes, int(t.elapsed() / 100) + 1);
    EXPECT_GE(passes, 3);

    // Studio mode: both pictures per pass.
    server.sendEvent("StudioModeStateChanged", {{"studioModeEnabled", true}});
    server.sendEvent("CurrentPreviewSceneChanged", {{"sceneName", "Band"}});
    ASSERT_TRUE(waitUntil([&] { return c.previewScreenshot().has_value(); }));

    // The last viewer goes: no more requests.
    viewer.reset();
    // Lets a pass under way finish before the count is taken. In the 400 ms after it, a loop still
    // running would have time for several more passes.
    QTest::qWait(200);
    const int stopped = server.requestCount("GetSourceScreenshot");
    QTest::qWait(400);
    EXPECT_EQ(server.requestCount("GetSourceScreenshot"), stopped);
}

TEST_F(ObsMirrorTest, VolumeMeterLevels)
{
    FakeClock clock;
    auto& c = connected(clock);
    QSignalSpy changed(&c, &ObsWebSocketService::changed);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An input's level is the largest middle number over its channels, limited to 1.0. A has 0.2
    // and 0.7, giving 0.7; B has 1.3, giving 1.0; C has no channels, giving 0.0. The last entry
    // has no name and is left out, so four levels remain.
    Json meters = Json::array({
        {{"inputName", "A"}, {"inputLevelsMul", {{0.1, 0.2, 0.1}, {0.3, 0.7, 0.2}}}},
        {{"inputName", "B"}, {"inputLevelsMul", {{0.5, 1.3, 0.9}}}},
        {{"inputName", "C"}, {"inputLevelsMul", Json::array()}},
        {{"inputName", "D"}, {"inputLevelsMul", {{0.9}}}},
        {{"inputLevelsMul", {{0.5, 0.5, 0.5}}}},
    });
    // D now has a channel too short to hold a middle number and one whose middle number is not a
    // number. Neither counts, so its level is 0.0 and not 0.9.
    meters[3]["inputLevelsMul"].push_back(Json::array({0.1, nan, 0.0}));
    sendMeters(meters);
    ASSERT_TRUE(waitUntil([&] { return c.audioLevels().size() == 4; }));
    EXPECT_EQ(c.audioLevels().value("A"), 0.7);
    EXPECT_EQ(c.audioLevels().value("B"), 1.0);
    EXPECT_EQ(c.audioLevels().value("C"), 0.0);
    EXPECT_EQ(c.audioLevels().value("D"), 0.0);
    // The levels are already in the mirror while the notification is still held back. It is due 66
    // ms later on the fake clock, about a fifteenth of a second: nothing at 65, one signal at 66.
    EXPECT_EQ(changed.count(), 0);
    clock.advance(65);
    EXPECT_EQ(changed.count(), 0);
    clock.advance(1);
    EXPECT_EQ(changed.count(), 1);

    // Only nameless inputs: no notification.
    changed.clear();
    sendMeters(Json::array({{{"inputLevelsMul", {{0.5, 0.5, 0.5}}}}}));
    // Real time for the message to arrive; the fake clock then moves well past the 66 ms, so a
    // pending notification would have fired.
    QTest::qWait(100);
    clock.advance(100);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ObsMirrorTest, MeterBurstGivesAtMostFifteenNotificationsASecond)
{
    auto& c = connected();
    QSignalSpy levels(&c, &ObsWebSocketService::audioLevelsChanged);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i) {
        sendMeters(Json::array({{{"inputName", "Mic"}, {"inputLevelsMul", {{0.1, i / 100.0, 0.1}}}}}));
        QTest::qWait(10);
    }
    // Longer than the gap between two notifications, so one still held back after the last event
    // is counted too.
    QTest::qWait(100);
    const double seconds = t.elapsed() / 1000.0;
    // After 1.2 s, for example, 15 a second gives 18, and one more is allowed for the edge of the
    // interval.
    EXPECT_LE(levels.count(), int(std::ceil(seconds * 15)) + 1);
    EXPECT_GE(levels.count(), 5);
    // The last event carries 99 / 100. Limiting the notifications must not lose the newest value.
    EXPECT_EQ(c.audioLevels().value("Mic"), 0.99);
}

TEST_F(ObsMirrorTest, CommandsSendTheirRequestsAndUpdateTheMirror)
{
    auto& c = connected();
    c.switchScene("Band");
    ASSERT_TRUE(waitUntil([&] { return c.currentScene() == "Band" && c.sceneItems().size() == 1; }));
    EXPECT_EQ(server.programScene, "Band");

    // The second argument is the state wanted, not a flip. The caller passes no scene: the client
    // adds its current one, which is why the wait above has to see "Band" first.
    c.toggleSourceVisibility(7, false);
    ASSERT_TRUE(waitUntil([&] { return !c.sceneItems()[0].sceneItemEnabled; }));
    EXPECT_EQ(server.requestsOf("SetSceneItemEnabled").back()["requestData"],
              (Json{{"sceneName", "Band"}, {"sceneItemId", 7}, {"sceneItemEnabled", false}}));

    c.setInputVolume("Mic", -12.5);
    ASSERT_TRUE(waitUntil([&] { return c.audioInputs()[0].inputVolumeDb == -12.5; }));
    c.toggleInputMute("Mic");
    ASSERT_TRUE(waitUntil([&] { return c.audioInputs()[0].inputMuted; }));

    c.setTransitionDuration(750);
    c.setTransition("Cut");
    ASSERT_TRUE(waitUntil([&] { return c.currentTransition() == "Cut" && c.transitionDuration() == 750; }));

    // Studio mode: two presses before the first answer send the same value.
    server.setHandler("SetStudioModeEnabled",
                      [](const Json&) { return FakeObsServer::Reply{true, {}, 100, {}, false, 100}; });
    // The mirror changes when the answer comes and not at the press, so both calls still see false
    // and send true.
    c.toggleStudioMode();
    c.toggleStudioMode();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("SetStudioModeEnabled") == 2; }));
    for (const Json& d : server.requestsOf("SetStudioModeEnabled"))
        EXPECT_EQ(d["requestData"], (Json{{"studioModeEnabled", true}}));
    ASSERT_TRUE(waitUntil([&] { return c.studioModeEnabled(); }));
    server.clearHandler("SetStudioModeEnabled");
    // The replaced handler didn't store the mode, so it is set by hand before the preview and
    // transition commands below need it.
    server.studioMode = true;

    c.switchPreviewScene("Clear");
    ASSERT_TRUE(waitUntil([&] { return c.previewScene() == "Clear"; }));
    // The transition brings the preview scene on program, so "Clear" becomes current without being
    // named again.
    c.triggerStudioTransition();
    ASSERT_TRUE(waitUntil([&] { return c.currentScene() == "Clear"; }));

    c.toggleRecord();
    c.toggleStream();
    ASSERT_TRUE(waitUntil([&] { return c.isRecording() && c.isStreaming(); }));
}

TEST_F(ObsMirrorTest, FailedCommandsChangeNothing)
{
    auto& c = connected();
    c.switchScene("No such scene");
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("SetCurrentProgramScene") == 1; }));
    // The count shows that the request arrived; the pause gives the refusal time to get back to
    // the client before the mirror is checked.
    QTest::qWait(100);
    EXPECT_EQ(c.currentScene(), "Camera");

    c.setInputVolume("Camera feed", -3); // no audio: refused
    QTest::qWait(100);
    EXPECT_EQ(c.audioInputs()[0].inputVolumeDb, -6.0);

    // While disconnected a command fails at once and sends nothing.
    c.disconnect();
    // Counted after the disconnect, so that the requests of the session before it don't matter.
    const int before = int(server.requests().size());
    c.switchScene("Band");
    c.toggleStream();
    QTest::qWait(100);
    EXPECT_EQ(int(server.requests().size()), before);
    // Disconnecting emptied the scene, and the failed switch must not write "Band" into it.
    EXPECT_TRUE(c.currentScene().isEmpty());
}

} // namespace
