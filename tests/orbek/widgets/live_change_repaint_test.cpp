// What a live change costs the main window: in the tab in front only the cards whose live mark moved
// are painted again, and a session that is not in front does nothing at all.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/presentation/slide_grid_model.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace orbek;

namespace {

// Opens a six-slide song in a shown tab, changes what is live, and records the paint events and
// model signals that follow. The fixture writes the document to disk and owns the state objects;
// openTab turns them into a loaded, settled tab, so a recorder installed afterwards sees only what
// the change caused. One test compares the painted region with the cells of the cards expected to
// change. The other counts the signals of a second session on the same projector. Ids s0 to s5 sit
// at indexes 0 to 5, so slide(session, 4) is s4.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
    {"id": "item_song_1", "name": "Amazing Grace", "type": "song", "slides": [
      {"id": "s0", "content": "Amazing grace", "label": "Verse 1", "slideType": "song", "elements": []},
      {"id": "s1", "content": "How sweet the sound", "label": "Verse 1", "slideType": "song", "elements": []},
      {"id": "s2", "content": "That saved a wretch", "label": "Verse 2", "slideType": "song", "elements": []},
      {"id": "s3", "content": "Like me", "label": "Verse 2", "slideType": "song", "elements": []},
      {"id": "s4", "content": "I once was lost", "label": "Verse 3", "slideType": "song", "elements": []},
      {"id": "s5", "content": "But now am found", "label": "Verse 3", "slideType": "song", "elements": []}
    ]}
  ]},
  {"id": "notes", "name": "Notes", "items": []}
])json";

// Every paint of every widget while it is installed, each region mapped to one viewport's coordinates.
class PaintRecorder : public QObject
{
public:
    // Recording starts here: a filter on the application object sees events before their receivers
    // do.
    explicit PaintRecorder(QWidget* viewport) : m_viewport(viewport) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    // Not owned. describe() dereferences these, so they must be read before the tab is destroyed.
    QSet<QWidget*> painted;
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Objects that are not widgets can receive paint events too, so the type check has to come
        // before the cast.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            painted.insert(widget);
            // Going through global coordinates works for any widget, related to the viewport or
            // not. A parent whose corner lies 200 px left of the viewport gives an offset of -200,
            // so its x = 210 becomes 10.
            const QPoint offset = widget->mapToGlobal(QPoint(0, 0)) - m_viewport->mapToGlobal(QPoint(0, 0));
            region += static_cast<QPaintEvent*>(event)->region().translated(offset);
        }
        // False lets the event go on to its widget, which paints as usual.
        return false;
    }

private:
    QWidget* m_viewport;
};

// Lets the window system deliver the repaints a change asked for.
void settle()
{
    // A fixed wait, not a condition: the tests must also notice repaints that should not come. The
    // event loop runs meanwhile, so merged update() requests are delivered.
    QTest::qWait(60);
}

QString describe(const QSet<QWidget*>& widgets)
{
    QStringList names;
    for (QWidget* w : widgets)
        names << QString::fromLatin1(w->metaObject()->className()) + "/" + w->objectName();
    return names.join(", ");
}

class LiveChangeRepaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresentationTab::registerWith(TabScreenFactory::instance());
        Json payload = Json::object();
        payload["title"] = "Sunday";
        payload["keynotes"] = Json::parse(kKeynotes);
        payload["items"] = Json::parse(R"([{"id": "item_song_1", "title": "Amazing Grace", "type": "worship"}])");
        path = root.path() + "/Sunday.zps";
        ZpFileService::writeSync(path, ZpFileData(payload, "service"));
    }

    // Document work has up to five seconds to end before the state objects and the temporary
    // folder are destroyed.
    void TearDown() override { DocumentQueue::waitForAll(5000); }

    // Sessions built from this share the fixture's projector, which is what lets a change made
    // through one reach another.
    PresentationSession::Environment env()
    {
        PresentationSession::Environment e;
        e.uiState = &ui;
        e.prefs = &prefs;
        e.projector = &projector;
        // Far longer than the waits in these tests, so no automatic save falls into a recording.
        e.autoSaveDelayMs = 60000;
        return e;
    }

    // Returns a tab whose first paints are over: exposed, since a hidden window is not painted,
    // then loaded, then with the song open and settled. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<PresentationTab> openTab()
    {
        PresentationScreenArgs args;
        args.tabId = "present_" + path;
        args.filePath = path;
        auto tab = std::make_unique<PresentationTab>(args, env());
        tab->resize(1400, 900);
        tab->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return tab->session().loadState() == PresentationSession::LoadState::loaded; }));
        DocumentQueue::waitForAll(5000);
        tab->session().openItem("item_song_1");
        settle();
        return tab;
    }

    // Declaration order matters: prefs needs the folder's path and the projector needs prefs.
    test::TestRoot root;
    UiState ui;
    Prefs prefs{root.path() + "/prefs.ini"};
    ProjectorState projector{prefs};
    QString path;
};

// Needs an open item and an index within its slides; neither is checked.
SlideData& slide(PresentationSession& session, int i)
{
    return session.currentItem()->slides[std::size_t(i)];
}

TEST_F(LiveChangeRepaintTest, ALiveChangePaintsOnlyTheCardsWhoseLiveMarkMoved)
{
    struct Case
    {
        const char* name;
        bool autoLive;
        std::function<void(PresentationTab&, SlideGridView&)> change;
        QStringList cards; // the cards that may and must be painted again
    };
    // Every case starts with s1 live. Moving the mark concerns the card that loses it and the one
    // that gains it; clearing concerns s1 alone.
    const std::vector<Case> cases = {
        {"a slide sent live",
         false,
         [](PresentationTab& tab, SlideGridView&) {
             tab.session().controller<LiveSlideController>().sendSlideToProjector(slide(tab.session(), 4));
         },
         {"s1", "s4"}},
        {"the next slide by the arrow key (Auto Live)",
         true,
         [](PresentationTab&, SlideGridView& grid) { QTest::keyClick(&grid, Qt::Key_Right); },
         {"s1", "s2"}},
        {"the projector cleared", false, [this](PresentationTab&, SlideGridView&) { projector.clearSlide(); }, {"s1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PresentationTab> tab = openTab();
        PresentationSession& session = tab->session();
        auto* grid = tab->findChild<SlideGridView*>();
        ASSERT_NE(grid, nullptr);
        session.setAutoLive(c.autoLive);
        // Selection and live mark both start on s1, so the right arrow has s2 as its next slide.
        session.controller<SlideGridController>().clickSlide("s1", false, false);
        session.controller<LiveSlideController>().sendSlideToProjector(slide(session, 1));
        grid->setFocus();
        settle();
        ASSERT_EQ(session.liveSlideId(), "s1");

        // Created after settle(), so the set-up's own resets and paints are not counted.
        QSignalSpy resets(&grid->slideModel(), &QAbstractItemModel::modelReset);
        PaintRecorder paints(grid->viewport());
        c.change(*tab, *grid);
        settle();

        EXPECT_EQ(resets.count(), 0);
        // Nothing but the slide area painted (and, beneath its cards, the backgrounds it lies on); in it
        // only the cards concerned, each of them.
        QSet<QWidget*> others = paints.painted;
        // The viewport and its ancestors may paint; whatever remains is a widget outside that
        // chain.
        for (QWidget* w = grid->viewport(); w; w = w->parentWidget())
            others.remove(w);
        EXPECT_EQ(others, QSet<QWidget*>{}) << describe(others).toStdString();
        QRegion cards;
        for (const QString& id : c.cards) {
            const QRect card = grid->cardRectOf(id);
            ASSERT_FALSE(card.isEmpty());
            // The centre shows that the card was painted; the subtraction after the loop shows
            // that nothing else was.
            EXPECT_TRUE(paints.region.contains(card.center())) << id.toStdString();
            // The card's cell: the card and its share of the gaps around it.
            const int row = grid->slideModel().rowOf(id);
            // Two pixels of tolerance on each side: a 200x150 cell counts as 204x154.
            cards += grid->visualRect(grid->slideModel().index(row)).united(card).adjusted(-2, -2, 2, 2);
        }
        const QRect beyond = (paints.region - cards).boundingRect();
        EXPECT_TRUE(beyond.isEmpty()) << "painted beyond the cards: " << beyond.x() << "," << beyond.y() << " "
                                      << beyond.width() << "x" << beyond.height();
        // The tab goes and its document work ends before the next case opens the same file.
        tab.reset();
        DocumentQueue::waitForAll(5000);
    }
}

TEST_F(LiveChangeRepaintTest, ASessionNotInFrontDoesNothingOnALiveChange)
{
    std::unique_ptr<PresentationTab> front = openTab();
    PresentationSession behind(PresentationSource{}, env());
    behind.init();
    // Filled from the same JSON without a file, so this session holds the same slide ids as the
    // one in front and its silence is not due to unknown slides.
    behind.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::serviceDocument).folders;
    behind.openItem("item_song_1");
    SlideGridModel behindGrid(behind);

    // The spies come after openItem, so signals from opening the song are not counted.
    QSignalSpy changed(&behind, &PresentationSession::changed);
    QSignalSpy slides(&behind, &PresentationSession::slidesChanged);
    QSignalSpy selection(&behind, &PresentationSession::selectionChanged);
    QSignalSpy live(&behind, &PresentationSession::liveSlideChanged);
    QSignalSpy repaints(&behindGrid, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&behindGrid, &QAbstractItemModel::modelReset);

    PresentationSession& session = front->session();
    // Three sends and one clear make four live changes, none of which may reach the session
    // behind.
    for (int i : {2, 3, 4})
        session.controller<LiveSlideController>().sendSlideToProjector(slide(session, i));
    projector.clearSlide();
    settle();

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(slides.count(), 0);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(live.count(), 0);
    EXPECT_EQ(repaints.count(), 0);
    EXPECT_EQ(resets.count(), 0);
}

} // namespace
