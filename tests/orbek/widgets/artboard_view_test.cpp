// The artboard view on screen (offscreen): fit and zoom controls, its keys, real mouse gestures and
// the in-place text field.
#include "orbek/services/artboard_test_host.h"
#include "orbek/widgets/artboard/artboard_text_editor.h"
#include "orbek/widgets/artboard/artboard_view.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::ArtboardTestHost;

namespace {

// Keys the view leaves go to its parent, as to the presentation tab's key map.
class KeyCatcher : public QWidget
{
public:
    // In order of arrival. A key the view has handled never gets here.
    QList<int> passed;

protected:
    // The base class isn't called, so the key press ends here. A click with Ctrl sends a press of
    // Control itself first, which would otherwise show up in the list.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Control) // the modifier's own press
            passed.push_back(event->key());
    }
};

class ArtboardViewTest : public ::testing::Test
{
protected:
    // Puts the view alone into a window without margins, so the view is exactly 1000 x 700 and the
    // zoom values in the tests can be worked out. A failed wait here keeps the test body from
    // running.
    void SetUp() override
    {
        host.selectedSlideId = QStringLiteral("s");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the parent and deletes the view; the fixture only keeps a plain pointer.
        view = new ArtboardView(host, &window);
        layout->addWidget(view);
        window.resize(1000, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Without an active window setFocus() doesn't take effect, and the tests on keys and focus
        // would fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }
    // Leaves the host with this one slide, under the id that SetUp has selected. Elements stand
    // back to front.
    void load(const char* elementsJson)
    {
        host.item->slides.clear();
        SlideData slide("s", "", "");
        for (const Json& map : Json::parse(elementsJson))
            slide.elements.push_back(map);
        host.addSlide(std::move(slide));
        host.board.loadSlideToCanvas(*host.slide("s"));
    }
    // A canvas point in view pixels.
    QPoint at(double x, double y) const { return view->manipulator().viewport().toView(QPointF(x, y)).toPoint(); }
    // Hands the key straight to the view's handler, past focus and parents, and returns whether
    // the view took it. Nothing reaches the window's list this way.
    bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, k, mods, QString(), autoRepeat);
        return view->handleKey(event);
    }

    // The host is declared first and so destroyed last: the view holds on to it and goes with the
    // window before that. `canvas` is just another name for the host's board.
    ArtboardTestHost host{false};
    ArtboardCanvas& canvas = host.board;
    KeyCatcher window;
    ArtboardView* view = nullptr;
};

// The span 8 to 13 is "grace" in "Amazing grace", end not included, and its colour is 0xFFFF0000
// in decimal. "a" is the back element and "b" the front one.
const char* const kTwoBoxes = R"json([
  {"id": "a", "px": 200, "py": 200, "sw": 400, "sh": 200, "content": "Amazing grace", "type": "text",
   "isAreaText": true, "fontSize": 60, "richSpans": [{"s": 8, "e": 13, "b": false, "c": 4294901760}]},
  {"id": "b", "px": 1000, "py": 600, "sw": 300, "sh": 200, "content": "", "type": "text", "isAreaText": true}
])json";

} // namespace

TEST_F(ArtboardViewTest, FirstShowingFitsAndTheZoomControlsSetIt)
{
    // The view is 1000 x 700: min(920 / 1920, 620 / 1080).
    EXPECT_NEAR(canvas.viewState().zoom(), 920.0 / 1920, 1e-9);
    // The width decides: 920 / 1920 is 0.479, shown as 48%, while the height would allow 0.574.
    EXPECT_EQ(view->zoomPercentText(), "48%");
    EXPECT_EQ(view->zoomPercentButton()->text(), "48%");

    // Moved away first, so the zero below shows that the button clears the pan as well as setting
    // the zoom.
    canvas.viewState().setPanOffset(QPointF(50, 50));
    QTest::mouseClick(view->zoomPercentButton(), Qt::LeftButton);
    EXPECT_EQ(canvas.viewState().zoom(), 1.0);
    EXPECT_EQ(canvas.viewState().panOffset(), QPointF());
    EXPECT_EQ(view->zoomPercentText(), "100%");

    // An angle of 120 is one notch of a common wheel and takes the zoom from 1.0 to 1.1.
    QWheelEvent away(QPointF(500, 350), view->mapToGlobal(QPointF(500, 350)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &away);
    EXPECT_NEAR(canvas.viewState().zoom(), 1.1, 1e-9);

    // This only asks for a fit. The zoom is worked out once the view knows its size again, so a
    // paint has to follow before the text is read.
    canvas.viewState().resetZoom();
    view->update();
    QCoreApplication::processEvents();
    view->grab(); // a paint lays the view out: the fit runs again
    EXPECT_EQ(view->zoomPercentText(), "48%");
}

TEST_F(ArtboardViewTest, KeysTheArtboardTakesAndLeaves)
{
    load(kTwoBoxes);
    EXPECT_TRUE(key(Qt::Key_Escape));                  // nothing selected: handled all the same
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));  // no selection, still kept from the slide clipboard
    EXPECT_FALSE(key(Qt::Key_Delete));                 // nothing selected: the slide grid's
    EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier)); // element undo lives in the tab's key map
    EXPECT_FALSE(key(Qt::Key_Left));

    EXPECT_TRUE(key(Qt::Key_T));
    EXPECT_EQ(canvas.viewState().tool(), ArtboardTool::Text);
    EXPECT_TRUE(key(Qt::Key_H));
    EXPECT_EQ(canvas.viewState().tool(), ArtboardTool::Hand);
    EXPECT_FALSE(key(Qt::Key_V, Qt::ShiftModifier));
    EXPECT_TRUE(key(Qt::Key_V));
    EXPECT_EQ(canvas.viewState().tool(), ArtboardTool::Cursor);

    // The order keys act on one element even with two selected, here "a". The list goes from a, b
    // to a, b and then to b, a; had both moved together, "b" would still be last.
    canvas.setSelection({"a", "b"});
    EXPECT_TRUE(key(Qt::Key_BracketLeft, Qt::ControlModifier | Qt::ShiftModifier)); // send "a" to the back
    EXPECT_TRUE(key(Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier));  // ] with Shift: to front
    EXPECT_EQ(canvas.elementAt(1)->id, "a");
    EXPECT_FALSE(key(Qt::Key_Delete, Qt::NoModifier, true)); // a held key repeats: not taken
    EXPECT_EQ(canvas.elementCount(), 2);
    EXPECT_TRUE(key(Qt::Key_Delete));
    EXPECT_EQ(canvas.elementCount(), 0);

    // Through real events: what the view leaves reaches its parent.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(window.passed, QList<int>{Qt::Key_Z});
}

TEST_F(ArtboardViewTest, WhileTextIsEditedEveryKeyPassesAndSpaceTypes)
{
    load(kTwoBoxes);
    // Outside of editing Space belongs to the view. From beginEditing on the same key is refused,
    // so that it can reach the text field.
    EXPECT_TRUE(key(Qt::Key_Space));
    canvas.beginEditing("b");
    EXPECT_FALSE(key(Qt::Key_Space));
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(key(Qt::Key_Delete));
    // The field exists only while an element is being edited.
    ASSERT_TRUE(view->textEditor());
    QTest::keyClicks(view->textEditor(), "Be still");
    EXPECT_EQ(canvas.element("b")->content, "Be still");
    // The slide's plain text joins its elements with line breaks and is already up to date, though
    // the editing hasn't ended.
    EXPECT_EQ(host.slide("s")->content, "Amazing grace\nBe still");
}

TEST_F(ArtboardViewTest, MouseDragMovesAnElementAndSavesAtTheEnd)
{
    load(kTwoBoxes);
    // The mouse moves in view pixels and the elements in canvas units, so the expected distances
    // below are divided by this.
    const double zoom = canvas.viewState().zoom();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(300, 300));
    for (int i = 1; i <= 5; ++i) {
        // Made by hand to carry the held left button. The offsets add up to the release point, 100
        // right and 50 down.
        QMouseEvent move(QEvent::MouseMove, QPointF(at(300, 300)) + QPointF(20 * i, 10 * i),
                         view->mapToGlobal(QPointF(at(300, 300))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(300, 300) + QPoint(100, 50));
    // at() rounds to whole pixels, but the press and the moves start from the same rounded point,
    // so the distance is exact: about 208.7 and 104.3 units at this zoom.
    const QPointF moved = canvas.element("a")->position - QPointF(200, 200);
    EXPECT_NEAR(moved.x(), 100 / zoom, 1e-6);
    EXPECT_NEAR(moved.y(), 50 / zoom, 1e-6);
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{"a"});
    // The slide's own map holds the very same number as the canvas, and the five moves together
    // led to one save.
    EXPECT_EQ(host.slide("s")->elements[0]["px"].get<double>(), canvas.element("a")->position.x());
    EXPECT_EQ(host.autoSaves, 1);
}

TEST_F(ArtboardViewTest, ADragRepaintsOnlyWhatMovedAndLeavesNoTrail)
{
    load(kTwoBoxes);
    canvas.setSelection({"a", "b"}); // both move, and no handles cover where they were
    // Gets the paints of the load and the selection out of the way before the counting starts.
    QCoreApplication::processEvents();
    int paints = 0;
    QRegion painted;
    // Counts the view's paint events and adds up their regions. It returns false, so the view
    // still gets each event and really paints.
    struct Spy : QObject
    {
        int& paints;
        QRegion& painted;
        Spy(int& p, QRegion& r) : paints(p), painted(r) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                ++paints;
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } spy(paints, painted);
    view->installEventFilter(&spy);

    const QPoint start = at(300, 300);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= 12; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(25 * i, 12 * i)), view->mapToGlobal(QPointF(start)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        // Run after each move, because Qt joins pending repaints into one and the steps would no
        // longer be seen singly.
        QCoreApplication::processEvents();
        if (i == 1) { // the drag's start repaints everything once
            paints = 0;
            painted = QRegion();
        }
    }
    // Twelve moves less the first, whose count was thrown away.
    EXPECT_GE(paints, 11);
    // The union of the eleven repaints is still narrower than the view. The two boxes span canvas
    // x 200 to 1300, about 527 pixels, and the drag adds 300, which makes some 827 of 1000.
    EXPECT_LT(painted.boundingRect().width(), view->width()); // never the whole view while moving
    view->removeEventFilter(&spy);

    // What is on screen after the partial repaints is what a whole repaint draws.
    const QImage onScreen = view->screen()
                                ->grabWindow(window.winId(), view->x(), view->y(), view->width(), view->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), whole.size());
    EXPECT_TRUE(onScreen == whole);
    // Sent after the comparison, so the pictures show the view in the middle of the drag. The
    // point is where the twelfth move ended.
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start + QPoint(300, 144));
}

TEST_F(ArtboardViewTest, DoubleClickEditsInPlaceAndSpansFollowTheTyping)
{
    load(kTwoBoxes);
    // Double-click on "grace": the word is selected.
    const CanvasElement& a = *canvas.element("a");
    // 340 of the box's 400 units across and half of its height, which falls on the second word.
    const QPointF wordPoint = a.position + QPointF(340, 100);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at(wordPoint.x(), wordPoint.y()));
    ArtboardTextEditor* editor = view->textEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(canvas.editingElementId(), "a");
    EXPECT_EQ(editor->textCursor().selectedText(), "grace");

    // Type before the span: it moves along.
    QTextCursor c = editor->textCursor();
    // Moving the cursor also drops the selection; with "grace" still selected the typing would
    // replace the word.
    c.setPosition(0);
    editor->setTextCursor(c);
    QTest::keyClicks(editor, "Oh ");
    EXPECT_EQ(canvas.element("a")->content, "Oh Amazing grace");
    // Three characters in front of the span move both ends by three, from 8 and 13 to 11 and 16,
    // so it still covers "grace".
    EXPECT_EQ(canvas.element("a")->richSpans[0].start, 11);
    EXPECT_EQ(canvas.element("a")->richSpans[0].end, 16);
    // Return is an ordinary line break here, set where the cursor stands, after "Oh ".
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(canvas.element("a")->content, "Oh \nAmazing grace");

    // A press on the empty canvas ends the editing and the view takes the focus.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(1700, 150));
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas.editingElementId());
    EXPECT_FALSE(view->textEditor());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(host.slide("s")->elements[0]["content"], "Oh \nAmazing grace");
    // The typed characters and the line break come back in a single undo.
    canvas.undo(); // typing was one step
    EXPECT_EQ(canvas.element("a")->content, "Amazing grace");
}

TEST_F(ArtboardViewTest, PressesInTheRightPanelKeepTheFieldOpenOthersCloseIt)
{
    load(kTwoBoxes);
    // Both widgets are laid over the window outside its layout. As locals they are destroyed
    // before the window and take themselves off its list of children, so they aren't deleted
    // twice.
    QWidget panel(&window);
    panel.setGeometry(900, 0, 100, 100);
    auto* control = new QPushButton("B", &panel);
    panel.show();
    QWidget elsewhere(&window);
    elsewhere.setGeometry(0, 0, 50, 50);
    elsewhere.show();
    // The view is given the panel only; a press on the button inside it has to count as one in the
    // panel.
    view->setKeepsEditingWidget(&panel);

    canvas.viewState().setTool(ArtboardTool::Text);
    // With the text tool a single click on an existing text element opens it; no second element is
    // needed.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(1100, 700)); // text tool on "b"
    ASSERT_TRUE(view->textEditor());
    EXPECT_TRUE(view->textEditor()->hasFocus());
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(canvas.editingElementId(), "b");
    // A press in a widget the view wasn't told about ends the editing and also drops the
    // selection.
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    EXPECT_FALSE(canvas.editingElementId());
    EXPECT_TRUE(canvas.selectedElementIds().isEmpty());
}

TEST_F(ArtboardViewTest, CursorFollowsToolSpaceAndHandles)
{
    load(kTwoBoxes);
    // An empty spot, away from both elements, so the tool alone decides the cursor.
    QTest::mouseMove(view, at(1800, 1000));
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    canvas.viewState().setTool(ArtboardTool::Text);
    EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
    // The host reports whether Space is down, so the flag is set along with the key press. The
    // open hand then wins over the text tool's cursor.
    host.spaceHeld = true;
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    host.spaceHeld = false;
    canvas.viewState().setTool(ArtboardTool::Cursor);
    canvas.selectOnly("b");
    // The middle of the lower edge: 1000 + 150 across and 600 + 200 down.
    QTest::mouseMove(view, at(1150, 800)); // bc handle of b
    EXPECT_EQ(view->cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(ArtboardViewTest, MediaCardsAskForAMissingPlayer)
{
    load(R"json([{"id": "v", "type": "video", "isAreaText": true, "sw": 320, "sh": 180, "imagePath": "/m/a.mp4"},
                 {"id": "n", "type": "audio", "isAreaText": true, "sw": 320, "sh": 60}])json");
    // Forgets what has been asked for so far, so the list holds only the requests of the paint
    // below.
    host.ensured.clear();
    view->grab();
    QCoreApplication::processEvents();
    // Each entry is the element's id and its file.
    EXPECT_EQ(host.ensured, QStringList{"v=/m/a.mp4"}); // the audio element has no file
    view->grab();
    QCoreApplication::processEvents();
    // A second paint doesn't ask for the same player again.
    EXPECT_EQ(host.ensured.size(), 1);
}

TEST_F(ArtboardViewTest, ImageToolCopiesThePickedFileAndReportsAFailure)
{
    load("[]");
    QStringList failures;
    QObject::connect(view, &ArtboardView::failed, [&](const QString& m) { failures.push_back(m); });
    view->setImagePicker([](QWidget*) { return QStringLiteral("/nowhere/picture.png"); });
    // The key runs the picker and then the copy. The host notes the path, the copy fails, and so
    // no element is added and one message comes out.
    EXPECT_TRUE(key(Qt::Key_I));
    EXPECT_EQ(host.copiedImages, QStringList{"/nowhere/picture.png"});
    EXPECT_EQ(canvas.elementCount(), 0);
    EXPECT_EQ(failures.size(), 1);
    view->setImagePicker([](QWidget*) { return QString(); }); // cancelled
    // The key counts as taken even when the picking is cancelled; no copy is tried, so the list
    // keeps its single entry.
    EXPECT_TRUE(key(Qt::Key_I));
    EXPECT_EQ(host.copiedImages.size(), 1);
}
