// The Bible panel and the Bible column on screen, over a small two-language export: verse cards and
// their clicks, projection and Prev/Next, the context menu, the theme editor, a verse dragged onto the
// slide grid with a real drag, and the saved-verse strip.
#include "orbek/widgets/scripture/bible_panel.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/bible_crypto.h"
#include "orbek/services/bible_panel_model.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/presentation/bible_column_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "orbek/widgets/scripture/bible_column.h"
#include "orbek/widgets/scripture/progress_ring.h"
#include "orbek/widgets/scripture/scripture_theme_editor.h"
#include "orbek/widgets/scripture/toggle_switch.h"
#include "orbek/widgets/scripture/verse_card_list.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "support/bible_fixture.h"
#include "support/loopback_http_server.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "support/xvfb.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

using namespace orbek;
using test::waitUntil;

namespace {

// These 32 bytes serve both ends: SetUp encrypts the sample export with them and stores the same
// bytes as hex in the preferences handed to the repository. If the two differed, the export could
// not be read and no column would become ready.
const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// One note with two slides, "a" and "b". Later checks count from these two: one dropped verse
// makes 3 slides, three separate ones make 5, and "b" staying last proves where the new ones went
// in.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
    {"id": "note_1", "name": "Sermon", "type": "note",
     "slides": [{"id": "a", "content": "A", "label": "A", "elements": []},
                {"id": "b", "content": "B", "label": "B", "elements": []}]}
  ]}
])json";

// Builds the real repository, theme store, projector state and session on a temporary directory
// and a loopback server, so the tests drive the widgets against working services. Each test gets a
// fresh set.
class BiblePanelTest : public ::testing::Test
{
protected:
    // The order matters: preferences come first because everything after them is built on them,
    // the encrypted export is on disk before the repository is created, and the session comes last
    // because it receives raw pointers to the preferences and the projector.
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        prefs->setString("backend_url", server.baseUrl());
        prefs->setString("backend_publishable_key", "sb_publishable_test_key");
        // Stored as hex text, not as raw bytes, under the name that BibleCrypto itself publishes.
        prefs->setString(BibleCrypto::kKeyPref, QString::fromLatin1(kKey.toHex()));
        // By default the online catalogue is empty. A test that needs rows sets this route again
        // before it calls openColumn.
        server.set("/rest/v1/bible_versions", test::HttpResponse::json(200, "[]"));
        // The path lies below the "app" directory that is passed to the repository two lines
        // further on, so the two must change together. The fixed 16 bytes keep the input to the
        // encryption the same on every run.
        test::writeFile(dir.filePath("app/data/orbek/assets/bible/full-bible-export.enc"),
                        BibleCrypto(kKey).encrypt(test::sampleBibleExport(), QByteArray(16, '\x07')));
        repo = std::make_unique<BibleRepository>(*prefs, nullptr, dir.filePath("docs"), dir.filePath("app"));
        themes = std::make_unique<ScriptureThemeStore>(*prefs);
        projector = std::make_unique<ProjectorState>(*prefs);
        // The delay of 60'000 ms keeps auto-save from becoming due in tests that finish within
        // seconds.
        session = std::make_unique<PresentationSession>(
            PresentationSource{}, PresentationSession::Environment{
                                      .prefs = prefs.get(), .projector = projector.get(), .autoSaveDelayMs = 60'000});
        session->init();
        // The folders replace whatever init() left behind, so this has to follow init() and come
        // before openItem, which needs "note_1" to exist.
        session->folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::cloudService).folders;
        session->openItem("note_1");
        // The factory is reached through the class and not through a column, so it must be in
        // place before a column is constructed. Each SetUp replaces it because the lambda captures
        // the current fixture and hands out its repository, preferences and themes.
        BibleColumnExpanded::modelFactory() = [this](PresentationSession&) {
            return new BiblePanelModel(*repo, *prefs, *themes);
        };
    }

    // Dialogs and menus may be top-level widgets that outlive the test's own window. They are
    // deleted here, while the session and services they may use still exist, since the fixture's
    // members are destroyed only after TearDown. It also keeps a left-over dialog from being found
    // by the next test's search.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QDialog") || w->inherits("QMenu"))
                delete w;
    }

    // The column in a window, ready, on JHN 3.
    BibleColumnExpanded* openColumn(QWidget* host)
    {
        auto* column = new BibleColumnExpanded(*session, host);
        column->resize(260, 900);
        // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions returning
        // void. Both conditions are needed: the book list is searched right afterwards and has to
        // hold the loaded version's books.
        EXPECT_TRUE(waitUntil([&] {
            return column->panelModel().state() == BiblePanelModel::State::ready &&
                   !column->panelModel().isVersionLoading();
        }));
        auto* book = column->findChild<QComboBox*>("book");
        const int john = book->findText("John");
        EXPECT_GE(john, 0);
        // Qt emits activated only for a user's choice, not when the index is set by code, so the
        // helper emits it itself.
        emit book->activated(john);
        auto* chapter = column->findChild<QComboBox*>("chapter");
        // The row of "3" is looked up only after John was activated, because the chapter list
        // depends on the chosen book.
        emit chapter->activated(chapter->findText("3"));
        QCoreApplication::processEvents();
        return column;
    }

    // The result is in viewport coordinates, which is why mouse events go to list->viewport() and
    // not to the list itself.
    static QPoint cardCentre(VerseCardList* list, int row)
    {
        return list->visualRect(list->model()->index(row, 0)).center();
    }

    // Waits until the double-click interval is over, so that the next click starts afresh and does
    // not count as the second half of a double click. Anything the list puts off until then has
    // also happened.
    static void click(VerseCardList* list, int row, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, cardCentre(list, row));
        QTest::qWait(QApplication::doubleClickInterval() + 60);
    }

    // Members are destroyed in reverse order: the session goes first, then the projector, themes
    // and repository it was built with, then the preferences, and the directory with its files
    // last. Keep users below what they use.
    QTemporaryDir dir;
    test::LoopbackHttpServer server;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<BibleRepository> repo;
    std::unique_ptr<ScriptureThemeStore> themes;
    std::unique_ptr<ProjectorState> projector;
    std::unique_ptr<PresentationSession> session;
};

} // namespace

// One long walk in which later steps build on earlier ones: the selection made at the start is
// still there when the context menu saves it. In this fixture row 1 is John 3:16, row 2 is 3:17
// and row 3 is 3:18.
TEST_F(BiblePanelTest, CardsSelectProjectAndOfferSaving)
{
    QWidget window;
    window.resize(260, 900);
    BibleColumnExpanded* column = openColumn(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = column->findChild<VerseCardList*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 5);
    EXPECT_EQ(column->findChild<QComboBox*>("version")->currentText(),
              QString::fromUtf16(u"ENG \u2013 English & Test"));
    // The window is already shown, so a false isVisible() here comes from the bar itself and not
    // from a hidden parent. It appears once a verse is projected.
    EXPECT_FALSE(column->findChild<QWidget*>("navBar")->isVisible());

    // Writes a picture only when the variable names a directory; no check depends on it.
    if (!qEnvironmentVariableIsEmpty("ORBEK_SHOT_DIR"))
        window.grab().save(qEnvironmentVariable("ORBEK_SHOT_DIR") + "/bible_panel.png");
    // Row 0 is selected alone, Ctrl adds row 2 and makes it the anchor, and Shift on row 3
    // replaces the selection with the range 2 to 3. Row 0 therefore drops out and 3:17 and 3:18
    // remain.
    click(list, 0);
    click(list, 2, Qt::ControlModifier);
    click(list, 3, Qt::ShiftModifier);
    BiblePanelModel& model = column->panelModel();
    EXPECT_EQ(model.selectedKeys(), (QSet<QString>{"JHN 3:17", "JHN 3:18"})) << "shift from the ctrl anchor";

    // A selected card is drawn on the purple-tinted background, another on the dark one.
    const QImage shot = list->viewport()->grab().toImage();
    // The sample points lie near each card's lower left corner, away from the text, so they hit
    // plain background. Widget coordinates are used directly as image pixels, which holds at a
    // device pixel ratio of 1.
    const QRect selected = list->visualRect(list->model()->index(2, 0));
    const QRect plain = list->visualRect(list->model()->index(0, 0));
    EXPECT_EQ(shot.pixelColor(selected.left() + 4, selected.bottom() - 6), QColor(0xFF2A1A3A));
    EXPECT_EQ(shot.pixelColor(plain.left() + 4, plain.bottom() - 6), QColor(0xFF161616));

    // A double click projects without touching the selection.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cardCentre(list, 1));
    QTest::qWait(QApplication::doubleClickInterval() + 60);
    EXPECT_EQ(projector->currentTitle(), "John 3:16 (ENG)");
    EXPECT_EQ(projector->currentType(), "scriptural");
    EXPECT_EQ(model.selectedKeys().size(), 2);
    EXPECT_TRUE(column->findChild<QWidget*>("navBar")->isVisible());
    EXPECT_EQ(column->findChild<QLabel*>("navLabel")->text(), "John 3:16");
    // Next goes on from the projected verse, 3:16, and not from the selection, which starts at
    // 3:17 and is left alone.
    column->findChild<QPushButton*>("next")->click();
    EXPECT_EQ(projector->currentTitle(), "John 3:17 (ENG)");
    EXPECT_TRUE(projector->currentBody().startsWith("[17] For God sent not"));

    // The context menu of a selected card saves the selection.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cardCentre(list, 2),
                                list->viewport()->mapToGlobal(cardCentre(list, 2)));
    // sendEvent returns only when the handler does, so the steps below rely on the menu being
    // opened without a blocking exec().
    QCoreApplication::sendEvent(list->viewport(), &menuEvent);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = list->findChild<QMenu*>()) != nullptr; }));
    QAction* save = menu->findChild<QAction*>("saveToNote");
    ASSERT_TRUE(save);
    // The number in the text is the size of the selection, two, although the menu was opened on a
    // single card.
    EXPECT_EQ(save->text(), "Save 2 verses to Note");
    EXPECT_FALSE(save->icon().isNull()) << "the entry has its bookmark icon";
    save->trigger();
    auto* dialog = qobject_cast<VerseChoiceDialog*>(QApplication::activeModalWidget());
    // The search assigns the outer pointer as it goes, so stopping at the first visible match
    // leaves dialog pointing to it. Hidden dialogs do not count.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<VerseChoiceDialog*>(w)) && w->isVisible())
                return true;
        return false;
    }));
    EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Save 2 Verses");
    dialog->findChild<QPushButton*>("second")->click(); // "Merge in One"
    QCoreApplication::processEvents();
    // A copy, taken after the events were processed. Merging turns the two selected verses into
    // one entry whose reference spans 17-18, hence a size of 1.
    const std::vector<Json> saved = session->controller<BibleColumnController>().savedVerses();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].value("reference", std::string()), "John 3:17-18 (ENG)");

    // A search that finds nothing says so.
    column->findChild<QLineEdit*>("search")->setText("zzzz nothing");
    // Read straight after setText with no event loop between, so the panel has to react to the
    // text change at once. While a search is active the book selector is hidden.
    EXPECT_FALSE(column->findChild<QWidget*>("book")->isVisible());
    EXPECT_EQ(column->findChild<QLabel*>("verseMessage")->text(), "No results found.");
    EXPECT_FALSE(column->findChild<QLabel*>("verseIcon")->isVisible()) << "the book icon belongs to the chapter hint";
}

// A real drag needs a real window system: the test runs itself again on a private X server.
TEST_F(BiblePanelTest, AVerseDraggedOntoTheSlideGridBecomesASlide)
{
    // The variable tells the two runs apart. Without it this process only starts the child and
    // judges its output; with it the block is skipped and the drag takes place. Without that mark
    // the test would start itself endlessly.
    if (qEnvironmentVariableIsEmpty("ORBEK_DRAG_CHILD")) {
        if (!test::Xvfb::available())
            GTEST_SKIP() << "Xvfb is not installed";
        // Declared before the child process object, so it is destroyed after it and the display
        // stays up for as long as the child is in use.
        test::Xvfb xvfb({QStringLiteral("1920x1080x24")});
        ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
        QProcessEnvironment env = xvfb.environment();
        env.insert("ORBEK_DRAG_CHILD", "1");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter repeats this test's full name. After a rename it would match nothing, and the
        // check for one passed test below would fail.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=BiblePanelTest.AVerseDraggedOntoTheSlideGridBecomesASlide")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        // The exit code alone is not enough: gtest also returns 0 when the filter matches no test
        // or the test was skipped. Only the "1 test" line shows that the drag ran and passed.
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    QWidget window;
    window.resize(1000, 900);
    auto* layout = new QHBoxLayout(&window);
    auto* grid = new SlideGridView(*session, &window);
    layout->addWidget(grid, 1);
    BibleColumnExpanded* column = openColumn(&window);
    layout->addWidget(column);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    auto* list = column->findChild<VerseCardList*>();
    ASSERT_EQ(list->model()->rowCount(), 5);

    // During the drag's own loop the pointer moves over the first slide card and lets go.
    const QPoint target = grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(0, 0)).center());
    // Has to be scheduled before the drag starts, because the sendEvent below does not return
    // until the drag is over. The locals captured by reference are still alive then, as the drag
    // runs inside this function.
    QTimer::singleShot(100, [&] {
        QWindow* handle = window.windowHandle();
        const QPoint local = handle->mapFromGlobal(target);
        // A move has no button of its own but reports the left one as held; the release further
        // down is the reverse, with the left button as its cause and none held any more.
        QMouseEvent move(QEvent::MouseMove, local, local, target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        // Captures by value, since handle and local belong to the outer callback and are gone when
        // this one runs. The 50 ms let the drag deal with the move before the drop.
        QTimer::singleShot(50, [handle, local, target] {
            QMouseEvent release(QEvent::MouseButtonRelease, local, local, target, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &release);
        });
    });
    const QPoint from = cardCentre(list, 1);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    // 30 pixels is well beyond Qt's default start distance of 10, so this single move is enough to
    // turn the press into a drag.
    QMouseEvent drag(QEvent::MouseMove, from + QPoint(30, 0), list->viewport()->mapToGlobal(from + QPoint(30, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drag); // runs the drag to its end

    ASSERT_TRUE(waitUntil([&] { return session->currentItem()->slides.size() == 3; }, 3000));
    // Dropped on the card at index 0, the verse lands behind it at index 1, between "a" and "b".
    const SlideData& slide = session->currentItem()->slides.at(1);
    EXPECT_TRUE(slide.id.startsWith("bible_"));
    EXPECT_EQ(slide.label, "John 3:16 (ENG)");
    EXPECT_EQ(slide.slideType, "scriptural");
    EXPECT_TRUE(slide.content.startsWith("[16] For God so loved"));
}

// Follows one saved verse through its chip: shown, projected, removed. The strip belongs on screen
// only while there are saved verses, which isShown answers from the session without any strip
// having been built.
TEST_F(BiblePanelTest, SavedVerseStripProjectsAndRemoves)
{
    auto& column = session->controller<BibleColumnController>();
    Json verse = Json::object();
    verse["reference"] = "Romans 8:28";
    verse["verseText"] = "[28] And we know";
    verse["version"] = "ENG";
    EXPECT_FALSE(SavedVerseStrip::isShown(*session));
    column.saveVerses({verse});
    ASSERT_TRUE(SavedVerseStrip::isShown(*session));
    SavedVerseStrip strip(*session);
    strip.resize(600, 40);
    strip.show();
    auto* chip = strip.findChild<QWidget*>("savedVerse_0");
    ASSERT_TRUE(chip);
    chip->findChild<QPushButton*>("project")->click();
    // The projected title is the reference followed by the version in brackets, put together from
    // two separate fields of the saved verse.
    EXPECT_EQ(projector->currentTitle(), "Romans 8:28 (ENG)");
    chip->findChild<QPushButton*>("remove")->click();
    // The clicked button sits inside the chip that it removes, so chip is not used after this
    // click. The check looks the name up again instead.
    ASSERT_TRUE(waitUntil([&] { return !SavedVerseStrip::isShown(*session); }));
    EXPECT_FALSE(strip.findChild<QWidget*>("savedVerse_0"));
}

TEST_F(BiblePanelTest, DraggingTheSavedVerseRowScrollsItWithoutProjecting)
{
    auto& column = session->controller<BibleColumnController>();
    for (int n = 1; n <= 12; ++n) {
        Json verse = Json::object();
        verse["reference"] = QStringLiteral("Romans 8:%1").arg(n).toStdString();
        verse["verseText"] = "Text";
        verse["version"] = "ENG";
        // Each call adds to what is already saved, so twelve calls give chips savedVerse_0 to
        // savedVerse_11. The index is one below the verse number: savedVerse_1 is Romans 8:2.
        column.saveVerses({verse});
    }
    SavedVerseStrip strip(*session);
    strip.resize(300, 40);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QScrollBar* bar = strip.findChild<QScrollArea*>()->horizontalScrollBar();
    // The later steps scroll to 80 and to 60. With a smaller range the bar would cut these values
    // off and the comparisons would mean nothing.
    ASSERT_GT(bar->maximum(), 100) << "the chips are wider than the strip";
    auto* label = strip.findChild<QWidget*>("savedVerse_1")->findChild<QPushButton*>("project");
    // The pointer's screen positions, taken against where the chip was when the drag began.
    const QPoint origin = label->mapToGlobal(QPoint(0, 0));
    // The chip moves along with the row while it is dragged, yet at is not corrected for that.
    // Only the screen position, counted from the fixed origin, stays true to where a real pointer
    // would be.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, origin + at, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    };
    const QPoint start = label->rect().center();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start - QPoint(40, 0), Qt::LeftButton);
    send(QEvent::MouseMove, start - QPoint(80, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start - QPoint(80, 0), Qt::NoButton);
    // Both moves are measured from the press, so the offsets 40 and 80 end at 80 and do not add up
    // to 120.
    EXPECT_EQ(bar->value(), 80) << "dragging left by 80 scrolls the row on by 80";
    EXPECT_TRUE(projector->currentTitle().isEmpty()) << "a drag is not a click";

    // Dragging right past the start stops at the beginning; a plain click still projects.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(200, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(200, 0), Qt::NoButton);
    // The row stood at 80 and was pulled back by 200, which would give -120; it stops at 0.
    EXPECT_EQ(bar->value(), 0);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(projector->currentTitle(), "Romans 8:2 (ENG)");

    // Removing a chip keeps the row where it was scrolled to.
    bar->setValue(60);
    // Removes the last of the twelve, leaving indexes 0 to 10, so the name savedVerse_11 must
    // disappear.
    strip.findChild<QWidget*>("savedVerse_11")->findChild<QPushButton*>("remove")->click();
    ASSERT_TRUE(waitUntil([&] { return strip.findChild<QWidget*>("savedVerse_11") == nullptr; }));
    // Gives pending layout work time to run, since a scroll position could still be lost then. The
    // bar is looked up again below, so the check holds even if the strip has rebuilt its contents.
    QTest::qWait(20);
    EXPECT_EQ(strip.findChild<QScrollArea*>()->horizontalScrollBar()->value(), 60);
}

TEST_F(BiblePanelTest, CollapsedColumnOpensOnClick)
{
    // Starting from false means that only the click can have made the session report the column as
    // open.
    session->setBibleColumnExpanded(false);
    BibleColumnCollapsed strip(*session);
    strip.resize(40, 400);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(20, 100));
    EXPECT_TRUE(session->bibleColumnExpanded());
}

// Takes one theme through moving, auto-fit, importing and saving, then opens a second editor that
// is dismissed. The drag also selects the verse text, and the set() calls that follow depend on
// this selection.
TEST_F(BiblePanelTest, ThemeEditorEditsCopiesAndSaves)
{
    QWidget window;
    window.resize(1400, 900);
    window.show();
    const ScriptureTheme given = ScriptureTheme::defaults().first();
    // Two levels, because "not answered yet" and "closed without a theme" must differ: the outer
    // value is present once the callback has run, the inner one only if a theme was handed over.
    std::optional<std::optional<ScriptureTheme>> answer;
    ScriptureThemeEditor* editor =
        ScriptureThemeEditor::open(&window, given, false, [&](std::optional<ScriptureTheme> theme) { answer = theme; });
    editor->setGeometry(window.geometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    ScriptureThemePreview* preview = editor->preview();
    const double scale = preview->scale();
    // The scale turns theme units into screen pixels and is divided by below, so it must not be
    // zero.
    ASSERT_GT(scale, 0);

    // Drag the verse text by 50 screen pixels.
    const Json verseBefore = editor->draft().elements().at(1);
    const QPoint start = preview->elementRect(verseBefore).center().toPoint();
    QTest::mousePress(preview, Qt::LeftButton, {}, start);
    QTest::mouseMove(preview, start + QPoint(50, 0));
    QTest::mouseRelease(preview, Qt::LeftButton, {}, start + QPoint(50, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->draft().selectedIndex(), 1);
    // The stored position is in theme units: at a scale of 0.5, for instance, 50 screen pixels
    // would move it by 100. verseBefore is a copy and keeps the old value; the tolerance absorbs
    // rounding.
    EXPECT_NEAR(editor->draft().elements().at(1)["px"].get<double>(), verseBefore["px"].get<double>() + 50 / scale,
                0.01);
    if (!qEnvironmentVariableIsEmpty("ORBEK_SHOT_DIR"))
        editor->grab().save(qEnvironmentVariable("ORBEK_SHOT_DIR") + "/theme_editor.png");
    auto* heading = editor->findChild<QLabel*>("heading");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), "VERSE TEXT");

    // Auto-fit draws a long sample smaller, leaving the stored size.
    editor->draft().set("fitToBox", true);
    editor->draft().set("sh", 100);
    editor->draft().set("fontSize", 120);
    // The stored size is 120 but the box is only 100 high, so the sample cannot fit at full size
    // and must be drawn below 120 * scale. The next line checks that shrinking stops above 7.
    EXPECT_LT(preview->drawnFontSize(editor->draft().elements().at(1)), 120 * scale);
    EXPECT_GT(preview->drawnFontSize(editor->draft().elements().at(1)), 7);

    // An imported picture goes behind everything and has a delete mark.
    FileDialogs& dialogs = FileDialogs::instance();
    // The dialogs object is shared by the whole process, so the old function is kept and put back
    // once the click has used the replacement.
    const auto previous = dialogs.openFile;
    // The test creates no file at this path. The new element is expected all the same, named after
    // the last part of the path.
    dialogs.openFile = [](QWidget*, const QString&, const QString&) { return QStringLiteral("/nowhere/dawn.png"); };
    editor->findChild<QPushButton*>("importImage")->click();
    dialogs.openFile = previous;
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->draft().elements().size(), 3);
    // The picture is inserted at index 0, so it is drawn first and the two existing elements move
    // up to 1 and 2. Row names follow these positions; the element now in row 1 came with the
    // theme and cannot be removed.
    EXPECT_EQ(editor->findChild<QWidget*>("elementRow_0")->findChild<QPushButton*>("label")->toolTip(),
              "Image dawn.png");
    EXPECT_TRUE(editor->findChild<QWidget*>("elementRow_0")->findChild<QPushButton*>("remove"));
    EXPECT_FALSE(editor->findChild<QWidget*>("elementRow_1")->findChild<QPushButton*>("remove"));

    // The field's cursor stands at the end of the existing name, so the typed text is appended to
    // it.
    QTest::keyClicks(editor->findChild<QLineEdit*>("themeName"), " Evening");
    editor->findChild<QPushButton*>("save")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    // Saving an existing theme keeps its id, so the result can replace the one that was given.
    EXPECT_EQ((*answer)->id, given.id);
    EXPECT_EQ((*answer)->name, given.name + " Evening");
    EXPECT_EQ((*answer)->elements.size(), 3);

    // A click on the barrier closes with nothing.
    answer.reset();
    ScriptureThemeEditor* again =
        ScriptureThemeEditor::open(&window, given, true, [&](std::optional<ScriptureTheme> theme) { answer = theme; });
    again->setGeometry(window.geometry());
    EXPECT_EQ(again->findChild<QLabel*>("title")->text(), "New Theme");
    // The editor was sized like the window, and (5, 5) lies in its corner, outside the dialog's
    // own panel.
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
}

// Covers the two kinds of catalogue row: a built-in version whose switch is locked on, and one
// that can be downloaded. No route is set for ABC's file, so its download has to fail.
TEST_F(BiblePanelTest, VersionCatalogRowsAndTheirSwitches)
{
    server.set("/rest/v1/bible_versions", test::HttpResponse::json(200, R"json([
        {"abbreviation": "KJV", "name": "King James Version", "language": "English", "enabled": true},
        {"abbreviation": "ABC", "name": "abc", "language": "Tagalog", "enabled": true}])json"));
    QWidget window;
    window.resize(260, 1000);
    BibleColumnExpanded* column = openColumn(&window);
    window.show();
    // Set up before any click, so that it also counts a failure that is reported early.
    QSignalSpy problems(&column->panelModel(), &BiblePanelModel::problem);
    column->findChild<QPushButton*>("versionsHeader")->click();
    ASSERT_TRUE(waitUntil([&] { return column->findChild<QWidget*>("versionRow_ABC") != nullptr; }));
    auto* kjv = column->findChild<QWidget*>("versionRow_KJV")->findChild<ToggleSwitch*>("switch");
    EXPECT_TRUE(kjv->isOn());
    EXPECT_TRUE(kjv->isLocked());
    QTest::mouseClick(kjv, Qt::LeftButton);
    EXPECT_FALSE(column->panelModel().isDeleting("KJV")) << "a built-in row ignores clicks";
    // ABC's name is just its abbreviation in lower case, and the expected subtitle carries the
    // language alone.
    EXPECT_EQ(column->findChild<QWidget*>("versionRow_ABC")->findChild<QLabel*>("subtitle")->text(), "(Tagalog)");

    // A download that fails is reported and the row shows its switch off again.
    auto* abc = column->findChild<QWidget*>("versionRow_ABC")->findChild<ToggleSwitch*>("switch");
    EXPECT_FALSE(abc->isOn());
    QTest::mouseClick(abc, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return problems.count() == 1; }));
    // The row can be rebuilt while its state changes, so row and switch are fetched again; the abc
    // pointer must not be used after the click.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = column->findChild<QWidget*>("versionRow_ABC");
        return row && row->findChild<ToggleSwitch*>("switch");
    }));
    EXPECT_FALSE(column->findChild<QWidget*>("versionRow_ABC")->findChild<ToggleSwitch*>("switch")->isOn());

    // Capitals still match "King James Version". The row that does not match is expected to be
    // gone, not merely hidden, as findChild would find a hidden one too.
    column->findChild<QLineEdit*>("versionFilter")->setText("KING");
    EXPECT_TRUE(column->findChild<QWidget*>("versionRow_KJV"));
    EXPECT_FALSE(column->findChild<QWidget*>("versionRow_ABC"));
}

// Holds two downloads in different states at once: DEF has received nothing and must turn, ABC is
// stuck halfway and must show its fraction.
TEST_F(BiblePanelTest, VersionCatalogShowsARingWhileDownloading)
{
    server.set("/rest/v1/bible_versions", test::HttpResponse::json(200, R"json([
        {"abbreviation": "ABC", "name": "Alpha", "language": "English", "enabled": true},
        {"abbreviation": "DEF", "name": "Delta", "language": "English", "enabled": true}])json"));
    // ABC announces twice what it sends and then stalls: half of it has arrived. DEF answers late.
    test::HttpResponse half = test::HttpResponse::text(200, QByteArray(4096, 'x'), "application/octet-stream");
    half.delivery = test::HttpResponse::Delivery::Stalled;
    server.set("/storage/v1/object/public/bible-versions/ABC.enc", half);
    test::HttpResponse late = test::HttpResponse::empty(404);
    // The 1500 ms leave time to see DEF's ring turning before the 404 arrives; the wait at the end
    // of the test allows 5000 for it.
    late.delayMs = 1500;
    server.set("/storage/v1/object/public/bible-versions/DEF.enc", late);
    QWidget window;
    window.resize(260, 1000);
    BibleColumnExpanded* column = openColumn(&window);
    window.show();
    EXPECT_TRUE(column->findChild<ProgressRing*>("versionLoading")) << "the version selector's spinner is a ring";
    // Changing the language leaves no chapter chosen, which brings up the hint with its book icon.
    // The test then goes back to English before it opens the catalogue.
    column->findChild<QPushButton*>("tagalog")->click();
    ASSERT_TRUE(waitUntil([&] { return column->findChild<QLabel*>("verseMessage")->isVisible(); }));
    EXPECT_EQ(column->findChild<QLabel*>("verseMessage")->text(), "Select a book and chapter");
    EXPECT_TRUE(column->findChild<QLabel*>("verseIcon")->isVisible());
    column->findChild<QPushButton*>("english")->click();
    auto* header = column->findChild<QPushButton*>("versionsHeader");
    auto* refresh = column->findChild<QPushButton*>("versionsRefresh");
    EXPECT_EQ(column->findChild<QLabel*>("versionsChevron")->text(), QStringLiteral("\u25B8"));
    EXPECT_FALSE(refresh->isVisible());
    header->click();
    ASSERT_TRUE(waitUntil([&] { return column->findChild<QWidget*>("versionRow_DEF") != nullptr; }));
    EXPECT_EQ(column->findChild<QLabel*>("versionsChevron")->text(), QStringLiteral("\u25BE"));
    EXPECT_TRUE(refresh->isVisible());
    EXPECT_GT(refresh->x(), column->findChild<QLabel*>("versionsTitle")->geometry().right())
        << "the refresh icon sits at the header's right end";
    EXPECT_LT(refresh->x(), column->findChild<QLabel*>("versionsChevron")->x());

    // Looks the ring up anew on each call because a row can swap its switch for a ring and back. A
    // missing row and a missing ring both give nullptr, so the waits can test for either change.
    const auto ringOf = [&](const char* row) -> ProgressRing* {
        QWidget* line = column->findChild<QWidget*>(QStringLiteral("versionRow_") + row);
        return line ? line->findChild<ProgressRing*>("progress") : nullptr;
    };
    QTest::mouseClick(column->findChild<QWidget*>("versionRow_DEF")->findChild<ToggleSwitch*>("switch"),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ringOf("DEF") != nullptr; }));
    EXPECT_TRUE(ringOf("DEF")->isTurning()) << "no fraction known yet: the ring turns";

    QTest::mouseClick(column->findChild<QWidget*>("versionRow_ABC")->findChild<ToggleSwitch*>("switch"),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ringOf("ABC") && ringOf("ABC")->value().has_value(); }));
    ProgressRing* ring = ringOf("ABC");
    // 4096 bytes received of 8192 announced. The stalled transfer holds the value there, so the
    // picture taken next shows a steady half.
    EXPECT_NEAR(*ring->value(), 0.5, 0.01);
    // Half a ring, clockwise from the top: the right side is drawn, the left side only as the track.
    const QImage drawn = ring->grab().toImage();
    // At half height the ring's outermost pixels are its three o'clock and nine o'clock points.
    // Half a turn clockwise from the top passes the first and ends at the bottom, before the
    // second.
    const int mid = drawn.height() / 2;
    // Takes the stronger of two neighbouring pixels, so a soft edge or a shift of one pixel does
    // not decide the result. The arc must exceed an alpha of 150 and the fainter track stay below
    // 100.
    const int strongestLeft = std::max({qAlpha(drawn.pixel(1, mid)), qAlpha(drawn.pixel(2, mid))});
    const int strongestRight =
        std::max({qAlpha(drawn.pixel(drawn.width() - 2, mid)), qAlpha(drawn.pixel(drawn.width() - 3, mid))});
    EXPECT_GT(strongestRight, 150);
    EXPECT_LT(strongestLeft, 100);

    // The late failure turns DEF back into a switch that is off.
    ASSERT_TRUE(waitUntil([&] { return ringOf("DEF") == nullptr; }, 5000));
    EXPECT_FALSE(column->findChild<QWidget*>("versionRow_DEF")->findChild<ToggleSwitch*>("switch")->isOn());
}

TEST_F(BiblePanelTest, ThemesHeaderOpensTheSectionAndShowsItsState)
{
    QWidget window;
    window.resize(260, 1000);
    BibleColumnExpanded* column = openColumn(&window);
    window.show();
    auto* header = column->findChild<QPushButton*>("themesHeader");
    auto* chevron = column->findChild<QLabel*>("themesChevron");
    auto* del = column->findChild<QPushButton*>("themeDel");
    EXPECT_EQ(chevron->text(), QStringLiteral("\u25B8"));
    EXPECT_FALSE(del->isVisible()) << "closed at start";
    // Kept from before the click, so the icon's change of colour can be shown by comparison
    // without naming the colour.
    const QImage closedIcon = column->findChild<QLabel*>("themesIcon")->pixmap().toImage();
    header->click();
    // Checked directly after the click: the section opens within the click handler, and a second
    // click closes it again.
    EXPECT_EQ(chevron->text(), QStringLiteral("\u25BE"));
    EXPECT_TRUE(del->isVisible());
    EXPECT_NE(column->findChild<QLabel*>("themesIcon")->pixmap().toImage(), closedIcon) << "the icon takes the accent";
    EXPECT_EQ(del->text(), "Del");
    EXPECT_FALSE(del->icon().isNull());
    EXPECT_FALSE(column->findChild<QPushButton*>("themeNew")->icon().isNull());
    header->click();
    EXPECT_FALSE(del->isVisible());
}

TEST_F(BiblePanelTest, SeveralDroppedVersesAskSeparateOrMerged)
{
    QWidget window;
    window.resize(260, 900);
    openColumn(&window); // the column shows the session's dialogs
    auto& column = session->controller<BibleColumnController>();
    std::vector<Json> verses;
    // Chapter and verse are passed as strings next to the finished reference. The numbers follow
    // one another, so the joint label can be the range 16-18.
    for (int n : {16, 17, 18}) {
        Json v = Json::object();
        v["reference"] = QStringLiteral("John 3:%1").arg(n).toStdString();
        v["verseText"] = QStringLiteral("Text %1").arg(n).toStdString();
        v["version"] = "ENG";
        v["chapter"] = "3";
        v["verse"] = std::to_string(n);
        verses.push_back(v);
    }
    // Returns the first visible choice dialog. The cast on the last line is needed because both
    // return statements must have the same type for the lambda's result to be deduced.
    auto dialogShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<VerseChoiceDialog*>(w); d && d->isVisible())
                return d;
        return static_cast<VerseChoiceDialog*>(nullptr);
    };

    // Index 1 is the position between "a" and "b". The call returns before the question is
    // answered, so slides are added only once a button is pressed.
    column.handleBibleVerseDrop(verses, 1);
    VerseChoiceDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = dialogShown()) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Add 3 Verses");
    EXPECT_EQ(dialog->findChild<QPushButton*>("first")->text(), "Separate Slides");
    dialog->reject(); // closed another way: nothing is added
    QCoreApplication::processEvents();
    EXPECT_EQ(session->currentItem()->slides.size(), 2u);

    column.handleBibleVerseDrop(verses, 1);
    ASSERT_TRUE(waitUntil([&] { return (dialog = dialogShown()) != nullptr; }));
    dialog->findChild<QPushButton*>("first")->click();
    QCoreApplication::processEvents();
    // 2 + 3 slides in the order a, 16, 17, 18, b. The new ones are at 1 to 3; the first already
    // carries the label of the whole range, while each has its own verse as content.
    ASSERT_EQ(session->currentItem()->slides.size(), 5u);
    EXPECT_EQ(session->currentItem()->slides.at(1).label, "John 3:16-18 (ENG)");
    EXPECT_EQ(session->currentItem()->slides.at(3).content, "Text 18");
    EXPECT_EQ(session->currentItem()->slides.at(4).id, "b");

    // Without a position the merged slide goes to the end: 5 + 1 = 6, and back() is the new one.
    column.handleBibleVerseDrop(verses, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return (dialog = dialogShown()) != nullptr; }));
    dialog->findChild<QPushButton*>("second")->click(); // "Merge in One Slide"
    QCoreApplication::processEvents();
    ASSERT_EQ(session->currentItem()->slides.size(), 6u);
    EXPECT_EQ(session->currentItem()->slides.back().content, "Text 16\nText 17\nText 18");
}

// Separates two states: isTurning means that no usable fraction is known, isTicking that the
// animation is really running. The second needs the first and a visible ring.
TEST(ProgressRingTest, TurnsOnlyWhileShownWithoutAFraction)
{
    QWidget host;
    auto* ring = new ProgressRing(16, &host);
    EXPECT_TRUE(ring->isTurning());
    EXPECT_FALSE(ring->isTicking()) << "nothing turns before it is shown";
    host.show();
    EXPECT_TRUE(ring->isTicking());
    ring->setValue(0.25);
    EXPECT_FALSE(ring->isTurning());
    EXPECT_FALSE(ring->isTicking());
    ring->setValue(0.0); // nothing received yet: it turns again
    EXPECT_TRUE(ring->isTicking());
    // NaN counts as no fraction, as 0.0 does, so the ring goes on turning and does not draw an arc
    // from it.
    ring->setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(ring->isTurning());
    ring->setValue(3.0);
    EXPECT_EQ(ring->value(), 1.0) << "a fraction is at most 1";
    // Makes the ring tick again before the page is hidden. At the fraction 1.0 it would stand
    // still anyway, and the last check would prove nothing.
    ring->setValue(std::nullopt);
    host.hide();
    EXPECT_FALSE(ring->isTicking()) << "a hidden page stops its ring";
}
