/*
 * Checks the stage display's painter from its small static helpers up to whole frames. The helpers
 * turn times, counters and weights into text or numbers, place blocks and fit font sizes, and are
 * compared with tables. The pixel tests build a StageViewState, paint it through renderOnly and
 * probe the image at places taken from StagePainter::blockRect, so they follow the painter's own
 * geometry. renderOnly uses a new painter for each picture; one test instead keeps a painter
 * across several slide changes, to show that what it stored earlier doesn't alter the frame.
 */
#include "orbek/render/stage_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cmath>

using namespace orbek;

namespace {

constexpr QSize kSize(800, 450);

// x, y, w and h are fractions of the content area, not pixels. On the 800 x 450 test display that
// area is 776 x 426 after the margin of 12, so w = 0.5 means 388 pixels.
StageBlock block(const QString& type, double x, double y, double w, double h, bool enabled = true)
{
    StageBlock b;
    b.type = type;
    b.enabled = enabled;
    b.x = x;
    b.y = y;
    b.w = w;
    b.h = h;
    return b;
}

// Alpha is left out of the comparison, so a colour constant matches by its red, green and blue
// alone.
bool near(QRgb pixel, quint32 argb, int tolerance = 6)
{
    const QColor a = QColor::fromRgba(pixel);
    const QColor b = QColor::fromRgba(argb);
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int countNear(const QImage& image, const QRect& area, quint32 argb, int tolerance = 6)
{
    int count = 0;
    // Clipping keeps pixel() within range even when a probe area reaches past the image.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (near(image.pixel(x, y), argb, tolerance))
                ++count;
        }
    }
    return count;
}

// The smallest rectangle holding every pixel that isn't the stage background.
QRect drawnBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Compared exactly, without a tolerance, so that even a faint blended pixel outside a
            // panel widens the result.
            if (image.pixel(x, y) != QColor::fromRgba(StagePainter::kBackground).rgba())
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QImage renderOnly(const QList<StageBlock>& blocks, StageViewState state = {})
{
    // Replaces whatever blocks the state came with. The state is passed by value, so the caller's
    // copy keeps its own list.
    state.blocks = blocks;
    StagePainter painter;
    // One fixed format for the results lets tests read pixels and compare whole images in the same
    // way.
    return painter.render(state, kSize).convertToFormat(QImage::Format_ARGB32);
}

// Fills the panels with long or urgent content: a title too long for its strip, a message of two
// lines, and a running timer with 8 seconds left, which counts as critical. The time is fixed so
// that repeated renders give the same clock.
StageViewState busyState()
{
    StageViewState s;
    s.currentContent = "Amazing grace how sweet the sound";
    s.currentBody = "Amazing grace, how sweet the sound\nThat saved a wretch like me";
    s.currentTitle = "Amazing Grace - a very long title that has to be cut off with an ellipsis somewhere";
    s.nextContent = "I once was lost, but now am found\nWas blind, but now I see";
    s.nextTitle = "Amazing Grace";
    s.slideIndex = 2;
    s.totalSlides = 12;
    s.stageMessage = "Wrap up in 5 minutes please\nSecond line of the note";
    s.timerTotal = 300;
    s.timerRemaining = 8;
    s.timerRunning = true;
    s.now = QTime(13, 5, 9);
    return s;
}

} // namespace

TEST(StagePainterFormat, ClockTwelveAndTwentyFourHours)
{
    struct Case
    {
        QTime time;
        bool use24Hour;
        bool twoDigitHour;
        const char* expected;
    };
    // Noon and midnight are the edges of the 12-hour form: hours 0 and 12 both read 12, with AM
    // and PM telling them apart, and 13 reads 1. The 24-hour rows have two-digit hours although
    // twoDigitHour is false, since that flag matters for the 12-hour form.
    const Case cases[] = {
        {QTime(9, 5, 7), true, false, "09:05:07"},
        {QTime(21, 30, 0), true, false, "21:30:00"},
        {QTime(0, 0, 0), true, false, "00:00:00"},
        {QTime(0, 0, 0), false, false, "12:00:00 AM"},
        {QTime(9, 5, 7), false, false, "9:05:07 AM"},
        {QTime(12, 0, 0), false, false, "12:00:00 PM"},
        {QTime(0, 30, 0), false, false, "12:30:00 AM"},
        {QTime(13, 5, 9), false, false, "1:05:09 PM"},
        {QTime(23, 59, 59), false, false, "11:59:59 PM"},
        {QTime(11, 59, 59), false, false, "11:59:59 AM"},
        // The stage feed writes the 12-hour value with two digits.
        {QTime(13, 5, 9), false, true, "01:05:09 PM"},
        {QTime(0, 5, 9), false, true, "12:05:09 AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StagePainter::formatTime(c.time, c.use24Hour, c.twoDigitHour), QString(c.expected))
            << c.time.toString().toStdString() << " 24h=" << c.use24Hour;
    }
}

TEST(StagePainterFormat, TimerCounterAndWeights)
{
    EXPECT_EQ(StagePainter::formatTimer(65), "01:05");
    // Minutes don't roll over into hours: 3600 seconds are 60 minutes, and 6000 give a three-digit
    // 100.
    EXPECT_EQ(StagePainter::formatTimer(3600), "60:00");
    EXPECT_EQ(StagePainter::formatTimer(6000), "100:00");
    // A timer past its end is held at zero and shows no minus sign.
    EXPECT_EQ(StagePainter::formatTimer(-5), "00:00");

    // total, remaining, running
    EXPECT_EQ(StagePainter::timerText(300, 300, false), "05:00");
    // The dashes mean that no timer is set. A total of 60 with nothing left still reads 00:00, and
    // a running timer shows its digits even with a total of 0.
    EXPECT_EQ(StagePainter::timerText(0, 0, false), "--:--");
    EXPECT_EQ(StagePainter::timerText(60, 0, false), "00:00");
    EXPECT_EQ(StagePainter::timerText(0, 5, true), "00:05");

    // The index counts from 0 and the display from 1. Without any slides the dashes appear
    // whatever the index says.
    EXPECT_EQ(StagePainter::slideCounterText(0, 5), "1 / 5");
    EXPECT_EQ(StagePainter::slideCounterText(2, 12), "3 / 12");
    EXPECT_EQ(StagePainter::slideCounterText(4, 0), "- / -");
    // The largest qint64 is 9223372036854775807. Adding 1 to it in that type would overflow, and a
    // wrapped result would begin with a minus sign. The first three digits are the same with or
    // without the 1 added, so the test doesn't depend on how the limit is handled.
    EXPECT_EQ(StagePainter::slideCounterText(std::numeric_limits<qint64>::max(), 1).left(3), "922");

    EXPECT_EQ(StagePainter::resolveFontWeight("bolder"), 900);
    EXPECT_EQ(StagePainter::resolveFontWeight("bold"), 700);
    EXPECT_EQ(StagePainter::resolveFontWeight("normal"), 400);
    // A word it doesn't know falls back to the normal weight.
    EXPECT_EQ(StagePainter::resolveFontWeight("heavy"), 400);
}

TEST(StagePainterFormat, TimerStateBoundaries)
{
    struct Case
    {
        bool running;
        qint64 remaining;
        StageTimerState state;
    };
    // The rows stand on both sides of each limit: 0 and 1, 10 and 11, 30 and 31. A stopped timer
    // is normal whatever is left, so one that was reset to 0 doesn't look expired.
    const Case cases[] = {
        {true, -3, StageTimerState::expired}, {true, 0, StageTimerState::expired},
        {true, 1, StageTimerState::critical}, {true, 10, StageTimerState::critical},
        {true, 11, StageTimerState::warning}, {true, 30, StageTimerState::warning},
        {true, 31, StageTimerState::normal},  {false, 0, StageTimerState::normal},
        {false, 5, StageTimerState::normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StagePainter::timerState(c.running, c.remaining), c.state) << c.running << " " << c.remaining;
}

TEST(StagePainterGeometry, BlockRectsLeaveTheMargin)
{
    const QSizeF size(1920, 1080);
    const QList<StageBlock> blocks = StageLayoutConfig::defaultBlocks();
    // The margin of 12 on each side leaves 1896 x 1056. Half that width is 948 and 0.15 of the
    // height is 158.4. The indexes used here rely on the order of defaultBlocks().
    EXPECT_EQ(StagePainter::blockRect(blocks[0], size), QRectF(12, 12, 948, 158.4));
    EXPECT_EQ(StagePainter::blockRect(blocks[3], size),
              QRectF(12 + 0.6 * 1896, 12 + 0.15 * 1056, 0.4 * 1896, 0.75 * 1056));
    EXPECT_EQ(StagePainter::blockRect(blocks[4], size), QRectF(12, 12 + 0.9 * 1056, 1896, 0.1 * 1056));
}

// Every panel, full or empty, stays inside its block's rectangle and draws something there.
TEST(StagePainterPixels, EachPanelDrawsInsideItsBlock)
{
    const char* types[] = {"clock",        "timer",        "currentSlide", "nextSlide",
                           "stageMessage", "slideCounter", "serviceOrder"};
    // The filled and the untouched state take the panels through both their content and their
    // placeholders.
    for (const StageViewState& state : {busyState(), StageViewState{}}) {
        for (const char* type : types) {
            SCOPED_TRACE(type);
            const StageBlock b = block(type, 0.1, 0.2, 0.5, 0.5);
            const QImage image = renderOnly({b}, state);
            // The block falls on fractions of a pixel: its left edge is 12 + 0.1 x 776 = 89.6.
            // toAlignedRect rounds outwards, to 89 here, so the blended edge pixels count as
            // inside.
            const QRect expected = StagePainter::blockRect(b, kSize).toAlignedRect();
            const QRect drawn = drawnBounds(image);
            ASSERT_FALSE(drawn.isEmpty());
            EXPECT_TRUE(expected.contains(drawn))
                << "drawn " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
            // The panel covers its block, not a corner of it.
            EXPECT_GE(drawn.width(), expected.width() - 2);
            // The slack of 2 allows for edge pixels so faint that they equal the background.
            EXPECT_GE(drawn.height(), expected.height() - 2);
        }
    }
}

TEST(StagePainterPixels, DisabledAndUnknownBlocksDrawNothing)
{
    QList<StageBlock> blocks = StageLayoutConfig::defaultBlocks();
    for (StageBlock& b : blocks)
        b.enabled = false;
    // Enabled and as large as the content area, so nothing but its unknown type can keep it from
    // being drawn.
    blocks.append(block("lyricsTicker", 0, 0, 1, 1));
    blocks.append(block("clock", 0.2, 0.2, 0.0, 0.5)); // no width
    blocks.append(block("clock", 0.2, 0.2, -0.3, 0.5));
    blocks.append(block("clock", 1.5, 0.2, 0.3, 0.3)); // beyond the display
    // The busy state makes sure that the empty picture comes from the blocks and not from a lack
    // of content.
    EXPECT_TRUE(drawnBounds(renderOnly(blocks, busyState())).isEmpty());
}

TEST(StagePainterPixels, DefaultLayoutShowsFivePanelsInTheirPlaces)
{
    // Needs the untouched state: a message or a timer about to run out would give its panel
    // another fill than kPanel.
    const QImage image = renderOnly(StageLayoutConfig::defaultBlocks());
    for (const StageBlock& b : StageLayoutConfig::defaultBlocks()) {
        const QRectF r = StagePainter::blockRect(b, kSize);
        // A point just inside the panel's lower-left corner, clear of the rounding and the contents.
        const QPoint inside(qRound(r.left() + 6), qRound(r.bottom() - 6));
        const bool isPanel = near(image.pixel(inside), StagePainter::kPanel, 2);
        if (b.enabled) {
            EXPECT_TRUE(isPanel) << b.type.toStdString();
        }
    }
}

TEST(StagePainterPixels, LaterBlocksDrawOverEarlierOnes)
{
    // An expired timer has a dark red fill of its own. That makes the two panels distinguishable
    // although they cover the same rectangle.
    StageViewState expired;
    expired.timerTotal = 60;
    expired.timerRemaining = 0;
    expired.timerRunning = true;
    const StageBlock clock = block("clock", 0, 0, 1, 1);
    const StageBlock timer = block("timer", 0, 0, 1, 1);
    // Well inside the panels, which span x 12 to 788 and y 12 to 438, and so clear of their
    // borders.
    const QPoint probe(30, 400);
    EXPECT_TRUE(near(renderOnly({clock, timer}, expired).pixel(probe), 0xFF1A0000, 2));
    EXPECT_TRUE(near(renderOnly({timer, clock}, expired).pixel(probe), StagePainter::kPanel, 2));
}

TEST(StagePainterPixels, BlockMayReachPastTheContentArea)
{
    // The right edge works out at 12 + 1.3 x 776 = 1020.8, far beyond the 800 pixels of the
    // display. The block is cut by the display and not pulled back into the content area.
    const StageBlock clock = block("clock", 0.8, 0.3, 0.5, 0.4);
    const QImage image = renderOnly({clock});
    // The content area ends 12 px before the right edge; the panel goes on to the display's edge.
    const int y = qRound(StagePainter::blockRect(clock, kSize).bottom()) - 5;
    EXPECT_TRUE(near(image.pixel(kSize.width() - 3, y), StagePainter::kPanel, 2));
}

TEST(StagePainterPixels, TimerColoursFollowItsState)
{
    struct Case
    {
        qint64 total;
        qint64 remaining;
        bool running;
        quint32 text;
        quint32 background;
        quint32 border;
        bool dot;
    };
    // The rows with 25, 10 and 0 seconds left on a running timer show warning, critical and
    // expired. Warning changes the text colour and keeps the ordinary panel, while the other two
    // change fill and border as well. The stopped timer at 0 must look like one that was never
    // started.
    const Case cases[] = {
        {300, 300, false, 0xFFFFFFFF, StagePainter::kPanel, StagePainter::kPanelBorder, false},
        {60, 25, true, 0xFFFFAB00, StagePainter::kPanel, StagePainter::kPanelBorder, true},
        {60, 10, true, 0xFFFF5722, 0xFF1A0A00, 0xFF8B4000, true},
        {60, 0, true, 0xFFFF1744, 0xFF1A0000, 0xFF8B0000, true},
        {60, 0, false, 0xFFFFFFFF, StagePainter::kPanel, StagePainter::kPanelBorder, false},
        {0, 0, false, 0xFFFFFFFF, StagePainter::kPanel, StagePainter::kPanelBorder, false},
    };
    const StageBlock timer = block("timer", 0.25, 0, 0.5, 0.5); // whole pixels: 206, 12, 388 x 213
    // Whole pixels matter because the border is read from a single pixel and compared within 2. An
    // edge at a fraction would blend it with the background.
    const QRect r = StagePainter::blockRect(timer, kSize).toAlignedRect();
    // Leaves out the top 40 rows, so the dot beside the caption can't be counted as part of the
    // digits.
    const QRect value(r.left() + 10, r.top() + 40, r.width() - 20, r.height() - 50);
    const QRect captionRow(r.left() + 10, r.top() + 6, r.width() - 20, 18);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << "/" << c.remaining << " running " << c.running);
        StageViewState s;
        s.timerTotal = c.total;
        s.timerRemaining = c.remaining;
        s.timerRunning = c.running;
        const QImage image = renderOnly({timer}, s);
        EXPECT_TRUE(near(image.pixel(r.left() + 5, r.bottom() - 5), c.background, 2));
        // bottom() is the last row inside the rectangle, which is the border line itself.
        EXPECT_TRUE(near(image.pixel(r.left() + r.width() / 2, r.bottom()), c.border, 2));
        EXPECT_GT(countNear(image, value, c.text, 8), 100);
        // The dot in the state colour sits beside the caption only while running.
        const bool dotDrawn = countNear(image, captionRow, c.text, 8) > 4;
        EXPECT_EQ(dotDrawn, c.dot);
    }
}

TEST(StagePainterPixels, MessageShownAndCleared)
{
    const StageBlock message = block("stageMessage", 0, 0.5, 1, 0.5); // whole pixels: 12, 225, 776 x 213
    const QRect r = StagePainter::blockRect(message, kSize).toAlignedRect();
    StageViewState s;
    s.stageMessage = "Please wrap up";
    QImage image = renderOnly({message}, s);
    EXPECT_TRUE(near(image.pixel(r.left() + r.width() / 2, r.top()), StagePainter::kMessageBorder, 2));
    // The second row has the colour too, so the message frame is at least two pixels thick.
    EXPECT_TRUE(near(image.pixel(r.left() + r.width() / 2, r.top() + 1), StagePainter::kMessageBorder, 2));
    EXPECT_TRUE(near(image.pixel(r.right() - 5, r.bottom() - 5), StagePainter::kMessagePanel, 2));
    EXPECT_GT(countNear(image, r, StagePainter::kMessageText, 8), 200);
    EXPECT_EQ(countNear(image, r, StagePainter::kPlaceholder, 4), 0);

    s.stageMessage.clear();
    image = renderOnly({message}, s);
    EXPECT_TRUE(near(image.pixel(r.right() - 5, r.bottom() - 5), StagePainter::kPanel, 2));
    EXPECT_TRUE(near(image.pixel(r.left() + r.width() / 2, r.top()), StagePainter::kPanelBorder, 2));
    // The wide tolerance of 30 makes this stricter: even dimmed remains of the old message text
    // would be counted.
    EXPECT_EQ(countNear(image, r, StagePainter::kMessageText, 30), 0);
    EXPECT_GT(countNear(image, r, StagePainter::kPlaceholder, 4), 50); // icon and "No stage message"

    // Blanks are a message: the yellow frame, no placeholder.
    s.stageMessage = "   ";
    image = renderOnly({message}, s);
    EXPECT_TRUE(near(image.pixel(r.right() - 5, r.bottom() - 5), StagePainter::kMessagePanel, 2));
    EXPECT_EQ(countNear(image, r, StagePainter::kPlaceholder, 4), 0);

    // Half-way through the frame's animation the fill lies between the two looks.
    s.stageMessage = "Please wrap up";
    // Until now the frame followed from whether there was a message. A value set here takes its
    // place, with 0 for the ordinary look and 1 for the message look.
    s.messageFrame = 0.5;
    image = renderOnly({message}, s);
    const QColor mid = QColor::fromRgba(image.pixel(r.right() - 5, r.bottom() - 5));
    // Red goes from 0x14 to 0x1A, so the middle is (20 + 26) / 2 = 23. Blue goes from 0x14 to 0,
    // so it is 10.
    EXPECT_NEAR(mid.red(), (0x14 + 0x1A) / 2, 2);
    EXPECT_NEAR(mid.blue(), 0x14 / 2, 2);
}

TEST(StagePainterPixels, SlidePanelsShowTheirTextOrPlaceholder)
{
    const StageBlock current = block("currentSlide", 0, 0, 0.5, 1);
    const StageBlock next = block("nextSlide", 0.5, 0, 0.5, 1);
    const QRect cr = StagePainter::blockRect(current, kSize).toAlignedRect();
    const QRect nr = StagePainter::blockRect(next, kSize).toAlignedRect();
    // Skips the header strip at the top and the frame at the other sides, so that titles and
    // accents don't enter the counts.
    const QRect cText = cr.adjusted(12, 40, -12, -12);
    const QRect nText = nr.adjusted(12, 40, -12, -12);

    StageViewState empty;
    QImage image = renderOnly({current, next}, empty);
    // Slide text is white and the placeholders are grey, so any white here would be text from a
    // slide that isn't there.
    EXPECT_EQ(countNear(image, cText, 0xFFFFFFFF, 30), 0);
    EXPECT_GT(countNear(image, cText, 0xFF444444, 4), 5);  // "No slide active"
    EXPECT_GT(countNear(image, nText, 0xFF444444, 4), 5);  // "No next slide"
    // The icon's grey 0x33 and the text's grey 0x44 are 17 apart per channel, so with a tolerance
    // of 4 no pixel counts for both.
    EXPECT_GT(countNear(image, cText, 0xFF333333, 4), 20); // its icon

    StageViewState s;
    s.currentContent = "Blessed assurance";
    s.nextContent = "Jesus is mine";
    image = renderOnly({current, next}, s);
    EXPECT_GT(countNear(image, cText, 0xFFFFFFFF, 30), 500);
    EXPECT_GT(countNear(image, nText, 0xFFFFFFFF, 30), 500);
    // The header strips carry the accent colours.
    EXPECT_GT(countNear(image, QRect(cr.left(), cr.top(), cr.width(), 20), StagePainter::kCurrentAccent, 8), 5);
    EXPECT_GT(countNear(image, QRect(nr.left(), nr.top(), nr.width(), 20), StagePainter::kNextAccent, 8), 5);
}

// A slide change as the stage window paints it: a painter that drew the previous frame, drew the
// next slides ahead in idle time and repaints only the slide panels gives exactly the picture a
// fresh painter draws whole.
TEST(StagePainterPixels, DrawnAheadAndPartlyRepaintedFramesMatchAFreshOne)
{
    const QSize size(1920, 1080);
    const QString verses[] = {"Amazing grace, how sweet the sound\nthat saved a wretch like me",
                              "I once was lost, but now am found\nwas blind, but now I see",
                              "'Twas grace that taught my heart to fear\nand grace my fears relieved",
                              "Through many dangers, toils and snares\nI have already come"};
    // Describes slide i with the next two behind it; past the last verse these are empty strings.
    // The clock time is the same for every slide, because panels outside the repainted region
    // would otherwise differ from the fresh picture.
    const auto stateAt = [&](int i) {
        StageViewState s;
        s.now = QTime(9, 15, 0);
        s.currentContent = verses[i];
        s.nextContent = i + 1 < 4 ? verses[i + 1] : QString();
        s.upcomingContent = i + 2 < 4 ? verses[i + 2] : QString();
        s.slideIndex = i;
        s.totalSlides = 4;
        return s;
    };
    // Lives through the whole loop, so anything it stored for one slide is still there for the
    // later ones. That is what the comparison with a new painter puts to the test.
    StagePainter warm;
    // The pixels start undefined. The first paint has no clip and has to cover the entire frame,
    // as the later ones touch no more than the slide panels.
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    {
        // The braces end the painter before the frame is used again; an image must not be read
        // while a painter is still active on it.
        QPainter p(&frame);
        warm.paint(p, QSizeF(size), stateAt(0));
    }
    int shown = 0;
    for (const int i : {1, 2, 1, 0, 1}) { // Next, Next, Previous, Previous, Next
        // Gets the state still on display, as happens in idle time before a change. On a step
        // back, say from slide 2 to 1, the slide wanted is neither next nor upcoming in that
        // state, so the painter must cope with what it didn't prepare.
        warm.prepareNext(QSizeF(size), stateAt(shown));
        shown = i;
        const StageViewState state = stateAt(i);
        QRegion dirty;
        for (const StageBlock& b : state.blocks) {
            const auto type = b.knownType();
            // These four kinds depend on which slide is shown; the clock, timer and message stay
            // as they are. The outward rounding takes in the blended edge pixels, which would
            // otherwise keep traces of the old frame.
            if (b.enabled && (type == StageBlockType::currentSlide || type == StageBlockType::nextSlide ||
                              type == StageBlockType::slideCounter || type == StageBlockType::serviceOrder))
                dirty += StagePainter::blockRect(b, QSizeF(size)).toAlignedRect();
        }
        {
            QPainter p(&frame);
            // The clip is the exact union of the panels, while the rectangle passed to paint is
            // merely their bounding box and may include other panels. The clip keeps those from
            // being painted a second time, which would darken or thicken their blended edges.
            p.setClipRegion(dirty);
            warm.paint(p, QSizeF(size), state, QRectF(dirty.boundingRect()));
        }
        StagePainter fresh;
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&expected);
            fresh.paint(p, QSizeF(size), state);
        }
        // Compared pixel for pixel, so a stored text that is put down slightly shifted fails as
        // well.
        EXPECT_EQ(frame, expected) << "after the change to slide " << i;
    }
}

// A painter that scales draws the text itself; the picture agrees with the unscaled one.
TEST(StagePainterPixels, AScaledPainterStillShowsTheSlideText)
{
    const StageBlock current = block("currentSlide", 0, 0, 1, 1);
    StageViewState s;
    s.blocks = {current};
    s.currentContent = "Blessed assurance";
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        p.scale(0.5, 0.5);
        StagePainter painter;
        // The logical size is 1600 x 900, which the scale of 0.5 brings back to the image's 800 x
        // 450.
        painter.paint(p, QSizeF(kSize) * 2, s);
    }
    const QRect text = StagePainter::blockRect(current, kSize).toAlignedRect().adjusted(12, 40, -12, -12);
    EXPECT_GT(countNear(image, text, 0xFFFFFFFF, 30), 500);
}

TEST(StagePainterPixels, CurrentPanelPrefersTheBody)
{
    const StageBlock current = block("currentSlide", 0, 0, 1, 1);
    auto state = [](const char* content, const char* body) {
        StageViewState s;
        s.currentContent = content;
        s.currentBody = body;
        return s;
    };
    EXPECT_EQ(renderOnly({current}, state("Other words", "Holy, holy, holy")),
              renderOnly({current}, state("", "Holy, holy, holy")));
    // With an empty body the content takes its place and gives the same picture. The last
    // comparison makes sure that the words matter at all; without it, panels that drew no text
    // would pass the first two.
    EXPECT_EQ(renderOnly({current}, state("Holy, holy, holy", "")),
              renderOnly({current}, state("", "Holy, holy, holy")));
    EXPECT_NE(renderOnly({current}, state("Other words", "Holy, holy, holy")),
              renderOnly({current}, state("Other words", "")));
}

// A reference walk without the shortcut over sizes whose one line can't fit.
static double plainFit(const QString& text, const QSizeF& area, double start, int weight)
{
    double size = start;
    // The text may use 0.9 of the width and 0.95 of the height. The loop ends at the first size
    // that fits or once the size is 14 or less, whether or not the text fits then.
    while (size > 14) {
        if (StagePainter::slideTextHeight(text, 0.9 * area.width(), size, weight) > 0.95 * area.height())
            size -= 2;
        else
            break;
    }
    return size;
}

TEST(StagePainterFit, SlideTextShrinksInStepsOfTwoAndStopsAtFourteen)
{
    const QString verse = "Amazing grace, how sweet the sound\nThat saved a wretch like me\nI once was lost, but now "
                          "am found\nWas blind, but now I see";
    struct Case
    {
        QString text;
        QSizeF area;
        double start;
    };
    // An area 5 high holds no line even at 14, so "Amen" goes all the way from 150 down to 14 in
    // 68 steps. The 800 letters without a blank give no place to break between words.
    const Case cases[] = {
        {"Amen", QSizeF(1100, 760), 200},
        {verse, QSizeF(1100, 760), 200},
        {verse, QSizeF(400, 300), 200},
        {verse, QSizeF(300, 40), 200},
        {verse, QSizeF(1100, 760), 300},
        {"Amen", QSizeF(100, 5), 150},
        {QString(800, 'x'), QSizeF(600, 400), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.left(10).toStdString() << " " << c.area.width() << "x"
                                        << c.area.height() << " from " << c.start);
        const double size = StagePainter::fitSlideTextSize(c.text, c.area, c.start, 700);
        // Exact comparison is fine here, because whole numbers reduced by 2 stay exact in a
        // double.
        EXPECT_EQ(size, plainFit(c.text, c.area, c.start, 700));
        EXPECT_EQ(std::fmod(c.start - size, 2.0), 0.0);
        // The loop takes its last step from any size above 14, so a start at an odd number would
        // end with 15 to 13.
        EXPECT_GE(size, 13.0);
        // At 14 and below the walk stops regardless of the height, so a fit can be demanded only
        // above that.
        if (size > 14) {
            EXPECT_LE(StagePainter::slideTextHeight(c.text, 0.9 * c.area.width(), size, 700), 0.95 * c.area.height());
        }
        // One step larger must be too high, which shows that the text wasn't shrunk further than
        // needed. A size equal to the start has no larger step to try.
        if (size + 2 <= c.start) {
            EXPECT_GT(StagePainter::slideTextHeight(c.text, 0.9 * c.area.width(), size + 2, 700),
                      0.95 * c.area.height());
        }
    }
    // A start below 14 is used as it is.
    EXPECT_EQ(StagePainter::fitSlideTextSize(verse, QSizeF(50, 10), 10, 700), 10);
}

TEST(StagePainterFit, AbsurdSizesAndPlacesStillRender)
{
    StageViewState s = busyState();
    QList<StageBlock> blocks;
    for (const char* type : {"clock", "timer", "currentSlide", "nextSlide", "stageMessage", "slideCounter"}) {
        StageBlock b = block(type, 0, 0, 1, 1);
        b.fontSize = 1e9;
        blocks.append(b);
        // append stored a copy of the block, so changing b now leaves the one with the huge font
        // as it was.
        b.fontSize = -4;
        blocks.append(b);
    }
    // Starts far left of the display and ends far right of it. Neither edge can be held in an int,
    // so a direct conversion to pixels would be undefined.
    blocks.append(block("clock", -1e300, 0, 1e301, 1));
    blocks.append(block("currentSlide", 0, 0, 1e300, 1e300));
    const QImage image = renderOnly(blocks, s);
    // The picture's content isn't judged; what counts is that rendering comes to an end and
    // returns an image.
    EXPECT_FALSE(image.isNull());
}
