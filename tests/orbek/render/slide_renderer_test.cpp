/*
 * Draws slides built from JSON element maps into images and judges the result by its pixels. A
 * test passes its maps through slideOf to the renderer, then measures the image with bounding
 * boxes, colour counts or single probe points. The fixture gives each test a new image cache,
 * renderer and folder with two pictures, so nothing cached passes from one test to the next. Glyph
 * shapes depend on the installed fonts, which is why text is checked with ranges and tolerances
 * instead of stored pictures. The last test uses the image cache directly, without a renderer.
 */
#include "orbek/render/slide_renderer.h"

#include "support/image_checks.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

using namespace orbek;

namespace {

// Renders are made at the artboard's own size unless a test says otherwise, so artboard units are pixels.
const QSize kFull(1920, 1080);

Json parse(const char* text)
{
    return Json::parse(text);
}

// Leaves the other fields at their defaults; a test that needs plain content as well sets it
// afterwards.
SlideContent slideOf(const Json& elements)
{
    SlideContent slide;
    slide.elements = elements;
    return slide;
}

using test::countPixels;

// The limits leave a gap on purpose wide enough for blended edge pixels: a grey of 128 is neither
// white nor black, so the counts take in the solid parts of a glyph.
bool isWhite(QColor c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}
// With no background given the target is black, so in these tests black stands for "nothing drawn
// here".
bool isBlack(QColor c)
{
    return c.red() < 30 && c.green() < 30 && c.blue() < 30;
}
bool isRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
bool notBlack(QColor c)
{
    return !isBlack(c);
}

// The bounding box of the pixels that match within area.
QRect inkBounds(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match = notBlack)
{
    // Stays a null rectangle when no pixel matches, so isValid() on the result answers whether
    // anything was drawn at all.
    QRect bounds;
    // Clipping to the image keeps pixelColor within range. QRect's right() and bottom() name the
    // last column and row inside, hence the <= in the loops.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Compares channel by channel and leaves alpha out. The default of 12 allows for colours shifted a
// little by scaling a picture.
bool near(QColor c, QColor want, int tolerance = 12)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}

class SlideRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder or pictures.
        ASSERT_TRUE(dir.isValid());
        // 200 x 100, four quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
        QImage quads(200, 100, QImage::Format_RGB32);
        // A new QImage has undefined pixels. The four fills of 100 x 50 cover all of its 200 x
        // 100, so no clearing is needed.
        QPainter p(&quads);
        p.fillRect(0, 0, 100, 50, Qt::red);
        p.fillRect(100, 0, 100, 50, Qt::green);
        p.fillRect(0, 50, 100, 50, Qt::blue);
        p.fillRect(100, 50, 100, 50, Qt::yellow);
        // p lives until the end of SetUp, so painting is ended by hand before the image is read
        // for saving.
        p.end();
        quadsPath = dir.filePath("quads.png");
        ASSERT_TRUE(quads.save(quadsPath));

        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(Qt::red);
        redPath = dir.filePath("red.png");
        ASSERT_TRUE(red.save(redPath));
    }

    // An image element map over the given box with extra keys merged in.
    Json imageMap(const QString& path, double px, double py, double sw, double sh, const Json& extra = Json::object())
    {
        Json map = {{"id", "img"}, {"type", "image"}, {"px", px},          {"py", py},
                    {"sw", sw},    {"sh", sh},        {"isVisible", true}, {"imagePath", path.toStdString()}};
        // The extra keys are written last and therefore win over the common ones: {"rotation", 90}
        // adds a key, while an "isVisible" in extra would replace the true set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            map[it.key()] = it.value();
        return map;
    }

    // Must stay declared before renderer, which holds a pointer to it: members are built in this
    // order and destroyed in reverse, so the cache outlives its user.
    ImageCache cache;
    SlideRenderer renderer{&cache};
    QTemporaryDir dir;
    QString quadsPath;
    QString redPath;
};

TEST_F(SlideRendererTest, AreaTextIsDrawnInsideItsBoxWithItsAlignment)
{
    struct Case
    {
        const char* align;
        // where the ink's horizontal middle lies, as a fraction of the box width
        double expectedMiddle;
    };
    // 0.15 and 0.85 are not compared as numbers. They pick the branch below: under 0.5 the ink
    // must start within 15 pixels of the left edge, over 0.5 it must end within 15 of the right
    // edge. The last row shows that an unknown value is drawn like "center".
    const Case cases[] = {{"left", 0.15}, {"center", 0.5}, {"right", 0.85}, {"anything else centres", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        Json map = parse(R"json({"id":"t1","type":"text","px":200,"py":300,"sw":1200,"sh":300,
            "content":"Amazing","isAreaText":true,"fontSize":96,"textColor":4294967295})json");
        map["textAlign"] = c.align;
        const QImage image = renderer.render(kFull, slideOf(Json::array({map})));
        const QRect box(200, 300, 1200, 300);
        // Measured over the whole image and not just the box; otherwise ink outside the box would
        // be cut off here and the containment check could not fail.
        const QRect ink = inkBounds(image, image.rect());
        ASSERT_TRUE(ink.isValid());
        EXPECT_TRUE(box.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        // Vertically centred in the box.
        EXPECT_NEAR(ink.center().y(), box.center().y(), 20);
        // The box starts at 200 and is 1200 wide, so ink centred on x = 800 gives (800 - 200) /
        // 1200 = 0.5. The tolerance of 0.02 is 24 pixels.
        const double middle = (ink.center().x() - box.left()) / double(box.width());
        if (c.expectedMiddle == 0.5)
            EXPECT_NEAR(middle, 0.5, 0.02);
        else if (c.expectedMiddle < 0.5)
            EXPECT_LT(ink.left() - box.left(), 15);
        else
            EXPECT_LT(box.right() - ink.right(), 15);
        EXPECT_GT(countPixels(image, box, isWhite), 2000);
    }
}

TEST_F(SlideRendererTest, PointTextStartsAtItsCornerAndBreaksOnlyAtLineBreaks)
{
    // Right alignment of a one-line point text changes nothing: the block starts at px.
    const Json maps = parse(R"json([
        {"id":"a","content":"Short","px":100,"py":100,"fontSize":60,"textAlign":"right"},
        {"id":"b","content":"one very long line that would wrap in any box of normal width","px":100,"py":400,
         "sw":200,"fontSize":40},
        {"id":"c","content":"first\nsecond","px":100,"py":700,"fontSize":40,"textAlign":"left"}
    ])json");
    const QImage image = renderer.render(kFull, slideOf(maps));

    // The three texts share one image. Each is measured in a horizontal strip of its own, so a
    // text moved to another height would fall out of its strip.
    const QRect a = inkBounds(image, QRect(0, 80, 1920, 120));
    // The 12 pixels allow for the blank space a font leaves beside its first glyph.
    EXPECT_NEAR(a.left(), 100, 12);
    EXPECT_LT(a.right(), 400);

    // Not wrapped at sw 200: one line, far wider than the box.
    const QRect b = inkBounds(image, QRect(0, 380, 1920, 200));
    EXPECT_GT(b.width(), 800);
    // A line at size 40 takes 1.3 x 40 = 52, so a wrapped second line would begin 52 lower and
    // push the ink past 60.
    EXPECT_LT(b.height(), 60);

    // Two lines, 1.3 x the size apart.
    const QRect c = inkBounds(image, QRect(0, 680, 1920, 300));
    EXPECT_GT(c.height(), 60);
    // One step of 52 plus the height of the glyphs lands between the two limits, while a third
    // line would add another 52 and exceed 110.
    EXPECT_LT(c.height(), 110);
}

TEST_F(SlideRendererTest, TextTurnsWithItsElementAsOnTheArtboard)
{
    const Json maps = parse(R"json([{"id":"r","content":"Sideways text","px":400,"py":500,"sw":800,"sh":100,
        "isAreaText":true,"fontSize":60,"rotation":90}])json");
    const QImage image = renderer.render(kFull, slideOf(maps));
    const QRect ink = inkBounds(image, image.rect());
    ASSERT_TRUE(ink.isValid());
    // Turned a quarter about the box centre (800, 550): tall and narrow.
    EXPECT_GT(ink.height(), 2 * ink.width());
    // The centre tells the pivot apart. A quarter turn about the box's top-left corner (400, 500)
    // would carry the centre to (350, 900) instead.
    EXPECT_NEAR(ink.center().x(), 800, 30);
    EXPECT_NEAR(ink.center().y(), 550, 30);
}

TEST_F(SlideRendererTest, MissingKeysTakeTheProjectorDefaults)
{
    // Only content: point text at (0, 0), size 128, bold, white.
    const QImage image = renderer.render(kFull, slideOf(parse(R"json([{"content":"Hi"}])json")));
    const QRect ink = inkBounds(image, image.rect());
    ASSERT_TRUE(ink.isValid());
    EXPECT_LT(ink.left(), 20);
    EXPECT_LT(ink.top(), 60);
    EXPECT_GT(ink.height(), 70);  // glyphs of a 128 size
    EXPECT_LT(ink.bottom(), 200); // one line of 1.3 x 128
    // White and not merely bright: with no textColor in the map, the colour has to come from the
    // default.
    EXPECT_GT(countPixels(image, ink, isWhite), 1000);

    // Area text without a box: 1600 x 700 at the origin, centred both ways.
    const QImage area = renderer.render(kFull, slideOf(parse(R"json([{"content":"Hi","isAreaText":true}])json")));
    const QRect areaInk = inkBounds(area, area.rect());
    EXPECT_NEAR(areaInk.center().x(), 800, 10);
    EXPECT_NEAR(areaInk.center().y(), 350, 25);
}

TEST_F(SlideRendererTest, WrongTypesAndBadEntriesDoNotCostTheOtherElements)
{
    // The first four entries are not objects at all. "bad" gives nearly every key a wrong type,
    // "spans" mixes broken ranges and a colour given as text, and "huge" uses numbers far beyond
    // the range of an int. "good" comes last so that it shows up only if the entries before it did
    // not end the drawing.
    const Json maps = parse(R"json([
        42, "text", null, [1, 2],
        {"id":"bad","content":"Bad","px":"left","py":{"a":1},"fontSize":"huge","isBold":"yes",
         "textColor":1.5,"richSpans":"oops","sw":-50,"rotation":"spin","cropL":"x","shadowEnabled":1},
        {"id":"spans","content":"Spans","px":100,"py":600,"fontSize":60,
         "richSpans":[7, {"s":"0","e":3}, {"s":0,"e":99,"c":"red"}, {"s":3,"e":1,"b":false}]},
        {"id":"huge","content":"x","px":1e300,"py":-1e300,"fontSize":1e300,"sw":1e300,"sh":1e300,
         "isAreaText":true,"fitToBox":true,"shadowEnabled":true,"shadowSize":1e300},
        {"id":"ok","type":"image","imagePath":"","px":0,"py":0},
        {"id":"good","content":"Good","px":1000,"py":800,"fontSize":60,"textColor":4294901760}
    ])json");
    const QImage image = renderer.render(kFull, slideOf(maps));
    // The bad map falls back key by key: default place (0, 0) and size 128, still white text.
    EXPECT_GT(countPixels(image, QRect(0, 0, 400, 200), isWhite), 500);
    // The text has 5 characters, so the span 0 to 99 runs past its end and the span 3 to 1 runs
    // backwards. Neither may hide the text or change its white, and "red" is not taken as a
    // colour.
    EXPECT_GT(countPixels(image, QRect(100, 600, 300, 100), isWhite), 300);
    // The last element draws in red.
    EXPECT_GT(countPixels(image, QRect(1000, 800, 300, 100), isRed), 300);
}

TEST_F(SlideRendererTest, InvisibleElementsAndTheContentOfASlideWithElementsAreNotDrawn)
{
    // The slide has both an element and plain content. That the list isn't empty is enough to keep
    // the content from being drawn, even though its one element is hidden.
    SlideContent slide = slideOf(parse(R"json([{"content":"Hidden","isVisible":false,"px":100,"py":100}])json"));
    slide.content = "Plain text";
    const QImage image = renderer.render(kFull, slide);
    EXPECT_FALSE(inkBounds(image, image.rect()).isValid());
}

TEST_F(SlideRendererTest, PlainTextOfASlideWithoutElementsIsCentredWhite)
{
    SlideContent slide;
    slide.content = "Amazing grace\nhow sweet the sound";
    const QImage image = renderer.render(kFull, slide);
    const QRect ink = inkBounds(image, image.rect());
    ASSERT_TRUE(ink.isValid());
    // (960, 540) is the middle of the 1920 x 1080 target. The vertical tolerance is wider because
    // ascenders and descenders reach unequally far from the middle of a line.
    EXPECT_NEAR(ink.center().x(), 960, 15);
    EXPECT_NEAR(ink.center().y(), 540, 30);
    EXPECT_GT(countPixels(image, ink, isWhite), 5000);

    // A text far too long for 128 shrinks, but never below 24, and stays inside 80 from the edges.
    slide.content = QString("word ").repeated(400);
    // 400 times "word " is 2000 characters, far more than fit at the starting size.
    const QImage dense = renderer.render(kFull, slide);
    const QRect denseInk = inkBounds(dense, dense.rect());
    EXPECT_GE(denseInk.left(), 150);
    EXPECT_LE(denseInk.right(), 1770);
}

TEST_F(SlideRendererTest, FitToBoxShrinksAndClipsWhileOtherAreaTextOverflows)
{
    const QString longText = QString("Grace upon grace ").repeated(100);
    Json fit = {{"id", "f"},          {"content", longText.toStdString()},
                {"px", 100},          {"py", 100},
                {"sw", 600},          {"sh", 200},
                {"isAreaText", true}, {"fitToBox", true},
                {"fontSize", 96}};
    const QImage fitted = renderer.render(kFull, slideOf(Json::array({fit})));
    const QRect fitInk = inkBounds(fitted, fitted.rect());
    // Covers x 100 to 699 and y 100 to 299. QRect::contains is false for a null rectangle, so this
    // also fails when nothing was drawn.
    EXPECT_TRUE(QRect(100, 100, 600, 200).contains(fitInk));

    // A copy with one key changed, so the difference between the two images comes from fitToBox
    // alone.
    Json loose = fit;
    loose["fitToBox"] = false;
    const QImage overflowing = renderer.render(kFull, slideOf(Json::array({loose})));
    const QRect looseInk = inkBounds(overflowing, overflowing.rect());
    // Shrunk no further than 16 and not clipped: the text spills above and below its box.
    EXPECT_LT(looseInk.top(), 90);
    // The box ends at y = 300, so the two limits lie 10 beyond its top and bottom. Spilling on
    // both sides shows that the block stays centred on the box and doesn't just run down from its
    // top.
    EXPECT_GT(looseInk.bottom(), 310);
}

TEST_F(SlideRendererTest, RichSpansStrokeShadowAndBackgroundColour)
{
    // Colours are ARGB written as decimal numbers: 4294967295 is 0xFFFFFFFF (white), 4294901760 is
    // 0xFFFF0000 (red), 4278255360 is 0xFF00FF00 (green) and 4278190335 is 0xFF0000FF (blue). The
    // elements are set far enough apart to be measured one by one in a single image.
    const Json maps = parse(R"json([
        {"id":"rich","content":"RED white","px":100,"py":100,"fontSize":80,"textColor":4294967295,
         "richSpans":[{"s":0,"e":3,"c":4294901760}]},
        {"id":"stroke","content":"OUTLINE","px":100,"py":300,"fontSize":100,"textColor":4294967295,
         "strokeEnabled":true,"strokeColor":4278255360,"strokeW":10},
        {"id":"shadow","content":"SHADOW","px":100,"py":550,"fontSize":100,"textColor":4294967295,
         "shadowEnabled":true,"shadowColor":4278190335,"shadowOpacity":1.0,"shadowAngle":90,
         "shadowDistance":30,"shadowSize":0},
        {"id":"fill","content":"x","px":1200,"py":100,"sw":400,"sh":200,"isAreaText":true,"fontSize":40,
         "backgroundColor":4294901760}
    ])json");
    const QImage image = renderer.render(kFull, slideOf(maps));

    // The span from 0 to 3 covers "RED"; the character at 3 is the blank, so the white ink begins
    // with the next word.
    const QRect richRow(0, 90, 1000, 130);
    EXPECT_GT(countPixels(image, richRow, isRed), 500);
    EXPECT_GT(countPixels(image, richRow, isWhite), 500);
    // The red run comes first.
    EXPECT_LT(inkBounds(image, richRow, isRed).right(), inkBounds(image, richRow, isWhite).left() + 5);

    const QRect strokeRow(0, 280, 1200, 180);
    EXPECT_GT(countPixels(image, strokeRow, [](QColor c) { return c.green() > 200 && c.red() < 60; }), 1000);
    // White has to survive next to the green: an outline painted over the fill would eat into the
    // letters.
    EXPECT_GT(countPixels(image, strokeRow, isWhite), 1000);

    // The shadow falls 30 below the glyphs, in blue.
    const QRect shadowRow(0, 530, 1200, 250);
    // The limit on red keeps the white glyphs out, as their blue channel is just as high.
    const QRect blue = inkBounds(image, shadowRow, [](QColor c) { return c.blue() > 200 && c.red() < 60; });
    const QRect white = inkBounds(image, shadowRow, isWhite);
    ASSERT_TRUE(blue.isValid());
    // At 90 degrees the whole distance goes downwards: 30 x sin 90 = 30, and 30 x cos 90 = 0
    // sideways. A shadowSize of 0 leaves the edge sharp, so the two lower edges can be compared.
    EXPECT_NEAR(blue.bottom() - white.bottom(), 30, 4);

    // The strip lies 10 inside the box and above its centred text, so all 380 x 30 = 11400 pixels
    // must show the fill.
    EXPECT_EQ(countPixels(image, QRect(1210, 110, 380, 30), isRed), 380 * 30);
}

TEST_F(SlideRendererTest, ImagesAreCroppedFlippedAndRotatedAsOnTheArtboard)
{
    // Box 400 x 200 at (100, 100); probes at the middle of each quadrant of the box.
    const QPoint tl(200, 150), tr(400, 150), bl(200, 250), br(400, 250);
    struct Case
    {
        const char* name;
        Json extra;
        QColor atTl, atTr, atBl, atBr;
    };
    // Crop values are fractions of the picture. Left 0.5 to right 1 and top 0 to bottom 0.5 keep x
    // 100 to 200 and y 0 to 50 of the 200 x 100 picture, which is the green quarter. Keeping 0.25
    // to 0.75 of the width leaves x 50 to 150, so the colours still meet in the middle and the
    // probes see the same as without a crop. A horizontal flip plus a half turn equals flipV,
    // hence the equal colours in those two rows.
    const Case cases[] = {
        {"stretched", Json::object(), Qt::red, Qt::green, Qt::blue, Qt::yellow},
        {"cropL alone at 0 is the whole picture", {{"cropL", 0}}, Qt::red, Qt::green, Qt::blue, Qt::yellow},
        {"crop to the top-right quarter",
         {{"cropL", 0.5}, {"cropT", 0}, {"cropR", 1}, {"cropB", 0.5}},
         Qt::green,
         Qt::green,
         Qt::green,
         Qt::green},
        {"crop to the middle half of the width",
         {{"cropL", 0.25}, {"cropT", 0}, {"cropR", 0.75}, {"cropB", 1}},
         Qt::red,
         Qt::green,
         Qt::blue,
         Qt::yellow},
        {"flipH", {{"flipH", true}}, Qt::green, Qt::red, Qt::yellow, Qt::blue},
        {"flipV", {{"flipV", true}}, Qt::blue, Qt::yellow, Qt::red, Qt::green},
        {"rotation 180", {{"rotation", 180}}, Qt::yellow, Qt::blue, Qt::green, Qt::red},
        {"flipH and rotation 180", {{"flipH", true}, {"rotation", 180}}, Qt::blue, Qt::yellow, Qt::red, Qt::green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image =
            renderer.render(kFull, slideOf(Json::array({imageMap(quadsPath, 100, 100, 400, 200, c.extra)})));
        EXPECT_TRUE(near(image.pixelColor(tl), c.atTl)) << image.pixelColor(tl).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(tr), c.atTr)) << image.pixelColor(tr).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(bl), c.atBl)) << image.pixelColor(bl).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(br), c.atBr)) << image.pixelColor(br).name().toStdString();
        // Nothing outside the box.
        EXPECT_TRUE(isBlack(image.pixelColor(90, 150)));
        EXPECT_TRUE(isBlack(image.pixelColor(510, 250)));
    }
}

TEST_F(SlideRendererTest, ARotatedImageTurnsWholeAboutItsCentre)
{
    // A square turned by 90: its top-left quarter shows what was bottom-left.
    const QImage turned =
        renderer.render(kFull, slideOf(Json::array({imageMap(quadsPath, 100, 100, 200, 200, {{"rotation", 90}})})));
    // The centre is (200, 200). A clockwise quarter turn brings the point (150, 250), in the blue
    // quadrant, to (150, 150), and (150, 150), in the red one, to (250, 150). A turn the other way
    // would show green at the first probe.
    EXPECT_TRUE(near(turned.pixelColor(150, 150), Qt::blue));
    EXPECT_TRUE(near(turned.pixelColor(250, 150), Qt::red));

    // Turned by 45 the corners reach past the unturned box, as on the artboard.
    const QImage diamond =
        renderer.render(kFull, slideOf(Json::array({imageMap(redPath, 400, 400, 200, 200, {{"rotation", 45}})})));
    // The square's centre is (500, 500) and half its diagonal is 100 x 1.414 = 141, so its upper
    // corner reaches y = 359 and covers 390. The point (405, 405) is 95 + 95 = 190 away counted
    // along both axes, more than 141, so it lies outside.
    EXPECT_TRUE(isRed(diamond.pixelColor(500, 390)));   // above the box, inside the turned square
    EXPECT_TRUE(isBlack(diamond.pixelColor(405, 405))); // a corner of the box the square no longer covers
}

TEST_F(SlideRendererTest, ThemeImagesKeepTheirOpacity)
{
    const QImage image =
        renderer.render(kFull, slideOf(Json::array({imageMap(redPath, 0, 0, 400, 400, {{"opacity", 0.5}})})));
    // Red at half opacity over black is 255 x 0.5 = 127.5, hence 128.
    EXPECT_TRUE(near(image.pixelColor(200, 200), QColor(128, 0, 0), 4))
        << image.pixelColor(200, 200).name().toStdString();
}

TEST_F(SlideRendererTest, ASlideIsLetterboxedOnAFourByThreeTarget)
{
    // The full width fits: 800 x 9 / 16 = 450 high, leaving (600 - 450) / 2 = 75 above and below.
    EXPECT_EQ(SlideRenderer::letterbox(QRectF(0, 0, 800, 600)), QRectF(0, 75, 800, 450));
    // Here the height limits: 400 x 16 / 9 = 711.11 wide, leaving (1000 - 711.11) / 2 = 144.44 on
    // either side. QRectF's == allows for rounding.
    EXPECT_EQ(SlideRenderer::letterbox(QRectF(0, 0, 1000, 400)), QRectF(144.4444444444444, 0, 711.1111111111111, 400));

    const Json full = Json::array({imageMap(redPath, 0, 0, 1920, 1080)});
    SlideBackground white;
    white.type = "white";
    const QImage image = renderer.render(QSize(800, 600), slideOf(full), white);
    // The slide covers y 75 to 525, so 40 and 560 lie in the bars and 80 and 520 just inside the
    // picture. White in the bars shows that the background fills the target and not just the
    // slide's area.
    EXPECT_TRUE(isWhite(image.pixelColor(400, 40)));
    EXPECT_TRUE(isRed(image.pixelColor(400, 80)));
    EXPECT_TRUE(isRed(image.pixelColor(400, 520)));
    EXPECT_TRUE(isWhite(image.pixelColor(400, 560)));

    // An element outside the artboard does not spill into the bars.
    const Json outside = Json::array({imageMap(redPath, 0, -500, 1920, 400)});
    const QImage clipped = renderer.render(QSize(800, 600), slideOf(outside));
    EXPECT_TRUE(isBlack(clipped.pixelColor(400, 40)));
}

TEST_F(SlideRendererTest, BackgroundImageCoversTheWholeTarget)
{
    SlideBackground background;
    background.type = "image";
    background.path = quadsPath; // 2:1, so a 4:3 target cuts its sides
    const QImage image = renderer.render(QSize(400, 300), SlideContent{}, background);
    // To cover 400 x 300 the 200 x 100 picture is scaled by 3 to 600 x 300 and loses 100 on either
    // side. Fitted inside instead, it would be 200 high and leave this corner black.
    EXPECT_TRUE(near(image.pixelColor(5, 5), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(395, 295), Qt::yellow));

    background.path = dir.filePath("missing.png");
    EXPECT_TRUE(isBlack(renderer.render(QSize(400, 300), SlideContent{}, background).pixelColor(5, 5)));
}

TEST_F(SlideRendererTest, ABrokenImageDrawsNothingAndTheRestDraws)
{
    const QString broken = dir.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes begin with a proper PNG signature, so a reader that goes by the first bytes takes
    // the file for a PNG and fails later, while decoding.
    f.write("\x89PNG\r\n\x1a\nthis is no picture");
    f.close();
    const Json maps = Json::array({imageMap(broken, 0, 0, 500, 500), imageMap(dir.filePath("gone.png"), 0, 0, 500, 500),
                                   imageMap(dir.path(), 0, 0, 500, 500), imageMap(redPath, 600, 0, 100, 100)});
    const QImage image = renderer.render(kFull, slideOf(maps));
    // The damaged file, the missing one and the folder share one box, so this single probe covers
    // all three.
    EXPECT_TRUE(isBlack(image.pixelColor(250, 250)));
    EXPECT_TRUE(isRed(image.pixelColor(650, 50)));
}

TEST_F(SlideRendererTest, VideoElementsShowTheirFrameFittedAndAudioNothing)
{
    const QString clip = dir.filePath("clip.mp4");
    orbek::test::writeFile(clip, "not really a video; the file only has to exist");
    QImage frame(160, 90, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    QStringList asked;
    // The lambda refers to locals of this test while renderer belongs to the fixture, so nothing
    // may be rendered with this provider once the body has ended.
    renderer.setVideoFrameProvider([&](const QString& id) {
        asked << id;
        return frame;
    });
    Json maps = Json::array();
    maps.push_back({{"id", "vid"},
                    {"type", "video"},
                    {"px", 100},
                    {"py", 100},
                    {"sw", 400},
                    {"sh", 400},
                    {"imagePath", clip.toStdString()}});
    maps.push_back({{"type", "video"},
                    {"px", 600},
                    {"py", 100},
                    {"sw", 400},
                    {"sh", 400},
                    {"imagePath", dir.filePath("missing.mp4").toStdString()}});
    maps.push_back({{"type", "audio"},
                    {"px", 1100},
                    {"py", 100},
                    {"sw", 400},
                    {"sh", 400},
                    {"imagePath", clip.toStdString()},
                    {"content", "not drawn"}});
    maps.push_back(
        {{"type", "video"}, {"px", 100}, {"py", 600}, {"sw", 400}, {"sh", 400}, {"imagePath", clip.toStdString()}});
    const QImage image = renderer.render(kFull, slideOf(maps));
    // 16:9 inside a square: blue band in the middle, black above it, still inside the box.
    EXPECT_TRUE(near(image.pixelColor(300, 300), Qt::blue));
    // The 160 x 90 frame scales to 400 x 225 in the 400 x 400 box and leaves (400 - 225) / 2 =
    // 87.5 above it. The band runs from about y 188 to 412, so 300 is inside and 120 is not.
    EXPECT_TRUE(isBlack(image.pixelColor(300, 120)));
    // One area spans both the video whose file is missing and the audio element.
    EXPECT_FALSE(inkBounds(image, QRect(600, 100, 900, 400)).isValid());
    // The provider is asked for two elements only; the missing clip and the audio don't reach it.
    // The last video has no id and goes by its place in the list, counted from 0, as "v_3".
    EXPECT_EQ(asked, QStringList({"vid", "v_3"}));
}

TEST(ImageCacheTest, KeepsWithinItsBoundAndReadsAChangedFileAgain)
{
    QTemporaryDir dir;
    // Each picture is 100 x 100 x 4 bytes; the cache holds two.
    ImageCache cache(2 * 100 * 100 * 4);
    QStringList paths;
    // Four pictures of 40000 bytes pass through a cache of 80000, so two of them have to be
    // dropped on the way.
    for (int i = 0; i < 4; ++i) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(QColor(i * 50, 0, 0));
        paths << dir.filePath(QString("p%1.png").arg(i));
        ASSERT_TRUE(image.save(paths.last()));
        EXPECT_FALSE(cache.load(paths.last()).isNull());
    }
    EXPECT_LE(cache.usedBytes(), cache.maxBytes());
    EXPECT_EQ(cache.count(), 2);

    // A new picture under the same name (another size, so the signature differs even within one
    // second of modification time).
    QImage bigger(120, 100, QImage::Format_RGB32);
    bigger.fill(Qt::green);
    QThread::msleep(20);
    ASSERT_TRUE(bigger.save(paths.last()));
    // The last picture loaded is still among the two kept, so a width of 100 here would mean that
    // the old copy was handed out without a look at the file.
    EXPECT_EQ(cache.load(paths.last()).width(), 120);
    EXPECT_TRUE(cache.load(dir.filePath("none.png")).isNull());
    EXPECT_TRUE(cache.load(QString()).isNull());
}

} // namespace
