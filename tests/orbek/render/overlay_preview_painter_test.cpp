// The overlay editor's preview drawing: colour parsing, alignment, box fills, layer order, canvas
// geometry, and what reaches the picture (fills, placeholders), with its picture cache.
#include "orbek/render/overlay_preview_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;
using P = OverlayPreviewPainter;

namespace {

TEST(OverlayPreviewPainterRules, FirstColourOfABackground)
{
    // Alpha is scaled to 255 and rounded: 0.8 gives 204 (0xCC), 0.7 gives 178.5 and so 179 (0xB3).
    // A channel above 255 keeps its low eight bits, 300 - 256 = 44 (0x2C). The hex colour, the
    // colour name and the empty text give the fallback 0x88800080.
    for (const auto& [css, argb] : std::initializer_list<std::pair<const char*, quint32>>{
             {"linear-gradient(135deg, rgba(0,100,200,0.8), rgba(0,50,150,0.7))", 0xCC0064C8},
             {"rgba(0,0,0,0.7)", 0xB3000000},
             {"rgb(10, 20, 30)", 0xFF0A141E},
             {"rgba(255,255,255,0.12)", 0x1FFFFFFF},
             {"rgb(300,0,0)", 0xFF2C0000},
             {"#FF0000", 0x88800080},
             {"red", 0x88800080},
             {"", 0x88800080}})
        EXPECT_EQ(P::parseGradientFirstColor(css), argb) << css;

    // -1, 0 and 1 stand for start, middle and end on each axis. Both "middle" and "center" work
    // vertically, and the unknown words fall back to the start.
    for (const auto& [h, v, x, y] :
         std::initializer_list<std::tuple<const char*, const char*, int, int>>{{"center", "middle", 0, 0},
                                                                               {"center", "center", 0, 0},
                                                                               {"right", "bottom", 1, 1},
                                                                               {"left", "top", -1, -1},
                                                                               {"justify", "weird", -1, -1}})
        EXPECT_EQ(P::combinedAlignment(h, v), QPoint(x, y)) << h << " " << v;

    // 754 seconds are 12 * 60 + 34. There is no hours field, so the minutes simply grow to three
    // digits at 6000.
    EXPECT_EQ(P::countdownText(754), "12:34");
    EXPECT_EQ(P::countdownText(6000), "100:00");
    EXPECT_EQ(P::countdownText(0), "00:00");
}

TEST(OverlayPreviewPainterRules, BoxFillTakesItsAlphaFromTheOpacity)
{
    EXPECT_FALSE(P::boxFill("transparent", 1));
    EXPECT_FALSE(P::boxFill("rgba(0,0,0,0)", 1));
    const auto blue = P::boxFill("linear-gradient(135deg, rgba(0,100,200,0.8), rgba(0,50,150,0.7))", 0.5);
    // Stops here when there is no fill, because the next line dereferences it. The alpha is 0.5 *
    // 255 = 127.5, rounded to 128; the gradient's own 0.8 plays no part.
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->rgba(), qRgba(0, 100, 200, 128));
    // rgba(0,0,0,0.0) is not the clear background: black at the box's opacity.
    EXPECT_EQ(P::boxFill("rgba(0,0,0,0.0)", 1)->rgba(), qRgba(0, 0, 0, 255));
    EXPECT_EQ(P::boxFill("rgba(255,255,255,0.12)", 1)->rgba(), qRgba(255, 255, 255, 255));
    // A hex colour takes the fallback's purple, but its alpha comes from the opacity: 0.25 * 255 =
    // 63.75, rounded to 64.
    EXPECT_EQ(P::boxFill("#123456", 0.25)->rgba(), qRgba(128, 0, 128, 64));
}

TEST(OverlayPreviewPainterRules, LayersAndGeometry)
{
    ObsTheme theme("t", "t");
    ObsImageElement image;
    image.id = "img_1";
    theme.imageElements = {image};
    // "gone" matches no element and has to be skipped. An image's key is "img_" plus its id, which
    // is why "img_1" turns up as "img_img_1".
    theme.elementOrder = {"img_1", "title", "gone", "body"};
    // The scene points to the theme instead of copying it, so the theme must outlive it.
    P::Scene scene{&theme, nullptr, "song", "song", {}};
    QStringList keys;
    for (const auto& layer : P::layers(scene))
        keys << layer.first;
    EXPECT_EQ(keys, QStringList({"img_img_1", "body"})); // no title badge outside scripture
    scene.slideType = "scriptural";
    keys.clear();
    for (const auto& layer : P::layers(scene))
        keys << layer.first;
    EXPECT_EQ(keys, QStringList({"img_img_1", "title", "body"}));

    // A width of 960 allows a 16:9 canvas 540 high, centred with 180 above and below. The canvas
    // stands for 1920 units across, so lengths are halved and 58 becomes 29.
    const QRectF canvas = P::canvasRect(QRectF(0, 0, 960, 900));
    EXPECT_EQ(canvas, QRectF(0, (900 - 540) / 2.0, 960, 540));
    const QRectF body = P::toCanvas(canvas, QRectF(58, 0, 100, 100));
    EXPECT_DOUBLE_EQ(body.left(), 29);
    // The box's bottom right corner lands 100 right and 50 down on the canvas. The handle reaches
    // 5 pixels past it and stays 12 x 12, as its size doesn't follow the scale.
    const QRectF handle = P::handleRect(canvas, QRectF(0, 0, 200, 100));
    EXPECT_EQ(handle, QRectF(100 + 5 - 12, canvas.top() + 50 + 5 - 12, 12, 12));
}

TEST(OverlayPreviewPainterDrawing, FillsPlaceholdersAndCache)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("red.png");
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));

    ObsTheme theme("t", "t");
    theme.body.px = 100;
    theme.body.py = 100;
    theme.body.sw = 800;
    theme.body.sh = 400;
    // Square corners, so that the pixel checked 2 inside the corner at 50,50 belongs to the fill.
    theme.body.borderRadius = 0;
    theme.body.opacity = 1;
    theme.body.background = "rgba(0,100,200,0.5)";
    ObsImageElement present;
    present.id = "img_a";
    present.imagePath = picture;
    present.px = 1000;
    present.py = 100;
    present.sw = 400;
    present.sh = 400;
    present.fit = "fill";
    // Copied from the present picture, so that besides id and place just the path differs.
    ObsImageElement missing = present;
    missing.id = "img_b";
    missing.imagePath = dir.filePath("gone.png");
    missing.px = 1000;
    missing.py = 600;
    theme.imageElements = {present, missing};
    theme.elementOrder = {"body", "img_a", "img_b"};

    QImage frame(960, 540, QImage::Format_ARGB32_Premultiplied);
    P painter;
    const auto draw = [&] {
        // Cleared before each paint, so pixels from an earlier one can't satisfy a check.
        frame.fill(Qt::black);
        QPainter p(&frame);
        painter.paint(p, QRectF(0, 0, 960, 540), P::Scene{&theme, nullptr, "slide", "slide", {}});
    };
    theme.body.strokeWidth = 2;
    theme.body.textAlign = "center";
    draw();
    // The body's fill at full opacity (its own alpha replaced), near its top left corner.
    EXPECT_EQ(QColor(frame.pixel(52, 52)), QColor(0, 100, 200));
    EXPECT_EQ(QColor(frame.pixel(600, 150)), QColor(Qt::red));
    // The missing picture's grey placeholder.
    EXPECT_EQ(QColor(frame.pixel(505, 305)), QColor(0x33, 0x33, 0x33));
    // The missing picture takes no place in the cache.
    EXPECT_EQ(painter.cachedImages(), 1);
    const int texts = painter.cachedTexts();
    draw();
    EXPECT_EQ(painter.cachedImages(), 1);
    EXPECT_EQ(painter.cachedTexts(), texts); // a second paint lays nothing out again

    // A picture whose file goes away turns into the placeholder on the next paint.
    ASSERT_TRUE(QFile::remove(picture));
    draw();
    // This point lies in the first picture's box, which starts at 500,50 on the canvas; it was red
    // before the file was removed.
    EXPECT_EQ(QColor(frame.pixel(505, 105)), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(painter.cachedImages(), 0);
}

TEST(OverlayPreviewPainterDrawing, CustomElementsDrawTheirFillsAndThePicturePlaceholder)
{
    CustomOverlay overlay;
    CustomOverlayElement text;
    text.id = "text_1";
    text.px = 0;
    text.py = 0;
    text.sw = 400;
    text.sh = 200;
    text.borderRadius = 0;
    text.background = "linear-gradient(135deg, rgba(0,100,200,0.8), rgba(0,50,150,0.7))";
    text.opacity = 1;
    // Same box and opacity as the filled one, moved to 500 on the canvas, so the background alone
    // makes the difference at 503,3.
    CustomOverlayElement clear = text;
    clear.id = "text_2";
    clear.px = 1000;
    clear.background = "transparent";
    CustomOverlayElement image;
    image.id = "image_1";
    image.type = "image";
    image.px = 0;
    image.py = 600;
    image.sw = 300;
    image.sh = 200;
    image.borderRadius = 0;
    overlay.elements = {text, clear, image};
    ObsTheme theme("t", "t");
    QImage frame(960, 540, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    {
        // The block ends the painter before the frame's pixels are read.
        QPainter p(&frame);
        P painter;
        painter.paint(p, QRectF(0, 0, 960, 540), P::Scene{&theme, &overlay, "custom", "custom", {}});
    }
    EXPECT_EQ(QColor(frame.pixel(3, 3)), QColor(0, 100, 200));
    const QColor behind(frame.pixel(503, 3)); // the canvas shows through a transparent box
    // The fill of the other box would give a blue of 200 here.
    EXPECT_LT(behind.blue(), 80);
    EXPECT_EQ(QColor(frame.pixel(3, 303)), QColor(0x33, 0x33, 0x33));
}

} // namespace
