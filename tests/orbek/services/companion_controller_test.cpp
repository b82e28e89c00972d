// The companion tab driven without widgets: section broadcasts as a device receives them, row
// navigation with its live sends, the keys, song changes and the metronome.
#include "orbek/services/presentation/companion_controller.h"

#include "common/json_parse.h"
#include "common/prefs.h"
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "support/fake_clock.h"
#include "support/free_port.h"
#include "ws_test_client.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbek;
using orbek::test::WsTestClient;

namespace {

// Each slide pair is {label, text}, while SlideData takes id, text, label, so the two are swapped
// here. Slide ids come from the item id and position: "grace" with three slides gives grace_s0 to
// grace_s2, the ids the live-slide checks look for. The type follows from whether a song id is
// given.
KeynoteItem item(const QString& id, const QString& name, std::optional<QString> songId,
                 const QList<std::pair<QString, QString>>& slides)
{
    KeynoteItem out(id, name, songId);
    out.type = songId ? QStringLiteral("song") : QStringLiteral("note");
    for (qsizetype i = 0; i < slides.size(); ++i)
        out.slides.emplace_back(id + QStringLiteral("_s%1").arg(i), slides[i].second, slides[i].first);
    return out;
}

// Artist and text are the same for every song, so "Newton" in a frame shows that a cloud song was
// found for the item. A bpm of nullopt stands for a song without a tempo.
models::Song cloudSong(const QString& id, const QString& title, const QString& key, std::optional<qint64> bpm)
{
    models::Song song;
    song.id = id;
    song.title = title;
    song.artist = QStringLiteral("Newton");
    song.key = key;
    song.bpm = bpm;
    song.content = QStringLiteral("[Verse 1]\nG\nAmazing grace");
    return song;
}

// Runs a real server on a loopback port with one client connected, so the tests check the frames
// as they arrive. The session keeps pointers to the projector, clock and server, and its callbacks
// capture the fixture, so it is declared after all of them: built once they exist and destroyed
// before they go.
class CompanionControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tunora.start();
        ASSERT_TRUE(tunora.isRunning());
        device = std::make_unique<WsTestClient>(port);
        ASSERT_TRUE(device->waitConnected());
        // The server's own count is awaited as well as the client's connection, so that no test
        // broadcasts before the server has the device on its list.
        ASSERT_TRUE(test::waitUntil([&] { return tunora.clientCount() == 1; }));

        // Three slides with two labels, so "Verse 1" covers slides 0 and 1. Tests of labels and
        // tests of slide indexes then give different answers.
        KeynoteItem grace = item("grace", "Amazing Grace", "song-1",
                                 {{"Verse 1", "Amazing grace"}, {"Verse 1", "That saved"}, {"Chorus", "My chains"}});
        grace.serviceKey = "G";
        // The Intro has chords but no slide. It becomes a row of its own, so from there on each
        // row index is one above its slide index: slide 2 is row 3.
        grace.rawContent = "[Intro]\nG D\n[Verse 1]\nG\nAmazing grace\n[Chorus]\nC\nMy chains";
        KeynoteItem welcome = item("welcome", "Welcome", std::nullopt, {{"", "Welcome"}});
        KeynoteItem bless = item("bless", "Blessed Be", "song-2", {{"Verse 1", "Blessed be"}});
        bless.backgroundType = "video";
        bless.backgroundPath = "/media/waves.mp4";
        session.init();
        // Two folders, so that the lineup index and the song changes have to run across the
        // boundary between them. They are filled before openItem, which needs "grace" to be there.
        session.folders() = {KeynoteFolder("f1", "Lineup", {grace, welcome}), KeynoteFolder("f2", "End", {bless})};
        session.openItem("grace");
    }

    CompanionController& companion() { return session.controller<CompanionController>(); }

    // The frames the device received since the last call.
    std::vector<Json> received(int expected)
    {
        // m_seen makes the wait cumulative: with two frames already read and one expected, it
        // waits for three.
        EXPECT_TRUE(device->waitFrames(m_seen + expected));
        // A short extra wait lets surplus frames arrive too. They are returned with the rest, so
        // the size checks in the tests fail on too many frames as well as on too few.
        QTest::qWait(50);
        std::vector<Json> out;
        for (; m_seen < device->frames.size(); ++m_seen)
            out.push_back(json::parse(device->frames[m_seen]));
        return out;
    }

    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    ProjectorState projector{prefs};
    // Declared before the server, whose options read it during construction.
    quint16 port = test::freeLoopbackPort();
    TunoraServer tunora{{.port = port, .now = [] { return qint64(42); }}};
    std::unique_ptr<WsTestClient> device;
    // Read by the lineupSources callback when it is called, so a test can replace the list in
    // mid-run without rebuilding the session. The key D under a service key of G is what gives the
    // transposition of 5.
    QList<models::Song> songs = {cloudSong("song-1", "Amazing Grace", "D", 72)};
    // Also read through a callback. It starts empty, which is the state in which letter keys are
    // passed on.
    QList<std::pair<QString, QString>> shortcuts;
    test::FakeClock clock;
    PresentationSession session{PresentationSource{},
                                PresentationSession::Environment{.projector = &projector,
                                                                 .lineupSources =
                                                                     [this] {
                                                                         LineupBuilder::Sources sources;
                                                                         sources.cloudSongs = songs;
                                                                         return sources;
                                                                     },
                                                                 .clock = &clock,
                                                                 .tunora = &tunora,
                                                                 .sectionShortcuts = [this] { return shortcuts; }}};

private:
    // How many of the device's frames received() has already handed out.
    qsizetype m_seen = 0;
};

} // namespace

TEST_F(CompanionControllerTest, SongAndSectionFramesOfASlideRow)
{
    companion().changeTranspose(+1);
    companion().broadcastTunoraSection(1);
    const auto frames = received(2);
    // A fatal check, because the lines below index into the vector.
    ASSERT_EQ(frames.size(), 2u);
    const Json& song = frames[0];
    EXPECT_EQ(song["type"], "song_change");
    EXPECT_EQ(song["songId"], "song-1");
    EXPECT_EQ(song["songTitle"], "Amazing Grace");
    EXPECT_EQ(song["songContent"], json::toStd(session.currentItem()->rawContent));
    EXPECT_EQ(song["sections"], Json::array({"Verse 1", "Verse 1", "Chorus"}));
    EXPECT_EQ(song["slideContents"], Json::array({"Amazing grace", "That saved", "My chains"}));
    // The item's service key wins over the cloud song's D, while bpm and artist below come from
    // the cloud song.
    EXPECT_EQ(song["key"], "G");
    EXPECT_EQ(song["bpm"], 72);
    EXPECT_EQ(song["artist"], "Newton");
    // The lineup is flat over both folders, so "Blessed Be" follows "Welcome" directly.
    EXPECT_EQ(song["lineup"], Json::array({"Amazing Grace", "Welcome", "Blessed Be"}));
    EXPECT_EQ(song["lineupIndex"], 0);
    // Comparing the dumped text fixes the order of the fields too. "Blessed Be" has a song id but
    // no cloud song behind it, so it gets the same empty strings and null bpm as the note.
    EXPECT_EQ(
        song["lineupData"].dump(),
        R"([{"name":"Amazing Grace","artist":"Newton","key":"G","bpm":72},)"
        R"({"name":"Welcome","artist":"","key":"","bpm":null},{"name":"Blessed Be","artist":"","key":"","bpm":null}])");

    const Json& section = frames[1];
    EXPECT_EQ(section["type"], "section_change");
    EXPECT_EQ(section["sectionLabel"], "Verse 1");
    EXPECT_EQ(section["slideIndex"], 1);
    EXPECT_EQ(section["transpose"], 6); // G over D is 5, plus the manual 1
    EXPECT_EQ(section["capo"], 0);

    // Past the last slide: the last slide's label with its own index.
    companion().broadcastTunoraSection(9);
    EXPECT_EQ(received(2)[1]["slideIndex"], 2);
}

TEST_F(CompanionControllerTest, KeysOfTheFrames)
{
    struct Case
    {
        const char* name;
        std::optional<QString> serviceKey;
        std::optional<QString> songId;
        QString songKey;
        QString key;
        int transpose;
    };
    // The transposition is the service key minus the song key in semitones: D (2) over G (7) is
    // -5. An empty service key is sent as it is, while a missing one falls back to the song's key.
    // A minor key is sent but gives no transposition.
    const std::vector<Case> cases = {
        {"service D over song G", "D", "song-1", "G", "D", -5},
        {"Bb and A# are one note", "Bb", "song-1", "A#", "Bb", 0},
        {"an empty service key", "", "song-1", "G", "", 0},
        {"no service key", std::nullopt, "song-1", "G", "G", 0},
        {"a minor key", "Em", "song-1", "G", "Em", 0},
        {"no song id", "A", std::nullopt, "G", "A", 0},
    };
    for (const Case& c : cases) {
        // Both the cloud song and the current item are rewritten for each case, and the next
        // broadcast picks them up without the item being opened again.
        songs = {cloudSong("song-1", "Amazing Grace", c.songKey, std::nullopt)};
        KeynoteItem& current = *session.currentItem();
        current.serviceKey = c.serviceKey;
        current.songId = c.songId;
        companion().broadcastTunoraSection(0);
        const auto frames = received(2);
        ASSERT_EQ(frames.size(), 2u) << c.name;
        EXPECT_EQ(frames[0]["key"], json::toStd(c.key)) << c.name;
        EXPECT_EQ(frames[1]["transpose"], c.transpose) << c.name;
        EXPECT_TRUE(frames[0]["bpm"].is_null()) << c.name;
        // Without a song id the cloud song is not looked up by title, although the titles are
        // equal. The artist is therefore empty, and A over G gives 0 instead of 2.
        EXPECT_EQ(frames[0]["artist"], c.songId ? "Newton" : "") << c.name;
        EXPECT_EQ(frames[0]["songId"], c.songId ? "song-1" : "") << c.name;
    }
}

TEST_F(CompanionControllerTest, InstrumentalSectionIsOneFrame)
{
    companion().changeTranspose(-2);
    companion().broadcastInstrumentalSection("Intro");
    const auto frames = received(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["type"], "section_change");
    // -1 tells the device that no slide belongs to this section.
    EXPECT_EQ(frames[0]["slideIndex"], -1);
    // Only the manual shift is sent: -2, where a slide row would send 5 - 2 = 3.
    EXPECT_EQ(frames[0]["transpose"], -2); // no key part
    EXPECT_EQ(frames[0]["key"], "G");
}

TEST_F(CompanionControllerTest, RowsGoLiveAndBroadcast)
{
    const auto view = companion().songView();
    ASSERT_TRUE(view.isSong);
    ASSERT_EQ(view.rows.size(), 4); // Intro (instrumental), Verse 1, Verse 1, Chorus
    EXPECT_TRUE(view.rows[0].isInstrumental);
    EXPECT_EQ(view.shownKey, "G");
    EXPECT_EQ(view.keyTranspose, 5);

    // The spies must exist before the navigation, as they record only what is emitted after they
    // are made.
    QSignalSpy slideScrolls(&companion(), &CompanionController::scrollSlideRoulette);
    QSignalSpy chordScrolls(&companion(), &CompanionController::scrollChordRoulette);
    // Row 2 is the second Verse 1, which is slide 1. The slide roulette scrolls by slide index and
    // the chord roulette by row index, so the two signals carry 1 and 2.
    companion().navigateTo(2);
    EXPECT_EQ(session.liveSlideId(), "grace_s1");
    EXPECT_EQ(projector.currentContent(), "That saved");
    EXPECT_EQ(received(2)[1]["slideIndex"], 1);
    EXPECT_EQ(slideScrolls.value(0).value(0).toInt(), 1);
    EXPECT_EQ(chordScrolls.value(0).value(0).toInt(), 2);

    // A tap on the instrumental row of the chord roulette sends nothing; the arrow onto it does.
    companion().tapChordRow(0);
    EXPECT_EQ(companion().rouletteIndex(), 0);
    QTest::qWait(100);
    // This counts all frames since the start: still the two of navigateTo. The wait above gives a
    // late one time to show up.
    EXPECT_EQ(device->frames.size(), 2);
    // Sets the selection without sending, so the single frame read below comes from the arrow key
    // alone.
    companion().setRouletteIndex(1);
    EXPECT_TRUE(companion().handleKey(Qt::Key_Up, Qt::NoModifier));
    const auto frames = received(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["sectionLabel"], "Intro");
    EXPECT_EQ(session.liveSlideId(), "grace_s1"); // nothing new went live

    // A slide card: the first row of that slide.
    companion().tapSlideCard(2);
    // Slide 2 is row 3, because the Intro row comes first.
    EXPECT_EQ(companion().rouletteIndex(), 3);
    EXPECT_EQ(session.liveSlideId(), "grace_s2");
    received(2);
}

TEST_F(CompanionControllerTest, KeysAtTheEndsDigitsAndShortcuts)
{
    // At either end the arrow is handled but the row stays, and nothing is sent again. The empty
    // frame list below covers setRouletteIndex as well.
    companion().setRouletteIndex(3);
    EXPECT_TRUE(companion().handleKey(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(companion().rouletteIndex(), 3);
    companion().setRouletteIndex(0);
    EXPECT_TRUE(companion().handleKey(Qt::Key_Up, Qt::NoModifier));
    EXPECT_EQ(companion().rouletteIndex(), 0);
    QTest::qWait(50);
    EXPECT_TRUE(device->frames.isEmpty());

    // Labels: Intro, Verse 1, Chorus.
    EXPECT_TRUE(companion().handleKey(Qt::Key_1, Qt::NoModifier));
    EXPECT_EQ(received(1)[0]["slideIndex"], -1);
    EXPECT_TRUE(companion().handleKey(Qt::Key_2, Qt::NoModifier));
    // Digits count distinct labels, not rows. The two Verse 1 rows share digit 2, which goes to
    // the first of them.
    EXPECT_EQ(companion().rouletteIndex(), 1);
    received(2);
    // There are only three labels, so 4 is handled but moves nothing.
    EXPECT_TRUE(companion().handleKey(Qt::Key_4, Qt::NoModifier));
    EXPECT_EQ(companion().rouletteIndex(), 1);
    EXPECT_FALSE(companion().handleKey(Qt::Key_3, Qt::KeypadModifier)); // keypad digits are not digits here
    EXPECT_EQ(companion().rouletteIndex(), 1);

    EXPECT_FALSE(companion().handleKey(Qt::Key_C, Qt::NoModifier)); // no shortcuts: passed on
    // Takes effect at the next key press, since the callback is asked again.
    shortcuts = {{"Bridge", "b"}, {"Chorus", "c"}};
    EXPECT_TRUE(companion().handleKey(Qt::Key_C, Qt::NoModifier));
    EXPECT_EQ(companion().rouletteIndex(), 3);
    EXPECT_TRUE(companion().handleKey(Qt::Key_B, Qt::NoModifier)); // no Bridge row: handled, nothing moves
    EXPECT_EQ(companion().rouletteIndex(), 3);
    EXPECT_FALSE(companion().handleKey(Qt::Key_X, Qt::NoModifier));
    EXPECT_FALSE(companion().handleKey(Qt::Key_F5, Qt::NoModifier));

    EXPECT_TRUE(companion().handleKey(Qt::Key_Home, Qt::NoModifier));
    EXPECT_EQ(companion().rouletteIndex(), 0);
    EXPECT_TRUE(companion().handleKey(Qt::Key_End, Qt::NoModifier));
    EXPECT_EQ(companion().rouletteIndex(), 3);
}

TEST_F(CompanionControllerTest, SongChangesAcrossFolders)
{
    // Started first to show that a song change that goes nowhere leaves the metronome running,
    // while a real one stops it.
    companion().toggleMetronome();
    ASSERT_TRUE(companion().metronomeRunning());
    EXPECT_TRUE(companion().handleKey(Qt::Key_PageUp, Qt::NoModifier)); // no previous item
    EXPECT_EQ(session.currentItemId(), "grace");
    EXPECT_TRUE(companion().metronomeRunning());

    // To a note: its slide goes live and is broadcast; the tab shows its empty state.
    EXPECT_TRUE(companion().handleKey(Qt::Key_PageDown, Qt::NoModifier));
    EXPECT_EQ(session.currentItemId(), "welcome");
    EXPECT_FALSE(companion().metronomeRunning());
    EXPECT_EQ(session.liveSlideId(), "welcome_s0");
    EXPECT_FALSE(companion().songView().isSong);
    auto frames = received(2);
    EXPECT_EQ(frames[0]["songTitle"], "Welcome");
    EXPECT_EQ(frames[0]["lineupIndex"], 1);

    // Into the next folder; its video background goes live.
    companion().changeSong(+1);
    EXPECT_EQ(session.currentItemId(), "bless");
    EXPECT_EQ(projector.backgroundType(), "video");
    frames = received(2);
    // Two items in the first folder, so the first item of the second has index 2.
    EXPECT_EQ(frames[1]["lineupIndex"], 2);
    companion().changeSong(+1); // the last item: nothing
    EXPECT_EQ(session.currentItemId(), "bless");
}

TEST_F(CompanionControllerTest, SongChangeStartsAtTheFirstSlideRow)
{
    // Row 3 is chosen so that the check below can tell a reset to the first slide row from a
    // remembered position.
    companion().setRouletteIndex(3);
    companion().changeSong(+1);
    companion().changeSong(-1);
    EXPECT_EQ(session.currentItemId(), "grace");
    EXPECT_EQ(companion().rouletteIndex(), 1); // after the Intro
}

TEST_F(CompanionControllerTest, MetronomeBeatsOnTheClock)
{
    // 60000 / bpm in milliseconds, rounded: 60000 / 90 = 666.7 gives 667. Without a tempo it is
    // 500 ms, that is 120 bpm.
    EXPECT_EQ(CompanionController::metronomePeriodMs(std::nullopt), 500);
    EXPECT_EQ(CompanionController::metronomePeriodMs(90), 667);
    EXPECT_EQ(CompanionController::metronomePeriodMs(0), 3000); // held to 20 bpm
    EXPECT_EQ(CompanionController::metronomePeriodMs(-5), 3000);
    EXPECT_EQ(CompanionController::metronomePeriodMs(10'000), 150); // held to 400 bpm

    companion().setOnScreen(true);
    companion().toggleMetronome();            // the song's 72 bpm: 833 ms
    EXPECT_TRUE(companion().metronomeBeat()); // lit from the start
    // Now at 933 ms, 100 ms past the tick at 833, and the beat is dark. The next 733 ms lead to
    // 1666 = 2 x 833, the second tick, where it is lit again.
    clock.advance(833 + 100);
    EXPECT_FALSE(companion().metronomeBeat());
    clock.advance(733);
    EXPECT_TRUE(companion().metronomeBeat());
    clock.advance(50);
    companion().toggleMetronome(); // stopped between a tick and its flash
    // The clock passes the point 100 ms after the tick at 1666, so a timer still pending from
    // before the stop would have fired by now.
    clock.advance(100);
    EXPECT_FALSE(companion().metronomeBeat());
    EXPECT_FALSE(companion().metronomeRunning());
    // About six periods, enough to show that no later tick lights the beat again.
    clock.advance(5000);
    EXPECT_FALSE(companion().metronomeBeat());
}

TEST_F(CompanionControllerTest, ServerToggle)
{
    // SetUp leaves the server running, so the first toggle stops it and the second starts it
    // again.
    companion().toggleServer();
    EXPECT_FALSE(tunora.isRunning());
    companion().toggleServer();
    EXPECT_TRUE(tunora.isRunning());
}
