// What the artboard draws: pictures exactly as the projector draws them, and the artboard's own text,
// media cards, grid and labels.
#include "orbek/render/artboard_painter.h"
#include "orbek/render/artboard_text.h"
#include "orbek/render/slide_renderer.h"
#include "orbek/services/artboard_test_host.h"
#include "orbek/widgets/artboard/artboard_view.h"
#include "support/image_checks.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::ArtboardTestHost;

namespace {

// A picture of four vertical bands (red, green, blue, yellow) with a white mark in the top-left
// corner, so mirroring, turning and cropping all show.
QString makePicture(const QTemporaryDir& dir, const QString& name, QSize size = QSize(400, 200))
{
    // The pixels of a new QImage are not set, and the bands are width / 4 in whole numbers, so the
    // width must divide by four or the last columns stay undefined. At 400 x 200 each band is 100
    // wide and the white mark 40 x 40.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(i * size.width() / 4, 0, size.width() / 4, size.height()), bands[i]);
    p.fillRect(QRect(0, 0, size.width() / 10, size.height() / 5), Qt::white);
    // The painter is ended before the save so that it no longer works on the image being written.
    p.end();
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// The largest gap in red, green or blue over the area; alpha is left out, and 0 means the same
// colours throughout. The area must lie inside both images. QRect's right and bottom are its last
// pixels, hence the <= in the loops.
int maxChannelDifference(const QImage& a, const QImage& b, const QRect& area)
{
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// Compares channel by channel, so with the usual 40 a wanted red of 128 accepts 88 to 168, while
// green and blue have to stay within 40 of theirs as well.
bool near(QColor c, QColor want, int tolerance = 40)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}

using test::countPixels;

// Runs the paint function on a black image, so in the tests a pixel that isn't black is one that
// was drawn.
QImage canvasImage(const std::function<void(QPainter&)>& paint, QSize size = QSize(1920, 1080))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    paint(p);
    return image;
}

} // namespace

TEST(ArtboardRender, PicturesOnTheArtboardMatchTheProjectorPixelForPixel)
{
    QTemporaryDir dir;
    const QString photo = makePicture(dir, "photo.png");
    const QString logo = makePicture(dir, "logo.png", QSize(300, 300));

    ArtboardTestHost host(false);
    ArtboardThemeElement themeImage;
    themeImage.id = "theme1";
    themeImage.imagePath = logo;
    themeImage.px = 1500;
    themeImage.py = 60;
    themeImage.sw = 300;
    themeImage.sh = 300;
    themeImage.opacity = 0.5;
    themeImage.rotation = 10;
    host.theme.elements.push_back(themeImage);
    // The same place and look as the logo but with a file that doesn't exist: the artboard and the
    // projector must also agree on what a missing picture leaves behind.
    ArtboardThemeElement missing = themeImage;
    missing.id = "gone";
    missing.imagePath = dir.filePath("deleted.png");
    host.theme.elements.push_back(missing);

    Json elements = Json::parse(R"json([
      {"id": "turned", "type": "image", "px": 200, "py": 200, "sw": 400, "sh": 200, "isAreaText": true,
       "rotation": 30, "flipH": true},
      {"id": "cropped", "type": "image", "px": 800, "py": 500, "sw": 400, "sh": 300, "isAreaText": true,
       "cropL": 0.25, "cropT": 0, "cropR": 0.75, "cropB": 1, "flipV": true},
      {"id": "plain", "type": "image", "px": 100, "py": 700, "sw": 500, "sh": 250, "isAreaText": true}
    ])json");
    // The temporary folder's path is known only at run time, so it can't stand in the literal
    // above.
    for (Json& e : elements)
        e["imagePath"] = photo.toStdString();
    SlideData slide("s", "", "");
    slide.elements.assign(elements.begin(), elements.end());
    host.addSlide(slide);
    host.board.loadSlideToCanvas(*host.slide("s"));
    host.selectedSlideId = "s";
    // Black under the pictures, so the logo's red at half opacity comes out as about 128, 0, 0.
    host.board.viewState().setCanvasBackgroundColor(0xFF000000);

    // A view of 1040 x 620 fits the canvas at 0.5 with the slide at (40, 40).
    ArtboardView view(host);
    view.resize(1040, 620);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // With 40 pixels kept free on each side, 960 / 1920 and 540 / 1080 both give 0.5. The value is
    // exact in binary, so a plain comparison will do, and the copy below depends on it.
    ASSERT_EQ(host.board.viewState().zoom(), 0.5);
    // Cuts out just the slide, 960 x 540 from (40, 40), and brings it to the same pixel format as
    // the projector's picture.
    const QImage artboard = view.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(40, 40, 960, 540);

    // The live sender puts the theme's maps in front of the slide's own.
    SlideContent live;
    // Built from the stored slide, so both sides draw the same elements; the theme's images come
    // first and so lie underneath.
    live.elements = host.theme.liveElementMapsBefore(Json(host.slide("s")->elements));
    const QImage projector = SlideRenderer().render(QSize(960, 540), live).convertToFormat(QImage::Format_RGB32);

    // The slide rectangle's rounded corners aside, the two are the same picture.
    EXPECT_EQ(maxChannelDifference(artboard, projector, QRect(3, 3, 954, 534)), 0);
    // ... and a picture that shows what is compared: the turned, mirrored and faded images are there.
    EXPECT_GT(countPixels(artboard, QRect(0, 0, 960, 540), [](QColor c) { return near(c, Qt::yellow); }), 1000);
    // At 0.5 the logo's box starts at (750, 30) and is 150 wide; the area leaves ten pixels around
    // it for the turn of 10 degrees.
    EXPECT_GT(countPixels(artboard, QRect(740, 20, 170, 170), [](QColor c) { return near(c, QColor(128, 0, 0)); }),
              100); // the theme logo's red at half opacity
}

TEST(ArtboardRender, CropShowsThePartOfThePictureInTheBox)
{
    QTemporaryDir dir;
    const QString photo = makePicture(dir, "photo.png");
    CanvasElement e("c", true, QPointF(0, 0), QSizeF(400, 300));
    e.type = "image";
    e.imagePath = photo;
    // The crop keeps columns 100 to 300 of the 400, and those fill the box's 400 pixels. Box x =
    // 100 therefore shows column 150, in the green band, and x = 300 shows column 250, in the blue
    // one.
    e.cropRect = CropRect{0.25, 0, 0.75, 1}; // the green and blue bands, stretched to 800 x 300
    ArtboardPainter painter;
    const QImage image = canvasImage([&](QPainter& p) { painter.paintElement(p, e, {}); }, QSize(400, 300));
    EXPECT_TRUE(near(image.pixelColor(100, 150), Qt::green));
    EXPECT_TRUE(near(image.pixelColor(300, 150), Qt::blue));
    // Uncropped, this point would fall inside the white 40 x 40 mark.
    EXPECT_TRUE(near(image.pixelColor(10, 10), Qt::green)); // no white mark: the left quarter is cut
}

TEST(ArtboardRender, EmptyTextShowsThePlaceholderInsideItsSelectionBorder)
{
    // Not area text, so the 200 x 40 given here doesn't decide the size of the box; the text does.
    CanvasElement e("t", false, QPointF(100, 100), QSizeF(200, 40));
    ArtboardPainter painter;
    ElementPaintOptions selected;
    selected.selected = true;
    const QImage image = canvasImage([&](QPainter& p) { painter.paintElement(p, e, selected); });
    const QSizeF box = ArtboardPainter::elementBoxSize(e);
    const QSizeF text = artboard::measureText(e);
    // The placeholder's measured size plus 8 across and 4 down, and never narrower than 100.
    EXPECT_EQ(box, QSizeF(std::max(100.0, text.width() + 8), text.height() + 4));
    // Two pixels in from each edge, so the border isn't counted with the text.
    const QRect inside = QRectF(QPointF(102, 102), box - QSizeF(4, 4)).toAlignedRect();
    // The tolerance is narrow, 179 to 195 for a channel, so that pure white and black stay out of
    // the count.
    EXPECT_GT(countPixels(image, inside, [](QColor c) { return near(c, QColor(0xBB, 0xBB, 0xBB), 8); }), 200);
    // The border is white, the placeholder grey, and nothing is drawn outside the border.
    EXPECT_EQ(image.pixelColor(100, 130), QColor(Qt::white));
    const QRectF border(QPointF(100, 100), box);
    // The drawn pixels of the whole canvas are counted against those in the box: equal counts mean
    // that none lies outside it.
    EXPECT_EQ(countPixels(image, QRect(0, 0, 1920, 1080), [&](QColor c) { return c != QColor(Qt::black); }),
              countPixels(image, border.toAlignedRect(), [&](QColor c) { return c != QColor(Qt::black); }));
}

TEST(ArtboardRender, FitToBoxShrinksInStepsOfFourUntilTheTextFits)
{
    CanvasElement e("t", true, QPointF(0, 0), QSizeF(600, 100));
    e.content = QStringLiteral("Amazing grace how sweet the sound that saved a wretch like me I once was lost");
    // The font size was never set, so 72 is the element's default, given back untouched while
    // fitting is off.
    EXPECT_EQ(artboard::fittedFontSize(e), 72); // off: the text overflows its box
    e.fitToBox = true;
    const double size = artboard::fittedFontSize(e);
    EXPECT_LT(size, 72);
    // A size reached from 72 by whole steps of four leaves no remainder: 68, 64, 60 and so on.
    EXPECT_EQ(std::fmod(72 - size, 4.0), 0);
    CanvasElement fitted = e;
    // Laid out with the found size as a fixed one and fitting off, so the height is that of this
    // size and not of a second fit. The text has 90 of the box's 100 in height.
    fitted.fontSize = size;
    fitted.fitToBox = false;
    const artboard::TextBlock block = artboard::layOutElement(fitted, false);
    EXPECT_TRUE(block.height <= 90 || size <= 16) << size << " " << block.height;
    // One step larger must overflow, or the fit has gone further down than it needed to. This
    // holds only because the result was below 72.
    fitted.fontSize = size + 4;
    EXPECT_GT(artboard::layOutElement(fitted, false).height, 90);

    e.fontSize = 14; // at or below 16: unchanged
    EXPECT_EQ(artboard::fittedFontSize(e), 14);
    // One step from 20 gives 16, where the shrinking ends although the text still overflows.
    e.fontSize = 20;
    e.content = QString(2000, QLatin1Char('x')); // can never fit: stops at the first size of 16 or less
    EXPECT_EQ(artboard::fittedFontSize(e), 16);
}

TEST(ArtboardRender, SpansColourTheFillAndTheOutlineFollowsThePlainText)
{
    CanvasElement e("t", true, QPointF(0, 0), QSizeF(800, 200));
    e.content = QStringLiteral("HELLO");
    e.fontSize = 120;
    e.textColor = 0xFFFFFFFF;
    e.strokeEnabled = true;
    e.strokeColor = 0xFF0000FF;
    e.strokeWidth = 10;
    // The span covers characters 0 to 5, end not included, which is the whole of "HELLO". The
    // empty optionals leave those properties to the element, and only the colour is set.
    e.richSpans.push_back(RichSpan{0, 5, std::nullopt, std::nullopt, std::nullopt, 0xFFFF0000});
    ArtboardPainter painter;
    const QImage image = canvasImage([&](QPainter& p) { painter.paintElement(p, e, {}); }, QSize(800, 200));
    const QRect all(0, 0, 800, 200);
    // The counts are loose lower bounds, since the shapes of the letters depend on the font. Red
    // is the span's fill; the blue below can only come from the outline, which keeps the element's
    // stroke colour.
    EXPECT_GT(countPixels(image, all, [](QColor c) { return near(c, Qt::red, 30); }), 2000);
    EXPECT_GT(countPixels(image, all, [](QColor c) { return near(c, Qt::blue, 30); }), 500);
    EXPECT_EQ(countPixels(image, all, [](QColor c) { return near(c, Qt::white, 30); }), 0); // the span covers it all
}

TEST(ArtboardRender, MediaCardsShowTheirStateWithoutAPicture)
{
    CanvasElement video("v", true, QPointF(0, 0), QSizeF(320, 180));
    video.type = "video";
    video.imagePath = "/media/Intro clip.mp4";
    ArtboardPainter painter;
    ElementPaintOptions options; // no thumbnail yet, no duration
    const QImage image = canvasImage([&](QPainter& p) { painter.paintElement(p, video, options); }, QSize(320, 180));
    // A point near the corner, clear of the symbol and the caption, shows the card's own
    // background.
    EXPECT_EQ(image.pixelColor(3, 3), QColor::fromRgba(0xFF111118));
    // A 40 x 40 area around the centre of the card, (160, 90).
    EXPECT_GT(
        countPixels(image, QRect(140, 70, 40, 40), [](QColor c) { return near(c, QColor(0xAB, 0x47, 0xBC), 30); }),
        20); // the play symbol

    EXPECT_EQ(ArtboardPainter::formatDuration(0), "00:00");
    // The argument is in microseconds and part seconds are dropped, so 59.9 s is still 00:59.
    // Hours show up from the first full hour and are not wrapped into days: 360000 s is 100:00:00.
    EXPECT_EQ(ArtboardPainter::formatDuration(59'900'000), "00:59");
    EXPECT_EQ(ArtboardPainter::formatDuration(61'000'000), "01:01");
    EXPECT_EQ(ArtboardPainter::formatDuration(3600'000'000LL), "01:00:00");
    EXPECT_EQ(ArtboardPainter::formatDuration(360000'000'000LL), "100:00:00");
}

TEST(ArtboardRender, GridIsBrighterThroughTheVerticalMiddleOnly)
{
    const QImage image = canvasImage([](QPainter& p) { ArtboardPainter::paintGrid(p, QSizeF(1920, 1080)); });
    // The brightest red near a column or row of the grid.
    auto brightest = [&](int x0, int y0, int w, int h) {
        // Looks through a small window, because a smoothed line may spread over two pixels. On the
        // black canvas 0 means that no line is there.
        int best = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                best = std::max(best, image.pixelColor(x, y).red());
        return best;
    };
    // Five pixels around x = 960, the middle, and around x = 920, the line beside it. Row 300 is
    // used because no horizontal line runs through it to lift both values.
    const int middle = brightest(958, 300, 5, 1), other = brightest(918, 300, 5, 1);
    EXPECT_GT(middle, other);
    EXPECT_GT(other, 0);
    EXPECT_EQ(brightest(500, 538, 1, 5), 0); // no line through y = 540
    // The horizontal line at y = 520 is as bright as an ordinary vertical one, so the extra
    // brightness belongs to the vertical middle alone.
    EXPECT_EQ(brightest(500, 518, 1, 5), other);
}
