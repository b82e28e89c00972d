// The lineup of a service: which plan items become keynote items, how their songs are found (cloud
// or local, by id or by title) and cut into slides, how a lineup follows a changed plan, and a
// cloud service opened in the presentation tab.
#include "orbek/services/presentation/lineup_builder.h"
#include "orbek/services/presentation/presentation_session.h"

#include "orbek/utils/lyrics_parser.h"
#include "presentation_test_docs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using test::idsOf;
using test::parse;
using ::testing::ElementsAre;

QStringList textsOf(const std::vector<SlideData>& slides)
{
    QStringList texts;
    for (const SlideData& slide : slides)
        texts << slide.content;
    return texts;
}

// Without a songId the builder has only the title to search by. The key is the same for each item,
// so a test can look for "D" in the finished keynote item.
ServiceItem planItem(const QString& id, const QString& title, ServiceItemType type,
                     std::optional<QString> songId = std::nullopt)
{
    ServiceItem item;
    item.id = id;
    item.title = title;
    item.type = type;
    item.songId = std::move(songId);
    item.key = QStringLiteral("D");
    return item;
}

// The id is the bare one, "def"; a keynote item linked to the song carries it as "local_def".
// Leaving out the breaks means the parser chooses where to cut.
LocalSong localSong(const QString& id, const QString& title, const QString& content,
                    std::optional<QList<int>> breaks = std::nullopt)
{
    LocalSong song;
    song.id = id;
    song.title = title;
    song.content = content;
    song.reflowBreaks = std::move(breaks);
    return song;
}

// A cloud library of two songs and a local library of two, one with reflow breaks.
LineupBuilder::Sources library()
{
    LineupBuilder::Sources sources;
    models::Song grace;
    grace.id = "song-grace";
    grace.title = "Amazing Grace";
    // The chord line "G C G" is there to be dropped: it must not show up on a slide. The verse has
    // three lyric lines, one more than fits on a slide of two.
    grace.content = "[Verse 1]\nG C G\nAmazing grace how sweet the sound\nThat saved a wretch like me\n"
                    "I once was lost but now am found\n\n[Chorus]\nMy chains are gone";
    models::Song silent;
    silent.id = "song-silent";
    silent.title = "Silent";
    // Only spaces, a tab and line ends, so the content is not an empty string but still has no
    // lyrics.
    silent.content = "  \n\t\n";
    sources.cloudSongs = {grace, silent};
    sources.localSongs = {
        localSong("abc", "Cornerstone", "[Verse]\nMy hope is built\non nothing less\nthan Jesus' blood", QList<int>{1}),
        localSong("def", "Build My Life", "[Verse]\nWorthy of every song\nWorthy of every praise\nWorthy of all")};
    // The lambda holds its own copy of the songs, so it stays valid when the Sources object is
    // copied, moved or destroyed.
    sources.localSongById = [songs = sources.localSongs](const QString& id) -> std::optional<LocalSong> {
        // Accepts both forms of the id: "local_abc" is cut to "abc", and "abc" is used as it is.
        const QString bare = id.startsWith(LocalSong::cloudIdPrefix) ? id.mid(LocalSong::cloudIdPrefix.size()) : id;
        for (const LocalSong& song : songs) {
            if (song.id == bare)
                return song;
        }
        return std::nullopt;
    };
    return sources;
}

// Passed explicitly so that the expected font size and family in the elements do not depend on any
// setting.
const LineupBuilder::TextStyle kStyle{210.0, "DejaVu Sans"};

// Goes through the complete list of types, so a type added later must also yield no item unless
// this test is changed.
TEST(LineupBuilderTest, OnlySongsAndSpecialNumbersMakeItems)
{
    const LineupBuilder builder(library(), kStyle);
    for (const ServiceItemType type : allServiceItemTypes()) {
        std::vector<KeynoteItem> lineup;
        builder.addServiceItemToLineup(planItem("item_1", "Anything", type), lineup);
        const bool taken = type == ServiceItemType::worship || type == ServiceItemType::specialNumber;
        EXPECT_EQ(lineup.size(), taken ? 1u : 0u) << serviceItemTypeName(type).toStdString();
    }

    std::vector<KeynoteItem> lineup;
    // The heading is compared with its exact capitals: the same words with a small "and" below do
    // make an item.
    builder.addServiceItemToLineup(planItem("item_2", "Praise And Worship", ServiceItemType::worship), lineup);
    EXPECT_TRUE(lineup.empty()); // the plan's block heading, not a song
    builder.addServiceItemToLineup(planItem("item_3", "Praise and Worship", ServiceItemType::worship), lineup);
    EXPECT_EQ(idsOf(lineup), QStringList({"item_3"}));
}

TEST(LineupBuilderTest, AnItemWithoutASongGetsOneTitleSlide)
{
    const LineupBuilder builder(library(), kStyle);
    std::vector<KeynoteItem> lineup;
    builder.addServiceItemToLineup(planItem("item_7", "Choir anthem", ServiceItemType::specialNumber), lineup);
    // This id is unknown and the title matches no song either, so the fallback to the title fails
    // as well. The next item fails in the local library instead.
    builder.addServiceItemToLineup(planItem("item_8", "Lost song", ServiceItemType::worship, "song-deleted"), lineup);
    builder.addServiceItemToLineup(planItem("item_9", "Gone local", ServiceItemType::worship, "local_zzz"), lineup);
    ASSERT_EQ(lineup.size(), 3u);

    const KeynoteItem& choir = lineup[0];
    EXPECT_EQ(choir.name, "Choir anthem");
    EXPECT_FALSE(choir.songId);
    EXPECT_EQ(choir.type, "note");
    EXPECT_EQ(choir.rawContent, "");
    EXPECT_EQ(choir.serviceKey, "D");
    ASSERT_EQ(choir.slides.size(), 1u);
    const SlideData& slide = choir.slides[0];
    // Compares the slide as a whole. Its id is "title_" plus the plan item's id, and its label
    // comes from the item's type, as the "Worship" label of the next item shows.
    EXPECT_EQ(slide, SlideData("title_item_7", "Choir anthem", "Special Number", 0xFF333333, "song", 0, "",
                               {LineupBuilder::standardTextElement("title_elem", "Choir anthem", kStyle)}));

    EXPECT_EQ(lineup[1].slides[0].label, "Worship");
    EXPECT_EQ(lineup[1].slides[0].id, "title_item_8");
    EXPECT_EQ(lineup[2].slides.size(), 1u);

    // The element every lineup slide carries: the full artboard, in the stored key order.
    const Json element = slide.elements[0];
    // Collected into a list, not a set, because the order is part of the check. It holds only if
    // Json keeps keys as they were inserted; a sorted object would begin with "content".
    QStringList keys;
    for (const auto& [key, value] : element.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys,
              QStringList({"id", "px", "py", "sw", "sh", "content", "type", "isAreaText", "isVisible", "fitToBox",
                           "fontSize", "textColor", "fontFamily", "isBold", "isItalic", "isUnderline", "textAlign"}));
    EXPECT_EQ(element["sw"], 1920.0);
    EXPECT_EQ(element["sh"], 1080.0);
    EXPECT_EQ(element["fontSize"], 210.0);
    EXPECT_EQ(element["fontFamily"], "DejaVu Sans");
    EXPECT_EQ(element["textColor"], 0xFFFFFFFFu);
    EXPECT_EQ(element["textAlign"], "center");
}

TEST(LineupBuilderTest, SongsAreFoundInTheCloudOrLocallyAndCutIntoSlides)
{
    // Kept in a variable because the raw lyrics and the colours are needed again below for the
    // expected values.
    const LineupBuilder::Sources sources = library();
    const LineupBuilder builder(sources, kStyle);
    std::vector<KeynoteItem> lineup;
    builder.addServiceItemToLineup(planItem("item_song_1", "Amazing Grace", ServiceItemType::worship, "song-grace"),
                                   lineup);
    // An unknown cloud id falls back to the title, in any case.
    builder.addServiceItemToLineup(planItem("item_song_2", "AMAZING GRACE", ServiceItemType::worship, "song-x"),
                                   lineup);
    builder.addServiceItemToLineup(planItem("item_song_3", "Whatever", ServiceItemType::worship, "local_abc"), lineup);
    // No id: cloud titles first, then local titles.
    builder.addServiceItemToLineup(planItem("item_song_4", "build my life", ServiceItemType::worship), lineup);
    // Found by title like the item before it, but in the cloud library, and its lyrics are blank.
    builder.addServiceItemToLineup(planItem("item_song_5", "Silent", ServiceItemType::worship), lineup);
    ASSERT_EQ(lineup.size(), 5u);

    const KeynoteItem& grace = lineup[0];
    EXPECT_EQ(grace.songId, "song-grace");
    EXPECT_EQ(grace.type, "song");
    EXPECT_EQ(grace.rawContent, sources.cloudSongs[0].content);
    // With lyrics to show, the title slide has the prefix "songtitle_" and a label of its own,
    // unlike the "title_" slide of an item without a song.
    EXPECT_EQ(grace.slides[0],
              SlideData("songtitle_item_song_1", "Amazing Grace", "♪ Title", 0xFF333333, "song", 0, "",
                        {LineupBuilder::standardTextElement("songtitle_elem", "Amazing Grace", kStyle)}));
    // Parsing the same text again supplies the expected ids and colours, so they need not be
    // written out here. This relies on the parser giving equal ids for equal input.
    const QList<LyricsSlide> parsed = LyricsParser::parse(grace.rawContent, sources.colors);
    // One more than the parser returns, for the title slide in front: the verse gives two slides
    // and the chorus one, so 3 + 1 = 4.
    ASSERT_EQ(grace.slides.size(), std::size_t(parsed.size()) + 1);
    EXPECT_THAT(textsOf(grace.slides),
                ElementsAre("Amazing Grace", "Amazing grace how sweet the sound\nThat saved a wretch like me",
                            "I once was lost but now am found", "My chains are gone"));
    // The title slide shifts the numbering by one, so slide 3 belongs to parsed[2].
    const SlideData& chorus = grace.slides[3];
    EXPECT_EQ(chorus.id, parsed[2].id);
    EXPECT_EQ(chorus.label, "Chorus");
    EXPECT_EQ(chorus.color, parsed[2].color);
    EXPECT_EQ(chorus.slideType, "song");
    EXPECT_EQ(chorus.elements[0]["id"], "lyric_" + parsed[2].id.toStdString());
    EXPECT_EQ(chorus.elements[0]["content"], "My chains are gone");

    EXPECT_EQ(lineup[1].songId, "song-grace");
    EXPECT_EQ(lineup[1].name, "AMAZING GRACE"); // the plan's title, not the song's

    // The local song's reflow breaks decide the cut ("on nothing less" starts a slide).
    EXPECT_EQ(lineup[2].songId, "local_abc");
    // The title slide shows the plan's "Whatever", not "Cornerstone", even though the song was
    // found by its id.
    EXPECT_THAT(textsOf(lineup[2].slides),
                ElementsAre("Whatever", "My hope is built", "on nothing less\nthan Jesus' blood"));
    // Without breaks, the parser's own chunks of two lines.
    EXPECT_EQ(lineup[3].songId, "local_def");
    EXPECT_THAT(textsOf(lineup[3].slides),
                ElementsAre("build my life", "Worthy of every song\nWorthy of every praise", "Worthy of all"));

    // A song with blank lyrics: linked, but only its title slide.
    EXPECT_EQ(lineup[4].songId, "song-silent");
    EXPECT_EQ(lineup[4].type, "song");
    // The parser has nothing to cut here, so the slide is built as for an item without a song,
    // with the "title_" prefix, while the link and the type "song" stay.
    ASSERT_EQ(lineup[4].slides.size(), 1u);
    EXPECT_EQ(lineup[4].slides[0].id, "title_item_song_5");
}

TEST(LineupBuilderTest, SyncFollowsThePlanAndNeverDropsOtherItems)
{
    const LineupBuilder builder(library(), kStyle);
    std::vector<KeynoteFolder> folders = LineupBuilder::defaultFolders();
    // A mix on purpose: a song the plan still holds, a song it no longer holds, a plan item
    // without the song prefix, and two items made by hand.
    for (const char* id : {"item_song_a", "note_keep", "item_song_gone", "item_7", "video_keep"})
        folders[0].items.emplace_back(id, id);
    // Its id looks like a song missing from the plan, but it lies in another folder, which the
    // sync must leave alone.
    folders[1].items.emplace_back("item_song_elsewhere", "Not in the lineup");

    // Entries without an id and entries that are not objects are skipped without stopping the
    // rest. A new entry is added only when its id starts like "item_song_": item_99 is a worship
    // item and still stays out. item_7 is an offering, yet it takes its place in the order because
    // the lineup already has it.
    const Json plan = parse(R"json([
        {"id": "item_7", "title": "Offering", "type": "offering"},
        {"id": "item_song_new", "title": "Amazing Grace", "type": "worship"},
        {"title": "No id", "type": "worship"},
        "not an item",
        {"id": "item_99", "title": "New but no song id", "type": "worship"},
        {"id": "item_song_a", "title": "A", "type": "worship"}])json");
    // The folders are changed in place, and the result holds the ids that were taken out. Only
    // item_song_gone qualifies, since note_keep and video_keep are missing from the plan too but
    // do not have a song's id.
    const QSet<QString> removed = builder.syncLineup(folders, plan);

    EXPECT_EQ(removed, QSet<QString>({"item_song_gone"}));
    // Plan order first; the items the plan does not hold keep their order at the end.
    EXPECT_EQ(idsOf(folders[0].items),
              QStringList({"item_7", "item_song_new", "item_song_a", "note_keep", "video_keep"}));
    EXPECT_EQ(folders[0].items[1].songId, "song-grace");
    EXPECT_EQ(idsOf(folders[1].items), QStringList({"item_song_elsewhere"}));

    // Without a lineup folder nothing happens.
    std::vector<KeynoteFolder> notesOnly{KeynoteFolder("notes", "Notes")};
    // Not in the plan and named like a song, so it would be removed if the sync worked on the
    // first folder it found.
    notesOnly[0].items.emplace_back("item_song_x", "x");
    EXPECT_TRUE(builder.syncLineup(notesOnly, plan).isEmpty());
    EXPECT_EQ(notesOnly[0].items.size(), 1u);
}

// ---- a cloud service in the presentation tab --------------------------------------------------------

class CloudServiceSessionTest : public ::testing::Test
{
protected:
    // Dates and times are fixed so that nothing depends on the clock. Passing nullopt as keynotes
    // stands for a service whose lineup was never stored, which makes the session build it from
    // the plan.
    static Program program(const QString& id, QList<ServiceItem> items, std::optional<Json> keynotes)
    {
        const QDateTime at(QDate(2024, 3, 10), QTime(10, 0));
        return Program(id, "Sunday", at, at, at, QTime(10, 0), QTime(11, 30), std::move(items), {}, std::move(keynotes),
                       false);
    }

    // Gives back a session that has already run init(). The callbacks hold a pointer to the
    // fixture and are used up to the final save in the destructor, so a session must be gone
    // before the fixture is.
    std::unique_ptr<PresentationSession> open(const QString& id)
    {
        PresentationSession::Environment env;
        env.lineupSources = [] { return library(); };
        // Looks in the list at the time of the call, so a test has to fill programs before it
        // opens a session.
        env.findProgram = [this](const QString& wanted) -> std::optional<Program> {
            for (const Program& p : programs) {
                if (p.id == wanted)
                    return p;
            }
            return std::nullopt;
        };
        // Records the save and reports it finished at once, so the next queued save does not have
        // to wait for a server.
        env.saveCloudKeynotes = [this](const QString& programId, const Json& keynotes) {
            sent.emplace_back(programId, keynotes);
            return QtFuture::makeReadyFuture();
        };
        // The service is named by its id in the second field; the first, left empty, would be the
        // other way to name a source.
        auto session = std::make_unique<PresentationSession>(PresentationSource{std::nullopt, id, false}, env);
        session->init();
        return session;
    }

    QList<Program> programs;
    // One entry for each save in the order they arrive: the program's id and the whole folder
    // tree.
    std::vector<std::pair<QString, Json>> sent;
};

TEST_F(CloudServiceSessionTest, APlanWithCloudAndLocalSongsBecomesTheLineup)
{
    programs = {program("p1",
                        {planItem("item_song_1", "Amazing Grace", ServiceItemType::worship),
                         planItem("item_2", "Welcome", ServiceItemType::announcement),
                         planItem("item_song_3", "Cornerstone", ServiceItemType::worship, "local_abc")},
                        std::nullopt)};
    auto session = open("p1"); // read at once, before the tab first shows
    EXPECT_EQ(session->loadState(), PresentationSession::LoadState::loaded);
    ASSERT_EQ(session->folders().size(), 2u);
    // The announcement between the two songs makes no item.
    EXPECT_EQ(idsOf(session->folders()[0].items), QStringList({"item_song_1", "item_song_3"}));
    EXPECT_EQ(session->folders()[0].items[0].songId, "song-grace");
    EXPECT_EQ(session->folders()[0].items[1].songId, "local_abc");
    // With nothing chosen yet, the first item of the lineup becomes the current one.
    EXPECT_EQ(session->currentItemId(), "item_song_1");
    EXPECT_EQ(session->bottomTabs().size(), 3);

    // Saves send the whole tree to the record, one after the other, and write no file.
    session->folders()[1].items.emplace_back("note_1", "Prayer list");
    // The second note is added right after this call and must not appear in this save, so the tree
    // has to be taken when the save is asked for, not when it is sent.
    session->saveLocalKeynotes();
    session->folders()[1].items.emplace_back("note_2", "Offering");
    session->triggerAutoSave();
    // Destroying the session saves at once in place of the waiting autosave. Otherwise three saves
    // would be sent, not two.
    session.reset(); // the final save replaces the pending one
    // Saves run asynchronously, so sent may be read only after the work has come to rest.
    ASSERT_TRUE(test::waitIdle());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "p1");
    // Index 1 is the notes folder: one note in the first save and both in the second.
    EXPECT_EQ(sent[0].second[1]["items"].size(), 1u);
    EXPECT_EQ(sent[1].second[1]["items"].size(), 2u);
}

TEST_F(CloudServiceSessionTest, StoredKeynotesGainNewPlanItemsAndLoseRemovedSongs)
{
    // The stored tree has one song that left the plan, one that is still in it and carries data of
    // its own, and a video the plan never knew. The plan below adds a song in front of the one
    // that stays.
    const Json keynotes = parse(R"json([
        {"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
            {"id": "item_song_old", "name": "Removed from the plan", "slides": []},
            {"id": "item_song_1", "name": "Amazing Grace", "songId": "song-grace",
             "scriptureData": {"Ps 23": "The Lord is my shepherd"},
             "savedVerses": [{"reference": "Ps 23:1"}],
             "slides": [{"id": "bible_ps_23_1", "content": "The Lord is my shepherd"}]},
            {"id": "video_1", "name": "Countdown", "slides": []}]},
        {"id": "notes", "name": "Notes", "items": []}])json");
    programs = {program("p1",
                        {planItem("item_song_new", "Cornerstone", ServiceItemType::worship),
                         planItem("item_song_1", "Amazing Grace", ServiceItemType::worship)},
                        keynotes)};
    auto session = open("p1");
    // Appended in plan order, not re-sorted; the hand-made item stays.
    EXPECT_EQ(idsOf(session->folders()[0].items), QStringList({"item_song_1", "video_1", "item_song_new"}));
    // The item must be the stored one, not one rebuilt from the plan, or its scripture data and
    // saved verses would be lost.
    const KeynoteItem* grace = session->findItem("item_song_1");
    ASSERT_NE(grace, nullptr);
    EXPECT_EQ(grace->scriptureData.size(), 1u);
    EXPECT_EQ(grace->slides[0].slideType, "scriptural"); // judged on the stored "bible_" id
    EXPECT_EQ(session->savedVerses().count("item_song_1"), 1u);

    // Keynotes of the wrong form: the plan's folders are shown, but the record is never saved over.
    programs = {program("p2", {planItem("item_song_1", "Amazing Grace", ServiceItemType::worship)},
                        parse(R"([{"id": "lineup", "items": [{"id": 5}]}])"))};
    // The item's id is the number 5 where a string belongs, which is enough to make the whole load
    // fail.
    auto broken = open("p2");
    EXPECT_EQ(broken->loadState(), PresentationSession::LoadState::failed);
    ASSERT_EQ(broken->folders().size(), 2u);
    EXPECT_EQ(broken->folders()[0].id, "lineup");
    // Neither this autosave nor the closing below may send anything: the folders shown come from
    // the plan, and saving them would overwrite the stored keynotes that could not be read.
    broken->triggerAutoSave();
    broken.reset();
    // No save was asked for in this session, so the single entry expected below is the one made on
    // closing. It also shows that saving works here and is held back only for p2.
    session.reset();
    ASSERT_TRUE(test::waitIdle());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "p1");
}

} // namespace
} // namespace orbek
