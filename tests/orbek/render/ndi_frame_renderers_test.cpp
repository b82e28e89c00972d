/*
 * Checks how pictures become BGRA frames for the NDI senders, when the scheduler draws them, and
 * what the slide and stage renderers put in them. A scheduler test sets the target sizes, requests
 * a frame and waits for idle; prepare copies the state, a worker runs the returned drawing, and
 * the finished set comes back through frameReady. Several slide tests skip that path, call the
 * static draw and read single pixels of the converted frame. Results of a request may be read
 * after the wait, since the request returns before the drawing starts.
 */
#include "orbek/render/ndi_frame.h"
#include "orbek/render/ndi_slide_frame_renderer.h"
#include "orbek/render/stage_ndi_frame_renderer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>

using namespace orbek;

namespace {

// The colour of one pixel of a BGRA frame.
QColor pixel(const NdiFrame& frame, int x, int y)
{
    // Rows are packed, so in a frame 3 wide the pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20.
    // The position is not checked and must lie inside the frame.
    const auto* p =
        reinterpret_cast<const uchar*>(frame.bgra.constData()) + (qsizetype(y) * frame.size.width() + x) * 4;
    return QColor(p[2], p[1], p[0], p[3]);
}

// The tolerance holds for each colour channel on its own, while alpha has to match exactly.
bool near(const QColor& c, const QColor& want, int tolerance = 30)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance && c.alpha() == want.alpha();
}

bool allOpaque(const NdiFrame& frame)
{
    // Byte 3 is the first pixel's alpha, and each step of 4 lands on the next one. An empty frame
    // passes, as no byte is looked at.
    for (qsizetype i = 3; i < frame.bgra.size(); i += 4) {
        if (uchar(frame.bgra[i]) != 255)
            return false;
    }
    return true;
}

NdiFrame frameOf(const QImage& image)
{
    return NdiFrame{image.size(), ndi::toBgra(image)};
}

QImage solid(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A scheduler whose drawing a test controls: it can hold the worker, fail, or record its thread.
class TestScheduler : public NdiFrameScheduler
{
public:
    TestScheduler() : NdiFrameScheduler("[Test] ")
    {
        // With this object as the context, the set is appended in the scheduler's own thread even
        // when the signal comes from the worker, so the tests read the list without a lock.
        connect(this, &NdiFrameScheduler::frameReady, this, [this](const NdiFrameSet& set) { delivered.append(set); });
    }

    QList<QSize> sizes{QSize(8, 4)};
    QColor state = Qt::red; // "the live state", read when a frame starts
    int prepared = 0;
    bool holdWorker = false;
    bool fail = false;
    // The handshake with a held worker: it releases "entered" once its drawing has begun, then
    // blocks until the test releases "release".
    QSemaphore entered, release;
    // Atomic because the drawing sets it on the worker while the test reads it from its own
    // thread.
    std::atomic<bool> drewOnWorker{false};
    QList<NdiFrameSet> delivered;

protected:
    // Copies the colour and both switches into the returned drawing, so a test may change the
    // fields while a frame is being drawn without touching that frame.
    Draw prepare() override
    {
        ++prepared;
        const QColor colour = state;
        const bool hold = holdWorker, throws = fail;
        auto* self = this;
        return [=](QImage& target) {
            self->drewOnWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
            // The drawing runs once per target size and takes one permit each time, so a held test
            // with one size needs exactly one release.
            if (hold) {
                self->entered.release();
                self->release.acquire();
            }
            if (throws)
                throw std::runtime_error("drawing failed");
            target.fill(colour);
        };
    }
};

} // namespace

// --- conversion ---

TEST(NdiFrameConversion, GivesPackedBgraWithStraightAlphaTopRowFirst)
{
    struct Case
    {
        const char* what;
        QImage::Format format;
        QColor colour;
        QColor expected;
    };
    const Case cases[] = {
        {"opaque premultiplied", QImage::Format_ARGB32_Premultiplied, QColor(255, 0, 0), QColor(255, 0, 0, 255)},
        {"RGB32 gets alpha 255", QImage::Format_RGB32, QColor(0, 128, 255), QColor(0, 128, 255, 255)},
        {"half transparent is unpremultiplied", QImage::Format_ARGB32_Premultiplied, QColor(200, 100, 50, 128),
         QColor(200, 100, 50, 128)},
        {"other formats are converted", QImage::Format_RGB888, QColor(10, 200, 30), QColor(10, 200, 30, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(3, 2, c.format); // odd width: rows must be packed without padding
        image.fill(c.colour);
        const NdiFrame frame = frameOf(image);
        // 24 bytes for each format, although an RGB888 row of 3 pixels fills 9 bytes and QImage
        // pads it to 12.
        ASSERT_EQ(frame.bgra.size(), 3 * 2 * 4);
        // The tolerance of 2 covers the rounding of premultiplied storage: 200 at alpha 128 is
        // kept as 100, which comes back as about 199.
        EXPECT_TRUE(near(pixel(frame, 2, 1), c.expected, 2)) << pixel(frame, 2, 1).name(QColor::HexArgb).toStdString();
    }

    // A red pixel is the bytes 0, 0, 255, 255; rows run top to bottom.
    QImage twoRows(1, 2, QImage::Format_ARGB32_Premultiplied);
    twoRows.setPixelColor(0, 0, Qt::red);
    twoRows.setPixelColor(0, 1, Qt::blue);
    // The length 8 must be given, because the bytes begin with zeros and would otherwise be taken
    // as an empty string.
    EXPECT_EQ(ndi::toBgra(twoRows), QByteArray("\x00\x00\xff\xff\xff\x00\x00\xff", 8));
    EXPECT_TRUE(ndi::toBgra(QImage()).isEmpty());
}

TEST(NdiFrameConversion, AFramePaintedInPlaceIsBgraAndTranslucentPixelsLoseTheirPremultiplication)
{
    const NdiFrame opaque = ndi::paintFrame(QSize(5, 3), [](QImage& target) { target.fill(QColor(255, 0, 0)); });
    EXPECT_EQ(opaque.size, QSize(5, 3));
    ASSERT_EQ(opaque.bgra.size(), 5 * 3 * 4);
    EXPECT_EQ(opaque.bgra.left(4), QByteArray("\x00\x00\xff\xff", 4));
    EXPECT_TRUE(allOpaque(opaque));

    // One translucent and one opaque pixel in the same frame: the first must be unpremultiplied,
    // the second must come through unchanged.
    const NdiFrame mixed = ndi::paintFrame(QSize(2, 1), [](QImage& target) {
        target.fill(Qt::transparent);
        target.setPixelColor(0, 0, QColor(200, 100, 50, 128));
        target.setPixelColor(1, 0, QColor(0, 0, 255));
    });
    EXPECT_TRUE(near(pixel(mixed, 0, 0), QColor(200, 100, 50, 128), 2));
    EXPECT_EQ(pixel(mixed, 1, 0), QColor(0, 0, 255, 255));
    EXPECT_TRUE(ndi::paintFrame(QSize(0, 4), [](QImage&) {}).bgra.isEmpty());
}

TEST(NdiFrameConversion, EverySenderSizeIsPaintedOnceAtItsOwnSize)
{
    QList<QSize> painted;
    // Five sizes go in and three frames come out: the second 320 x 180 is a duplicate and 0 x 0
    // has nothing to paint. The others keep the order in which they were first named.
    const NdiFrameSet set = ndi::paintFrameSet(
        {QSize(320, 180), QSize(160, 90), QSize(320, 180), QSize(200, 200), QSize(0, 0)}, [&](QImage& target) {
            painted << target.size();
            target.fill(Qt::green);
        });
    EXPECT_EQ(painted, (QList<QSize>{QSize(320, 180), QSize(160, 90), QSize(200, 200)}));
    ASSERT_EQ(set.frames.size(), 3);
    for (const NdiFrame& f : set.frames) {
        EXPECT_EQ(f.bgra.size(), f.size.width() * f.size.height() * 4);
        // The last pixel is read, so a frame filled for a smaller size would be noticed.
        EXPECT_TRUE(near(pixel(f, f.size.width() - 1, f.size.height() - 1), Qt::green));
    }
    EXPECT_EQ(set.frameFor(QSize(160, 90))->size, QSize(160, 90));
    EXPECT_EQ(set.frameFor(QSize(640, 360))->size, QSize(320, 180)); // unknown size: the first frame
    EXPECT_TRUE(ndi::paintFrameSet({}, [](QImage&) {}).isEmpty());
}

// --- scheduling ---

TEST(NdiFrameScheduler, NothingIsDrawnWhileNoSenderRuns)
{
    TestScheduler s;
    s.sizes.clear();
    s.setTargetSizes([&] { return s.sizes; });
    s.requestFrame();
    // Gives a start that is still waiting in the event queue its chance to run; without it the
    // checks below would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.isBusy());
    EXPECT_EQ(s.prepared, 0);
    EXPECT_TRUE(s.delivered.isEmpty());
}

// Requests don't draw at once. The three of them fold into one start, and the state is read at
// that start, so the blue set after the first request is what gets drawn.
TEST(NdiFrameScheduler, ABurstGivesOneFrameOfTheStateWhenItStartsDrawnOffTheUiThread)
{
    TestScheduler s;
    s.setTargetSizes([&] { return s.sizes; });
    s.requestFrame();
    s.state = Qt::blue; // changed after the request, before the frame starts
    s.requestFrame();
    s.requestFrame();
    ASSERT_TRUE(s.waitForIdle(5000));
    EXPECT_EQ(s.prepared, 1);
    ASSERT_EQ(s.delivered.size(), 1);
    EXPECT_TRUE(near(pixel(s.delivered[0].frames[0], 0, 0), Qt::blue));
    EXPECT_EQ(s.delivered[0].frames[0].size, QSize(8, 4));
    EXPECT_TRUE(s.drewOnWorker);
}

TEST(NdiFrameScheduler, WhileAFrameIsDrawnAtMostOneWaitsAndFramesArriveInOrder)
{
    TestScheduler s;
    s.setTargetSizes([&] { return s.sizes; });
    // Has to be set before the request is taken up, because prepare copies the switch into the
    // drawing.
    s.holdWorker = true;
    s.requestFrame();
    // qWaitFor keeps the event loop turning while it polls the semaphore; a blocking acquire here
    // would stop the loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.entered.tryAcquire(); }, 5000)); // first frame is being drawn
    EXPECT_TRUE(s.isRendering());
    // The held drawing has its own copy of the switch and stays blocked. The follow-up frame sees
    // false; with true it would wait for a second release that never comes.
    s.holdWorker = false;
    for (QColor c : {Qt::yellow, Qt::cyan, Qt::magenta}) {
        s.state = c;
        s.requestFrame();
    }
    // The UI thread is free meanwhile: events are handled, nothing more starts.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.prepared, 1);
    // Lets the red frame finish. The three requests made meanwhile leave one frame waiting, so
    // prepare has run 2 times in the end, not 4.
    s.release.release();
    ASSERT_TRUE(s.waitForIdle(5000));
    EXPECT_EQ(s.prepared, 2);
    ASSERT_EQ(s.delivered.size(), 2);
    EXPECT_EQ(s.delivered[0].sequence, 1u);
    EXPECT_EQ(s.delivered[1].sequence, 2u);
    EXPECT_TRUE(near(pixel(s.delivered[0].frames[0], 0, 0), Qt::red));
    EXPECT_TRUE(near(pixel(s.delivered[1].frames[0], 0, 0), Qt::magenta)); // the latest state
}

TEST(NdiFrameScheduler, AFailedDrawingSendsNothingAndTheNextRequestWorks)
{
    TestScheduler s;
    s.setTargetSizes([&] { return s.sizes; });
    s.fail = true;
    s.requestFrame();
    // Reaching idle matters as much as the empty list: an exception in the drawing must not leave
    // the scheduler busy, or later requests would wait forever.
    ASSERT_TRUE(s.waitForIdle(5000));
    EXPECT_TRUE(s.delivered.isEmpty());
    s.fail = false;
    s.requestFrame();
    ASSERT_TRUE(s.waitForIdle(5000));
    EXPECT_EQ(s.delivered.size(), 1);
}

// --- program frames ---

class NdiSlideFrameTest : public ::testing::Test
{
protected:
    QString writeImage(const QString& name, const QImage& image)
    {
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns a path.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    NdiFrame draw(const NdiSlideFrameInput& input, const QSize& size,
                  const NdiSlideFrameRenderer::VideoStillProvider& stills = {})
    {
        // Draws directly in the test's thread, without a scheduler, and shares the fixture's
        // picture cache between calls.
        return frameOf(NdiSlideFrameRenderer::draw(input, size, cache, stills));
    }
    static NdiSlideFrameInput withElements(const char* elements)
    {
        NdiSlideFrameInput input;
        input.slide.elements = Json::parse(elements);
        return input;
    }
    int countNear(const NdiFrame& f, const QRect& area, const QColor& colour)
    {
        int n = 0;
        // QRect's bottom and right are the last row and column inside it, hence <=: a height of
        // 180 from 0 gives rows 0 to 179. The area must lie within the frame.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += near(pixel(f, x, y), colour, 60) ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    ImageCache cache{64 * 1024 * 1024};
};

TEST_F(NdiSlideFrameTest, PlainTextIsBlackOnWhiteAndWhiteOnEveryOtherBackground)
{
    struct Case
    {
        QString background;
        QColor fill;
        QColor text;
    };
    // "off" is expected to look like "black": an opaque black frame and not a transparent one.
    for (const Case& c : {Case{"white", Qt::white, Qt::black}, Case{"black", Qt::black, Qt::white},
                          Case{"off", Qt::black, Qt::white}}) {
        SCOPED_TRACE(c.background.toStdString());
        NdiSlideFrameInput input;
        input.backgroundType = c.background;
        input.slide.content = QStringLiteral("Amazing grace");
        const NdiFrame f = draw(input, QSize(480, 270));
        EXPECT_TRUE(allOpaque(f));
        EXPECT_TRUE(near(pixel(f, 2, 2), c.fill));
        // The area has 240 * 70 = 16800 pixels; 50 in the text's colour are enough to show that
        // letters are there without depending on the font.
        EXPECT_GT(countNear(f, QRect(120, 100, 240, 70), c.text), 50); // text in the middle
    }
}

TEST_F(NdiSlideFrameTest, ElementsScaleWithTheFrameAndAnInvisibleOnlyListDrawsNothing)
{
    const QString red = writeImage("red.png", solid(QSize(40, 40), Qt::red));
    const std::string elements = R"json([{"id":"elem_1","type":"image","imagePath":")json" + red.toStdString() +
                                 R"json(","px":960,"py":540,"sw":480,"sh":270}])json";
    // 1280 x 720: the box 960,540 480x270 of the artboard is 640,360 320x180 of the frame.
    const NdiFrame f = draw(withElements(elements.c_str()), QSize(1280, 720));
    // The scale is 1280 / 1920 = 2/3, which puts the box's middle at 800,450. The next three
    // points lie just inside its top left corner, just outside it, and just past its bottom right
    // corner at 960,540. Red at 645 also shows that the square picture fills the wide box.
    EXPECT_TRUE(near(pixel(f, 800, 450), Qt::red));
    EXPECT_TRUE(near(pixel(f, 645, 365), Qt::red));
    EXPECT_TRUE(near(pixel(f, 630, 350), Qt::black));
    EXPECT_TRUE(near(pixel(f, 965, 545), Qt::black));

    // The list isn't empty, so the plain content must not step in for it even though its one
    // element is hidden.
    NdiSlideFrameInput hidden = withElements(R"json([{"type":"text","content":"Hidden","isVisible":false}])json");
    hidden.slide.content = QStringLiteral("Not drawn either");
    const NdiFrame blank = draw(hidden, QSize(320, 180));
    EXPECT_EQ(countNear(blank, QRect(0, 0, 320, 180), Qt::black), 320 * 180);
}

TEST_F(NdiSlideFrameTest, ABackgroundImageCoversTheFrameAndAMissingOneLeavesThePlainColour)
{
    // Wider than 16:9: covering cuts the sides off, so the yellow edges leave the frame.
    QImage wide = solid(QSize(400, 100), Qt::yellow);
    {
        // The painter lives in its own block so that it has finished with the picture before the
        // picture is saved.
        QPainter p(&wide);
        p.fillRect(QRect(40, 0, 320, 100), Qt::blue);
    }
    NdiSlideFrameInput input;
    input.backgroundType = QStringLiteral("image");
    input.backgroundPath = writeImage("wide.png", wide);
    // Covering 320 x 180 with 400 x 100 scales by 1.8 to 720 x 180 and cuts 200 pixels from each
    // side. That is about 111 pixels of the source, well beyond its yellow strips of 40.
    const NdiFrame f = draw(input, QSize(320, 180));
    for (QPoint p : {QPoint(1, 90), QPoint(318, 90), QPoint(160, 1), QPoint(160, 178)})
        EXPECT_TRUE(near(pixel(f, p.x(), p.y()), Qt::blue)) << p.x() << "," << p.y();
    EXPECT_TRUE(allOpaque(f));

    input.backgroundPath = dir.filePath("gone.png");
    EXPECT_TRUE(near(pixel(draw(input, QSize(320, 180)), 160, 90), Qt::black));
    // The path to the missing picture is still set here; a plain background type ignores it.
    input.backgroundType = QStringLiteral("white");
    EXPECT_TRUE(near(pixel(draw(input, QSize(320, 180)), 160, 90), Qt::white));
}

TEST_F(NdiSlideFrameTest, AVideoBackgroundAndAVideoElementShowTheirStills)
{
    const QString still = writeImage("still.png", solid(QSize(192, 108), Qt::darkCyan));
    NdiSlideFrameInput input;
    input.backgroundType = QStringLiteral("video");
    input.backgroundPath = QStringLiteral("/media/worship loop.mp4");
    QStringList asked;
    // The provider stands in for the step that makes a still from a video. It notes the paths it
    // is asked for, so the test sees that the background's path arrives unchanged and is asked for
    // once.
    const NdiFrame f = draw(input, QSize(320, 180), [&](const QString& video) {
        asked << video;
        return still;
    });
    EXPECT_EQ(asked, QStringList{input.backgroundPath});
    EXPECT_TRUE(near(pixel(f, 160, 90), Qt::darkCyan));

    // No still (missing video, ffmpeg failure): black.
    EXPECT_TRUE(
        near(pixel(draw(input, QSize(320, 180), [](const QString&) { return QString(); }), 160, 90), Qt::black));

    // A video element shows the still of its own video, fitted in its box.
    const QString video = writeImage("clip.png", solid(QSize(8, 8), Qt::black)); // any existing file
    // At 320 x 180 the scale is 1/6, so this box covers the top left 160 x 90. The points checked
    // below are its middle and the middle of the opposite quarter.
    const std::string elements = R"json([{"id":"elem_3","type":"video","imagePath":")json" + video.toStdString() +
                                 R"json(","px":0,"py":0,"sw":960,"sh":540}])json";
    // Emptied so that the background's earlier question doesn't count for the element.
    asked.clear();
    const NdiFrame withElement = draw(withElements(elements.c_str()), QSize(320, 180), [&](const QString& v) {
        asked << v;
        return still;
    });
    EXPECT_EQ(asked, QStringList{video});
    EXPECT_TRUE(near(pixel(withElement, 80, 45), Qt::darkCyan));
    EXPECT_TRUE(near(pixel(withElement, 240, 135), Qt::black));
}

TEST_F(NdiSlideFrameTest, TheRendererDrawsTheLiveStateAtTheFirstSenderSizeWithABoundedCache)
{
    NdiSlideFrameRenderer renderer;
    EXPECT_EQ(renderer.imageCache().maxBytes(), NdiSlideFrameRenderer::kDefaultCacheBytes);
    QList<QSize> sizes{QSize(640, 360), QSize(200, 200)};
    NdiSlideFrameInput live;
    live.backgroundType = QStringLiteral("image");
    live.backgroundPath = writeImage("bg.png", solid(QSize(64, 36), Qt::darkGreen));
    // Sizes and source are handed over as functions that read the locals by reference, so the
    // renderer asks for them anew instead of holding a copy from setup.
    renderer.setTargetSizes([&] { return sizes; });
    renderer.setSource([&] { return live; });
    QList<NdiFrameSet> frames;
    QObject::connect(&renderer, &NdiFrameScheduler::frameReady, [&](const NdiFrameSet& s) { frames << s; });

    renderer.requestFrame();
    ASSERT_TRUE(renderer.waitForIdle(10000));
    ASSERT_EQ(frames.size(), 1);
    ASSERT_EQ(frames[0].frames.size(), 2);
    EXPECT_EQ(frames[0].frames[0].size, QSize(640, 360));
    EXPECT_EQ(frames[0].frames[1].size, QSize(200, 200));
    // The square feed is drawn at its own shape: the background covers all of it.
    EXPECT_TRUE(near(pixel(frames[0].frames[1], 2, 2), Qt::darkGreen));
    EXPECT_TRUE(near(pixel(frames[0].frames[1], 100, 100), Qt::darkGreen));
    // Checked after a picture has been drawn at two sizes.
    EXPECT_LE(renderer.imageCache().usedBytes(), renderer.imageCache().maxBytes());
}

// The largest difference of one channel between two frames of the same size.
int largestDifference(const NdiFrame& a, const NdiFrame& b)
{
    int largest = 0;
    // The casts to uchar are needed where char is signed: 0xFF would count as -1 and differ from 0
    // by 1 instead of 255. The shorter frame sets the length, so unequal sizes are not reported.
    for (qsizetype i = 0; i < std::min(a.bgra.size(), b.bgra.size()); ++i)
        largest = std::max(largest, std::abs(int(uchar(a.bgra[i])) - int(uchar(b.bgra[i]))));
    return largest;
}

TEST_F(NdiSlideFrameTest, NeighboursAreDrawnAheadAndTheirFramesMatchFreshDrawings)
{
    const auto lyric = [](const char* text) {
        NdiSlideFrameInput input;
        input.slide.elements = Json::array({Json{{"id", "elem_1"}, {"type", "text"}, {"content", text},
                                                  {"px", 160}, {"py", 300}, {"sw", 1600}, {"sh", 400},
                                                  {"fontSize", 90}, {"strokeEnabled", true},
                                                  {"shadowEnabled", true}}});
        input.backgroundType = QStringLiteral("black");
        return input;
    };
    const NdiSlideFrameInput first = lyric("Amazing grace, how sweet the sound");
    const NdiSlideFrameInput second = lyric("That saved a wretch like me");

    NdiSlideFrameRenderer renderer;
    const QList<QSize> sizes{QSize(640, 360), QSize(480, 270)};
    NdiSlideFrameInput live = first;
    // Just the neighbour's slide is announced, without its background; the layer keys below are
    // likewise made from a box and a slide.
    live.ahead = {second.slide};
    renderer.setTargetSizes([&] { return sizes; });
    renderer.setSource([&] { return live; });
    QList<NdiFrameSet> frames;
    QObject::connect(&renderer, &NdiFrameScheduler::frameReady, [&](const NdiFrameSet& s) { frames << s; });

    renderer.requestFrame();
    // Waits for the layers drawn ahead as well; the first frame alone would not prove that they
    // exist.
    ASSERT_TRUE(renderer.waitForAhead(10000));
    for (const QSize& size : sizes) {
        // Layers are kept per pixel size of the slide's box, so two sender sizes need two layers
        // of the same slide.
        const QSize box = NdiSlideFrameRenderer::slideBox(size).size().toSize();
        EXPECT_TRUE(renderer.layerCache().contains(SlideLayerCache::keyOf(box, second.slide))) << size.width();
    }

    // Stepping to the neighbour takes its finished layer: the frames are those of a fresh drawing.
    live = second;
    renderer.requestFrame();
    ASSERT_TRUE(renderer.waitForIdle(10000));
    // One set per request: drawing ahead fills the cache but sends no frame of its own.
    ASSERT_EQ(frames.size(), 2);
    for (int i = 0; i < sizes.size(); ++i) {
        const NdiFrame fresh = draw(second, sizes[i]);
        // A channel may differ by 2 of 255, which leaves room for rounding when a kept layer is
        // put onto the background.
        EXPECT_LE(largestDifference(frames[1].frames[i], fresh), 2) << sizes[i].width();
    }

    // A slide with a video element is drawn every time (its still may change), never kept.
    NdiSlideFrameInput video = lyric("x");
    video.slide.elements.push_back(Json{{"type", "video"}, {"imagePath", "/media/clip.mp4"}});
    // An empty key marks a slide that has no place in the cache.
    EXPECT_TRUE(SlideLayerCache::keyOf(QSize(640, 360), video.slide).isEmpty());
}

// --- stage frames ---

TEST(StageNdiFrame, DrawsTheStageDisplayAtTheFirstStageSenderSize)
{
    StageNdiFrameRenderer renderer;
    StageViewState state;
    state.stageMessage = QStringLiteral("Wrap up please");
    // A fixed time keeps the drawing independent of the clock.
    state.now = QTime(13, 5, 9);
    renderer.setTargetSizes([] { return QList<QSize>{QSize(960, 540)}; });
    renderer.setSource([&] { return state; });
    QList<NdiFrameSet> frames;
    QObject::connect(&renderer, &NdiFrameScheduler::frameReady, [&](const NdiFrameSet& s) { frames << s; });

    renderer.requestFrame();
    ASSERT_TRUE(renderer.waitForIdle(10000));
    ASSERT_EQ(frames.size(), 1);
    const NdiFrame& f = frames[0].frames[0];
    EXPECT_EQ(f.size, QSize(960, 540));
    EXPECT_TRUE(allOpaque(f));
    EXPECT_TRUE(near(pixel(f, 3, 3), QColor(0x0A, 0x0A, 0x0A), 3)); // outside every panel
    // The message panel (last tenth of the default layout) shows yellow text.
    int yellow = 0;
    // The last tenth of 540 rows starts at 486, so rows 490 to 534 stay inside the message panel.
    for (int y = 490; y < 535; ++y)
        for (int x = 12; x < 948; ++x)
            yellow += near(pixel(f, x, y), QColor(0xFF, 0xD6, 0x00), 50) ? 1 : 0;
    EXPECT_GT(yellow, 100);

    // The same area without a message must hold no yellow at all, which shows that the count above
    // came from the text and that nothing is left over from the earlier frame.
    state.stageMessage.clear();
    renderer.requestFrame();
    ASSERT_TRUE(renderer.waitForIdle(10000));
    ASSERT_EQ(frames.size(), 2);
    yellow = 0;
    for (int y = 490; y < 535; ++y)
        for (int x = 12; x < 948; ++x)
            yellow += near(pixel(frames[1].frames[0], x, y), QColor(0xFF, 0xD6, 0x00), 50) ? 1 : 0;
    EXPECT_EQ(yellow, 0);
}
