// The reflow editor's regrouping of a song item's lines, and its round trip: the breaks stored
// with a local song cut the song into the same slides when the lineup builds it again.
#include "keynote_test_session.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/services/presentation/lineup_builder.h"
#include "orbek/services/presentation/reflow_controller.h"
#include "orbek/services/presentation/reflow_model.h"

#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using ::testing::ElementsAre;

namespace {

// Runs the event loop while waiting, so work that finishes through queued events can complete. A
// timeout is recorded without ending the test, and result() then blocks until the future is done.
template <typename T> T await(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    return future.result();
}

// A void future has no result to return, so this overload ends with waitForFinished.
void await(QFuture<void> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    future.waitForFinished();
}

std::vector<int> groupSizes(const ReflowModel& model)
{
    std::vector<int> sizes;
    for (const ReflowModel::Group& group : model.groups())
        sizes.push_back(group.count);
    return sizes;
}

// A song item whose slides hold the given lines, each slide labelled.
KeynoteItem songItem(const std::vector<std::pair<QString, QStringList>>& slides)
{
    KeynoteItem item("item_song_1", "Song", QString("song-1"));
    // The ids count from slide_0, in the order given. Lines are joined with newlines, the form in
    // which a slide's content holds them.
    int n = 0;
    for (const auto& [label, lines] : slides)
        item.slides.emplace_back(QStringLiteral("slide_%1").arg(n++), lines.join('\n'), label, 0xFF2196F3, "song");
    return item;
}

QStringList numbered(const QString& stem, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1 %2").arg(stem).arg(i);
    return lines;
}

// ---- the editor's groups -----------------------------------------------------------------------

TEST(ReflowModelTest, DividersSplitAndMergeButNeverCrossASection)
{
    // The three slides labelled "Verse 1" lie side by side and form one section, so breaks between
    // them can be removed. The lines a to g get the indices 0 to 6.
    ReflowModel model = ReflowModel::forItem(
        songItem({{"Verse 1", {"a", "b"}}, {"Verse 1", {"c", " ", "d"}}, {"Verse 1", {"e"}}, {"Chorus", {"f", "g"}}}));
    EXPECT_EQ(model.lines().size(), 7u); // blank lines are left out
    EXPECT_EQ(groupSizes(model), (std::vector<int>{2, 2, 1, 2}));

    EXPECT_TRUE(model.toggle(2)); // merge the first two groups
    EXPECT_EQ(groupSizes(model), (std::vector<int>{4, 1, 2}));
    EXPECT_TRUE(model.toggle(1)); // split after the first line
    EXPECT_EQ(groupSizes(model), (std::vector<int>{1, 3, 1, 2}));

    EXPECT_TRUE(model.isLocked(5)); // Verse 1 → Chorus
    EXPECT_FALSE(model.toggle(5));
    EXPECT_FALSE(model.toggle(0));
    EXPECT_EQ(model.breakIndices(), (QList<int>{0, 1, 4, 5}));

    const std::vector<SlideData> slides = model.buildSlides({180, "Noto Sans"});
    ASSERT_EQ(slides.size(), 4u);
    EXPECT_EQ(slides[1].id, "slide_1");
    EXPECT_EQ(slides[1].content, "b\nc\nd");
    EXPECT_EQ(slides[3].label, "Chorus");
    EXPECT_EQ(slides[3].slideType, "song");
    ASSERT_EQ(slides[0].elements.size(), 1u);
    EXPECT_EQ(slides[0].elements[0]["id"], "lyric_slide_1"); // the slide numbered 0 carries element 1
    EXPECT_EQ(slides[3].elements[0]["id"], "lyric_slide_4");
    EXPECT_EQ(slides[3].elements[0]["content"], "f\ng");
    EXPECT_EQ(slides[3].elements[0]["fontSize"], 180.0);
}

TEST(ReflowModelTest, PresetsRegroupEverySection)
{
    // The last section has the label of the first, but the Chorus between them keeps the two
    // apart.
    ReflowModel model = ReflowModel::forItem(
        songItem({{"Verse", numbered("v", 10)}, {"Chorus", numbered("c", 3)}, {"Verse", numbered("w", 2)}}));
    // The count starts afresh in each section: 10 lines give 4, 4 and 2, and the 3 lines of the
    // Chorus are not filled up with lines from the verse after it.
    model.applyPreset(4);
    EXPECT_EQ(groupSizes(model), (std::vector<int>{4, 4, 2, 3, 2}));
    model.applyPreset(2);
    EXPECT_EQ(groupSizes(model), (std::vector<int>{2, 2, 2, 2, 2, 2, 1, 2}));
    model.applyPerSection();
    EXPECT_EQ(groupSizes(model), (std::vector<int>{10, 3, 2}));
    for (int line : {10, 13})
        EXPECT_TRUE(model.startsGroup(line));
}

// ---- applying, and the round trip through a local song -----------------------------------------

const QString kHymn = QStringLiteral(R"([Verse 1]
G           C        G
Amazing grace how sweet the sound
That saved a wretch like me
I once was lost but now am found
Was blind but now I see
Twas grace that taught my heart to fear

[Chorus]
My chains are gone
I've been set free
My God my Saviour has ransomed me)");

class ReflowRoundTripTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    // The order matters: the store is loaded before the song is created, and the song exists
    // before the session is given the store.
    void SetUp() override
    {
        await(songs.init());
        song = await(songs.createSong({.title = "Amazing Grace", .content = kHymn}));
        PresentationSession::Environment env = environment();
        env.localSongs = &songs;
        session = std::make_unique<PresentationSession>(PresentationSource{}, std::move(env));
        session->init();
    }

    // The lineup item of the song as the lineup builds it now.
    KeynoteItem build()
    {
        // The sources are gathered anew on each call, so a build made after breaks were stored
        // sees them.
        LineupBuilder::Sources sources;
        sources.localSongs = songs.songs();
        sources.localSongById = [this](const QString& id) { return songs.getSongById(id); };
        LineupBuilder builder(sources, {160, "Noto Sans"});
        ServiceItem plan;
        plan.id = "item_song_1";
        plan.title = "Amazing Grace";
        plan.type = ServiceItemType::worship;
        // The plan names a local song by its id with "local_" in front, while the store itself is
        // asked with the bare id.
        plan.songId = "local_" + song.id;
        std::vector<KeynoteItem> lineup;
        builder.addServiceItemToLineup(plan, lineup);
        EXPECT_EQ(lineup.size(), 1u);
        return lineup.front();
    }

    static QStringList lyricSlides(const std::vector<SlideData>& slides)
    {
        // Leaves the title slide out and writes the rest as "label: content", so two builds can be
        // compared without regard to ids or elements.
        QStringList out;
        for (const SlideData& slide : slides) {
            if (slide.label != QString::fromUtf8("♪ Title"))
                out << slide.label + ": " + slide.content;
        }
        return out;
    }

    LocalSongsState songs{dir.filePath("Songs")};
    LocalSong song;
    // Declared after songs because the session holds a pointer to it; members are destroyed in
    // reverse order, so the session goes first.
    std::unique_ptr<PresentationSession> session;
};

TEST_F(ReflowRoundTripTest, StoredBreaksCutTheSongIntoTheAppliedSlides)
{
    session->folders().front().items.push_back(build());
    ReflowController& reflow = session->controller<ReflowController>();
    std::optional<ReflowModel> model = reflow.open("item_song_1");
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->lines().front().fromTitleSlide);
    model->applyPreset(4);
    model->toggle(2); // and one split by hand: "Amazing grace…" alone

    // Both spies are set up before apply, since reflowApplied has already been emitted when apply
    // returns.
    QSignalSpy applied(&reflow, &ReflowController::reflowApplied);
    QSignalSpy stored(&reflow, &ReflowController::songBreaksStored);
    ASSERT_TRUE(reflow.apply("item_song_1", *model));
    EXPECT_EQ(applied.count(), 1);
    EXPECT_TRUE(session->autoSavePending());
    // The slides change at once, but the breaks are written to the song later, so the song is read
    // after this signal.
    ASSERT_TRUE(stored.wait(5000));

    const std::vector<SlideData>& now = session->findItem("item_song_1")->slides;
    EXPECT_THAT(
        lyricSlides(now),
        ElementsAre("Verse 1: Amazing grace how sweet the sound",
                    "Verse 1: That saved a wretch like me\nI once was lost but now am found\nWas blind but now I see",
                    "Verse 1: Twas grace that taught my heart to fear",
                    "Chorus: My chains are gone\nI've been set free\nMy God my Saviour has ransomed me"));
    // Counted over the song's lyric lines: no title line, no chord line.
    EXPECT_EQ(songs.getSongById(song.id)->reflowBreaks, (QList<int>{0, 1, 4, 5}));
    // The second build knows nothing of the edited item; it has to reach the same slides from the
    // stored breaks alone.
    EXPECT_EQ(lyricSlides(build().slides), lyricSlides(now));
}

TEST_F(ReflowRoundTripTest, EditedLinesHandTheirBreakOn)
{
    KeynoteItem item = build();
    // The first line now differs from the one in kHymn, so it can't be matched by its text.
    item.slides[1].content = "Amazing grace (edited)\nThat saved a wretch like me"; // slide_0 after the title
    session->folders().front().items.push_back(item);
    std::optional<ReflowModel> model = session->controller<ReflowController>().open("item_song_1");
    ASSERT_TRUE(model);
    model->applyPerSection();
    // The verse still starts at 0 and the Chorus at 5, counted over the five verse lines of kHymn.
    EXPECT_EQ(model->lyricBreaks(kHymn), (QList<int>{0, 5}));
}

TEST_F(ReflowRoundTripTest, OtherItemsChangeOnlyTheirSlides)
{
    KeynoteItem cloudSong = songItem({{"Verse", {"one", "two"}}});
    cloudSong.id = "cloud_song";
    session->folders().front().items.push_back(cloudSong);
    KeynoteItem plainNote("note_1", "Note");
    plainNote.slides.emplace_back("s", "", "Blank");
    session->folders().front().items.push_back(plainNote);

    // open gives no model for an item that isn't a song or for an unknown id, so callers have to
    // test the result.
    ReflowController& reflow = session->controller<ReflowController>();
    EXPECT_FALSE(reflow.open("note_1")); // not a song
    EXPECT_FALSE(reflow.open("missing"));
    std::optional<ReflowModel> model = reflow.open("cloud_song");
    ASSERT_TRUE(model);
    model->toggle(1);
    QSignalSpy stored(&reflow, &ReflowController::songBreaksStored);
    ASSERT_TRUE(reflow.apply("cloud_song", *model));
    EXPECT_EQ(session->findItem("cloud_song")->slides.size(), 2u);
    // Storing is asynchronous, so a wrongly started store gets time to show up before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(stored.count(), 0);
    // The optional is still empty, which differs from a stored list without breaks.
    EXPECT_FALSE(songs.getSongById(song.id)->reflowBreaks);
}

} // namespace
