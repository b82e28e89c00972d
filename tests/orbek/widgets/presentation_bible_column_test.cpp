// The Bible column inside a real presentation tab: open at start, collapsed and opened again, its
// verses saved to the open item's strip under the slide grid, and the strip saved with the document.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/bible_crypto.h"
#include "orbek/services/bible_panel_model.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/presentation/bible_column_controller.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/presentation/presentation_main_area.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/scripture/bible_column.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "support/bible_fixture.h"
#include "support/temp_env.h"
#include "support/wait_until.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;
using test::waitUntil;

namespace {

// The 64 hex digits decode to 32 bytes. SetUp encrypts the sample Bible with these bytes and
// stores the same digits in the preferences, so both uses must keep coming from this one constant.
const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

class PresentationBibleColumnTest : public ::testing::Test
{
protected:
    // The key preference and the encrypted export are in place before the repository is built, and
    // the model factory is set before a test creates its tab, so the column's model works on this
    // fixture's repository, preferences and themes.
    void SetUp() override
    {
        PresentationTab::registerWith(TabScreenFactory::instance());
        prefs.setString("backend_url", "http://127.0.0.1:9");
        prefs.setString(BibleCrypto::kKeyPref, QString::fromLatin1(kKey.toHex()));
        // The file has to lie under the same app folder that is passed to BibleRepository below.
        test::writeFile(root.path() + "/app/data/orbek/assets/bible/full-bible-export.enc",
                        BibleCrypto(kKey).encrypt(test::sampleBibleExport(), QByteArray(16, '\x07')));
        repo = std::make_unique<BibleRepository>(prefs, nullptr, root.path() + "/docs", root.path() + "/app");
        themes = std::make_unique<ScriptureThemeStore>(prefs);
        BibleColumnExpanded::modelFactory() = [this](PresentationSession&) {
            return new BiblePanelModel(*repo, prefs, *themes);
        };
    }

    // Builds a service with one folder, holding one note with one slide. The write is synchronous,
    // so the file is there when the path is returned and a tab can open it at once.
    QString writeService()
    {
        std::vector<KeynoteFolder> folders;
        KeynoteItem note("note_1", "Sermon");
        note.type = "note";
        note.slides.push_back(SlideData("s1", "Welcome", "Welcome"));
        folders.emplace_back("lineup", "Lineup", std::vector<KeynoteItem>{note}, true, true);
        Json payload = Json::object();
        payload["title"] = "Sunday";
        payload["keynotes"] = KeynotesJson::build(folders);
        const QString path = root.path() + "/Sunday.zps";
        ZpFileService::writeSync(path, ZpFileData(payload, "service"));
        return path;
    }

    // The order matters: prefs takes its path from root, and repo and themes are built on prefs.
    // Members are destroyed in reverse, so both go before the preferences they were given.
    test::TestRoot root;
    UiState ui;
    Prefs prefs{root.path() + "/prefs.ini"};
    std::unique_ptr<BibleRepository> repo;
    std::unique_ptr<ScriptureThemeStore> themes;
};

} // namespace

TEST_F(PresentationBibleColumnTest, ColumnCollapsesAndSavedVersesShowUnderTheGrid)
{
    PresentationScreenArgs args;
    args.tabId = "present";
    args.filePath = writeService();
    PresentationSession::Environment env;
    env.uiState = &ui;
    env.prefs = &prefs;
    // A short delay lets the auto-save at the end of the test come soon after the verse is saved.
    env.autoSaveDelayMs = 50;
    PresentationTab tab(args, env);
    tab.resize(1400, 900);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.session().loadState() == PresentationSession::LoadState::loaded; }));
    tab.session().openItem("note_1");

    // Each switch of the column is awaited by looking the widget up again by type, so no pointer
    // to the earlier column is used after a switch.
    ASSERT_TRUE(waitUntil([&] { return tab.findChild<BibleColumnExpanded*>() != nullptr; }));
    auto* column = tab.findChild<BibleColumnExpanded*>();
    EXPECT_TRUE(column->isVisible());
    column->findChild<QPushButton*>("collapseBible")->click();
    ASSERT_TRUE(waitUntil([&] { return tab.findChild<BibleColumnCollapsed*>() != nullptr; }));
    EXPECT_FALSE(tab.session().bibleColumnExpanded());
    QTest::mouseClick(tab.findChild<BibleColumnCollapsed*>(), Qt::LeftButton, {}, QPoint(20, 80));
    ASSERT_TRUE(waitUntil([&] { return tab.findChild<BibleColumnExpanded*>() != nullptr; }));

    // No verse has been saved for the note yet, so the strip must not exist at all, not merely be
    // hidden.
    EXPECT_FALSE(tab.findChild<SavedVerseStrip*>());
    Json verse = Json::object();
    verse["reference"] = "John 3:16";
    verse["verseText"] = "[16] For God so loved the world";
    verse["version"] = "ENG";
    verse["bookName"] = "JHN";
    verse["chapter"] = "3";
    verse["verse"] = "16";
    tab.session().controller<BibleColumnController>().saveVerses({verse});
    ASSERT_TRUE(waitUntil([&] {
        auto* strip = tab.findChild<SavedVerseStrip*>();
        return strip && strip->isVisible() && strip->findChild<QWidget*>("savedVerse_0");
    }));

    // The auto-save writes the item's saved verses into the document.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The file is read afresh on each poll. A missing "keynotes" becomes a null value and
            // fails is_array, and contains is asked before the key is indexed. The fixed indexes
            // rely on writeService putting the note first in the only folder.
            const Json keynotes = ZpFileService::readSync(args.filePath.value()).payload.value("keynotes", Json());
            return keynotes.is_array() && !keynotes.empty() && keynotes[0]["items"][0].contains("savedVerses") &&
                   keynotes[0]["items"][0]["savedVerses"].size() == 1;
        },
        10000));
}
