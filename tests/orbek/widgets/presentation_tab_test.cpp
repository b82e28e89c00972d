#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/presentation/keynote_panel.h"
#include "orbek/widgets/presentation/presentation_main_area.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/presentation/presentation_toolbar.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "support/temp_env.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

class PresentationTabTest : public ::testing::Test
{
protected:
    test::TestRoot root;
    UiState ui;
    Prefs prefs{root.path() + "/prefs.ini"};

    void SetUp() override { PresentationTab::registerWith(TabScreenFactory::instance()); }

    PresentationSession::Environment env()
    {
        PresentationSession::Environment e;
        e.uiState = &ui;
        e.prefs = &prefs;
        e.autoSaveDelayMs = 50;
        return e;
    }

    QString writeService(const QString& name)
    {
        std::vector<KeynoteFolder> folders;
        KeynoteItem song("item_song_1", "Amazing Grace");
        song.slides.push_back(SlideData("s1", "Amazing grace", "Verse 1"));
        KeynoteItem note("note_1", "Welcome");
        folders.emplace_back("lineup", "Lineup", std::vector<KeynoteItem>{song}, true, true);
        folders.emplace_back("notes", "Notes", std::vector<KeynoteItem>{note});
        Json payload = Json::object();
        payload["title"] = "Old title";
        payload["keynotes"] = KeynotesJson::build(folders);
        // The plan still holds the song, so the lineup keeps it.
        payload["items"] = Json::parse(R"([{"id": "item_song_1", "title": "Amazing Grace", "type": "worship"}])");
        const QString path = root.path() + "/" + name;
        ZpFileService::writeSync(path, ZpFileData(payload, "service"));
        return path;
    }

    PresentationScreenArgs args(const QString& path, bool notes = false)
    {
        PresentationScreenArgs a;
        a.tabId = "present_" + path;
        a.filePath = path;
        a.isNotesTab = notes;
        return a;
    }

    static void waitLoaded(PresentationTab& tab)
    {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tab.session().loadState() != PresentationSession::LoadState::loading; }));
    }
};

TEST_F(PresentationTabTest, ShowsTheDocumentsTreeAndOpensAnItem)
{
    const QString path = writeService("Sunday Service.zps");
    PresentationTab tab(args(path), env());
    tab.resize(1200, 800);
    tab.show();
    waitLoaded(tab);

    auto* panel = tab.keynoteColumn()->findChild<KeynotePanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title()->text(), "Sunday Service"); // the file name wins over the stored title
    QTreeWidget* tree = panel->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Lineup");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Amazing Grace");
    EXPECT_EQ(tab.session().currentItemId().value_or(""), "item_song_1");

    QTreeWidgetItem* welcome = tree->topLevelItem(1)->child(0);
    emit tree->itemClicked(welcome, 0);
    EXPECT_EQ(tab.session().currentItemId().value_or(""), "note_1");

    const auto buttons = tab.mainArea()->bottomTabButtons();
    ASSERT_EQ(buttons.size(), 3);
    buttons[2]->click();
    EXPECT_EQ(tab.mainArea()->selectedBottomTab(), "Tunora");
}

TEST_F(PresentationTabTest, NotesTabsHaveTwoBottomTabs)
{
    PresentationScreenArgs a;
    a.tabId = "notes";
    a.isNotesTab = true;
    PresentationTab tab(a, env());
    const auto buttons = tab.mainArea()->bottomTabButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Artboard");
    EXPECT_EQ(buttons[1]->text(), "Inscription");
}

TEST_F(PresentationTabTest, ABrokenDocumentShowsTheErrorAndIsLeftUntouched)
{
    const QString path = root.path() + "/Broken.zps";
    const QByteArray bytes = R"({"title": "Broken", "keynotes": [{"id": "f", "items": 7}]})";
    test::writeFile(path, bytes);
    {
        PresentationTab tab(args(path), env());
        tab.show();
        waitLoaded(tab);
        EXPECT_EQ(tab.session().loadState(), PresentationSession::LoadState::failed);
        auto* error = tab.findChild<QLabel*>();
        bool shown = false;
        for (QLabel* label : tab.findChildren<QLabel*>())
            shown = shown || (label->isVisible() && label->text().startsWith("This document could not be opened"));
        EXPECT_TRUE(shown) << (error ? error->text().toStdString() : "");
        tab.session().triggerAutoSave();
    }
    ASSERT_TRUE(DocumentQueue::waitForAll(5000));
    QTest::qWait(100);
    EXPECT_EQ(test::readFile(path), bytes);
}

TEST_F(PresentationTabTest, TheFloatingPanelsFollowTheLatestTabAndEmptyAfterTheLast)
{
    PresentationScreenArgs a;
    a.tabId = "a";
    auto first = std::make_unique<PresentationTab>(a, env());
    const PanelContentBuilder firstBuilder = TopSheetState::instance().contentBuilder();
    ASSERT_TRUE(firstBuilder);
    a.tabId = "b";
    auto second = std::make_unique<PresentationTab>(a, env()); // built before the first goes
    const PanelContentBuilder secondBuilder = TopSheetState::instance().contentBuilder();
    first.reset();
    EXPECT_EQ(TopSheetState::instance().contentBuilder(), secondBuilder);
    EXPECT_TRUE(MediaPanelState::instance().contentBuilder());
    second.reset();
    EXPECT_FALSE(TopSheetState::instance().contentBuilder());
    EXPECT_FALSE(MediaPanelState::instance().contentBuilder());
}

TEST_F(PresentationTabTest, SpaceHeldFollowsTheKeyWithoutBeingConsumed)
{
    PresentationScreenArgs a;
    a.tabId = "space";
    PresentationTab tab(a, env());
    tab.show();
    QWidget* target = tab.mainArea()->bottomContentBox();
    QTest::keyPress(target, Qt::Key_Space);
    EXPECT_TRUE(tab.session().isSpaceHeld());
    QTest::keyRelease(target, Qt::Key_Space);
    EXPECT_FALSE(tab.session().isSpaceHeld());
}

TEST_F(PresentationTabTest, AnotherNotesDocumentDroppedOnTheColumnIsImportedAfterTheDrop)
{
    QString imported;
    PresentationPanels::instance().importNotes = [&](PresentationSession&, const QString& payload) {
        imported = payload;
    };
    PresentationScreenArgs a;
    a.tabId = "drop";
    PresentationTab tab(a, env());
    tab.show();
    KeynoteColumn* column = tab.keynoteColumn();

    QMimeData service;
    service.setText(root.path() + "/Service.zps");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &service, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData notes;
    notes.setText(root.path() + "/Other.zpn");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &notes, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(column->isDropHighlighted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &notes, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &drop);
    EXPECT_FALSE(column->isDropHighlighted());
    EXPECT_TRUE(imported.isEmpty()); // not at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return !imported.isEmpty(); }, 1000));
    EXPECT_EQ(imported, root.path() + "/Other.zpn");
    PresentationPanels::instance().importNotes = nullptr;
}

TEST_F(PresentationTabTest, TheFadeSliderSetsTheCrossFadeInStepsOf100AndAutoLiveFlips)
{
    ProjectorState projector(prefs);
    PresentationSession::Environment e = env();
    e.projector = &projector;
    PresentationScreenArgs a;
    a.tabId = "fade";
    PresentationTab tab(a, e);
    PresentationToolbar* toolbar = tab.mainArea()->toolbar();
    EXPECT_EQ(toolbar->fadeText()->text(), "0.5s"); // the live output's starting cross-fade

    toolbar->fadeSlider()->setValue(740); // between steps: taken to the nearest 100 ms
    EXPECT_EQ(projector.fadeDurationMs(), 700);
    EXPECT_EQ(toolbar->fadeSlider()->value(), 700);
    EXPECT_EQ(toolbar->fadeText()->text(), "0.7s");
    toolbar->fadeSlider()->setValue(0);
    EXPECT_EQ(projector.fadeDurationMs(), 0);
    EXPECT_EQ(toolbar->fadeText()->text(), "Off");

    toolbar->autoLiveButton()->click();
    EXPECT_FALSE(tab.session().autoLive());
    toolbar->autoLiveButton()->click();
    EXPECT_TRUE(tab.session().autoLive());
}

} // namespace
