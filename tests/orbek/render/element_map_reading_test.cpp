/*
 * Compares rendered images to show that different ways of describing or drawing an element give
 * identical pixels. A JSON map is drawn through the whole slide or as a single element, and
 * compared with its round trip through CanvasElement, with a map lacking the unusable keys, or
 * with one that spells out the defaults. The comparisons are exact, and a count of non-black
 * pixels comes before most of them, because two blank images would also be equal.
 */
#include "orbek/models/canvas_element.h"
#include "orbek/render/slide_renderer.h"

#include "support/image_checks.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

using namespace orbek;

namespace {

// The artboard and the outputs read element maps through one model: a map the artboard opens and
// writes back draws the same pixels as before, and a value the outputs cannot use draws as if its key
// were missing.
class ElementMapReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Red at top left, green at top right and blue below: no mirror or half crop leaves the
        // picture looking the same, so a lost flip or crop shows up in the pixels.
        QImage quads(200, 100, QImage::Format_RGB32);
        QPainter p(&quads);
        p.fillRect(0, 0, 100, 50, Qt::red);
        p.fillRect(100, 0, 100, 50, Qt::green);
        p.fillRect(0, 50, 200, 50, Qt::blue);
        // The painter has to finish before the image is saved.
        p.end();
        quadsPath = dir.filePath("quads.png");
        ASSERT_TRUE(quads.save(quadsPath));
    }

    // Maps may name the picture as "@quads"; it is swapped for the fixture's file.
    Json withPicture(const char* text) const
    {
        // The file's path is known only at run time, since it lies in a temporary folder, so the
        // fixed JSON texts use a placeholder.
        Json map = Json::parse(text);
        if (map.is_object() && map.value("imagePath", "") == "@quads")
            map["imagePath"] = quadsPath.toStdString();
        return map;
    }

    // Takes the outputs' route: a complete slide with this map as its only element.
    QImage slide(const Json& map) const
    {
        SlideContent content;
        content.elements = Json::array({map});
        return renderer.render(QSize(960, 540), content);
    }

    // Draws as the artboard does: one element through the painter's transform, no clip.
    QImage element(const std::function<void(QPainter&)>& paint) const
    {
        QImage image(QSize(960, 540), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        // Halves the element's coordinates, so a box of 1600 x 700 covers 800 x 350 pixels of the
        // image.
        painter.scale(0.5, 0.5);
        paint(painter);
        return image;
    }

    // Declared before the renderer, which keeps its address: members are destroyed in reverse
    // order, so the cache outlives its user.
    ImageCache cache;
    SlideRenderer renderer{&cache};
    QTemporaryDir dir;
    QString quadsPath;
};

// Counts the pixels that differ from the black background, as proof that something was drawn.
int inked(const QImage& image)
{
    return test::countPixels(image, image.rect(), [](QColor c) { return c != QColor(Qt::black); });
}

// The maps hold awkward but usable input: whole numbers for positions, a missing type, null
// values, and spans that set only some of their keys.
const char* const storedMaps[] = {
    R"({"id":"t1","type":"text","px":100,"py":80,"sw":1600,"sh":700,"content":"Integer place","fontSize":90,
        "textColor":-16711936,"fontFamily":"DejaVu Sans","textAlign":"left","isAreaText":true})",
    R"({"id":"t2","px":300,"py":400,"sw":900,"sh":300,"content":"Rich and shaded","fontSize":80,
        "fontFamily":"DejaVu Sans","textAlign":"center","isAreaText":true,"fitToBox":true,
        "richSpans":[{"s":0,"e":4,"b":null,"c":-65536},{"s":5,"e":8,"i":true}],
        "strokeEnabled":true,"strokeColor":-16777216,"strokeW":4,"shadowEnabled":true,"shadowSpread":3,
        "backgroundColor":-12566464})",
    R"({"id":"i1","type":"image","px":200,"py":100,"sw":800,"sh":500,"fontSize":72,"fontFamily":"x",
        "textAlign":"left","imagePath":"@quads","cropL":null,"cropR":0.5,"flipH":true,"rotation":15,"opacity":0.5})",
};

TEST_F(ElementMapReadingTest, AMapTheArtboardWritesBackDrawsTheSamePixels)
{
    for (const char* text : storedMaps) {
        const Json stored = withPicture(text);
        // Opening the map and writing it back with toMap() may change its text; only the drawn
        // result has to stay the same.
        const CanvasElement opened = CanvasElement::fromMap(stored);
        const QImage before = slide(stored);
        ASSERT_GT(inked(before), 1000) << text;
        EXPECT_EQ(slide(opened.toMap()), before) << text;
        // Repeats the comparison without a slide: the opened element against its stored map, both
        // through the same painter set-up.
        EXPECT_EQ(element([&](QPainter& p) { renderer.paintElement(p, opened); }),
                  element([&](QPainter& p) { renderer.paintElementMap(p, stored); }))
            << text;
    }
}

TEST_F(ElementMapReadingTest, AValueTheOutputsCannotUseDrawsAsIfItsKeyWereMissing)
{
    // Each pair holds a map with unusable values and the map it must match. For example,
    // "px":"120" is text and not a number, so it is dropped and not converted. In richSpans the
    // bare 7 disappears, while a span with a bad "s" keeps its other keys.
    const struct
    {
        const char* map;
        const char* sameAs;
    } cases[] = {
        {R"({"content":"Place","px":"120","py":{"a":1},"fontSize":70})", R"({"content":"Place","fontSize":70})"},
        {R"({"content":"Size","fontSize":"huge","isBold":"yes","textColor":1.5})", R"({"content":"Size"})"},
        {R"({"content":"Box","isAreaText":true,"sw":"wide","textAlign":7})", R"({"content":"Box","isAreaText":true})"},
        {R"({"content":"Runs","fontSize":80,"richSpans":[7,{"s":"0","e":3,"c":-65536},{"s":0,"e":2,"b":"x"}]})",
         R"({"content":"Runs","fontSize":80,"richSpans":[{"e":3,"c":-65536},{"s":0,"e":2}]})"},
        {R"({"content":"Shade","fontSize":80,"shadowEnabled":1,"strokeEnabled":"on","rotation":"spin"})",
         R"({"content":"Shade","fontSize":80})"},
        {R"({"type":"image","imagePath":"@quads","px":100,"py":100,"sw":400,"sh":300,"cropL":"x","flipV":0})",
         R"({"type":"image","imagePath":"@quads","px":100,"py":100,"sw":400,"sh":300,"cropL":0})"},
        {R"({"type":"image","imagePath":"@quads","sw":400,"sh":300,"opacity":"half"})",
         R"({"type":"image","imagePath":"@quads","sw":400,"sh":300})"},
    };
    for (const auto& c : cases) {
        const QImage drawn = slide(withPicture(c.map));
        // A lower limit than for the stored maps, as some of these draw only a short word.
        ASSERT_GT(inked(drawn), 300) << c.map;
        EXPECT_EQ(drawn, slide(withPicture(c.sameAs))) << c.map;
    }
}

TEST_F(ElementMapReadingTest, MissingKeysTakeTheOutputsDefaults)
{
    const QImage bare = slide(Json::parse(R"({"content":"Hi","isAreaText":true})"));
    ASSERT_GT(inked(bare), 300);
    // Spells out the defaults, so changing one of them in the renderer alone makes this comparison
    // fail.
    EXPECT_EQ(bare, slide(Json::parse(R"({"content":"Hi","isAreaText":true,"sw":1600,"sh":700,"fontSize":128,
                                         "fontFamily":"Segoe UI","textAlign":"center"})")));
}

} // namespace
