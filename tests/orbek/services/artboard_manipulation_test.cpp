// Geometry of the artboard and the manipulation state machine, driven by synthetic pointer input.
#include "orbek/services/artboard_test_host.h"
#include "orbek/services/presentation/artboard_manipulator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbek;
using namespace orbek::artboard;
using orbek::test::ArtboardTestHost;

namespace {

// A view of 2000 x 1160 fits the canvas at zoom 1 with 40 all round: canvas (x, y) is view (x + 40, y + 40).
const QSizeF kView(2000, 1160);
QPointF v(double x, double y)
{
    return QPointF(x + 40, y + 40);
}

CanvasElement area(const QString& id, double x, double y, double w, double h)
{
    return CanvasElement(id, true, QPointF(x, y), QSizeF(w, h));
}

Json map(const CanvasElement& e)
{
    return e.toMap();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

TEST(ArtboardGeometry, FitAndWheelZoom)
{
    EXPECT_NEAR(fitZoom(QSizeF(1000, 700)), 920.0 / 1920, 1e-12);
    EXPECT_EQ(std::lround(fitZoom(QSizeF(1000, 700)) * 100), 48);
    EXPECT_EQ(fitZoom(QSizeF(300, 200)), 0.2);
    struct Case
    {
        double zoom, delta, expected;
    };
    for (const Case& c :
         {Case{0.2, 120, 0.2}, Case{3.0, -120, 3.0}, Case{1.0, -120, 1.1}, Case{1.0, 120, 0.9}, Case{1.0, 0, 1.1}})
        EXPECT_NEAR(zoomAfterWheel(c.zoom, c.delta), c.expected, 1e-12) << c.zoom << " " << c.delta;
}

TEST(ArtboardGeometry, ViewAndCanvasMapBothWays)
{
    Viewport vp{0.5, QPointF(30, -20), QSizeF(1000, 700)};
    // The canvas centre sits at the view centre shifted by the pan.
    EXPECT_EQ(vp.toView(QPointF(960, 540)), QPointF(530, 330));
    EXPECT_EQ(vp.toView(QPointF(0, 0)), QPointF(50, 60));
    EXPECT_EQ(vp.toCanvas(QPointF(50, 60)), QPointF(0, 0));
    EXPECT_EQ(vp.canvasToView().map(QPointF(1920, 1080)), vp.toView(QPointF(1920, 1080)));
}

TEST(ArtboardGeometry, SnapRotateAndWordRanges)
{
    EXPECT_EQ(snap(19.9, true), 0);
    EXPECT_EQ(snap(20, true), 40);
    EXPECT_EQ(snap(-20, true), -40);
    EXPECT_EQ(snap(19.9, false), 19.9);
    EXPECT_EQ(rotatePoint(QPointF(5, 7), QPointF(0, 0), 0), QPointF(5, 7));
    const QPointF turned = rotatePoint(QPointF(10, 0), QPointF(0, 0), 90);
    EXPECT_NEAR(turned.x(), 0, 1e-6);
    EXPECT_NEAR(turned.y(), 10, 1e-6); // clockwise on screen

    const QString text = QStringLiteral("hello  world");
    EXPECT_EQ(wordRangeAt(text, 12), std::make_pair(qint64(7), qint64(12))); // just after the last letter
    EXPECT_EQ(wordRangeAt(text, 6), std::make_pair(qint64(6), qint64(6)));   // between the two spaces
    EXPECT_EQ(wordRangeAt(text, 2), std::make_pair(qint64(0), qint64(5)));
}

TEST(ArtboardGeometry, RotationFollowsThePointerAndSnapsWithShift)
{
    const QPointF c(0, 0);
    auto at = [](double degrees) {
        const double a = degrees * kPi / 180;
        return QPointF(100 * std::cos(a), 100 * std::sin(a));
    };
    EXPECT_NEAR(rotationFor(0, 0, at(-30), c, false), 330, 1e-6);
    EXPECT_NEAR(rotationFor(0, 0, at(22), c, true), 15, 1e-9);
    EXPECT_NEAR(rotationFor(0, 0, at(23), c, true), 30, 1e-9);
    EXPECT_NEAR(rotationFor(0, 0, at(7.5), c, true), 15, 1e-9);
    EXPECT_NEAR(rotationFor(350, pointerAngle(at(0), c), at(20), c, false), 10, 1e-6);
}

TEST(ArtboardGeometry, ResizeStepsFollowTheHandleRules)
{
    // Point text at a corner scales its font only.
    CanvasElement point("p", false, QPointF(0, 0), QSizeF(200, 40));
    point.fontSize = 100;
    applyResizeStep(point, Handle::BottomRight, QPointF(10, 10), 5, false, false);
    EXPECT_DOUBLE_EQ(point.fontSize, 110);
    EXPECT_EQ(point.size, QSizeF(200, 40));
    applyResizeStep(point, Handle::BottomRight, QPointF(-400, -400), 5, false, false);
    EXPECT_EQ(point.fontSize, 6);
    // ... and an edge handle turns it into area text.
    applyResizeStep(point, Handle::MiddleRight, QPointF(30, 0), 5, false, false);
    EXPECT_TRUE(point.isAreaText);
    EXPECT_EQ(point.size, QSizeF(230, 40));

    // The minimum size holds the far edge where it was.
    CanvasElement box = area("b", 50, 50, 100, 100);
    applyResizeStep(box, Handle::MiddleLeft, QPointF(90, 0), 1, false, false);
    EXPECT_EQ(box.size.width(), 20);
    EXPECT_EQ(box.position.x(), 50);

    // Alt resizes about the centre.
    box = area("b", 100, 100, 200, 100);
    applyResizeStep(box, Handle::MiddleRight, QPointF(50, 0), 2, false, true);
    EXPECT_EQ(box.size, QSizeF(250, 100));
    EXPECT_EQ(box.position, QPointF(75, 100));

    // Area text at a corner scales its font by the mean growth, unless it fits itself to its box.
    box = area("b", 0, 0, 100, 100);
    box.fontSize = 40;
    applyResizeStep(box, Handle::BottomRight, QPointF(100, 0), 1, false, false);
    EXPECT_DOUBLE_EQ(box.fontSize, 60);
    box.fitToBox = true;
    applyResizeStep(box, Handle::BottomRight, QPointF(100, 0), 1, false, false);
    EXPECT_DOUBLE_EQ(box.fontSize, 60);

    // An image keeps the proportions of the drag's start at a corner, unless Shift is down.
    CanvasElement image = area("i", 100, 100, 400, 200);
    image.type = QStringLiteral("image");
    applyResizeStep(image, Handle::TopLeft, QPointF(-40, 10), 2, false, false);
    EXPECT_EQ(image.size, QSizeF(440, 220));
    EXPECT_EQ(image.position, QPointF(60, 80)); // the bottom edge stays
    applyResizeStep(image, Handle::BottomRight, QPointF(0, 30), 2, true, false);
    EXPECT_EQ(image.size, QSizeF(440, 250));
    EXPECT_EQ(image.fontSize, 72); // images never scale a font

    // Snapping at the end puts every edge on the grid, at least 20 apart.
    box = area("b", 19, 41, 45, 3);
    snapResizedElement(box);
    EXPECT_EQ(box.position, QPointF(0, 40));
    EXPECT_EQ(box.size, QSizeF(80, 20));
}

// ---------------------------------------------------------------------------------------------
// The state machine

class ArtboardManipulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manipulator.setModifierSource([this] { return keys; });
        manipulator.setSpaceHeldSource([this] { return host.spaceHeld; });
        manipulator.setDragThreshold(3);
        manipulator.layout(kView);
        ASSERT_EQ(canvas.viewState().zoom(), 1.0);
    }
    void load(std::vector<Json> maps)
    {
        host.item->slides.clear();
        SlideData slide("s", "", "");
        slide.elements = std::move(maps);
        host.addSlide(std::move(slide));
        canvas.loadSlideToCanvas(*host.slide("s"));
    }
    void drag(const QPointF& from, const QPointF& to, int steps = 4)
    {
        manipulator.press(from);
        for (int i = 1; i <= steps; ++i)
            manipulator.move(from + (to - from) * (double(i) / steps));
        manipulator.release(to);
    }
    void click(const QPointF& at)
    {
        manipulator.press(at);
        manipulator.release(at);
    }

    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    ArtboardManipulator manipulator{host.board};
    Qt::KeyboardModifiers keys = Qt::NoModifier;
};

TEST_F(ArtboardManipulation, HitTestIsHalfOpenTopmostAndVisibleOnly)
{
    CanvasElement hidden = area("hidden", 0, 0, 1920, 1080);
    hidden.isVisible = false;
    load({map(area("low", 100, 100, 200, 100)), map(area("high", 250, 150, 100, 100)), map(hidden)});
    EXPECT_EQ(manipulator.hitTestElement(QPointF(100, 100))->id, "low");
    EXPECT_EQ(manipulator.hitTestElement(QPointF(299.9, 149.9))->id, "low");
    EXPECT_EQ(manipulator.hitTestElement(QPointF(99.9, 150)), nullptr);
    EXPECT_EQ(manipulator.hitTestElement(QPointF(350, 200)), nullptr); // right edge of "high"
    EXPECT_EQ(manipulator.hitTestElement(QPointF(260, 250)), nullptr); // bottom edge
    EXPECT_EQ(manipulator.hitTestElement(QPointF(270, 160))->id, "high");

    click(v(270, 160));
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{"high"});
    click(v(1500, 900)); // only the hidden element is there
    EXPECT_TRUE(canvas.selectedElementIds().isEmpty());
}

TEST_F(ArtboardManipulation, MarqueeSelectsOverlappingVisibleElementsNotTouchingOnes)
{
    CanvasElement hidden = area("hidden", 300, 300, 50, 50);
    hidden.isVisible = false;
    load({map(area("a", 100, 100, 100, 100)), map(area("b", 400, 100, 100, 100)), map(hidden),
          map(area("touch", 600, 100, 100, 100))});
    drag(v(50, 50), v(600, 400)); // reaches b, ends exactly on touch's left edge
    EXPECT_EQ(canvas.selectedElementIds(), (QStringList{"a", "b"}));
    EXPECT_FALSE(manipulator.isMarqueeSelecting());
    EXPECT_FALSE(manipulator.marqueeRect());
    EXPECT_EQ(canvas.undoDepth(), 0);
}

TEST_F(ArtboardManipulation, ADragOnARotatedElementOutsideItsUnturnedBoundsIsAMarquee)
{
    CanvasElement turned = area("t", 800, 500, 400, 40);
    turned.rotation = 90; // now stands upright around (1000, 520)
    load({map(turned)});
    const QPointF outside(1000, 650); // on the turned element, outside its stored box
    EXPECT_EQ(manipulator.elementUnder(outside)->id, "t");
    EXPECT_EQ(manipulator.hitTestElement(outside), nullptr);
    manipulator.press(v(1000, 650));
    manipulator.move(v(1010, 700));
    EXPECT_TRUE(manipulator.isMarqueeSelecting());
    manipulator.release(v(1010, 700));
    EXPECT_EQ(canvas.elementAt(0)->position, QPointF(800, 500));
    // A click there still selects it: the element takes clicks on its turned box.
    click(v(1000, 650));
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{"t"});
}

TEST_F(ArtboardManipulation, MovesFollowThePointerAtTheZoomAndSnapAtTheEnd)
{
    load({map(area("a", 100, 100, 100, 100)), map(area("b", 400, 100, 100, 100))});
    canvas.viewState().setZoom(0.5);
    const Viewport vp = manipulator.viewport();
    drag(vp.toView(QPointF(150, 150)), vp.toView(QPointF(150, 150)) + QPointF(30, 10));
    EXPECT_EQ(canvas.element("a")->position, QPointF(160, 120));
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{"a"});
    EXPECT_EQ(canvas.undoDepth(), 1);
    EXPECT_EQ(host.slide("s")->elements[0]["px"], 160.0); // saved at the end
    EXPECT_EQ(host.autoSaves, 1);

    // Two selected: no handles, a drag on either moves both.
    canvas.setSelection({"a", "b"});
    EXPECT_FALSE(manipulator.handlesShownFor(*canvas.element("a")));
    canvas.viewState().setSnapToGrid(true);
    const QPointF start = manipulator.viewport().toView(QPointF(450, 150));
    drag(start, start + QPointF(-90 * 0.5, 0));                  // 90 canvas units left
    EXPECT_EQ(canvas.element("b")->position, QPointF(320, 120)); // 310 -> 320
    EXPECT_EQ(canvas.element("a")->position, QPointF(80, 120));  // 70 -> 80
}

TEST_F(ArtboardManipulation, AltDragMovesCopiesAndOneUndoTakesThemAway)
{
    load({map(area("a", 100, 100, 100, 100))});
    keys = Qt::AltModifier;
    drag(v(150, 150), v(350, 150));
    keys = Qt::NoModifier;
    ASSERT_EQ(canvas.elementCount(), 2);
    const CanvasElement* copy = canvas.elementAt(1);
    EXPECT_EQ(canvas.element("a")->position, QPointF(100, 100));
    EXPECT_EQ(copy->position, QPointF(300, 100));
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{copy->id});
    EXPECT_FALSE(manipulator.isAltDuplicating());
    EXPECT_TRUE(manipulator.duplicatedElementIds().isEmpty());
    canvas.undo();
    ASSERT_EQ(canvas.elementCount(), 1);
    EXPECT_EQ(canvas.elementAt(0)->position, QPointF(100, 100));
}

TEST_F(ArtboardManipulation, HandlesResizeAndRotateTheSingleSelectedElement)
{
    CanvasElement image = area("img", 100, 100, 400, 200);
    image.type = QStringLiteral("image");
    load({map(image)});
    click(v(300, 200));
    ASSERT_TRUE(manipulator.handlesShownFor(*canvas.element("img")));

    // The br handle sits on the corner (500, 300); the br rotation handle 14 further out, and where
    // the two overlap (from the corner outwards) the rotation handle takes the pointer.
    EXPECT_EQ(manipulator.targetAt(v(495, 295)).kind, ArtboardManipulator::TargetKind::ResizeHandle);
    EXPECT_EQ(manipulator.targetAt(v(500, 300)).kind, ArtboardManipulator::TargetKind::RotationHandle);
    EXPECT_EQ(manipulator.targetAt(v(514, 314)).kind, ArtboardManipulator::TargetKind::RotationHandle);
    EXPECT_EQ(manipulator.cursorAt(v(500, 200)), Qt::SizeHorCursor);

    drag(v(495, 295), v(535, 295)); // proportions kept: 440 x 220
    EXPECT_EQ(canvas.element("img")->size, QSizeF(440, 220));
    EXPECT_EQ(manipulator.resizeAspectRatio(), 2.0);
    EXPECT_EQ(canvas.undoDepth(), 1);

    // Rotation about the frame centre (320, 210): from the tr handle, a quarter turn clockwise, with Shift.
    const QPointF centre(320, 210);
    const QPointF handle = rotationHandlePoint(QRectF(100, 100, 440, 220), Handle::TopRight, 0);
    const QPointF offset = handle - centre;
    keys = Qt::ShiftModifier;
    manipulator.press(v(handle.x(), handle.y()));
    const QPointF turned = centre + QPointF(-offset.y(), offset.x()) * 1.0; // 90 degrees on
    manipulator.move(v(handle.x(), handle.y()) + QPointF(5, 5));
    EXPECT_TRUE(manipulator.isRotating());
    manipulator.move(v(turned.x(), turned.y()));
    manipulator.release(v(turned.x(), turned.y()));
    keys = Qt::NoModifier;
    EXPECT_DOUBLE_EQ(canvas.element("img")->rotation, 90);
    EXPECT_FALSE(manipulator.isRotating());
    EXPECT_EQ(canvas.undoDepth(), 2);

    // While the image is edited (crop mode) its handles are gone.
    manipulator.doubleClick(v(320, 210));
    EXPECT_TRUE(canvas.element("img")->isCropping);
    EXPECT_FALSE(manipulator.handlesShownFor(*canvas.element("img")));
    manipulator.release(v(320, 210));
    click(v(1800, 1000)); // empty canvas ends crop mode
    EXPECT_FALSE(canvas.element("img")->isCropping);
}

TEST_F(ArtboardManipulation, TextToolClicksAndBoxesMakeTextElements)
{
    load({map(area("a", 100, 100, 300, 100))});
    QSignalSpy editing(&manipulator, &ArtboardManipulator::textEditingRequested);
    canvas.viewState().setTool(ArtboardTool::Text);
    drag(v(1000, 500), v(1010, 540)); // 10 wide: nothing
    EXPECT_EQ(canvas.elementCount(), 1);
    EXPECT_EQ(canvas.viewState().tool(), ArtboardTool::Text);
    drag(v(1000, 500), v(1011, 511));
    ASSERT_EQ(canvas.elementCount(), 2);
    EXPECT_TRUE(canvas.elementAt(1)->isAreaText);
    EXPECT_EQ(canvas.elementAt(1)->size, QSizeF(11, 11));
    EXPECT_EQ(canvas.viewState().tool(), ArtboardTool::Cursor);

    canvas.viewState().setTool(ArtboardTool::Text);
    click(v(1500, 800));
    ASSERT_EQ(canvas.elementCount(), 3);
    EXPECT_FALSE(canvas.elementAt(2)->isAreaText);
    EXPECT_EQ(canvas.elementAt(2)->position, QPointF(1500, 800));

    // A text-tool click on a text element opens its field.
    canvas.deselectAll();
    canvas.viewState().setTool(ArtboardTool::Text);
    click(v(150, 150));
    EXPECT_EQ(canvas.editingElementId(), "a");
    ASSERT_EQ(editing.size(), 3);
    EXPECT_EQ(editing.last().at(0).toString(), "a");
    EXPECT_FALSE(editing.last().at(1).toBool());
}

TEST_F(ArtboardManipulation, DoubleClickOpensTheFieldAtTheWordAndAPressOutsideClosesIt)
{
    CanvasElement text = area("t", 100, 100, 400, 100);
    text.content = QStringLiteral("hello world");
    load({map(text)});
    QSignalSpy editing(&manipulator, &ArtboardManipulator::textEditingRequested);
    manipulator.doubleClick(v(130, 160));
    manipulator.release(v(130, 160));
    EXPECT_EQ(canvas.editingElementId(), "t");
    EXPECT_EQ(manipulator.lastDoubleTapPosition(), QPointF(30, 60));
    ASSERT_EQ(editing.size(), 1);
    EXPECT_TRUE(editing.first().at(1).toBool());
    EXPECT_FALSE(manipulator.handlesShownFor(*canvas.element("t")));

    // While text is edited, a drag on it is no move.
    canvas.textController("t")->setText("hello world!");
    manipulator.press(v(1500, 900));
    EXPECT_FALSE(canvas.editingElementId());
    EXPECT_EQ(canvas.element("t")->content, "hello world!"); // committed
    manipulator.release(v(1500, 900));
}

TEST_F(ArtboardManipulation, HandToolAndSpacePanAndElementsIgnoreThePointer)
{
    load({map(area("a", 100, 100, 300, 100))});
    canvas.viewState().setTool(ArtboardTool::Hand);
    EXPECT_EQ(manipulator.cursorAt(v(150, 150)), Qt::OpenHandCursor);
    click(v(150, 150));
    EXPECT_TRUE(canvas.selectedElementIds().isEmpty());
    drag(v(150, 150), v(250, 180));
    EXPECT_EQ(canvas.viewState().panOffset(), QPointF(100, 30));
    EXPECT_FALSE(canvas.viewState().isPanning());
    EXPECT_EQ(canvas.elementAt(0)->position, QPointF(100, 100));

    canvas.viewState().setTool(ArtboardTool::Cursor);
    host.spaceHeld = true;
    manipulator.press(v(150, 150));
    manipulator.move(v(160, 150));
    EXPECT_TRUE(canvas.viewState().isPanning());
    EXPECT_EQ(manipulator.cursorAt(v(160, 150)), Qt::ClosedHandCursor);
    host.spaceHeld = false; // a pan goes on until the button is released
    manipulator.move(v(170, 150));
    manipulator.release(v(170, 150));
    EXPECT_EQ(canvas.viewState().panOffset(), QPointF(120, 30));
    EXPECT_EQ(manipulator.cursorAt(v(300, 300)), Qt::ArrowCursor);
}

TEST_F(ArtboardManipulation, RightClickSelectsTheElementAloneAndAsksForItsMenu)
{
    load({map(area("a", 100, 100, 100, 100)), map(area("b", 300, 100, 100, 100))});
    canvas.setSelection({"a"});
    QSignalSpy menu(&manipulator, &ArtboardManipulator::contextMenuRequested);
    manipulator.press(v(350, 150), Qt::RightButton);
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{"b"});
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu.first().at(0).toString(), "b");
    canvas.cutElement(); // the menu's "Cut" then cuts that element
    EXPECT_EQ(canvas.elementCount(), 1);
    EXPECT_EQ(canvas.elementAt(0)->id, "a");
}

TEST_F(ArtboardManipulation, WheelZoomKeepsThePan)
{
    canvas.viewState().setPanOffset(QPointF(10, 20));
    manipulator.wheel(-120);
    EXPECT_NEAR(canvas.viewState().zoom(), 1.1, 1e-12);
    EXPECT_EQ(canvas.viewState().panOffset(), QPointF(10, 20));
    canvas.viewState().resetZoom();
    manipulator.layout(QSizeF(1000, 700));
    EXPECT_NEAR(canvas.viewState().zoom(), 920.0 / 1920, 1e-12);
    EXPECT_EQ(canvas.viewState().panOffset(), QPointF());
    manipulator.layout(QSizeF(2000, 1160)); // the fit is not repeated
    EXPECT_NEAR(canvas.viewState().zoom(), 920.0 / 1920, 1e-12);
}
