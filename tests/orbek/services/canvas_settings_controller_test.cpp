// The canvas settings of a presentation tab on a real document: which settings are only the
// tab's, and what reaches the document's metadata and theme, when.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/presentation/canvas_settings_controller.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Each test gets its own directory, preferences, font service and document on disk, with a session
// opened on that document. Changes go through the controller, and the results are checked both in
// the live session and in the file read back.
class CanvasSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        fonts = std::make_unique<CustomFontService>(*prefs, dir.filePath("fonts"));
        path = dir.filePath("Sunday.zps");
        std::vector<KeynoteFolder> folders;
        KeynoteItem song("item_1", "Amazing Grace");
        song.slides.push_back(SlideData("s1", "Amazing grace", "Verse 1"));
        folders.emplace_back("lineup", "Lineup", std::vector<KeynoteItem>{song}, true, true);
        // The starting values the tests move away from: a text scale of 160 and the font Arial.
        Json payload = Json::parse(R"({"title": "Sunday", "quickTextScale": 160, "defaultFont": "Arial"})");
        payload["keynotes"] = KeynotesJson::build(folders);
        // The document has to be on disk before the session is created, because init() loads it
        // from this path.
        ZpFileService::writeSync(path, ZpFileData(payload, "service"));

        PresentationSession::Environment env;
        // The environment holds plain pointers, so the fixture owns these objects and has to keep
        // them alive for as long as the session.
        env.uiState = &ui;
        env.prefs = prefs.get();
        env.fonts = fonts.get();
        // A short delay lets the tests wait for automatic saves, or for their absence, without
        // taking long.
        env.autoSaveDelayMs = 50;
        session = std::make_unique<PresentationSession>(PresentationSource{path, std::nullopt, false}, env);
        session->init();
        // Loading goes through the document queue, so the load state is final only when the queue
        // has run dry.
        ASSERT_TRUE(idle());
        ASSERT_EQ(session->loadState(), PresentationSession::LoadState::loaded) << session->loadError().toStdString();
        // Attached after loading, so the counts in the tests start from zero and cover only saves
        // made by the test.
        saves = std::make_unique<QSignalSpy>(session.get(), &PresentationSession::saveFinished);
    }

    // Closes the session first and then waits for the queue, so that no pending file work is left
    // when the fixture removes the directory.
    void TearDown() override
    {
        session.reset();
        EXPECT_TRUE(idle());
    }

    // Processes events until no document has queued work, for at most 15 s. It asks about all
    // queues, not just this session's.
    static bool idle()
    {
        return QTest::qWaitFor([] { return !DocumentQueue::anyBusy(); }, 15000);
    }
    // Reads the file itself, not the session, so it shows a change only after the save has
    // finished.
    Json storedPayload() const { return ZpFileService::readSync(path).payload; }
    CanvasSettingsController& settings() { return session->controller<CanvasSettingsController>(); }

    // Declared first and therefore destroyed last, after the objects that keep files in it.
    QTemporaryDir dir;
    UiState ui;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<CustomFontService> fonts;
    QString path;
    std::unique_ptr<PresentationSession> session;
    std::unique_ptr<QSignalSpy> saves;
};

TEST_F(CanvasSettingsTest, BackgroundGridAndSnappingAreTheTabsOwnAndNeverSaved)
{
    CanvasSettingsController& s = settings();
    EXPECT_EQ(&session->controller<CanvasSettingsController>(), &s) << "one per session";
    EXPECT_EQ(s.backgroundColor(), 0xFF212121u);
    EXPECT_FALSE(s.showGrid());
    EXPECT_FALSE(s.snapToGrid());

    s.setBackgroundColor(0xFFFFFFFF);
    s.toggleSnapToGrid();
    EXPECT_TRUE(s.snapToGrid());
    EXPECT_TRUE(s.showGrid()) << "snapping shows the grid";
    s.toggleShowGrid();
    EXPECT_FALSE(s.showGrid());
    EXPECT_TRUE(s.snapToGrid()) << "hiding the grid leaves snapping on";
    // Snapping and the grid are both off after this line. The grid is then shown by hand before
    // snapping is turned on again, which checks that snapping sets the grid to shown and does not
    // flip it.
    s.toggleSnapToGrid();
    s.toggleShowGrid();
    s.toggleSnapToGrid();
    EXPECT_TRUE(s.showGrid());
    s.toggleSnapToGrid();
    EXPECT_TRUE(s.showGrid()) << "turning snapping off leaves the grid shown";

    const ArtboardViewState& view = session->canvas().viewState();
    EXPECT_EQ(view.canvasBackgroundColor(), 0xFFFFFFFFu) << "the artboard reads them from its view state";
    // These settings are not edits of the document: they add no undo step and start no auto-save.
    EXPECT_EQ(session->canvas().undoDepth(), 0);
    EXPECT_FALSE(session->autoSavePending());
    // Waits past the settle time, with a margin that leaves room for the 50 ms auto-save delay, so
    // a save that should not happen would have time to appear.
    QTest::qWait(CanvasSettingsController::kSettleMs + 100);
    EXPECT_EQ(saves->count(), 0);
}

TEST_F(CanvasSettingsTest, TextScaleIsShownAtOnceAndSavedOnceItSettles)
{
    CanvasSettingsController& s = settings();
    QSignalSpy changed(session.get(), &PresentationSession::changed);
    for (double v : {170.0, 180.0, 190.0, 200.0})
        s.setQuickTextScale(v);
    EXPECT_EQ(session->metadata().quickTextScale, 200.0);
    // One notification per step, so views follow the slider while it is being dragged, although
    // the file is not touched yet.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(s.scaleSavePending());
    EXPECT_EQ(saves->count(), 0) << "not on every step";

    ASSERT_TRUE(QTest::qWaitFor([&] { return saves->count() == 1; }, 5000));
    // The queue has to be empty before the file is read back.
    ASSERT_TRUE(idle());
    EXPECT_EQ(storedPayload()["quickTextScale"], 200.0);
    // Waits for a further settle period, in case one of the earlier steps had left a timer
    // running.
    QTest::qWait(CanvasSettingsController::kSettleMs + 100);
    EXPECT_EQ(saves->count(), 1) << "one save for the whole drag";

    // Releasing the slider saves at once.
    s.setQuickTextScale(250);
    s.settleQuickTextScale();
    EXPECT_FALSE(s.scaleSavePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves->count() == 2; }, 5000));
    EXPECT_EQ(storedPayload()["quickTextScale"], 250.0);

    // The same value again, and the slider's steps and ends.
    s.setQuickTextScale(251);
    // 251 snaps to 250, which is already the current value, so there is nothing to save.
    EXPECT_FALSE(s.scaleSavePending());
    struct Case
    {
        double in;
        double out;
    };
    // Values go to the nearest ten with halves upward: 163 gives 160 and 165 gives 170. The result
    // is held between 100 and 400, so 55 and 1000 end at the limits. NaN fits no comparison and
    // has to come out as 100.
    for (const Case& c : {Case{163, 160}, Case{165, 170}, Case{55, 100}, Case{1000, 400}, Case{std::nan(""), 100}})
        EXPECT_EQ(CanvasSettingsController::snapScale(c.in), c.out) << c.in;
}

TEST_F(CanvasSettingsTest, DefaultFontBecomesTheProgramsAndIsSavedOnce)
{
    CanvasSettingsController& s = settings();
    EXPECT_EQ(s.defaultFont(), "Arial");
    QStringList families = s.defaultFontFamilies();
    EXPECT_EQ(families, fonts->availableFontFamilies());
    // removeDuplicates() returns how many entries it took out, so zero means each family is listed
    // once. It alters the list, which is why the comparison comes first.
    EXPECT_EQ(families.removeDuplicates(), 0);

    s.setQuickTextScale(300); // waiting to settle: goes with the font's save
    s.chooseDefaultFont("Georgia");
    EXPECT_EQ(session->metadata().defaultFont, "Georgia");
    EXPECT_EQ(fonts->defaultFontFamily(), "Georgia");
    // The choice outlives the document: it is written to the preferences as well, under this key.
    EXPECT_EQ(prefs->getString("custom_default_font"), "Georgia");
    EXPECT_FALSE(s.scaleSavePending());

    ASSERT_TRUE(QTest::qWaitFor([&] { return saves->count() == 1; }, 5000));
    ASSERT_TRUE(idle());
    // Twice the auto-save delay, so a second save set off by the font service would show up in the
    // count.
    QTest::qWait(100);
    EXPECT_EQ(saves->count(), 1) << "the font service's notice finds the tab's font already set";
    const Json payload = storedPayload();
    EXPECT_EQ(payload["defaultFont"], "Georgia");
    EXPECT_EQ(payload["quickTextScale"], 300.0);

    // A name of only spaces is ignored and the earlier choice stays.
    s.chooseDefaultFont("  ");
    EXPECT_EQ(session->metadata().defaultFont, "Georgia");
}

TEST_F(CanvasSettingsTest, ThemeEditorResultReplacesAndSavesTheThemeCancelChangesNothing)
{
    CanvasSettingsController& s = settings();
    EXPECT_EQ(s.themeImageCount(), 0);
    const QString picture = dir.filePath("logo.png");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A PNG signature followed by 512 filler bytes. The test checks that the file is embedded,
        // not that it can be drawn.
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(512, 'p'));
    }

    // Filled by the dialog callback, so it also proves that the callback ran and was given the
    // document's own path.
    std::optional<QString> seenPath;
    s.showArtboardThemeDialog([&](const ArtboardTheme& theme, const std::optional<QString>& projectPath) {
        seenPath = projectPath;
        EXPECT_FALSE(theme.isNotEmpty());
        // An empty optional stands for a cancelled dialog, while a theme, as in the second call,
        // replaces the current one.
        return std::optional<ArtboardTheme>();
    });
    EXPECT_EQ(seenPath, path);
    QTest::qWait(100);
    EXPECT_EQ(saves->count(), 0) << "cancel saves nothing";

    ArtboardTheme edited = ArtboardTheme::fromJson(Json::parse(R"({"elements": [
        {"id": "theme_img_1", "imagePath": "", "px": 200, "py": 200, "sw": 400, "sh": 400, "opacity": 0.5, "rotation": 0}]})"));
    // The picture's path is known only at run time, so it is put in after the JSON has been
    // parsed.
    edited.elements[0].imagePath = picture;
    s.showArtboardThemeDialog([&](const ArtboardTheme&, const std::optional<QString>&) { return edited; });
    EXPECT_EQ(s.themeImageCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves->count() == 1; }, 5000));
    const auto stored = ZpFileService::readSync(path);
    ASSERT_TRUE(stored.config);
    // The theme is stored in the file's config part, not in the payload that holds the title,
    // scale and font.
    const Json& elements = (*stored.config)["artboardTheme"]["elements"];
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0]["id"], "theme_img_1");
    EXPECT_EQ(elements[0]["opacity"], 0.5);
    // The song has only text, so the single embedded image must come from the theme.
    EXPECT_EQ(stored.images.size(), 1u) << "the theme's picture is embedded";
}

// Zero has a wording of its own, and one image takes the singular.
TEST(CanvasSettingsSummaryTest, ThemeRowCountsTheOverlayImages)
{
    EXPECT_EQ(CanvasSettingsController::themeSummary(0), "No artboard theme");
    EXPECT_EQ(CanvasSettingsController::themeSummary(1), "1 overlay image");
    EXPECT_EQ(CanvasSettingsController::themeSummary(3), "3 overlay images");
    EXPECT_EQ(CanvasSettingsController::palette().size(), 20u);
    EXPECT_EQ(CanvasSettingsController::palette()[7], 0xFF212121u) << "the default background is in the palette";
}

} // namespace
