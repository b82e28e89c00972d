// OBS following the live slide: automatic scenes per slide type and on clear, custom triggers, and
// the settings behind them, through ProjectorState against a loopback obs-websocket 5 server.
#include "common/clock.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/projector_state.h"
#include "support/fake_obs_server.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using namespace orbek::test;

namespace {

// Joins a ProjectorState and a real OBS client to a loopback server. Members are destroyed in
// reverse order, so the state goes before the client it points to, and the client before the
// preferences and keychain it was given.
class ObsAutoSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        ASSERT_TRUE(server.listen());
        // The port is known once the server listens, and the client is built last so that it finds
        // the address already stored.
        prefs->setString("obs_ws_host", "127.0.0.1");
        prefs->setInt("obs_ws_port", server.port());
        obs = std::make_unique<ObsWebSocketService>(*prefs, keychain, Clock::system());
    }

    // Builds a new state over the same preferences and client, so a second call shows what loads
    // back from storage. A reference from an earlier call is no longer valid afterwards.
    ProjectorState& makeState()
    {
        state = std::make_unique<ProjectorState>(*prefs, nullptr, nullptr, obs.get());
        return *state;
    }

    void connectObs()
    {
        obs->connect();
        // Being connected is not enough: the current scene becomes known separately, and scene
        // switching depends on it. Clearing the records afterwards keeps the connection's own
        // requests out of what the tests count.
        ASSERT_TRUE(waitUntil([&] { return obs->isConnected() && obs->currentScene() == "Camera"; }));
        server.clearRecords();
    }

    void show(const QString& type) { state->showSlide("text", {}, "", "", type); }

    // Lists the requested scene names in order of arrival, repeats included. It reads the server's
    // records, so it shows what was really sent and not what the client believes.
    QStringList switches() const
    {
        QStringList out;
        for (const Json& d : server.requestsOf("SetCurrentProgramScene"))
            out.append(QString::fromStdString(d["requestData"]["sceneName"]));
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    InMemorySessionStore keychain;
    FakeObsServer server;
    std::unique_ptr<ObsWebSocketService> obs;
    std::unique_ptr<ProjectorState> state;
};

TEST_F(ObsAutoSceneTest, SlideTypesSwitchToTheirScenesOnceAnswered)
{
    auto& s = makeState();
    s.setObsAutoSceneEnabled(true);
    s.setObsScene("song", "Band");
    s.setObsScene("slide", "Slides");
    connectObs();

    show("song");
    // The client itself must know about the new scene before "song" is shown again; while it still
    // held "Camera", the repeat would count as a change.
    ASSERT_TRUE(waitUntil([&] { return obs->currentScene() == "Band"; }));
    EXPECT_EQ(server.programScene, "Band");
    show("song");       // already current: nothing sent
    show("scriptural"); // no scripture scene: OBS left alone
    // That nothing is sent can't be waited for as a condition, so an unwanted request gets a fixed
    // time to arrive.
    QTest::qWait(100);
    EXPECT_EQ(switches(), QStringList({"Band"}));

    show("announcement"); // any other type uses the slide scene
    ASSERT_TRUE(waitUntil([&] { return obs->currentScene() == "Slides"; }));
    EXPECT_EQ(switches(), QStringList({"Band", "Slides"}));
}

TEST_F(ObsAutoSceneTest, ClearSwitchesToTheSlideSceneThenTheClearScene)
{
    auto& s = makeState();
    s.setObsAutoSceneEnabled(true);
    s.setObsScene("slide", "Slides");
    s.setObsScene("clear", "Clear");
    connectObs();
    s.clearSlide();
    // One clear causes two requests, so the test waits for both before comparing their order.
    ASSERT_TRUE(waitUntil([&] { return switches().size() == 2; }));
    EXPECT_EQ(switches(), QStringList({"Slides", "Clear"}));
    // Waits until client and server agree on the last scene, since the answers and events of both
    // switches are still on their way.
    ASSERT_TRUE(waitUntil([&] { return obs->currentScene() == "Clear" && server.programScene == "Clear"; }));
}

TEST_F(ObsAutoSceneTest, NothingIsSentWhenOffOrDisconnected)
{
    auto& s = makeState();
    s.setObsScene("song", "Band");
    s.setObsScene("clear", "Clear");
    s.addCustomTrigger("Band", "Band");
    // Off, connected.
    connectObs();
    show("song");
    s.clearSlide();
    QTest::qWait(100);
    EXPECT_TRUE(switches().isEmpty());

    // On, disconnected: neither slides nor triggers send anything, and nothing is queued.
    s.setObsAutoSceneEnabled(true);
    obs->disconnect();
    // Taken before the reconnect, so that the wait below needs a new socket and can't be satisfied
    // by the old one.
    const int connections = server.connectionCount();
    show("song");
    s.clearSlide();
    // Index 0 is the "Band" trigger added above, so it is the missing connection that stops it,
    // not a bad index.
    s.fireCustomTrigger(0);
    obs->connect();
    ASSERT_TRUE(waitUntil([&] { return obs->isConnected() && server.connectionCount() == connections + 1; }));
    // Requests held back while disconnected would be sent soon after connecting; this leaves them
    // time to show up.
    QTest::qWait(200);
    EXPECT_TRUE(switches().isEmpty());
}

TEST_F(ObsAutoSceneTest, TriggersAreStoredAndFiredByIndex)
{
    auto& s = makeState();
    QSignalSpy changed(&s, &ProjectorState::changed);
    s.addCustomTrigger("Band", "Band");
    s.addCustomTrigger("Wide", "Camera");
    s.updateCustomTrigger(1, "Close", "Clear");
    // Two additions and one update, each signalled once. The update turns the entry at index 1
    // from Wide/Camera into Close/Clear, as the stored text shows.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(prefs->getString("obs_custom_triggers"),
              R"([{"label":"Band","scene":"Band"},{"label":"Close","scene":"Clear"}])");

    // Out of range: nothing changes, nothing is written.
    const QString stored = prefs->getString("obs_custom_triggers");
    // With two triggers the valid indices are 0 and 1, so 2 is the first one past the end.
    s.updateCustomTrigger(2, "x", "y");
    s.removeCustomTrigger(2);
    s.removeCustomTrigger(-1);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(prefs->getString("obs_custom_triggers"), stored);

    // A trigger fires with automatic scenes off, and also onto the scene OBS already shows.
    connectObs();
    s.fireCustomTrigger(1);
    ASSERT_TRUE(waitUntil([&] { return obs->currentScene() == "Clear"; }));
    s.fireCustomTrigger(1);
    s.fireCustomTrigger(5);
    // Firing index 1 twice gives two requests although the scene is the same; index 5 does not
    // exist and adds none.
    ASSERT_TRUE(waitUntil([&] { return switches().size() == 2; }));
    EXPECT_EQ(switches(), QStringList({"Clear", "Clear"}));

    s.removeCustomTrigger(0);
    // Removing index 0 moves the remaining trigger down to its place.
    EXPECT_EQ(s.customTriggers(), (QList<ObsCustomTrigger>{{"Close", "Clear"}}));
}

TEST_F(ObsAutoSceneTest, SettingsLoadBackAndBadTriggerEntriesAreSkippedAndKept)
{
    {
        auto& s = makeState();
        s.setObsAutoSceneEnabled(true);
        s.setObsScene("scriptural", "Bible");
        s.setObsScene("song", "Band");
        s.setObsScene("other", "Slides"); // not one of the four words: the slide scene
        s.setObsScene("clear", "Clear");
        EXPECT_EQ(s.obsSceneSlide(), "Slides");
    }
    // Four entries, two of them usable: the number as a label and the bare text are skipped, while
    // the entry without a scene loads with an empty one. The untouched text goes to the backup
    // key, so the skipped entries are not lost.
    const QString raw = R"([{"label":"Band","scene":"Band"},{"label":5},"text",{"label":"No scene"}])";
    prefs->setString("obs_custom_triggers", raw);
    auto& again = makeState();
    EXPECT_TRUE(again.obsAutoSceneEnabled());
    EXPECT_EQ(again.obsSceneScripture(), "Bible");
    EXPECT_EQ(again.obsSceneSong(), "Band");
    EXPECT_EQ(again.obsSceneSlide(), "Slides");
    EXPECT_EQ(again.obsSceneClear(), "Clear");
    EXPECT_EQ(again.customTriggers(), (QList<ObsCustomTrigger>{{"Band", "Band"}, {"No scene", ""}}));
    EXPECT_EQ(prefs->getString("obs_custom_triggers_backup"), raw);

    // The entry without a scene does nothing when fired.
    connectObs();
    // The index counts loaded triggers, not stored entries: "No scene" is fourth in the stored
    // list but has index 1 here.
    again.fireCustomTrigger(1);
    QTest::qWait(100);
    EXPECT_TRUE(switches().isEmpty());

    // A stored value that is no list loads as none.
    prefs->setString("obs_custom_triggers", "{\"label\":\"x\"}");
    EXPECT_TRUE(makeState().customTriggers().isEmpty());
}

} // namespace
