// The tag bar's logic: tag colours in both modes, the item's tags and the tags of the selected slides.
#include "orbek/services/presentation/slide_tag_controller.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The same value as slide a's stored tagColor, 4292030255 in decimal, so a starts out with this
// colour.
constexpr quint32 kRed = 0xFFD32F2F;
constexpr quint32 kGreen = 0xFF2E7D32;

// A sermon whose note links two slides; a scripture slide with its own tag colour.
const char* kKeynotes = R"json([
  {"id": "notes", "name": "Notes", "items": [
    {"id": "sermon", "name": "Hope", "type": "sermon", "tags": ["Topic", "Scripture", "Preacher", "Tag 1"],
     "smartNoteHighlights": [{"id": "a", "s": 0, "e": 4, "c": 4278190080, "l": "Hope"},
                             {"id": "c", "s": 10, "e": 14, "c": 4278190080, "l": "Rom"}],
     "slides": [
       {"id": "a", "content": "Hope", "label": "Blank", "tagColor": 4292030255, "group": "Topic", "elements": []},
       {"id": "b", "content": "Pastor Ann", "label": "Blank", "elements": []},
       {"id": "c", "content": "Romans 5:5", "label": "Romans 5:5", "slideType": "scriptural",
        "tagColor": 4288423856, "elements": []},
       {"id": "bible_9", "content": "Psalm 1", "label": "Psalm 1", "group": "Scripture", "elements": []}
     ]},
    {"id": "song", "name": "Be Thou My Vision", "type": "song", "slides": []}
  ]}
])json";

// Each test gets a fresh session with the sermon open. The tag controller works on the session's
// current item and on the grid controller's selection, so a test sets up these two and then looks
// at the slides, the theme and the pending auto-save.
class SlideTagTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        PresentationSession::Environment env;
        env.prefs = prefs.get();
        session = std::make_unique<PresentationSession>(PresentationSource{}, env);
        session->init();
        // The folders are filled in after init(), and the item is opened last because openItem()
        // has to find it among them.
        session->folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::serviceDocument).folders;
        session->openItem("sermon");
    }

    SlideTagController& tags() { return session->controller<SlideTagController>(); }
    // Needs an open item, which SetUp provides.
    KeynoteItem& item() { return *session->currentItem(); }
    SlideData& slide(const char* id) { return *session->findSlide(id); }
    void select(const QSet<QString>& ids)
    {
        session->controller<SlideGridController>().setSelection(ids, std::nullopt);
    }
    // A highlight belongs to the slide with the same id: a and c have one, b has none. An id
    // without a highlight gives 0, which cannot pass for kGreen or 0xFF000000.
    quint32 highlightColor(const char* id)
    {
        for (const Json& h : item().smartNoteHighlights)
            if (h["id"] == id)
                return h["c"].get<quint32>();
        return 0;
    }

    // The order matters on teardown. Members are destroyed from last to first, so the session goes
    // before the prefs it was given by raw pointer, and the prefs go before the folder that holds
    // their file.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<PresentationSession> session;
};

TEST_F(SlideTagTest, SwatchInSlideModeSetsOrClearsTheSelectedSlidesTagColour)
{
    select({"a", "b", "c"});
    // A QSet has no fixed order, so "first" cannot mean the order of the ids above; a is the first
    // of the item's slides.
    ASSERT_EQ(tags().currentColor(), kRed); // the first selected slide's

    // Red is marked and green is tapped, so this tap sets the colour. b had none of its own and
    // gets one as well.
    tags().handleColorTap(kGreen);
    EXPECT_EQ(slide("a").tagColor, kGreen);
    EXPECT_EQ(slide("b").tagColor, kGreen);
    EXPECT_EQ(slide("c").tagColor, 0xFF9C27B0u); // a scripture slide keeps its own
    EXPECT_EQ(highlightColor("a"), kGreen);
    EXPECT_EQ(highlightColor("c"), 0xFF000000u); // not recoloured: its slide was not changed
    EXPECT_TRUE(session->autoSavePending());

    // A second tap on the marked colour clears it; the highlights take the slide colour.
    tags().handleColorTap(kGreen);
    // 0 means that the slide has no colour of its own. Clearing does not bring back the red that a
    // had before the first tap.
    EXPECT_EQ(slide("a").tagColor, 0u);
    EXPECT_EQ(slide("b").tagColor, 0u);
    EXPECT_EQ(highlightColor("a"), session->theme().slideColor);
    EXPECT_FALSE(tags().currentColor());
}

TEST_F(SlideTagTest, SwatchWithNothingSelectedChangesTheSlideColour)
{
    tags().handleColorTap(kGreen);
    EXPECT_EQ(session->theme().slideColor, kGreen);
    EXPECT_FALSE(tags().currentColor()); // no swatch is marked
    // b has no tag colour and is no scripture slide, so its card falls back to the slide colour
    // that was just changed.
    EXPECT_EQ(SlideGridController::cardColor(slide("b"), session->theme().slideColor, session->theme().scriptureColor),
              kGreen);
    EXPECT_TRUE(session->autoSavePending());
}

TEST_F(SlideTagTest, ScriptureModeSetsAndStoresTheScriptureColourWithoutAutoSave)
{
    tags().setColorMode(SlideTagController::ColorMode::scripture);
    // The prefs are fresh, so this is the default colour. It equals the one stored on slide c, but
    // no slide is selected here.
    EXPECT_EQ(tags().currentColor(), 0xFF9C27B0u);
    tags().handleColorTap(kRed);
    EXPECT_EQ(session->theme().scriptureColor, kRed);
    EXPECT_EQ(tags().currentColor(), kRed);
    // The cast turns the stored number back into the unsigned form of kRed, which is larger than a
    // signed 32-bit integer can hold.
    EXPECT_EQ(quint32(prefs->getInt("scripture_tag_color")), kRed);
    // Unlike the slide colour, this one leaves no auto-save pending; it is already in the prefs.
    EXPECT_FALSE(session->autoSavePending());
    EXPECT_EQ(slide("a").tagColor, 0xFFD32F2Fu); // slides untouched
}

TEST_F(SlideTagTest, ChipTapGivesTheTagToAllThenTakesItFromAll)
{
    std::vector<QString> refills;
    QObject::connect(&tags(), &SlideTagController::sermonAutoFillRequested,
                     [&](const QString& id) { refills.push_back(id); });
    tags().tapTag("Topic"); // nothing selected: nothing happens
    EXPECT_EQ(slide("b").group, "");
    EXPECT_TRUE(refills.empty());

    select({"a", "b"});
    // A tag is active only when all selected slides have it, and here a has it but b does not. So
    // the first tap gives it to b, and the second, with both tagged, clears both.
    EXPECT_FALSE(tags().isTagActive("Topic"));
    tags().tapTag("Topic");
    EXPECT_EQ(slide("b").group, "Topic");
    EXPECT_TRUE(tags().isTagActive("Topic"));
    tags().tapTag("Topic");
    EXPECT_EQ(slide("a").group, "");
    EXPECT_EQ(slide("b").group, "");
    tags().tapTag("Preacher");
    EXPECT_EQ(slide("a").group, "Preacher");
    // Each tap with a selection asks for one refill with the item's id, whether it gave the tag or
    // took it away. The tap with nothing selected adds none.
    EXPECT_EQ(refills, (std::vector<QString>{"sermon", "sermon", "sermon"}));
}

TEST_F(SlideTagTest, NewTagsAreTrimmedNumberedAndNeverDoubled)
{
    tags().beginAddingTag();
    EXPECT_EQ(tags().submitNewTag("  Points "), "Points");
    EXPECT_FALSE(tags().isAddingTag());
    tags().beginAddingTag();
    EXPECT_EQ(tags().submitNewTag("   "), "Tag 2"); // "Tag 1" is taken
    tags().beginAddingTag();
    // A name that is already in the list gives an empty result, yet the adding state ends just as
    // it does after a success.
    EXPECT_FALSE(tags().submitNewTag("Topic"));
    EXPECT_FALSE(tags().isAddingTag());
    EXPECT_EQ(item().tags, (QStringList{"Topic", "Scripture", "Preacher", "Tag 1", "Points", "Tag 2"}));
    EXPECT_EQ(SlideTagController::nextFreeTagName({}), "Tag 1");
}

TEST_F(SlideTagTest, DeletingATagClearsItButTheScriptureFilterStillFindsScripture)
{
    tags().deleteTag("Scripture");
    EXPECT_EQ(item().tags, (QStringList{"Topic", "Preacher", "Tag 1"}));
    // Deleting reaches beyond the item's list: a slide in that group loses it too.
    EXPECT_EQ(slide("bible_9").group, "");
    SlideGridController& grid = session->controller<SlideGridController>();
    grid.setTagFilter(QStringLiteral("Scripture"));
    QStringList shown;
    for (int i : grid.shownIndices())
        shown << item().slides[std::size_t(i)].id;
    // c counts by its slideType and never had a group. bible_9 has no slideType and has just lost
    // its group, so the filter cannot rest on the group alone.
    EXPECT_EQ(shown, (QStringList{"c", "bible_9"}));
}

TEST_F(SlideTagTest, ChipsReorderByDrag)
{
    item().tags = {"Topic", "Scripture", "Preacher"};
    // The target is a gap counted before the chip is taken out: 3, the size of the list, is the
    // gap after the last chip, and Topic ends up at index 2.
    tags().moveTag(0, 3); // the first chip to the end
    EXPECT_EQ(item().tags, (QStringList{"Scripture", "Preacher", "Topic"}));
    tags().moveTag(2, 0);
    EXPECT_EQ(item().tags, (QStringList{"Topic", "Scripture", "Preacher"}));
    tags().moveTag(7, 0); // out of range: nothing
    EXPECT_EQ(item().tags.size(), 3);
}

TEST_F(SlideTagTest, SongsHaveNoTagBar)
{
    EXPECT_TRUE(tags().isShown());
    session->openItem("song");
    // The answer follows the open item, so switching items is enough to change it.
    EXPECT_FALSE(tags().isShown());
}

} // namespace
