// The Bible panel without its widgets, over a small two-language export: the version choice per
// language, browsing and the cached search, verse maps, projection with Prev/Next, the theme actions
// and preferences, and the catalog with download and delete failures reported.
#include "orbek/services/bible_panel_model.h"

#include "common/prefs.h"
#include "orbek/services/bible_crypto.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/scripture_theme_store.h"
#include "support/bible_fixture.h"
#include "support/loopback_http_server.h"
#include "support/temp_env.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using test::HttpResponse;
using test::waitUntil;

namespace {

// Encrypts the test export and is also stored as the key preference; the two must match or the
// repository could not read the file.
const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString kCatalogPath = "/rest/v1/bible_versions";

QString text(const Json& map, const char* key)
{
    return QString::fromStdString(map.value(key, std::string()));
}

// Gives the model a repository with an encrypted export on disk and a local HTTP server in place
// of the backend. A test that needs another catalog answer sets it before it calls started() or
// reloads the catalog.
class BiblePanelModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        prefs->setString("backend_url", server.baseUrl());
        prefs->setString("backend_publishable_key", "sb_publishable_test_key");
        prefs->setString(BibleCrypto::kKeyPref, QString::fromLatin1(kKey.toHex()));
        server.set(kCatalogPath, HttpResponse::json(200, "[]"));
        // The export has to lie in the program directory before a model starts, since loading
        // begins with start().
        test::writeFile(dir.filePath("app/data/orbek/assets/bible/full-bible-export.enc"),
                        BibleCrypto(kKey).encrypt(test::sampleBibleExport(), QByteArray(16, '\x07')));
        repo = std::make_unique<BibleRepository>(*prefs, nullptr, dir.filePath("docs"), dir.filePath("app"));
        repo->setLimits({1500, 256 * 1024});
        themes = std::make_unique<ScriptureThemeStore>(*prefs);
    }

    // Loading ends in two steps, first the list of versions and then the chosen version's text, so
    // both are waited for. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    std::unique_ptr<BiblePanelModel> started()
    {
        auto model = std::make_unique<BiblePanelModel>(*repo, *prefs, *themes);
        model->start();
        EXPECT_TRUE(waitUntil([&] { return model->state() != BiblePanelModel::State::loading; }));
        EXPECT_TRUE(waitUntil([&] { return !model->isVersionLoading(); }));
        return model;
    }

    // Finds a verse by its number alone, so in a list that spans chapters the first match wins. A
    // missing verse fails the test and yields a static empty one, because the returned reference
    // must outlive the call.
    const BibleVerse& shown(BiblePanelModel& model, int verse)
    {
        for (const BibleVerse& v : model.shownVerses()) {
            if (v.verse == verse)
                return v;
        }
        static BibleVerse none;
        ADD_FAILURE() << "verse " << verse << " not shown";
        return none;
    }

    QTemporaryDir dir;
    test::LoopbackHttpServer server;
    // The repository and the theme store are built on the preferences. Members are destroyed in
    // reverse order, so both go before what they refer to.
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<BibleRepository> repo;
    std::unique_ptr<ScriptureThemeStore> themes;
};

} // namespace

TEST_F(BiblePanelModelTest, VersionChoiceFollowsTheLanguage)
{
    auto model = started();
    ASSERT_EQ(model->state(), BiblePanelModel::State::ready);
    ASSERT_TRUE(model->selectedVersion());
    EXPECT_EQ(model->selectedVersion()->abbreviation, "ENG");
    // The label is the abbreviation, an en dash and the full name.
    EXPECT_EQ(BiblePanelModel::versionLabel(*model->selectedVersionInfo()),
              QString::fromUtf16(u"ENG \u2013 English & Test"));
    EXPECT_EQ(model->copyright()->text, QString::fromUtf16(u"\u00A9 Public domain"));

    model->selectBook("JHN");
    EXPECT_EQ(model->selectedChapter(), 1) << "a book selects its chapter 1";
    EXPECT_EQ(model->shownVerses().size(), 2);

    model->setLanguage("Tagalog");
    // A new language picks a version whose text loads in the background; until that ends, the
    // checks below could still see the English one.
    ASSERT_TRUE(waitUntil([&] { return !model->isVersionLoading(); }));
    EXPECT_EQ(model->selectedVersion()->abbreviation, "TAGB");
    EXPECT_FALSE(model->selectedBook()) << "a version choice clears book and chapter";
    EXPECT_TRUE(model->shownVerses().isEmpty());
    // Book names follow the selected version: the code JHN reads "Juan" in Tagalog.
    EXPECT_EQ(model->bookLabel("JHN"), "Juan");

    // The export has no version in this language, so the choice becomes empty at once and there is
    // no load to wait for.
    model->setLanguage("Cebuano");
    EXPECT_FALSE(model->selectedVersionInfo());
    EXPECT_TRUE(model->languageVersions().isEmpty());
}

// The second choice is made while the first may still be loading. When the result for TAGB arrives
// late, it must not replace ENG.
TEST_F(BiblePanelModelTest, TheNewestVersionChoiceWins)
{
    auto model = started();
    const QList<BibleVersionInfo> infos = repo->getLocalVersionInfos();
    BibleVersionInfo eng, tag;
    // ENG goes to eng and any other version to tag, so with more than two versions the last other
    // one would stay.
    for (const auto& info : infos)
        (info.abbreviation == "ENG" ? eng : tag) = info;
    model->selectVersion(tag);
    model->selectVersion(eng);
    EXPECT_TRUE(model->isVersionLoading());
    ASSERT_TRUE(waitUntil([&] { return !model->isVersionLoading(); }));
    EXPECT_EQ(model->selectedVersion()->abbreviation, "ENG");
}

TEST_F(BiblePanelModelTest, SearchRunsOnlyWhenQueryOrVersionChanges)
{
    auto model = started();
    model->setSearchQuery("John 3:16");
    EXPECT_EQ(model->shownVerses().size(), 1);
    // The counter tells a cached result from a new search, which the list of verses alone could
    // not show.
    const int runs = model->searchCount();
    model->setSearchQuery("John 3:16");
    EXPECT_EQ(model->searchCount(), runs);
    model->setSearchQuery("John 3:1");
    EXPECT_EQ(model->searchCount(), runs + 1);
    model->setSearchQuery("no such words");
    // A search without a match shows an empty list and does not fall back to a chapter.
    EXPECT_TRUE(model->shownVerses().isEmpty());
    // Clearing the query ends the search mode.
    model->setSearchQuery("");
    EXPECT_FALSE(model->isSearching());
}

TEST_F(BiblePanelModelTest, VerseMapsAndTheirSelection)
{
    auto model = started();
    model->selectBook("JHN");
    model->selectChapter(3);
    // The test export holds only verses 15, 16, 17, 18 and 20 of this chapter.
    ASSERT_EQ(model->shownVerses().size(), 5);

    const Json map = model->verseMap(shown(*model, 16));
    EXPECT_EQ(text(map, "reference"), "John 3:16");
    // The text carries the verse number in square brackets, as the default number settings have
    // it.
    EXPECT_EQ(text(map, "verseText"), "[16] For God so loved the world, that he gave his only begotten Son.");
    EXPECT_EQ(text(map, "version"), "ENG");
    EXPECT_EQ(text(map, "bookName"), "JHN");
    EXPECT_EQ(text(map, "chapter"), "3");
    EXPECT_EQ(text(map, "verse"), "16");

    model->clickVerse(shown(*model, 15), false, false);
    // The first flag extends the selection from the last clicked verse: 15 to 17 selects three
    // verses.
    model->clickVerse(shown(*model, 17), true, false);
    EXPECT_EQ(model->selectedKeys().size(), 3);
    // The label counts the selection only for a verse inside it. Verse 18 lies outside and offers
    // to save itself alone.
    EXPECT_EQ(model->saveLabel(shown(*model, 16)), "Save 3 verses to Note");
    EXPECT_EQ(model->saveLabel(shown(*model, 18)), "Save to Note");
    // Dragging a selected verse takes the whole selection in reading order, while dragging verse
    // 20, which is not selected, takes just that one.
    std::vector<Json> dragged = model->dragVerses(shown(*model, 17));
    ASSERT_EQ(dragged.size(), 3u);
    EXPECT_EQ(text(dragged[0], "verse"), "15");
    EXPECT_EQ(text(dragged[2], "verse"), "17");
    EXPECT_EQ(model->dragVerses(shown(*model, 20)).size(), 1u);

    QSignalSpy saved(model.get(), &BiblePanelModel::saveToNoteRequested);
    // Saving follows the same rule as dragging: verse 16 is selected, so all three go out in one
    // signal.
    model->saveToNote(shown(*model, 16));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).value<std::vector<Json>>().size(), 3u);

    // The selection survives another chapter; only the verses of the list shown leave.
    model->selectChapter(1);
    EXPECT_EQ(model->selectedKeys().size(), 3);
    // The first verse of chapter 1 is not selected, so the three keys kept from chapter 3 do not
    // travel with it.
    EXPECT_EQ(model->dragVerses(model->shownVerses().first()).size(), 1u);
}

// Next and Prev walk the verses the export really has, across chapters but inside one book. Each
// step projects again through the same signal, so the last recorded entry is the verse now live.
TEST_F(BiblePanelModelTest, ProjectionAndNavigation)
{
    auto model = started();
    // Keeps what each signal carried, so later steps can be compared with earlier ones.
    struct Projected
    {
        QString reference, text, theme;
        std::vector<ProjectorSlideAhead> ahead;
    };
    std::vector<Projected> projected;
    QObject::connect(model.get(), &BiblePanelModel::projectRequested,
                     [&](const QString& r, const QString& t, const ScriptureTheme& theme,
                         const std::vector<ProjectorSlideAhead>& ahead) {
                         projected.push_back({r, t, theme.name, ahead});
                     });
    model->selectBook("JHN");
    model->selectChapter(3);
    model->projectVerse(shown(*model, 16));
    ASSERT_EQ(projected.size(), 1u);
    // The projected reference names the version, which the plain reference of a verse map leaves
    // out.
    EXPECT_EQ(projected[0].reference, "John 3:16 (ENG)");
    EXPECT_EQ(projected[0].text, "[16] For God so loved the world, that he gave his only begotten Son.");
    EXPECT_EQ(projected[0].theme, "Full - White on Black");
    const auto ahead = projected[0].ahead;
    // Two verses are prepared ahead, so the following steps can be shown without waiting for
    // drawing.
    ASSERT_EQ(ahead.size(), 2u);
    EXPECT_TRUE(ahead[0].content.startsWith("John 3:17 (ENG)")) << "the next verse is drawn ahead first";
    EXPECT_EQ(model->lastProjectedLabel(), "John 3:16");

    model->navigateVerse(+1);
    EXPECT_EQ(projected.back().reference, "John 3:17 (ENG)");
    model->navigateVerse(+1);
    model->navigateVerse(+1);
    // From 17 the two steps go to 18 and then straight to 20, because the export has no verse 19.
    EXPECT_EQ(projected.back().reference, "John 3:20 (ENG)");
    const size_t before = projected.size();
    // Verse 20 is the last one of John here. The step projects nothing, so the count must not
    // grow.
    model->navigateVerse(+1);
    EXPECT_EQ(projected.size(), before) << "never into another book";

    model->projectVerse(shown(*model, 15));
    model->navigateVerse(-1);
    // Verse 15 opens chapter 3, and the verse before it in the export is John 1:2.
    EXPECT_EQ(projected.back().reference, "John 1:2 (ENG)");
    EXPECT_EQ(model->selectedChapter(), 1) << "the chapter selector follows";
    model->navigateVerse(-1);
    // The first step back reaches John 1:1; the second finds no earlier verse in the book and
    // leaves it live.
    model->navigateVerse(-1);
    EXPECT_EQ(projected.back().reference, "John 1:1 (ENG)");

    // The small size writes the number as a superscript without brackets, and "hidden" drops it
    // together with the space after it.
    model->setVerseNumberSize("small");
    model->projectVerse(model->shownVerses().first());
    EXPECT_TRUE(projected.back().text.startsWith(QString::fromUtf16(u"\u00B9 In the")));
    model->setVerseNumberSize("hidden");
    model->projectVerse(model->shownVerses().first());
    EXPECT_EQ(projected.back().text, "In the beginning was the Word.");
}

TEST_F(BiblePanelModelTest, ThemeActionsAreStored)
{
    auto model = started();
    ASSERT_EQ(model->themes().size(), 2);
    EXPECT_EQ(model->selectedTheme()->name, "Full - White on Black");
    // Reading the defaults stores nothing. The list is written only once an action changes it.
    EXPECT_FALSE(prefs->contains("scripture_themes")) << "defaults are not written back";
    EXPECT_EQ(model->verseNumberSize(), "normal");
    EXPECT_EQ(model->verseNumberBracket(), "square");

    model->selectTheme(model->themes().at(1).id);
    // The copy becomes the selected theme, and its id is stored as the selection right away.
    model->duplicateTheme();
    ASSERT_EQ(model->themes().size(), 3);
    EXPECT_EQ(model->selectedTheme()->name, "Lower Third (Copy)");
    EXPECT_EQ(prefs->getString("selected_theme_id"), model->selectedTheme()->id);

    model->deleteTheme();
    EXPECT_EQ(model->themes().size(), 2);
    // Deleting the selected theme moves the selection to the first one in the list.
    EXPECT_EQ(model->selectedTheme()->name, "Full - White on Black");
    EXPECT_EQ(ScriptureTheme::decodeList(prefs->getString("scripture_themes")).size(), 2);

    // The edited copy keeps its id, so it takes the old theme's place and stays selected.
    ScriptureTheme edited = *model->selectedTheme();
    edited.name = "Edited";
    model->replaceTheme(edited);
    EXPECT_EQ(model->selectedTheme()->name, "Edited");

    const ScriptureTheme fresh = model->makeNewTheme();
    EXPECT_TRUE(fresh.id.startsWith("theme_"));
    EXPECT_EQ(fresh.name, "New Theme");
    // Adding the new theme also selects it, which makes three themes in all.
    model->addTheme(fresh);
    EXPECT_EQ(model->selectedThemeId(), fresh.id);

    model->setVerseNumberBracket("round");
    // A second model on the same preferences and theme store shows that list, selection and
    // bracket style were stored and did not live only in the first model.
    auto again = started();
    EXPECT_EQ(again->themes().size(), 3);
    EXPECT_EQ(again->selectedTheme()->id, fresh.id);
    EXPECT_EQ(again->verseNumberBracket(), "round");

    // Down to one theme: it cannot be deleted.
    while (again->canDeleteTheme())
        again->deleteTheme();
    EXPECT_EQ(again->themes().size(), 1);
    // Asking again with one theme left does nothing, so the list can never become empty.
    again->deleteTheme();
    EXPECT_EQ(again->themes().size(), 1);
}

TEST_F(BiblePanelModelTest, CatalogRowsFilterAndHeight)
{
    // Set before the model starts, so the empty default catalog is never fetched. One row has a
    // name that differs from its abbreviation only in case.
    server.set(kCatalogPath, HttpResponse::json(200, R"json([
        {"abbreviation": "KJV", "name": "King James Version", "language": "English", "enabled": true},
        {"abbreviation": "ABC", "name": "abc", "language": "Tagalog", "enabled": true},
        {"abbreviation": "XYZ", "name": "Xyz Bible", "language": "English", "enabled": true}])json"));
    auto model = started();
    model->toggleVersionsExpanded();
    ASSERT_TRUE(waitUntil([&] { return !model->isCatalogLoading(); }));
    ASSERT_EQ(model->catalogVersions().size(), 3);
    // A name that only repeats the abbreviation, as "abc" does for "ABC", is left out of the
    // subtitle.
    EXPECT_EQ(BiblePanelModel::rowSubtitle(model->catalogVersions().at(1)), "(Tagalog)");
    EXPECT_EQ(BiblePanelModel::rowSubtitle(model->catalogVersions().at(2)), "Xyz Bible (English)");
    EXPECT_TRUE(BiblePanelModel::isBuiltIn("KJV"));
    // KJV is built in and counts as stored although nothing was downloaded.
    EXPECT_TRUE(model->isStored("KJV"));

    model->setVersionFilter("XY");
    ASSERT_EQ(model->filteredCatalog().size(), 1);
    EXPECT_EQ(model->filteredCatalog().first().value("abbreviation"), "XYZ");

    // Dragging up makes the list taller and dragging down makes it shorter. Both moves overshoot,
    // so the height stops at its limits of 600 and 100.
    model->dragListHeight(-500);
    EXPECT_EQ(model->versionListHeight(), 600);
    model->dragListHeight(900);
    EXPECT_EQ(model->versionListHeight(), 100);
}

TEST_F(BiblePanelModelTest, FailedDownloadAndCatalogAreReported)
{
    server.set(kCatalogPath, HttpResponse::json(500, "{}"));
    auto model = started();
    // Attached after the start, so only problems from the calls below are counted.
    QSignalSpy problems(model.get(), &BiblePanelModel::problem);
    model->loadManifest(true);
    ASSERT_TRUE(waitUntil([&] { return !model->isCatalogLoading(); }));
    ASSERT_EQ(problems.count(), 1);
    EXPECT_TRUE(problems.at(0).at(0).toString().startsWith("The list of Bible versions could not be loaded"));

    model->downloadVersion("XYZ.enc"); // nothing serves it: 404
    // Progress exists as soon as the download is asked for and is removed when it ends, so its
    // absence tells that the download is over, not that it worked.
    EXPECT_TRUE(model->downloadProgress("XYZ.enc").has_value());
    ASSERT_TRUE(waitUntil([&] { return !model->downloadProgress("XYZ.enc"); }));
    ASSERT_EQ(problems.count(), 2);
    EXPECT_TRUE(problems.at(1).at(0).toString().startsWith("Download of XYZ.enc failed"))
        << problems.at(1).at(0).toString().toStdString();
    // A failed download must not leave the version marked as stored.
    EXPECT_FALSE(model->isStored("XYZ"));

    // The built-in version cannot be deleted. The attempt still has to end its deleting state and
    // report the reason as a third problem.
    model->deleteVersion("KJV");
    ASSERT_TRUE(waitUntil([&] { return !model->isDeleting("KJV"); }));
    ASSERT_EQ(problems.count(), 3);
    EXPECT_TRUE(problems.at(2).at(0).toString().startsWith("KJV could not be deleted"));
}
