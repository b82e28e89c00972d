// The slide grid's widgets over a real session, offscreen: the panel's pages and header, the cards'
// layout and look, mouse, wheel, keys and drops on the slide area, the menus and the tag bar.
#include "orbek/widgets/presentation/slide_grid_panel.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_clipboard.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_tag_controller.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/presentation/slide_card_delegate.h"
#include "orbek/widgets/presentation/slide_grid_model.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "orbek/widgets/presentation/slide_panels.h"
#include "orbek/widgets/presentation/slide_tag_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Seven slides in the first item give two rows at five columns. Just n1 carries a tag, n6 has no
// content, and the name is long enough to be cut in the header. The second item has one slide and
// no tags, for the opposite cases.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "items": [
    {"id": "notes", "name": "Sunday announcements, notices, the prayer list, the youth camp, the building fund and more",
     "type": "note", "tags": ["Topic", "Scripture", "Preacher"],
     "slides": [
       {"id": "n0", "content": "Welcome", "label": "Blank", "elements": []},
       {"id": "n1", "content": "Coffee", "label": "Blank", "group": "Topic", "elements": []},
       {"id": "n2", "content": "Prayer", "label": "Blank", "elements": []},
       {"id": "n3", "content": "Offering", "label": "Blank", "elements": []},
       {"id": "n4", "content": "Kids", "label": "Blank", "elements": []},
       {"id": "n5", "content": "Youth", "label": "Blank", "elements": []},
       {"id": "n6", "content": "", "label": "Blank", "elements": []}
     ]},
    {"id": "song", "name": "Amazing Grace", "type": "song", "slides": [
      {"id": "g1", "content": "Amazing grace", "label": "Verse 1", "slideType": "song", "elements": []}]}
  ]}
])json";

// Takes the keys the grid leaves.
class KeyCatcher : public QWidget
{
public:
    // Key codes in order of arrival. Modifiers are not recorded, so Ctrl+T appears as plain Key_T.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest sends a separate press of Ctrl before a Ctrl combination; without this check the
        // list would hold that press too.
        if (event->key() != Qt::Key_Control)
            keys.append(event->key());
    }
};

// Hosts the panel in a shown window over a session with a real projector state but no projector
// window. Members are declared in order of dependency: prefs, projector, session, then the host.
// Destruction runs the other way, so the widgets go before the session they display.
class SlideGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.init();
        // The sample replaces the folders after init, so whatever init leaves there doesn't reach
        // the tests.
        session.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::serviceDocument).folders;
        canvas = &session.canvas();
        // Off by default so that clicking or selecting a slide sends nothing; tests about going
        // live switch it on themselves.
        session.setAutoLive(false);

        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new SlideGridPanel(session, &host);
        layout->addWidget(panel);
        host.resize(848, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // A short delay in place of the usual double-click interval keeps the waits brief. Tests
        // that wait for a pending click to pass must wait longer than this.
        view()->setClickDelayMs(30);
    }

    SlideGridView* view() { return panel->view(); }
    SlideGridController& grid() { return session.controller<SlideGridController>(); }
    // Needs a finished layout, so call it after openNotes and again after anything that moves the
    // cards.
    QPoint centreOf(const QString& id) { return view()->cardRectOf(id).center(); }
    void openNotes()
    {
        session.openItem("notes");
        // Pending updates run first, then the layout is forced, so that card rectangles are valid
        // as soon as this returns.
        QCoreApplication::processEvents();
        view()->doItemsLayout();
    }
    QColor pixel(const QPoint& at) { return view()->viewport()->grab().toImage().pixelColor(at); }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{.projector = projector.get()}};
    ArtboardCanvas* canvas = nullptr;
    KeyCatcher host;
    SlideGridPanel* panel = nullptr;
};

TEST_F(SlideGridViewTest, PanelPagesAndHeaderFollowTheOpenItem)
{
    EXPECT_EQ(panel->placeholder()->text(), "Select an item from Keynotes");
    EXPECT_TRUE(panel->placeholder()->isVisible());

    openNotes();
    EXPECT_FALSE(panel->placeholder()->isVisible());
    EXPECT_TRUE(panel->title()->text().endsWith(QChar(0x2026))); // cut with an ellipsis
    EXPECT_EQ(panel->typeBadge()->text(), "Note ⇄");
    EXPECT_TRUE(panel->tagBar()->isVisible());
    // One row for each slide of the item; with the Topic filter just n1 is left.
    EXPECT_EQ(view()->model()->rowCount(), 7);

    grid().setTagFilter(QStringLiteral("Topic"));
    EXPECT_EQ(view()->model()->rowCount(), 1);
    EXPECT_EQ(panel->filterButton()->text(), "⏷ Topic");
    // Removes the filter so that the later row count for the song is that of its unfiltered
    // slides.
    grid().setTagFilter(std::nullopt);

    session.openItem("song");
    EXPECT_EQ(panel->typeBadge()->text(), "Song");
    EXPECT_FALSE(panel->tagBar()->isVisible());
    EXPECT_EQ(view()->model()->rowCount(), 1);

    grid().setViewMode(SlideGridController::ViewMode::list);
    EXPECT_FALSE(panel->columnsSlider()->isVisible());
    grid().setViewMode(SlideGridController::ViewMode::grid);
    EXPECT_TRUE(panel->columnsSlider()->isVisible());
    // The slider writes through to the controller; the wheel test covers the other direction.
    panel->columnsSlider()->setValue(7);
    EXPECT_EQ(grid().gridColumns(), 7);
}

TEST_F(SlideGridViewTest, CardsFillTheRowsWithEightPixelGaps)
{
    openNotes();
    const int width = view()->layoutWidth();
    // Allows up to 20 pixels beside the cards, room for a scroll bar.
    EXPECT_GE(width, view()->viewport()->width() - 20);
    // Five cards and four gaps share the width. At 832 pixels a card is (832 - 32) / 5 = 160 wide
    // and 100 high, the second starts at 168 and the sixth at y = 108. Real widths may be
    // fractional, hence the one-pixel tolerance below.
    const double card = slide_card::cardWidth(width, 5);
    const QRect first = view()->cardRectOf("n0");
    const QRect second = view()->cardRectOf("n1");
    const QRect fifth = view()->cardRectOf("n4");
    const QRect sixth = view()->cardRectOf("n5");
    EXPECT_EQ(first.topLeft(), QPoint(0, 0));
    EXPECT_NEAR(first.width(), card, 1.0);
    EXPECT_NEAR(first.height(), card * 0.625, 1.0);
    // QRect::right() is the last pixel inside the rectangle, so the gap needs the extra -1;
    // bottom() works the same way.
    EXPECT_NEAR(second.left() - first.right() - 1, 8, 1.0);
    EXPECT_EQ(fifth.top(), first.top());
    EXPECT_NEAR(fifth.right() + 1, width, 1.0);
    EXPECT_EQ(sixth.left(), 0);
    EXPECT_NEAR(sixth.top() - first.bottom() - 1, 8, 1.0);

    grid().setViewMode(SlideGridController::ViewMode::list);
    // List rows are 4 pixels apart and span the viewport less one pixel.
    EXPECT_EQ(view()->cardRectOf("n1").top() - view()->cardRectOf("n0").bottom() - 1, 4);
    EXPECT_EQ(view()->cardRectOf("n0").width(), view()->viewport()->width() - 1);
}

TEST_F(SlideGridViewTest, ClicksWaitForTheDoubleClickIntervalAndADoubleClickNeverSends)
{
    openNotes();
    session.setAutoLive(true);
    // The double-click includes an ordinary first click, which starts the delayed send. The second
    // must cancel it.
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf("n2"));
    // Longer than the 30 ms click delay, so a send that was not cancelled would have happened by
    // now.
    QTest::qWait(80);
    EXPECT_EQ(canvas->editingSlideId(), "n2");
    EXPECT_EQ(session.selectedSlideId(), "n2");
    EXPECT_FALSE(session.liveSlideId());

    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf("n3"));
    EXPECT_FALSE(session.liveSlideId()); // not yet: a second click may follow
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.liveSlideId() == QStringLiteral("n3"); }, 1000));
    EXPECT_EQ(projector->currentContent(), "Offering");
    EXPECT_TRUE(view()->hasFocus());

    // Ctrl-click adds; a click between cards clears everything.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf("n0"));
    // n3 is still selected from the click before, so adding n0 makes two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.selectedSlideIds().size() == 2; }, 1000));
    const QRect a = view()->cardRectOf("n0");
    // Four pixels past the card's right edge is the middle of the 8-pixel gap. Clearing has no
    // delay, unlike a click on a card, so the checks follow at once.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(a.right() + 4, a.center().y()));
    EXPECT_TRUE(session.selectedSlideIds().isEmpty());
    EXPECT_FALSE(session.selectedSlideId());
}

TEST_F(SlideGridViewTest, KeysNavigateAndTheRestGoOnToTheTab)
{
    openNotes();
    view()->setFocus();
    // The selection moves from the first slide to the next.
    QTest::keyClick(view(), Qt::Key_Right);
    EXPECT_EQ(session.selectedSlideId(), "n1");
    QTest::keyClick(view(), Qt::Key_Q);
    QTest::keyClick(view(), Qt::Key_T, Qt::ControlModifier);
    // The view leaves Q and Ctrl+T unhandled, so they travel up the parent chain to the host.
    // Right is missing from the list because the view used it.
    EXPECT_EQ(host.keys, (QList<int>{Qt::Key_Q, Qt::Key_T}));
    // With no filter on, Ctrl+A takes in the seven slides.
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(session.selectedSlideIds().size(), 7);
}

TEST_F(SlideGridViewTest, CtrlWheelChangesTheColumns)
{
    openNotes();
    const QPoint at = centreOf("n0");
    // An angle delta of 120 is one notch of a standard wheel. Down adds a column, 5 to 6, which
    // makes the cards smaller.
    QWheelEvent down(at, view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view()->viewport(), &down);
    EXPECT_EQ(grid().gridColumns(), 6);
    QWheelEvent up(at, view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view()->viewport(), &up);
    // The second notch up takes the count from 5 to 4, below where it began, so the test sees more
    // than a return to the default.
    QApplication::sendEvent(view()->viewport(), &up);
    EXPECT_EQ(grid().gridColumns(), 4);
    EXPECT_EQ(panel->columnsSlider()->value(), 4);
}

TEST_F(SlideGridViewTest, DropsReorderSlidesAndHandVersesOn)
{
    openNotes();
    // Offscreen there is no drag session to carry events: the handlers behind them are driven
    // directly. Real drags reach the area through its viewport, which must take drops.
    ASSERT_TRUE(view()->viewport()->acceptDrops());
    // Maps an event type to the handler that would serve it and returns whether that handler
    // accepts. Types other than Drop and DragEnter count as a move.
    const auto send = [&](QEvent::Type type, QMimeData& mime, const QPoint& at) {
        if (type == QEvent::Drop)
            return view()->dropAt(&mime, at);
        if (type == QEvent::DragEnter)
            return view()->acceptsDrag(&mime);
        return view()->dragOver(&mime, at);
    };

    // A slide dragged onto another card moves there; its own place takes no drop.
    QMimeData slide;
    slide.setData(SlideGridView::slideMimeType, "n0");
    // A real drag would set this at its start. The controller needs it to tell the slide's own
    // place from a valid target.
    grid().setDraggedSlideId(QStringLiteral("n0")); // the drag started in the grid
    EXPECT_TRUE(send(QEvent::DragEnter, slide, centreOf("n2")));
    EXPECT_FALSE(send(QEvent::DragMove, slide, centreOf("n0")));
    EXPECT_TRUE(send(QEvent::DragMove, slide, centreOf("n2")));
    EXPECT_EQ(grid().dragOverSlideId(), "n2");
    EXPECT_TRUE(send(QEvent::Drop, slide, centreOf("n2")));
    grid().setDraggedSlideId(std::nullopt);
    // Taking n0 out and putting it at n2's place turns n0, n1, n2 into n1, n2, n0, so it ends at
    // index 2.
    EXPECT_EQ(session.currentItem()->slides[2].id, "n0");
    // The drop clears the hover mark; otherwise the target card would stay highlighted.
    EXPECT_FALSE(grid().dragOverSlideId());

    // Verses: on a card they go in after it, on the empty area at the end.
    std::vector<std::optional<int>> drops;
    // Records the index of each requested drop; no value means the end of the list.
    QObject::connect(&grid(), &SlideGridController::verseDropRequested,
                     [&](const std::vector<Json>&, std::optional<int> at) { drops.push_back(at); });
    QMimeData verses;
    verses.setData(SlideGridController::verseMimeType,
                   R"([{"reference": "John 3:16", "verseText": "For God so loved the world", "version": "KJV",
                        "bookName": "John", "chapter": "3", "verse": "16"}])");
    EXPECT_TRUE(send(QEvent::DragEnter, verses, centreOf("n3")));
    EXPECT_TRUE(send(QEvent::DragMove, verses, centreOf("n3")));
    // n3 is at index 3, so inserting after it means index 4.
    EXPECT_EQ(grid().verseDropIndex(), 4);
    // The bottom-right corner is free: the second row holds two cards out of five.
    const QPoint empty(view()->viewport()->width() - 20, view()->viewport()->height() - 20);
    EXPECT_TRUE(send(QEvent::DragMove, verses, empty));
    EXPECT_TRUE(view()->versesOverArea());
    EXPECT_TRUE(send(QEvent::Drop, verses, centreOf("n3")));
    EXPECT_TRUE(send(QEvent::Drop, verses, empty));
    // The position passed to dropAt decides, not the last hover: the first drop gives 4 although
    // the pointer was last over the empty area.
    EXPECT_EQ(drops, (std::vector<std::optional<int>>{4, std::nullopt}));

    // Anything else is refused.
    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(send(QEvent::DragEnter, text, centreOf("n3")));
}

TEST_F(SlideGridViewTest, CardsShowSelectionLiveAndArtboardMarks)
{
    openNotes();
    grid().doubleClickSlide("n1"); // active, selected and on the artboard
    // Sent through the controller, because auto live is off and the double-click itself sends
    // nothing.
    session.controller<LiveSlideController>().sendSlideToProjector(session.currentItem()->slides[1]);
    QCoreApplication::processEvents();
    const QRect card = view()->cardRectOf("n1");
    // One pixel below the top edge, halfway across, lies on the outline and away from the rounded
    // corners and marks. The tolerance of 40 allows for blending with what is around it.
    const QColor outline = pixel(QPoint(card.center().x(), card.top() + 1));
    EXPECT_NEAR(outline.blue(), 0xF5, 40);
    EXPECT_NEAR(outline.red(), 0x42, 40);

    // Green (live) at the body's bottom-right corner, orange (artboard) before it.
    const SlideCardState state = view()->cardDelegate().stateFor(1);
    EXPECT_TRUE(state.live);
    EXPECT_TRUE(state.editing);
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.bandColor, session.theme().slideColor);
    const QImage shot = view()->viewport()->grab().toImage();
    // Pixels are counted within colour ranges over the card's right half, since smoothed edges
    // make exact colours and positions unreliable. Requiring more than 20 rules out a few stray
    // pixels.
    int green = 0, orange = 0;
    for (int y = card.top(); y <= card.bottom(); ++y)
        for (int x = card.center().x(); x <= card.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            green += c.green() > 180 && c.red() < 40 && c.blue() < 120 ? 1 : 0;
            orange += c.red() > 230 && c.green() > 90 && c.green() < 130 && c.blue() < 30 ? 1 : 0;
        }
    EXPECT_GT(green, 20);
    EXPECT_GT(orange, 20);
}

TEST_F(SlideGridViewTest, MenusCarryTheirValuesAndHints)
{
    openNotes();
    // Built without a parent, so the test owns the menu and must delete it.
    std::unique_ptr<QMenu> menu(
        SlideGridPanel::buildMenu(session.controller<SlideClipboard>().slideMenuEntries(1), nullptr));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator()
                      ? QStringLiteral("-")
                      : action->text() + (action->isEnabled() ? "" : " (off)") + " = " + action->data().toString());
    // Paste is off because nothing has been copied yet.
    EXPECT_EQ(texts, (QStringList{"Cut\tCtrl+X = cut_slide", "Copy\tCtrl+C = copy_slide",
                                  "Paste After\tCtrl+V (off) = paste_slide", "-", "Duplicate\tCtrl+D = duplicate_slide",
                                  "-", "Remove Tag = group_remove", "-", "Delete\tDel = delete_slide"}));

    std::unique_ptr<QMenu> filter(panel->buildFilterMenu(nullptr));
    QStringList entries;
    for (QAction* action : filter->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isChecked() ? "*" : ""));
    // The star marks the checked entry, here the one for no filter. The item's tags stand between
    // the two fixed choices in their stored order.
    EXPECT_EQ(entries, (QStringList{"All Slides*", "-", "Topic", "Scripture", "Preacher", "-", "Untagged"}));
    EXPECT_EQ(filter->width(), 140);
}

TEST_F(SlideGridViewTest, TagBarSwatchesChipsAndNewTags)
{
    openNotes();
    // Two slides are selected so that the test can tell an action on the whole selection from one
    // on the active slide alone.
    grid().setSelection({"n0", "n2"}, QStringLiteral("n0"));
    slide_tag_bar::SwatchStack* swatches = panel->tagBar()->swatches();
    // Collapsed, swatch 3 sits 36 px in and lies on top of swatch 2.
    EXPECT_EQ(swatches->swatchAt(QPoint(3 * 12 + 12, 12)), 3);
    // Swatches lie 12 pixels apart, so swatch 3 starts at 36 and the click at x = 48 is 12 pixels
    // inside it.
    QTest::mouseClick(swatches, Qt::LeftButton, Qt::NoModifier, QPoint(3 * 12 + 12, 12));
    EXPECT_EQ(session.currentItem()->slides[0].tagColor, SlideTagController::swatches[3]);
    EXPECT_EQ(session.currentItem()->slides[2].tagColor, SlideTagController::swatches[3]);

    slide_tag_bar::TagRow* row = panel->tagBar()->tagRow();
    // Chips follow the order of the item's tags, so the first one is Topic.
    const QRectF topic = row->chipRects().at(0);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, topic.center().toPoint());
    EXPECT_EQ(session.currentItem()->slides[0].group, "Topic");
    EXPECT_EQ(session.currentItem()->slides[2].group, "Topic");

    // "Tag +", type, Enter.
    session.controller<SlideTagController>().beginAddingTag();
    QLineEdit* input = panel->tagBar()->newTagInput();
    ASSERT_TRUE(input->isVisible());
    input->setFocus();
    QTest::keyClicks(input, "Points");
    QTest::keyClick(input, Qt::Key_Return);
    // The new tag is appended to the item, and Enter also closes the input.
    EXPECT_EQ(session.currentItem()->tags.last(), "Points");
    EXPECT_FALSE(input->isVisible());
}

TEST_F(SlideGridViewTest, RegisteredHooksReachTheSlideControllers)
{
    PresentationPanels& panels = PresentationPanels::instance();
    // The hooks are registered on the shared instance, which outlives this test.
    registerSlidePanels(panels);
    openNotes();
    std::unique_ptr<QWidget> built(panels.build(PresentationPanels::Slot::slideGrid, session, nullptr));
    EXPECT_NE(dynamic_cast<SlideGridPanel*>(built.get()), nullptr);

    grid().selectOnly("n1");
    // The same context is filled twice, before and after the copy, so fillKeyContext must
    // overwrite the clipboard flag and not just set it once.
    PresentationKeyContext context;
    panels.fillKeyContext(session, context);
    EXPECT_TRUE(context.slideClipboardEmpty);
    EXPECT_TRUE(context.slidesSelected);
    // A true result means that a slide controller handled the action; for undo false leaves it to
    // another handler.
    EXPECT_TRUE(panels.runKeyAction(session, PresentationKeyAction::copySlides));
    panels.fillKeyContext(session, context);
    EXPECT_FALSE(context.slideClipboardEmpty);
    EXPECT_TRUE(panels.runKeyAction(session, PresentationKeyAction::pasteSlides));
    EXPECT_EQ(session.currentItem()->slides.size(), 8u);
    EXPECT_FALSE(panels.runKeyAction(session, PresentationKeyAction::undo)); // the artboard's

    session.setAutoLive(true);
    // The copy of n1 was pasted at index 2 and is now the selected slide, so one step forward
    // reaches index 3, the former n2 with "Prayer". Auto live is on, so the step also sends it.
    panels.navigateSlide(session, 1);
    EXPECT_EQ(projector->currentContent(), session.currentItem()->slides[3].content);
}

// The tab owns its session and deletes it before its widgets: the grid must not reach for it then,
// even with the new-tag input holding the focus.
// The card as the window last put it on the screen (the backing store), not as a fresh paint would
// draw it: a change that schedules no repaint stays invisible here, as it does for the user.
QImage onScreen(QWidget* window, QWidget* area, const QRect& rect)
{
    // Runs what is queued, then leaves time for a scheduled repaint to reach the screen. Without
    // the wait, a correct but slightly later repaint would look like a missing one.
    QCoreApplication::processEvents();
    QTest::qWait(30);
    // grabWindow takes coordinates relative to the window, while card rectangles are relative to
    // the viewport.
    const QPoint at = area->mapTo(window, rect.topLeft());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Paints the area anew whether or not an update is pending. When this differs from onScreen, a
// change was made without a repaint being scheduled. Both convert to the same format, because
// images in different formats do not compare equal.
QImage freshPaint(QWidget* area, const QRect& rect)
{
    return area->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

// Visits every pixel, so keep the image to a single card; an empty image gives 0.
int countPixels(const QImage& image, const std::function<bool(const QColor&)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// A range and not one exact colour, so that smoothed edges of the mark still count.
bool isLiveGreen(const QColor& c)
{
    return c.green() > 180 && c.red() < 40 && c.blue() < 120;
}

TEST_F(SlideGridViewTest, TypingOnTheArtboardShowsOnTheSlidesCardAtOnce)
{
    openNotes();
    grid().doubleClickSlide("n2"); // on the artboard: its text element is made from "Prayer"
    ASSERT_EQ(canvas->elements().size(), 1u);
    const QString element = canvas->elements().front()->id;
    const QRect card = view()->cardRectOf("n2");
    const QImage before = onScreen(&host, view()->viewport(), card);
    // Precondition: screen and fresh paint agree before the edit, so a difference afterwards comes
    // from the edit.
    ASSERT_EQ(before, freshPaint(view()->viewport(), card));

    // Created after the double-click, so the changes caused by opening the slide are not counted.
    QSignalSpy repaints(view()->model(), &QAbstractItemModel::dataChanged);
    canvas->applyTextChange(element, QStringLiteral("Prayer for the sick and the grieving"), 36);
    EXPECT_EQ(session.currentItem()->slides[2].content, "Prayer for the sick and the grieving");

    const QImage after = onScreen(&host, view()->viewport(), card);
    // Two conditions are needed: the screen has changed, and it shows the current state. The first
    // alone would accept a partial repaint, the second alone a change that never reached the card.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, freshPaint(view()->viewport(), card));
    // Only that card was asked to repaint.
    ASSERT_GE(repaints.count(), 1);
    // The first two arguments of dataChanged are the top-left and bottom-right index, so both
    // being row 2 limits the range to n2's card.
    for (const QList<QVariant>& range : repaints) {
        EXPECT_EQ(range[0].value<QModelIndex>().row(), 2);
        EXPECT_EQ(range[1].value<QModelIndex>().row(), 2);
    }
}

TEST_F(SlideGridViewTest, ClearingTheProjectorTakesTheLiveMarkOffTheCard)
{
    openNotes();
    session.controller<LiveSlideController>().sendSlideToProjector(session.currentItem()->slides[3]);
    const QRect card = view()->cardRectOf("n3");
    EXPECT_GT(countPixels(onScreen(&host, view()->viewport(), card), isLiveGreen), 20);

    projector->clearSlide();
    // The clear is made on the projector, not through the session, so the session must notice it
    // and drop its live slide.
    EXPECT_FALSE(session.liveSlideId().has_value());
    EXPECT_EQ(countPixels(onScreen(&host, view()->viewport(), card), isLiveGreen), 0);

    // Sent again, the mark comes back: the tab's own sends keep it.
    session.controller<LiveSlideController>().sendSlideToProjector(session.currentItem()->slides[3]);
    EXPECT_EQ(session.liveSlideId(), "n3");
    EXPECT_GT(countPixels(onScreen(&host, view()->viewport(), card), isLiveGreen), 20);
}

TEST_F(SlideGridViewTest, PictureSlidesShowTheirPictureAndOnlyEmptySlidesReadBlank)
{
    const QString red = dir.filePath("red.png");
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(red));
    // Makes a slide without text whose one element is a picture covering the whole 1920 by 1080
    // artboard.
    const auto imageSlide = [](const QString& id, const QString& path) {
        Json map = Json::object();
        map["id"] = "img";
        map["type"] = "image";
        map["imagePath"] = path.toStdString();
        map["px"] = 0;
        map["py"] = 0;
        map["sw"] = 1920;
        map["sh"] = 1080;
        return SlideData(id, QString(), QStringLiteral("Blank"), 0xFF0D47A1, QStringLiteral("slide"), 0, QString(),
                         {map});
    };
    // Added before the item is opened, so the grid sees nine slides from the start. The reference
    // points into the session's own folders, where index 0, 0 is the notes item.
    std::vector<SlideData>& slides = session.folders()[0].items[0].slides;
    slides.push_back(imageSlide("pic", red));
    slides.push_back(imageSlide("gone", dir.filePath("missing.png")));
    openNotes();

    struct Case
    {
        const char* id;
        bool red;
    };
    // A picture that loads, a picture whose file does not exist, and a slide with neither text nor
    // elements. The missing file must look like the empty slide and not like an empty picture.
    for (const Case c : {Case{"pic", true}, Case{"gone", false}, Case{"n6", false}}) {
        SCOPED_TRACE(c.id);
        const QRect card = view()->cardRectOf(c.id);
        const QImage shot = freshPaint(view()->viewport(), card);
        const int reds = countPixels(shot, [](const QColor& p) { return p.red() > 200 && p.green() < 60; });
        if (c.red)
            EXPECT_GT(reds, card.width() * card.height() / 3);
        else
            EXPECT_EQ(reds, 0);
        // "(blank)" is grey text in the middle of the body: only cards without a picture have it.
        const QRect middle(card.width() / 4, card.height() / 4, card.width() / 2, card.height() / 3);
        // Grey means that red, green and blue lie within 8 of each other; the bounds on brightness
        // leave out black and light pixels.
        const int greyText = countPixels(shot.copy(middle), [](const QColor& p) {
            return p.red() > 0x30 && p.red() < 0x70 && qAbs(p.red() - p.green()) < 8 && qAbs(p.red() - p.blue()) < 8;
        });
        if (c.red)
            EXPECT_EQ(greyText, 0);
        else
            EXPECT_GT(greyText, 0);
    }
}

TEST(SlideGridTeardown, WidgetsOutlivingTheSessionTouchNothing)
{
    auto* tab = new QWidget;
    // Created as a child of the tab before the panel. Qt deletes children in the order they were
    // added, so the session dies while the panel still exists, the reverse of the fixture's order.
    auto* session = new PresentationSession(PresentationSource{}, PresentationSession::Environment{}, tab);
    session->init();
    session->folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::serviceDocument).folders;
    session->openItem("notes");
    auto* layout = new QVBoxLayout(tab);
    auto* panel = new SlideGridPanel(*session, tab);
    layout->addWidget(panel);
    tab->resize(800, 500);
    tab->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab));
    session->controller<SlideTagController>().beginAddingTag();
    // Destroying a widget that has the focus can raise focus events during teardown, when the
    // session is already gone.
    panel->tagBar()->newTagInput()->setFocus();
    QCoreApplication::processEvents();
    // A guarded pointer turns null when the panel is destroyed, so it can be checked after the
    // delete.
    QPointer<SlideGridPanel> watched(panel);
    // This is the step under test: a widget that reached for the deleted session would use freed
    // memory here.
    delete tab;
    EXPECT_FALSE(watched);
}

} // namespace
