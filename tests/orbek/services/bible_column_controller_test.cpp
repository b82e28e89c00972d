// The Bible column without its widgets: the active theme from the preferences, verses put live,
// saved verses de-duplicated, separate and merged, and scripture slides made from dropped verses.
#include "orbek/services/presentation/bible_column_controller.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/scripture_theme_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;

namespace {

// Three slides allow a drop before, between and after cards. The empty second item shows what
// stays with one item when another is opened.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
    {"id": "note_1", "name": "Sermon", "type": "note",
     "slides": [
       {"id": "a", "content": "A", "label": "A", "elements": []},
       {"id": "b", "content": "B", "label": "B", "elements": []},
       {"id": "c", "content": "C", "label": "C", "elements": []}
     ]},
    {"id": "note_2", "name": "Other", "type": "note", "slides": []}
  ]}
])json";

// Builds a verse map with chapter and verse as strings: verse(28) gives the reference "Romans
// 8:28" and the text "Text 28.". The book code stays ROM whatever book is passed.
Json verse(int number, const char* version = "NLT", const char* book = "Romans", int chapter = 8)
{
    Json v = Json::object();
    v["reference"] = QStringLiteral("%1 %2:%3").arg(book).arg(chapter).arg(number).toStdString();
    v["verseText"] = QStringLiteral("Text %1.").arg(number).toStdString();
    v["version"] = version;
    v["bookName"] = "ROM";
    v["chapter"] = std::to_string(chapter);
    v["verse"] = std::to_string(number);
    return v;
}

// A missing key reads as an empty string; a value that is not a string would throw.
QString text(const Json& map, const char* key)
{
    return QString::fromStdString(map.value(key, std::string()));
}

// Runs the column inside a whole presentation session, so tests see its effect on slides, history,
// note and projector and not just its return values.
class BibleColumnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.init();
        // The folders go in before openItem, which has to find note_1 among them.
        session.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::cloudService).folders;
        session.openItem("note_1");
    }

    BibleColumnController& column() { return session.controller<BibleColumnController>(); }
    // Needs an open item, since currentItem() is not checked for null. A test that closes the item
    // must not call this or ids() afterwards.
    std::vector<SlideData>& slides() { return session.currentItem()->slides; }
    QStringList ids()
    {
        QStringList out;
        for (const SlideData& s : slides())
            out << s.id;
        return out;
    }
    QStringList savedReferences()
    {
        QStringList out;
        for (const Json& v : column().savedVerses())
            out << text(v, "reference");
        return out;
    }

    // The order of these members matters: the preferences need the directory, the projector needs
    // the preferences, and the session holds plain pointers to both. Destruction runs backwards,
    // so the session goes first.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    // A delay of a minute keeps an auto-save waiting for the whole test, so autoSavePending() can
    // be checked without a race.
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{.prefs = prefs.get(),
                                                                                       .projector = projector.get(),
                                                                                       .autoSaveDelayMs = 60'000}};
};

} // namespace

// The theme is read again on each call, so a changed preference counts at once. Each bad setting
// has its own fallback: an unknown id gives the first theme, an unreadable or empty list gives the
// built-in ones.
TEST_F(BibleColumnTest, ActiveThemeFollowsThePreferences)
{
    EXPECT_EQ(column().loadActiveScriptureTheme().id, ScriptureTheme::defaults().first().id);
    const QList<ScriptureTheme> defaults = ScriptureTheme::defaults();
    prefs->setString("selected_theme_id", defaults.at(1).id);
    EXPECT_EQ(column().loadActiveScriptureTheme().id, defaults.at(1).id);
    prefs->setString("selected_theme_id", "nothing_like_it");
    EXPECT_EQ(column().loadActiveScriptureTheme().id, defaults.at(0).id);
    prefs->setString("scripture_themes", "not json");
    prefs->setString("selected_theme_id", defaults.at(1).id);
    EXPECT_EQ(column().loadActiveScriptureTheme().id, defaults.at(1).id) << "unreadable list: the built-ins";
    prefs->setString("scripture_themes", "[]");
    // The id of the second built-in theme is still selected, so this name shows that the selection
    // is applied to the replacement list too.
    EXPECT_EQ(column().loadActiveScriptureTheme().name, "Lower Third") << "an empty list stands for the built-ins";
}

TEST_F(BibleColumnTest, ProjectionFromThePanelAndFromSavedVerses)
{
    const ScriptureTheme theme = ScriptureTheme::defaults().first();
    column().projectVerse("John 3:16 (KJV)", "[16] For God", std::nullopt);
    EXPECT_TRUE(projector->currentContent().isEmpty()) << "no theme: nothing goes live";

    column().projectVerse("John 3:16 (KJV)", "[16] For God", theme);
    EXPECT_EQ(projector->currentContent(), "John 3:16 (KJV)\n[16] For God");
    EXPECT_EQ(projector->currentTitle(), "John 3:16 (KJV)");
    EXPECT_EQ(projector->currentBody(), "[16] For God");
    EXPECT_EQ(projector->currentType(), "scriptural");
    EXPECT_EQ(projector->slideIndex(), 0);
    // Looks only for an element with the reference and one with the verse text, so the theme may
    // order or add elements as it likes.
    QStringList contents;
    for (const Json& e : projector->currentElements())
        contents << text(e, "content");
    EXPECT_TRUE(contents.contains("John 3:16 (KJV)")) << contents.join("|").toStdString();
    EXPECT_TRUE(contents.contains("[16] For God"));

    // No theme is passed here, and the title is put together from the reference and the version.
    column().projectSavedVerse(verse(28));
    EXPECT_EQ(projector->currentTitle(), "Romans 8:28 (NLT)");
    // A merged verse already names its version: it is not added twice.
    column().projectSavedVerse(BibleColumnController::mergedVerse({verse(28), verse(29)}));
    EXPECT_EQ(projector->currentTitle(), "Romans 8:28-29 (NLT)");
}

TEST_F(BibleColumnTest, SavingVersesDeDuplicatesByReference)
{
    // Covers the three ways of saving. One verse is saved directly, several only raise a signal,
    // and saveSeparate or saveMerged then carries out the choice.
    QSignalSpy choice(&column(), &BibleColumnController::saveChoiceRequested);
    column().saveVerses({verse(28)});
    column().saveVerses({verse(28)});
    EXPECT_EQ(savedReferences(), QStringList{"Romans 8:28"});
    EXPECT_TRUE(session.autoSavePending());

    column().saveVerses({verse(29), verse(30)});
    EXPECT_EQ(choice.count(), 1) << "several verses wait for the operator's choice";
    EXPECT_EQ(savedReferences(), QStringList{"Romans 8:28"});

    // Verse 28 is already saved and 29 comes twice in the same call. Both repeats are dropped, so
    // just 29 and 30 are added.
    column().saveSeparate({verse(29), verse(28), verse(30), verse(29)});
    EXPECT_EQ(savedReferences(), (QStringList{"Romans 8:28", "Romans 8:29", "Romans 8:30"}));

    // Verses 28 to 30 form one range, and the gap at 31 starts another. The second, identical call
    // adds nothing because the merged reference is already saved, so three verses become four and
    // not five.
    column().saveMerged({verse(28), verse(29), verse(30), verse(32)});
    column().saveMerged({verse(28), verse(29), verse(30), verse(32)});
    const std::vector<Json> saved = column().savedVerses();
    ASSERT_EQ(saved.size(), 4u);
    const Json& merged = saved.back();
    EXPECT_EQ(text(merged, "reference"), "Romans 8:28-30 (NLT), Romans 8:32 (NLT)");
    EXPECT_EQ(text(merged, "verseText"), "Text 28. Text 29. Text 30. Text 32.");
    EXPECT_EQ(text(merged, "version"), "NLT");
    EXPECT_EQ(text(merged, "chapter"), "8");
    // A merged verse takes its chapter and verse from the first verse in it.
    EXPECT_EQ(text(merged, "verse"), "28");
    std::vector<std::string> keys;
    // Walks the map to check the order of the keys as well as their names.
    for (auto it = merged.begin(); it != merged.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"reference", "verseText", "version", "bookName", "chapter", "verse"}));

    // With an empty version the brackets are left out, not written empty.
    EXPECT_EQ(text(BibleColumnController::mergedVerse({verse(1, ""), verse(2, "")}), "reference"), "Romans 8:1-2");

    // Saved verses belong to their item and travel with the document's keynotes.
    const Json stored = session.buildKeynotesJson();
    EXPECT_EQ(stored[0]["items"][0]["savedVerses"].size(), 4u);
    EXPECT_EQ(stored[0]["items"][1]["savedVerses"].size(), 0u);
    session.openItem("note_2");
    EXPECT_TRUE(column().savedVerses().empty());
    session.openItem("note_1");

    // Index 9 lies past the four saved verses and is ignored. Index 0 then removes Romans 8:28,
    // which moves 8:29 to the front.
    column().removeSavedVerse(9);
    column().removeSavedVerse(0);
    EXPECT_EQ(savedReferences().first(), "Romans 8:29");
}

TEST_F(BibleColumnTest, OneDroppedVerseBecomesOneSlideInTheActiveTheme)
{
    QSignalSpy links(&session, &PresentationSession::noteLinkRequested);
    // Without a position the slide goes to the end of the item.
    const QStringList made = column().addBibleSlides({verse(28)}, std::nullopt, true);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(ids().last(), made.first());
    const SlideData& slide = slides().back();
    EXPECT_TRUE(slide.id.startsWith("bible_"));
    EXPECT_EQ(slide.id.count('_'), 1) << "no index suffix";
    EXPECT_EQ(slide.label, "Romans 8:28 (NLT)");
    EXPECT_EQ(slide.content, "Text 28.");
    EXPECT_EQ(slide.slideType, "scriptural");
    EXPECT_EQ(slide.tagColor, 0xFF9C27B0);
    EXPECT_EQ(slide.color, 0xFF333333);
    QStringList contents;
    for (const Json& e : slide.elements)
        contents << text(e, "content");
    EXPECT_TRUE(contents.contains("Romans 8:28 (NLT)")) << contents.join("|").toStdString();
    EXPECT_TRUE(contents.contains("Text 28."));
    // Each new slide asks for one link into the note, with the slide's id as the first argument.
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), slide.id);
    EXPECT_TRUE(session.autoSavePending());
}

// The session's request reaches the note: the verse's text is in it, highlighted and linked to the slide.
TEST_F(BibleColumnTest, ADroppedVerseIsLinkedIntoTheNote)
{
    const QStringList made = column().addBibleSlides({verse(28)}, std::nullopt, true);
    ASSERT_EQ(made.size(), 1);
    const KeynoteItem& item = *session.currentItem();
    EXPECT_TRUE(item.smartNote.contains("Text 28.")) << item.smartNote.toStdString();
    ASSERT_EQ(item.smartNoteHighlights.size(), 1u);
    // The id is searched for in the printed highlight, so the test does not depend on the key that
    // holds it.
    EXPECT_NE(item.smartNoteHighlights.front().dump().find(made.first().toStdString()), std::string::npos)
        << item.smartNoteHighlights.front().dump();
}

TEST_F(BibleColumnTest, SeparateSlidesLandAfterTheCardInDropOrder)
{
    QSignalSpy links(&session, &PresentationSession::noteLinkRequested);
    // Position 2 is the index of the first new slide, just after card b: the list becomes a, b,
    // three verses, c.
    const QStringList made = column().addBibleSlides({verse(28), verse(29), verse(30)}, 2, false);
    ASSERT_EQ(made.size(), 3);
    EXPECT_EQ(ids().mid(2, 3), made);
    EXPECT_EQ(ids().first(), "a");
    EXPECT_EQ(ids().last(), "c");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(made.at(i).endsWith("_" + QString::number(i))) << made.at(i).toStdString();
        // The slides share one label for the whole drop, while each holds only its own verse as
        // content.
        EXPECT_EQ(slides().at(2 + i).label, "Romans 8:28-30 (NLT)");
        EXPECT_EQ(slides().at(2 + i).content, QStringLiteral("Text %1.").arg(28 + i));
    }
    ASSERT_EQ(links.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(links.at(i).at(0).toString(), made.at(i));

    // The whole drop is one history step.
    session.controller<SlideHistory>().undoSlides();
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c"}));
}

TEST_F(BibleColumnTest, MergedAndOutOfRangeDrops)
{
    const QStringList merged = column().addBibleSlides({verse(28), verse(29), verse(30)}, 99, true);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(ids().last(), merged.first()) << "past the end: appended";
    // Merged slides put each verse on its own line, whereas a merged saved verse joins the texts
    // with spaces.
    EXPECT_EQ(slides().back().content, "Text 28.\nText 29.\nText 30.");
    EXPECT_EQ(slides().back().label, "Romans 8:28-30 (NLT)");

    // Four slides exist by now, so position 4 is exactly the end and the second verse would go to
    // 5.
    const QStringList separate = column().addBibleSlides({verse(1), verse(2)}, 4, false);
    EXPECT_EQ(ids().mid(4), separate) << "the second slide's position lies past the end: appended";

    // Ids stay unique even within one millisecond.
    const QStringList now = ids();
    // A set drops repeats, so equal sizes mean that no id occurs twice among the slides of both
    // drops.
    EXPECT_EQ(QSet<QString>(now.begin(), now.end()).size(), now.size());

    EXPECT_TRUE(column().addBibleSlides({}, std::nullopt, true).isEmpty());
    // With no item open there is nowhere to put a slide, and the call returns no ids instead of
    // failing.
    session.setCurrentItemId(std::nullopt);
    EXPECT_TRUE(column().addBibleSlides({verse(3)}, std::nullopt, true).isEmpty());
}

TEST_F(BibleColumnTest, TheSlideGridHandsDropsOver)
{
    QSignalSpy choice(&column(), &BibleColumnController::dropChoiceRequested);
    auto& grid = session.controller<SlideGridController>();
    // The grid turns the card's id into a position: "a" has index 0, so the new slide lands at 1.
    grid.dropVerses({verse(28)}, QString("a"));
    EXPECT_EQ(ids().at(1).left(6), "bible_") << "one verse: one slide at once, right after the card";
    // Two verses only raise the choice signal. No slide is made until it is answered, so the count
    // stays at three plus the one dropped before.
    grid.dropVerses({verse(28), verse(29)}, std::nullopt);
    ASSERT_EQ(choice.count(), 1);
    // The signal's second argument is the position, empty because the verses were not dropped on a
    // card.
    EXPECT_EQ(choice.at(0).at(1).value<std::optional<int>>(), std::nullopt);
    EXPECT_EQ(ids().size(), 4);
}
