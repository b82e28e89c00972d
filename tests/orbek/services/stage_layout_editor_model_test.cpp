// The stage layout editor's working copy: snapping moves and resizes with their carried-over
// movement, the limits that keep blocks on the stage, and the properties of the selected block.
#include "orbek/services/stage_layout_editor_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace orbek;
using Handle = StageLayoutEditorModel::Handle;

namespace {

// Finds the first block of a type, or -1 if there is none. The tests use the result as an index
// without checking it, so the type has to be in the layout; for a second block of the same type
// this is no help.
int indexOf(const StageLayoutEditorModel& model, const QString& type)
{
    for (int i = 0; i < model.config().blocks.size(); ++i)
        if (model.config().blocks[i].type == type)
            return i;
    return -1;
}

TEST(StageLayoutEditorModelTest, SnapGoesToTheNearestFivePercent)
{
    struct Case
    {
        double in;
        double out;
    };
    // 0.375 lies halfway between 0.35 and 0.4, and halves go away from zero, as -0.025 to -0.05
    // shows too. The negative result also shows that snap() does not limit a value to the stage.
    const Case cases[] = {{0.37, 0.35},    {0.375, 0.4}, {0.024, 0.0}, {0.025, 0.05},
                          {-0.025, -0.05}, {1.01, 1.0},  {0.15, 0.15}};
    // EXPECT_EQ compares doubles exactly, so a result that is merely close fails. Computing 3 *
    // 0.05, for instance, would miss 0.15 by the last bit.
    for (const Case& c : cases)
        EXPECT_EQ(StageLayoutEditorModel::snap(c.in), c.out) << c.in;
    // Exactly the numbers a layout is written with, not 0.15000000000000002.
    EXPECT_EQ(StageLayoutEditorModel::snap(0.15 + 1e-12), 0.15);
}

TEST(StageLayoutEditorModelTest, DragMovesInSnappedStepsAndStopsAtTheEdges)
{
    StageLayoutEditorModel model{StageLayoutConfig()};
    const int current = indexOf(model, "currentSlide"); // 0, 0.15, 0.6 x 0.75
    model.beginDrag();
    // The return value tells whether the block moved, not whether the movement was taken in: the
    // 0.02 is kept, and the next 0.01 makes it 0.03, which is nearer to 0.05 than to 0.
    EXPECT_FALSE(model.moveBy(current, 0.02, 0)) << "within 2.5 % nothing moves";
    EXPECT_TRUE(model.moveBy(current, 0.01, 0)) << "the movement accumulated";
    EXPECT_EQ(model.config().blocks[current].x, 0.05);
    // The pointer went 0.03 and the block 0.05, so -0.02 is left over. Without this remainder the
    // block would drift away from the pointer during a long drag.
    EXPECT_NEAR(model.dragAccumX(), -0.02, 1e-12) << "what the snap did not use is kept";

    // Past the right edge: held at 1 - w, and back only once the pointer returns past that point.
    model.moveBy(current, 0.6, 0);
    // The pointer asks for 0.05 - 0.02 + 0.6 = 0.63, but a block 0.6 wide can go no further than
    // 0.4.
    EXPECT_EQ(model.config().blocks[current].x, 0.4);
    // The pointer now stands for 0.43, then for 0.39, which still snaps to 0.4, and at last for
    // 0.37, which snaps to 0.35.
    EXPECT_FALSE(model.moveBy(current, -0.2, 0)) << "still beyond where it stopped";
    EXPECT_FALSE(model.moveBy(current, -0.04, 0)) << "back where it stopped";
    EXPECT_TRUE(model.moveBy(current, -0.02, 0));
    EXPECT_EQ(model.config().blocks[current].x, 0.35);
    model.endDrag();
    // The remainder belongs to one drag and must not leak into the next.
    EXPECT_EQ(model.dragAccumX(), 0);

    // A stored position off the grid jumps onto it with the first movement.
    StageLayoutConfig stored;
    stored.blocks[0].x = 0.37;
    StageLayoutEditorModel offGrid(stored);
    offGrid.beginDrag();
    // 0.371 is nearest to 0.35, so the block goes left although the pointer went right.
    EXPECT_TRUE(offGrid.moveBy(0, 0.001, 0));
    EXPECT_EQ(offGrid.config().blocks[0].x, 0.35);
}

TEST(StageLayoutEditorModelTest, HandlesResizeOnTheGridWithinTenPercentAndTheStage)
{
    StageLayoutEditorModel model{StageLayoutConfig()};
    const int clock = indexOf(model, "clock"); // 0, 0, 0.5 x 0.15
    model.select(clock);
    model.beginDrag();
    // The handle asks for a left edge at 0.9, but the right edge is fixed at 0.5 and the width may
    // not fall below 0.1, so the left edge ends at 0.4.
    model.resizeBy(Handle::l, 0.9, 0);
    // This refers to the block inside the model, so the expectations after later gestures read its
    // new values without fetching it again.
    const StageBlock& b = model.config().blocks[clock];
    EXPECT_EQ(b.x, 0.4);
    EXPECT_EQ(b.w, 0.1) << "the left handle stops at 10 % wide";
    EXPECT_DOUBLE_EQ(b.x + b.w, 0.5) << "the right edge stays";
    model.endDrag();

    model.beginDrag();
    // The top left corner stays at 0.4, 0, which leaves a size of 0.6 x 1.0 when the other two
    // edges reach the stage's limits.
    model.resizeBy(Handle::br, 2, 2);
    EXPECT_DOUBLE_EQ(b.x + b.w, 1.0);
    EXPECT_DOUBLE_EQ(b.y + b.h, 1.0) << "both edges stop at the stage's edges";
    EXPECT_EQ(b.w, 0.6);
    EXPECT_EQ(b.h, 1.0);
    model.endDrag();

    model.beginDrag();
    model.resizeBy(Handle::t, 0, 0.5);
    EXPECT_EQ(b.y, 0.5);
    EXPECT_EQ(b.h, 0.5) << "the bottom edge stays";
    EXPECT_EQ(StageLayoutEditorModel::sizeText(b), QString::fromUtf8("60% × 50%"));
    // A run of zeros would betray a number such as 0.15000000000000002, written because a computed
    // edge or size was not rounded.
    EXPECT_EQ(model.config().toJsonString().contains("0000000"), false) << "no arithmetic noise is stored";
}

TEST(StageLayoutEditorModelTest, StoredBlocksBeyondTheEditorsRangesStayWellDefined)
{
    StageLayoutConfig stored;
    stored.blocks[0].x = 0.95;
    stored.blocks[0].w = 1.4; // wider than the stage
    stored.blocks[0].h = 0.05;
    StageLayoutEditorModel model(stored);
    model.select(0);
    model.beginDrag();
    // With a width of 1.4 the upper limit for x, 1 - w, is -0.4 and lies below the lower limit 0.
    // The lower limit has to win, or the block would be pushed off the left side.
    EXPECT_TRUE(model.moveBy(0, 0.1, 0.1));
    EXPECT_EQ(model.config().blocks[0].x, 0.0) << "a block wider than the stage goes to its left edge";
    // The handles act one after another within the same drag, so each starts from the block the
    // one before it left, and the size must be in range after each of them.
    for (Handle h : StageLayoutEditorModel::kHandles) {
        model.resizeBy(h, 0.3, -0.3);
        const StageBlock& b = model.config().blocks[0];
        EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.w) && std::isfinite(b.y) && std::isfinite(b.h));
        EXPECT_GE(b.w, 0.1);
        EXPECT_LE(b.w, 1.0);
        EXPECT_GE(b.h, 0.1);
        EXPECT_LE(b.h, 1.0);
    }
    // NaN differs from every number, itself included, so simply comparing the old with the new
    // position would report a move here.
    EXPECT_FALSE(model.moveBy(0, std::nan(""), 0));
}

TEST(StageLayoutEditorModelTest, TwoBlocksOfOneTypeAreSelectedAndDraggedSeparately)
{
    StageLayoutConfig stored = StageLayoutConfig::fromJsonString(
        R"({"blocks": [{"type": "clock", "x": 0.0, "y": 0.0, "w": 0.3, "h": 0.2},
                       {"type": "clock", "x": 0.5, "y": 0.5, "w": 0.3, "h": 0.2}], "use24Hour": true})");
    StageLayoutEditorModel model(stored);
    const QRectF canvas(0, 0, 1600, 900);
    // The point lies at 0.625, 0.556 of the canvas, inside the second clock and outside the first.
    // The hit is an index because the type would not tell the two apart.
    const int hit = model.blockAt(QPointF(1000, 500), canvas);
    EXPECT_EQ(hit, 1);
    model.select(hit);
    model.beginDrag();
    EXPECT_TRUE(model.moveBy(hit, -0.1, 0));
    EXPECT_EQ(model.config().blocks[1].x, 0.4) << "the block under the pointer moved";
    EXPECT_EQ(model.config().blocks[0].x, 0.0) << "not the first of its type";
}

TEST(StageLayoutEditorModelTest, CanvasHitsFollowDrawingOrderAndHandlesComeFirst)
{
    StageLayoutEditorModel model{StageLayoutConfig()};
    const QRectF canvas = StageLayoutEditorModel::canvasRect(QSizeF(1000, 700));
    // The canvas is 16:9: a width of 1000 gives a height of 562.5, and the rest of the 700 is
    // split evenly above and below.
    EXPECT_EQ(canvas, QRectF(0, (700 - 562.5) / 2, 1000, 562.5));
    const QPointF onNext(canvas.left() + 0.8 * canvas.width(), canvas.top() + 0.5 * canvas.height());
    EXPECT_EQ(model.blockAt(onNext, canvas), indexOf(model, "nextSlide")) << "service order is disabled";

    // The same point is tested before and after. A disabled block takes no hits, so enabling this
    // one is enough to change the answer.
    const int order = indexOf(model, "serviceOrder");
    model.setEnabled(order, true);
    EXPECT_EQ(model.blockAt(onNext, canvas), order) << "enabled, it lies over the next slide and takes the pointer";

    model.select(indexOf(model, "clock"));
    const QRectF clockRect = StageLayoutEditorModel::blockRect(model.config().blocks[0], canvas);
    // Two pixels inside the corner still count as the handle, while the middle of the block
    // belongs to none.
    EXPECT_EQ(model.handleAt(clockRect.bottomRight() - QPointF(2, 2), canvas), Handle::br);
    EXPECT_EQ(model.handleAt(clockRect.center(), canvas), std::nullopt);
    model.setEnabled(0, false);
    EXPECT_EQ(model.handleAt(clockRect.bottomRight() - QPointF(2, 2), canvas), std::nullopt)
        << "a disabled block is not on the canvas";
    EXPECT_EQ(model.selectedIndex(), 0) << "and stays selected";
}

TEST(StageLayoutEditorModelTest, PropertiesAndResetChangeOnlyTheCopy)
{
    const StageLayoutConfig live;
    StageLayoutEditorModel model(live);
    model.select(0);
    // The size is limited to 3.0 when it is set, so an excessive value never reaches the layout.
    // Font size and weight go to the selected block, the clock format to the whole layout.
    model.setFontSize(5);
    EXPECT_EQ(model.selectedBlock()->fontSize, 3.0);
    model.setFontSize(0.45);
    model.setFontWeight("bolder");
    model.setUse24Hour(false);
    EXPECT_EQ(model.selectedBlock()->fontSize, 0.45);
    EXPECT_EQ(model.selectedBlock()->fontWeight, "bolder");
    EXPECT_FALSE(model.config().use24Hour);
    EXPECT_EQ(live, StageLayoutConfig()) << "the live layout is untouched";

    EXPECT_EQ(StageLayoutEditorModel::fontSliderValue(4.2), 3.0);
    EXPECT_EQ(StageLayoutEditorModel::percentText(0.456), "46%");

    // A reset puts back the default layout and drops the selection too.
    model.reset();
    EXPECT_EQ(model.config(), StageLayoutConfig());
    EXPECT_FALSE(model.selectedIndex());
}

TEST(StageLayoutEditorModelTest, RandomGesturesKeepEveryBlockOnTheGridAndTheStage)
{
    // Many drags of random blocks and handles from the default layout: whatever the pointer does,
    // edges stay on multiples of 5 %, blocks stay on the stage and keep at least 10 %.
    std::mt19937 random(20240317);
    // Twelve moves of up to 0.2 add up to as much as 2.4 stage widths, so many drags run far past
    // the edges and have to be held there.
    std::uniform_real_distribution<double> step(-0.2, 0.2);
    StageLayoutEditorModel model{StageLayoutConfig()};
    // Multiples of 5 % become whole numbers when multiplied by 20; the small tolerance allows for
    // binary fractions.
    const auto onGrid = [](double v) { return std::abs(v * 20 - std::round(v * 20)) < 1e-9; };
    for (int drag = 0; drag < 400; ++drag) {
        const int index = int(random() % model.config().blocks.size());
        // resizeBy() takes no index and works on the selected block, so the selection must come
        // before the gesture.
        model.select(index);
        model.beginDrag();
        const bool resize = random() % 2 == 0;
        const auto handle = StageLayoutEditorModel::kHandles[random() % StageLayoutEditorModel::kHandles.size()];
        for (int move = 0; move < 12; ++move) {
            if (resize)
                model.resizeBy(handle, step(random), step(random));
            else
                model.moveBy(index, step(random), step(random));
        }
        model.endDrag();
        for (const StageBlock& b : model.config().blocks) {
            ASSERT_TRUE(onGrid(b.x) && onGrid(b.y) && onGrid(b.w) && onGrid(b.h)) << b.type.toStdString();
            ASSERT_GE(b.x, 0);
            ASSERT_GE(b.y, 0);
            // x and w are each rounded on their own, so their sum may exceed 1 by the last bit.
            ASSERT_LE(b.x + b.w, 1 + 1e-9);
            ASSERT_LE(b.y + b.h, 1 + 1e-9);
            ASSERT_GE(b.w, 0.1 - 1e-9);
            ASSERT_GE(b.h, 0.1 - 1e-9);
        }
    }
    // And what is written reads back the same.
    EXPECT_EQ(StageLayoutConfig::fromJsonString(model.config().toJsonString()), model.config());
}

} // namespace
