// The streaming side of the controller panel without a window: the rules it draws by (bar widths,
// labels, row counts, URLs, the checks of its dialogs), the coalescing of volume drags, and its
// actions against a loopback obs-websocket server.
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/models/obs_custom_trigger.h"
#include "orbek/services/obs_volume_throttle.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/overlay_urls.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/streaming_panel_controller.h"
#include "orbek/services/projector_state.h"
#include "support/fake_clock.h"
#include "support/fake_obs_server.h"
#include "support/free_port.h"
#include "support/wait_until.h"

#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orbek;
using namespace orbek::test;
using Panel = StreamingPanelController;

namespace {

TEST(StreamingPanelRules, VolumeBarMapsDecibelsLinearly)
{
    struct Case
    {
        double db;
        double fraction;
    };
    // The bar runs from -100 dB at 0 to 0 dB at 1, so -25 dB is (-25 + 100) / 100 = 0.75. Values
    // beyond either end stay at that end, and NaN counts as silence, so the bar's width is a
    // usable number for these too.
    for (const Case& c : {Case{-100, 0}, Case{-150, 0}, Case{-50, 0.5}, Case{0, 1}, Case{6, 1}, Case{-25, 0.75},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0}})
        EXPECT_DOUBLE_EQ(Panel::volumeFraction(c.db), c.fraction) << c.db;

    struct Drag
    {
        double x;
        double width;
        double db;
    };
    // The way back from a pointer position: 50 of 200 is a quarter, and 0.25 * 100 - 100 = -75 dB.
    // Positions outside the bar give its ends, and a bar of width 0 gives -100 instead of a
    // division by zero.
    for (const Drag& d : {Drag{0, 200, -100}, Drag{-40, 200, -100}, Drag{200, 200, 0}, Drag{500, 200, 0},
                          Drag{50, 200, -75}, Drag{10, 0, -100}})
        EXPECT_DOUBLE_EQ(Panel::volumeDbAt(d.x, d.width), d.db) << d.x << " of " << d.width;

    // 0.8 itself is not hot yet; the limit has to be exceeded.
    EXPECT_FALSE(Panel::levelIsHot(0.8));
    EXPECT_TRUE(Panel::levelIsHot(0.81));
}

TEST(StreamingPanelRules, LabelsAndCounts)
{
    EXPECT_EQ(Panel::durationLabel(0), "Cut");
    EXPECT_EQ(Panel::durationLabel(300), "300ms");
    EXPECT_EQ(Panel::durationChoices(), (QList<int>{0, 100, 200, 300, 500, 750, 1000, 1500, 2000}));

    // Minutes are not carried over into hours, so 6000 seconds read "100:00", and a negative rest
    // shows as zero.
    for (const auto& [seconds, text] : std::initializer_list<std::pair<int, const char*>>{
             {125, "02:05"}, {65, "01:05"}, {0, "00:00"}, {6000, "100:00"}, {-3, "00:00"}})
        EXPECT_EQ(Panel::countdownText(seconds), text) << seconds;

    // Every source is listed: the longer of the two lists decides.
    EXPECT_EQ(Panel::sceneRowCount(3, 5), 5);
    EXPECT_EQ(Panel::sceneRowCount(4, 2), 4);
    EXPECT_EQ(Panel::sceneRowCount(0, 0), 0);

    // A trigger without a name still needs a caption for its button, so a general word takes its
    // place.
    EXPECT_EQ(Panel::triggerText(ObsCustomTrigger{"", "Camera"}), "Trigger");
    EXPECT_EQ(Panel::triggerText(ObsCustomTrigger{"Wide", "Camera"}), "Wide");
    EXPECT_TRUE(Panel::sceneAssigned("Band", {"Camera", "Band"}));
    EXPECT_FALSE(Panel::sceneAssigned("Gone", {"Camera", "Band"}));
    // An empty scene name means that none is assigned, even when the list happens to hold an empty
    // name.
    EXPECT_FALSE(Panel::sceneAssigned("", {"Camera", ""}));
}

// The function returns the text of the problem, and an empty text means that the input is
// accepted. Names are judged without their outer blanks, so blanks alone count as no name, and a
// trigger must have a scene as well.
TEST(StreamingPanelRules, TriggerCheck)
{
    EXPECT_TRUE(Panel::triggerProblem("Wide", "Camera").isEmpty());
    EXPECT_TRUE(Panel::triggerProblem("  Wide  ", "Camera").isEmpty());
    EXPECT_FALSE(Panel::triggerProblem("   ", "Camera").isEmpty());
    EXPECT_FALSE(Panel::triggerProblem("", "Camera").isEmpty());
    EXPECT_FALSE(Panel::triggerProblem("Wide", "").isEmpty());
}

TEST(StreamingPanelRules, HostAndPortChecks)
{
    // Plain names, IPv4 and IPv6 addresses pass. An IPv6 address is given without brackets, and
    // the closing dot of a fully written DNS name is allowed.
    for (const char* good : {"localhost", "127.0.0.1", "::1", "fe80::1", "obs.local", "obs-pc.example.org", "a",
                             "studio-2.", "192.168.1.20"})
        EXPECT_TRUE(Panel::hostProblem(good).isEmpty()) << good;
    for (const char* bad : {"", " ", "obs pc", "obs/evil", "user@obs", "obs:4455", "-obs", "obs-", "a..b", "300.1.1.1",
                            "ws://obs", "obs?x=1", "[::1]"})
        EXPECT_FALSE(Panel::hostProblem(bad).isEmpty()) << bad;
    // 254 letters are too many both for a single DNS label, 63, and for a whole name, 253.
    EXPECT_FALSE(Panel::hostProblem(QString(254, QLatin1Char('a'))).isEmpty());

    struct Port
    {
        const char* text;
        std::optional<int> port;
    };
    // An empty field means the default port 4455, while std::nullopt means that the text is not a
    // port. Outer blanks are ignored, the range is 1 to 65535, and signs or fractions are refused.
    for (const Port& p : {Port{"", 4455}, Port{"  ", 4455}, Port{"4455", 4455}, Port{" 80 ", 80}, Port{"1", 1},
                          Port{"65535", 65535}, Port{"0", std::nullopt}, Port{"65536", std::nullopt},
                          Port{"70000", std::nullopt}, Port{"abc", std::nullopt}, Port{"-1", std::nullopt},
                          Port{"44.5", std::nullopt}, Port{"+80", std::nullopt}, Port{"123456", std::nullopt}})
        EXPECT_EQ(Panel::parsePort(p.text), p.port) << p.text;
}

TEST(OverlayUrlsTest, AddressesAreBuiltWithEncodedIds)
{
    EXPECT_EQ(OverlayUrls::typePage(8686, "song"), "http://localhost:8686/obs?type=song");
    EXPECT_EQ(OverlayUrls::typePage(9000, "scriptural"), "http://localhost:9000/obs?type=scriptural");
    EXPECT_EQ(OverlayUrls::allTypesPage(8686), "http://localhost:8686/obs");
    EXPECT_EQ(OverlayUrls::customOverlayPage(8686, "custom_overlay_1700000000000"),
              "http://localhost:8686/obs-custom?id=custom_overlay_1700000000000");
    // An id from stored data cannot add query parts, fragments or paths.
    EXPECT_EQ(OverlayUrls::customOverlayPage(8686, "a b&type=x#y/z?é"),
              "http://localhost:8686/obs-custom?id=a%20b%26type%3Dx%23y%2Fz%3F%C3%A9");
}

TEST(ObsVolumeThrottleTest, ADragSendsAtMostTwentyASecondAndAlwaysItsLastValue)
{
    FakeClock clock;
    QList<QPair<QString, double>> sent;
    // The throttle sends through this callback, so the list shows exactly what would go out, and
    // the fake clock decides when a window ends.
    ObsVolumeThrottle throttle([&](const QString& name, double db) { sent.append({name, db}); }, clock);

    // A burst within one millisecond: the first at once, the last when the window ends.
    for (int i = 0; i <= 10; ++i)
        throttle.set("Mic", -100.0 + i);
    // The first value goes out within set() itself. The ten that follow only replace the value
    // being held, so of eleven calls -100 and -90 are sent.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].second, -100.0);
    clock.advance(ObsVolumeThrottle::kMinIntervalMs);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].second, -90.0);
    // Once the held value is sent nothing waits any more.
    EXPECT_FALSE(throttle.held("Mic"));

    // A steady drag, one move every 5 ms for a second: about 20 requests, the final value last.
    sent.clear();
    // The pause puts the drag well clear of the last window, so its first move is sent at once.
    clock.advance(1000);
    for (int step = 0; step < 200; ++step) {
        throttle.set("Mic", -step * 0.5);
        clock.advance(5);
    }
    clock.advance(100);
    // Twenty a second means one request every 50 ms. The second of dragging gives about twenty,
    // and the first and the last value at the ends of the drag account for the margin of one
    // either way.
    EXPECT_LE(sent.size(), 21);
    EXPECT_GE(sent.size(), 19);
    // The last step is number 199. Its value may still be held when the loop ends, and the 100 ms
    // before this check let it out.
    EXPECT_EQ(sent.last().second, -199 * 0.5);
    // A window that ends without a new value must not send the old one again.
    for (int i = 1; i < sent.size(); ++i)
        EXPECT_NE(sent[i].second, sent[i - 1].second);

    // Inputs are throttled apart.
    sent.clear();
    clock.advance(1000);
    throttle.set("Mic", -10);
    throttle.set("Desktop", -20);
    EXPECT_EQ(sent.size(), 2);
}

// Runs the panel's controller in a real session, with the real service and projector state,
// against a fake server on the loopback interface. The service uses the system clock and real
// sockets, so the tests wait for results with waitUntil().
class StreamingPanelControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server has to listen first, because its port goes into the preferences the service
        // works with.
        ASSERT_TRUE(server.listen());
        prefs->setString("obs_ws_host", "127.0.0.1");
        prefs->setInt("obs_ws_port", server.port());
        // The overlay server gets a free port of its own, so the tests do not depend on a fixed
        // port being unused.
        prefs->setInt("obs_port", freeLoopbackPort());
        server.inputs = {{"Mic", "pulse_input_capture", true, -6.0, 0.5, false},
                         {"Desktop", "pulse_output_capture", true, 0.0, 1.0, true}};
        // Built from the bottom up: the projector is given the service, and the session is given
        // both. The session comes last among the members too, so it is destroyed first.
        obs = std::make_unique<ObsWebSocketService>(*prefs, keychain, Clock::system());
        projector = std::make_unique<ProjectorState>(*prefs, nullptr, nullptr, obs.get());
        session = std::make_unique<PresentationSession>(
            PresentationSource{},
            PresentationSession::Environment{.prefs = prefs.get(), .projector = projector.get(), .obs = obs.get()});
        session->init();
    }

    // Not part of SetUp(), because some tests need the panel offline or connect through the panel
    // itself. Both inputs must have arrived before the records are cleared, or requests made while
    // connecting would spoil the counts that follow.
    void connectObs()
    {
        obs->connect();
        ASSERT_TRUE(waitUntil([&] { return obs->isConnected() && obs->audioInputs().size() == 2; }));
        server.clearRecords();
    }

    Panel& panel() { return session->controller<StreamingPanelController>(); }

    QTemporaryDir dir;
    FakeObsServer server;
    // Made together with the fixture, which works because the directory it lives in is declared
    // above it.
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    InMemorySessionStore keychain;
    std::unique_ptr<ObsWebSocketService> obs;
    std::unique_ptr<ProjectorState> projector;
    std::unique_ptr<PresentationSession> session;
};

TEST_F(StreamingPanelControllerTest, ScenesSourcesAndVolumeReachObs)
{
    EXPECT_EQ(panel().sceneRowCount(), 0); // offline: no rows
    connectObs();
    // The row count follows the longer of the two lists, scenes or sources, as soon as they are
    // known.
    EXPECT_EQ(panel().sceneRowCount(), 4);

    // Outside studio mode a tap puts the scene on air directly, so the request names the program
    // scene.
    panel().tapScene("Band");
    ASSERT_TRUE(waitUntil([&] { return obs->currentScene() == "Band"; }));
    EXPECT_EQ(server.requestCount("SetCurrentProgramScene"), 1);

    obs->toggleStudioMode();
    ASSERT_TRUE(waitUntil([&] { return obs->studioModeEnabled(); }));
    // In studio mode the same tap only chooses the preview.
    panel().tapScene("Clear");
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("SetCurrentPreviewScene") == 1; }));
    EXPECT_EQ(server.requestCount("SetCurrentProgramScene"), 1); // the program scene waits for "Transition"

    // The list is fetched before the tap, so it keeps the old state, and the request is expected
    // to carry the opposite.
    const QList<ObsSceneItem> items = obs->sceneItems();
    ASSERT_FALSE(items.isEmpty());
    panel().tapSource(0);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("SetSceneItemEnabled") == 1; }));
    const Json request = server.requestsOf("SetSceneItemEnabled").first();
    EXPECT_EQ(request["requestData"]["sceneItemId"], items[0].sceneItemId);
    EXPECT_EQ(request["requestData"]["sceneItemEnabled"], !items[0].sceneItemEnabled);
    panel().tapSource(99); // no such row: nothing sent

    // 150 of 200 is three quarters of the bar, that is 0.75 * 100 - 100 = -25 dB. As the first
    // value for this input it is not held back by the throttle.
    panel().dragVolume("Mic", 150, 200);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("SetInputVolume") == 1; }));
    EXPECT_DOUBLE_EQ(server.requestsOf("SetInputVolume").first()["requestData"]["inputVolumeDb"].get<double>(), -25.0);
    // Besides the request, the service's own record of the input has to take on the new volume,
    // since the panel draws from it.
    ASSERT_TRUE(waitUntil([&] { return obs->audioInputs()[0].inputVolumeDb == -25.0; }));
}

TEST_F(StreamingPanelControllerTest, TriggersAreCheckedAndTrimmed)
{
    // A refused trigger must leave no trace, so the list is checked as well as the return value.
    EXPECT_FALSE(panel().saveTrigger(std::nullopt, "   ", "Camera"));
    EXPECT_FALSE(panel().saveTrigger(std::nullopt, "Wide", ""));
    EXPECT_TRUE(projector->customTriggers().isEmpty());
    // std::nullopt adds a trigger, while an index replaces the one at that place. The name is
    // stored without its outer blanks.
    EXPECT_TRUE(panel().saveTrigger(std::nullopt, "  Wide shot ", "Camera"));
    ASSERT_EQ(projector->customTriggers().size(), 1);
    EXPECT_EQ(projector->customTriggers()[0], (ObsCustomTrigger{"Wide shot", "Camera"}));
    EXPECT_TRUE(panel().saveTrigger(0, "Band", "Band"));
    EXPECT_EQ(projector->customTriggers()[0], (ObsCustomTrigger{"Band", "Band"}));
    // With one trigger stored, index 3 does not exist. The call is refused and does not fall back
    // to adding a trigger.
    EXPECT_FALSE(panel().saveTrigger(3, "Band", "Band"));
    EXPECT_EQ(projector->customTriggers().size(), 1);
}

TEST_F(StreamingPanelControllerTest, ConnectChecksHostAndPortBeforeStoringAnything)
{
    // Values known beforehand make any early write visible, even if it were the host alone.
    prefs->setString("obs_ws_host", "stored.local");
    prefs->setInt("obs_ws_port", 4000);
    // Three bad hosts come with a good port and three bad ports with a good host, so each check
    // has to refuse on its own. A bad port must also keep the good host beside it from being
    // stored.
    for (const auto& [host, port] : std::initializer_list<std::pair<const char*, const char*>>{{"obs pc", "4455"},
                                                                                               {"obs/x", "4455"},
                                                                                               {"", "4455"},
                                                                                               {"localhost", "70000"},
                                                                                               {"localhost", "abc"},
                                                                                               {"localhost", "0"}}) {
        EXPECT_FALSE(panel().connectWith(host, port, "pw", false).isEmpty()) << host << ":" << port;
        EXPECT_EQ(prefs->getString("obs_ws_host"), "stored.local");
        EXPECT_EQ(prefs->getInt("obs_ws_port"), 4000);
        EXPECT_FALSE(keychain.stored());
        EXPECT_FALSE(obs->autoConnect());
    }

    // Valid: stored, auto-connect on, connected.
    EXPECT_EQ(panel().connectWith(" 127.0.0.1 ", QString::number(server.port()), "", false), "");
    EXPECT_EQ(prefs->getString("obs_ws_host"), "127.0.0.1");
    EXPECT_TRUE(obs->autoConnect());
    ASSERT_TRUE(waitUntil([&] { return obs->isConnected(); }));
}

TEST_F(StreamingPanelControllerTest, AnEmptyPasswordKeepsTheSavedOneUnlessForgotten)
{
    server.setPassword("s3cret");
    EXPECT_EQ(panel().connectWith("127.0.0.1", QString::number(server.port()), "s3cret", false), "");
    ASSERT_TRUE(waitUntil([&] { return obs->isConnected(); }));
    // The password is looked for in the store as well as used for the connection, because the
    // later steps rely on its being saved.
    ASSERT_TRUE(waitUntil([&] { return keychain.stored() == QByteArray("s3cret"); }));

    // The dialog opens with an empty field; Connect with it keeps the saved password.
    obs->disconnect();
    // The last argument says whether to forget the saved password. With false an empty field means
    // "unchanged", and the connection succeeds only because the saved one is used.
    EXPECT_EQ(panel().connectWith("127.0.0.1", QString::number(server.port()), "", false), "");
    ASSERT_TRUE(waitUntil([&] { return obs->isConnected(); }));
    EXPECT_EQ(obs->password(), "s3cret");

    obs->disconnect();
    // The server stops asking for a password first, so that the connection can succeed without
    // one. After that it must be gone both from the service and from the store.
    server.setPassword("");
    EXPECT_EQ(panel().connectWith("127.0.0.1", QString::number(server.port()), "", true), "");
    ASSERT_TRUE(waitUntil([&] { return obs->isConnected(); }));
    EXPECT_EQ(obs->password(), "");
    ASSERT_TRUE(waitUntil([&] { return !keychain.stored(); }));
}

TEST_F(StreamingPanelControllerTest, DisconnectCancelsAPendingReconnect)
{
    server.close(); // nothing listens: the connect fails and a reconnect is scheduled
    // The answer is empty although nothing listens: it covers the checks of the input and not the
    // outcome of the connection, which shows only in the service's state.
    EXPECT_EQ(panel().connectWith("127.0.0.1", QString::number(prefs->getInt("obs_ws_port")), "", false), "");
    ASSERT_TRUE(waitUntil([&] { return obs->reconnectPending(); }));
    EXPECT_FALSE(obs->isConnected());
    // Disconnecting has to cancel the waiting attempt, or the connection would come back by
    // itself. Auto-connect goes off in the service and in the preferences alike.
    panel().disconnectObs();
    EXPECT_FALSE(obs->reconnectPending());
    EXPECT_FALSE(obs->autoConnect());
    EXPECT_FALSE(prefs->getBool("obs_ws_auto_connect"));
}

TEST(StreamingPanelRules, TypeThemePreparation)
{
    // Without themes: a default theme named after the row.
    auto edit = Panel::prepareTypeTheme({}, std::nullopt, "slide", "Slide", "obs_slide_1");
    // "added" tells that the theme is new to the list and has no counterpart among the themes
    // passed in.
    EXPECT_TRUE(edit.added);
    EXPECT_EQ(edit.theme, ObsTheme("obs_slide_1", "Slide Theme"));
    ASSERT_EQ(edit.themes.size(), 1);

    // A chosen id that names no theme: a copy of the first.
    const QList<ObsTheme> builtIns = ObsTheme::defaults();
    // The unknown id falls back to the first theme. The copy differs from it in id and name alone
    // and is added to the list, so the built-in theme stays as it was.
    edit = Panel::prepareTypeTheme(builtIns, QString("gone"), "song", "Song", "obs_song_2");
    EXPECT_TRUE(edit.added);
    ObsTheme expected = builtIns.first();
    expected.id = "obs_song_2";
    expected.name = "Song Theme";
    EXPECT_EQ(edit.theme, expected);
    EXPECT_EQ(edit.themes.size(), builtIns.size() + 1);

    // A theme of the type's own is edited as it is.
    QList<ObsTheme> own = builtIns;
    own.append(ObsTheme("obs_song_9", "Song Theme"));
    // The type already has its own theme, so nothing is added and the new id "obs_song_10" goes
    // unused.
    edit = Panel::prepareTypeTheme(own, QString("obs_song_9"), "song", "Song", "obs_song_10");
    EXPECT_FALSE(edit.added);
    EXPECT_EQ(edit.theme.id, "obs_song_9");
    EXPECT_EQ(edit.themes, own);

    // Save puts the edited theme in place; a theme removed meanwhile leaves the list as it is.
    ObsTheme changed = own.last();
    changed.animationType = "fade";
    EXPECT_EQ(Panel::withTheme(own, changed).last().animationType, "fade");
    EXPECT_EQ(Panel::withTheme(builtIns, changed), builtIns);
    // With the last argument true a theme that is not in the list is appended, where the call
    // above left the list alone.
    EXPECT_EQ(Panel::withTheme(builtIns, changed, true).size(), builtIns.size() + 1);
}

TEST_F(StreamingPanelControllerTest, EditingATypeGivesItItsOwnThemeOnce)
{
    const QList<ObsTheme> builtIns = projector->obsThemes();
    ASSERT_EQ(builtIns.size(), 4);
    // No type has chosen a theme yet, so all three asked for in this test show the first of the
    // list.
    const QString purple = builtIns.first().id;
    EXPECT_EQ(panel().themeIdFor("scriptural"), purple);

    // Opening the editor already stores the copy and assigns it to the type; it does not wait for
    // "Save". Therefore the list grows to five here, while the other types keep the shared theme.
    const std::optional<ObsTheme> first = panel().beginTypeThemeEdit("Scripture", "scriptural");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->id.startsWith("obs_scriptural_"));
    EXPECT_EQ(first->name, "Scripture Theme");
    ASSERT_EQ(projector->obsThemes().size(), 5);
    EXPECT_EQ(projector->obsThemes()[0], builtIns[0]); // the built-in is untouched
    EXPECT_EQ(panel().themeIdFor("scriptural"), first->id);
    EXPECT_EQ(panel().themeIdFor("song"), purple);
    EXPECT_EQ(panel().themeIdFor("slide"), purple);

    // The second "Edit" opens the same theme; "Save" replaces it in the list.
    const std::optional<ObsTheme> second = panel().beginTypeThemeEdit("Scripture", "scriptural");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(projector->obsThemes().size(), 5);
    ObsTheme edited = *second;
    edited.body.fontSize = 50;
    panel().finishTypeThemeEdit(edited);
    // The edited theme keeps its place, the fifth, and the stored list in the preferences has five
    // entries as well, so nothing was doubled.
    EXPECT_EQ(projector->obsThemes()[4].body.fontSize, 50);
    EXPECT_EQ(Json::parse(prefs->getString("obs_themes").toStdString()).size(), 5u);
}

TEST_F(StreamingPanelControllerTest, AnEditedThemeReachesTheOverlayPage)
{
    // Turning the output on starts the overlay server, which the page below connects to.
    projector->setObsOutputEnabled(true);
    ASSERT_TRUE(projector->obsServerRunning());
    QList<Json> messages;
    // This socket plays the part of the overlay page in a browser.
    QWebSocket page;
    QObject::connect(&page, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { messages.append(Json::parse(text.toStdString())); });
    page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/obs-ws?type=scriptural").arg(projector->obsPort())));
    // The server sends a page its theme without being asked. Waiting for this also makes sure that
    // the page is connected before the edit.
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.first()["type"], "theme");

    const std::optional<ObsTheme> theme = panel().beginTypeThemeEdit("Scripture", "scriptural");
    ASSERT_TRUE(theme);
    ObsTheme edited = *theme;
    edited.name = "Scripture Overlay";
    edited.body.fontSize = 61;
    // Cleared between opening and saving the edit, because creating the type's own theme may have
    // sent messages too.
    messages.clear();
    panel().finishTypeThemeEdit(edited);
    // Other messages may arrive before the one wanted, so all of them are searched for the edited
    // theme's id together with its new font size.
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& m : messages)
            if (m.value("type", "") == "theme" && m.value("id", "") == edited.id.toStdString() &&
                m.value("bodyFontSize", 0) == 61)
                return true;
        return false;
    })) << messages.size();
}

TEST_F(StreamingPanelControllerTest, CustomOverlaysAreCreatedAndEditedThroughCopies)
{
    // An empty id asks for a new overlay. The result carries the overlay, its theme and whether an
    // existing overlay is being edited, and finishing needs it again.
    const auto fresh = panel().beginCustomOverlayEdit({});
    EXPECT_FALSE(fresh.editing);
    EXPECT_TRUE(fresh.overlay.id.startsWith("custom_overlay_"));
    EXPECT_EQ(fresh.overlay.name, "");
    EXPECT_EQ(fresh.overlay.countdownSeconds, 300);
    EXPECT_TRUE(fresh.overlay.elements.isEmpty());
    // The prefix occurs twice, since the overlay's own id already starts with it.
    EXPECT_EQ(fresh.theme.id, "custom_overlay_" + fresh.overlay.id);
    EXPECT_EQ(fresh.theme.name, "Custom Overlay Theme");
    // Cancel stores nothing: nothing has been stored yet.
    EXPECT_TRUE(projector->customOverlays().isEmpty());
    EXPECT_EQ(projector->obsThemes().size(), 4);

    CustomOverlayEditResult saved{fresh.theme, fresh.overlay};
    saved.overlay.name = "Custom Overlay";
    saved.overlay.themeId = fresh.theme.id;
    saved.theme.name = "OBS Overlay";
    // Here the overlay and its theme are stored together for the first time, which takes the
    // themes from four to five.
    panel().finishCustomOverlayEdit(fresh, saved);
    ASSERT_EQ(projector->customOverlays().size(), 1);
    EXPECT_EQ(projector->customOverlays()[0].name, "Custom Overlay");
    ASSERT_EQ(projector->obsThemes().size(), 5);
    EXPECT_EQ(projector->obsThemes()[4].id, fresh.theme.id);

    // Editing keeps the id and the texts the page was given; the theme replaces its namesake.
    CustomOverlay stored = projector->customOverlays()[0];
    stored.titleText = "kept";
    // The text is changed behind the editor's back, in the stored overlay, to see later whether
    // saving overwrites it.
    projector->updateCustomOverlay(stored);
    const auto edit = panel().beginCustomOverlayEdit(stored.id);
    EXPECT_TRUE(edit.editing);
    EXPECT_EQ(edit.theme.id, fresh.theme.id);
    // The result holds changes of both kinds: name, elements and theme are taken over, whereas the
    // title text stays as stored.
    CustomOverlayEditResult changed{edit.theme, edit.overlay};
    changed.overlay.name = "Walk-in";
    changed.overlay.titleText = "not taken";
    changed.overlay.elements.append(CustomOverlayElement{.id = "text_1"});
    changed.theme.animationType = "none";
    panel().finishCustomOverlayEdit(edit, changed);
    // The overlay was replaced and not added a second time, and the theme likewise kept its place
    // in the list.
    ASSERT_EQ(projector->customOverlays().size(), 1);
    const CustomOverlay& after = projector->customOverlays()[0];
    EXPECT_EQ(after.id, stored.id);
    EXPECT_EQ(after.name, "Walk-in");
    EXPECT_EQ(after.titleText, "kept");
    EXPECT_EQ(after.elements.size(), 1);
    EXPECT_EQ(projector->obsThemes().size(), 5);
    EXPECT_EQ(projector->obsThemes()[4].animationType, "none");

    // An overlay whose theme is gone opens on a new default theme under that id.
    CustomOverlay orphan = after;
    orphan.themeId = QString("custom_overlay_lost");
    projector->updateCustomOverlay(orphan);
    // The new theme takes the id the overlay already names, so the link between them holds again
    // once both are stored.
    const auto lost = panel().beginCustomOverlayEdit(orphan.id);
    EXPECT_EQ(lost.theme, ObsTheme("custom_overlay_lost", "Custom Overlay Theme"));

    // An overlay deleted while its editor was open is not brought back.
    projector->removeCustomOverlay(orphan.id);
    // "lost" was opened for an existing overlay, so finishing has to find that overlay again; only
    // an edit begun as new may add one.
    panel().finishCustomOverlayEdit(lost, CustomOverlayEditResult{lost.theme, lost.overlay});
    EXPECT_TRUE(projector->customOverlays().isEmpty());
}

} // namespace
