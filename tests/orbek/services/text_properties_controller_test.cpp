// The text properties panel's actions on a canvas: what each control changes (the element or the
// selected characters), the undo steps it records and that it reaches the slide.
#include "orbek/models/default_font.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/text_properties_controller.h"
#include "orbek/utils/rich_text_spans.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace orbek;
using namespace orbek::text_properties;
using Slider = TextPropertiesController::Slider;

namespace {

constexpr quint32 kRed = 0xFFE53935;

// Width: 0.5 x size per character; wraps at the given width; line height 1.4 x size.
QSizeF fakeMeasure(const CanvasElement&, const QString& text, double size, double wrapWidth)
{
    const double natural = text.size() * size * 0.5;
    const double lines = std::max(1.0, std::ceil(natural / wrapWidth));
    return QSizeF(std::min(natural, wrapWidth), lines * size * 1.4);
}

class TextPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slide = SlideData("s1", "", "Verse");
        slide.elements = {
            Json::parse(R"({"id": "t1", "px": 300, "py": 200, "sw": 600, "sh": 100, "content": "Hello world",
                            "isAreaText": true, "isBold": false, "fontSize": 72,
                            "richSpans": [{"s": 0, "e": 5, "b": true}]})"),
            Json::parse(R"({"id": "img", "type": "image", "imagePath": "/pictures/a.png", "isAreaText": true})"),
            Json::parse(R"({"id": "vid", "type": "video", "imagePath": "/media/a.mp4", "isAreaText": true})"),
            Json::parse(R"({"id": "aud", "type": "audio", "isAreaText": true})"),
            Json::parse(R"({"id": "t2", "content": "", "fontSize": 18, "textAlign": "center"})"),
        };
        canvas.setSlideLocator([this](const QString& id) { return id == slide.id ? &slide : nullptr; });
        canvas.loadSlideToCanvas(slide);
        // As the session does: every completed edit goes into the slide.
        QObject::connect(&canvas, &ArtboardCanvas::editCompleted, [this] {
            ++completed;
            canvas.saveCanvasToSlide();
        });
    }

    CanvasElement& t1() { return *canvas.element("t1"); }
    Json storedMap(const QString& id) const
    {
        for (const Json& map : slide.elements)
            if (map.value("id", "") == id.toStdString())
                return map;
        return Json();
    }
    // In-place editing of t1 with [start, end) selected in its field.
    void editWithSelection(qint64 start, qint64 end)
    {
        canvas.beginEditing("t1");
        canvas.textController("t1")->setSelection(start, end);
    }

    SlideData slide;
    ArtboardCanvas canvas;
    TextPropertiesController controller{canvas, fakeMeasure};
    int completed = 0;
};

TEST_F(TextPropertiesTest, PropertyTabFollowsTheSelection)
{
    struct Case
    {
        QStringList selection;
        PropertiesBody body;
    };
    // Several selected show the canvas settings, as none do.
    const Case cases[] = {
        {{}, PropertiesBody::canvas},       {{"t1", "t2"}, PropertiesBody::canvas}, {{"t1"}, PropertiesBody::text},
        {{"img"}, PropertiesBody::image},   {{"vid"}, PropertiesBody::media},       {{"aud"}, PropertiesBody::media},
        {{"gone"}, PropertiesBody::canvas},
    };
    for (const Case& c : cases) {
        canvas.setSelection(c.selection);
        EXPECT_EQ(bodyFor(canvas), c.body) << c.selection.join(",").toStdString();
    }
    canvas.selectOnly("img");
    EXPECT_EQ(controller.element(), nullptr) << "the text actions never reach an image";
    controller.toggleBold();
    EXPECT_EQ(canvas.undoDepth(), 0);
}

TEST_F(TextPropertiesTest, RangeCountsOnlyWhileEditingWithCharactersSelected)
{
    canvas.selectOnly("t1");
    canvas.textController("t1")->setSelection(3, 7);
    EXPECT_FALSE(controller.selection().hasRange) << "selected but not being edited";

    editWithSelection(4, 4);
    EXPECT_FALSE(controller.selection().hasRange) << "a caret is no range";

    editWithSelection(7, 3);
    EXPECT_EQ(controller.selection(), (LiveSelection{true, 3, 7})) << "the smaller offset starts it";
}

TEST_F(TextPropertiesTest, StyleTogglesActOnTheWholeElementWithoutARange)
{
    canvas.selectOnly("t1");
    EXPECT_EQ(controller.boldState(), false);
    controller.toggleBold();
    EXPECT_TRUE(t1().isBold);
    // The span keeps its own value: characters it covers stay as it says.
    ASSERT_EQ(t1().richSpans.size(), 1u);
    EXPECT_EQ(t1().richSpans[0].bold, true);
    EXPECT_EQ(storedMap("t1")["isBold"], true) << "reaches the slide at once";

    // A caret while editing is no range either: italic goes to the element.
    editWithSelection(2, 2);
    controller.toggleItalic();
    EXPECT_TRUE(t1().isItalic);
    EXPECT_EQ(canvas.undoDepth(), 2);
    EXPECT_EQ(completed, 2);

    canvas.undo();
    canvas.undo();
    EXPECT_FALSE(canvas.element("t1")->isBold);
    EXPECT_FALSE(canvas.element("t1")->isItalic);
}

TEST_F(TextPropertiesTest, SelectedCharactersTakeColourAndStyleAsSpans)
{
    editWithSelection(3, 7);
    controller.setTextColor(kRed);
    EXPECT_EQ(t1().textColor, 0xFFFFFFFFu) << "the element's own colour (and the swatch highlight) stay";
    for (qint64 i : {3, 6})
        EXPECT_EQ(richtext::resolvedStyleAt(t1(), i, t1().computedStyle()).color, kRed) << i;
    for (qint64 i : {2, 7})
        EXPECT_EQ(richtext::resolvedStyleAt(t1(), i, t1().computedStyle()).color, 0xFFFFFFFFu) << i;
    EXPECT_TRUE(storedMap("t1").contains("richSpans"));

    // Characters 3..7 are partly bold (3, 4 by the span) and partly not: mixed, shown unpressed.
    EXPECT_EQ(controller.boldState(), std::nullopt);
    controller.toggleBold();
    EXPECT_EQ(richtext::isRangeBold(t1(), 3, 7), true) << "one press makes the whole range bold";
    EXPECT_FALSE(t1().isBold);
    EXPECT_EQ(controller.boldState(), true);
    controller.toggleBold();
    EXPECT_EQ(richtext::isRangeBold(t1(), 3, 7), false);
    EXPECT_EQ(richtext::isRangeBold(t1(), 0, 3), true) << "outside the range nothing changed";
}

TEST_F(TextPropertiesTest, ElementControlsRecordOneUndoStepAndReachTheSlide)
{
    canvas.selectOnly("t1");
    controller.setTextAlign("center");
    controller.setFontFamily("Georgia");
    controller.setFontSize(48);
    controller.setStrokeEnabled(true);
    controller.setShadowEnabled(true);
    controller.setShadowColor(kRed);
    EXPECT_EQ(canvas.undoDepth(), 6);
    EXPECT_EQ(completed, 6);
    const Json stored = storedMap("t1");
    EXPECT_EQ(stored["textAlign"], "center");
    EXPECT_EQ(stored["fontFamily"], "Georgia");
    EXPECT_EQ(stored["fontSize"], 48.0);
    EXPECT_EQ(stored["shadowColor"], kRed);

    // Choosing no family changes nothing and records nothing.
    controller.setFontFamily(QString());
    EXPECT_EQ(canvas.undoDepth(), 6);

    canvas.undo();
    canvas.undo();
    canvas.undo();
    canvas.undo();
    canvas.undo();
    EXPECT_EQ(canvas.element("t1")->textAlign, "center");
    EXPECT_EQ(canvas.element("t1")->fontFamily, DefaultFont::family());
    canvas.undo();
    EXPECT_EQ(canvas.element("t1")->textAlign, "left");
}

TEST_F(TextPropertiesTest, ColourPreviewStepsThroughTheQuickCycle)
{
    struct Case
    {
        quint32 from;
        quint32 to;
    };
    const Case cases[] = {
        {0xFF000000, 0xFFFFFFFF},
        {0xFFE53935, 0xFF1E88E5},
        {0xFF43A047, 0xFF000000}, // the last wraps to the first
        {0xFF8E24AA, 0xFF000000}, // outside the cycle: black
    };
    canvas.selectOnly("t1");
    for (const Case& c : cases) {
        t1().strokeColor = c.from;
        t1().shadowColor = c.from;
        controller.cycleStrokeColor();
        controller.cycleShadowColor();
        EXPECT_EQ(t1().strokeColor, c.to) << std::hex << c.from;
        EXPECT_EQ(t1().shadowColor, c.to) << std::hex << c.from;
    }
}

TEST_F(TextPropertiesTest, SliderDragIsOneUndoStepAndValuesStayInRange)
{
    canvas.selectOnly("t1");
    controller.beginSliderGesture();
    for (double v : {3.0, 5.5, 8.0, 40.0})
        controller.setSliderValue(Slider::strokeWidth, v);
    controller.endSliderGesture();
    EXPECT_EQ(t1().strokeWidth, 20.0) << "held at the slider's end";
    EXPECT_EQ(canvas.undoDepth(), 1);
    EXPECT_EQ(completed, 4) << "every value reaches the slide";

    // Keyboard steps come without a gesture: each is a step of its own.
    controller.setSliderValue(Slider::shadowAngle, 90);
    controller.setSliderValue(Slider::shadowAngle, 100);
    EXPECT_EQ(canvas.undoDepth(), 3);
    controller.setSliderValue(Slider::shadowAngle, 100);
    EXPECT_EQ(canvas.undoDepth(), 3) << "an unchanged value records nothing";
    controller.setSliderValue(Slider::shadowOpacity, std::nan(""));
    EXPECT_EQ(t1().shadowOpacity, 0.75);

    canvas.undo();
    canvas.undo();
    canvas.undo();
    EXPECT_EQ(canvas.element("t1")->strokeWidth, 2.0) << "one undo takes the whole drag back";

    EXPECT_EQ(TextPropertiesController::valueText(Slider::shadowOpacity, 0.756), "76%");
    EXPECT_EQ(TextPropertiesController::valueText(Slider::shadowAngle, 134.6), QString::fromUtf8("135°"));
    EXPECT_EQ(TextPropertiesController::valueText(Slider::shadowDistance, 4.04), "4.0");
}

TEST_F(TextPropertiesTest, AutoTextCoversTheArtboardAndTurnedOffFitsABoxAroundTheText)
{
    canvas.selectOnly("t1");
    controller.toggleAutoText();
    EXPECT_TRUE(t1().fitToBox);
    EXPECT_TRUE(t1().isAreaText);
    EXPECT_EQ(t1().position, QPointF(0, 0));
    EXPECT_EQ(t1().size, QSizeF(1920, 1080));

    controller.toggleAutoText();
    EXPECT_FALSE(t1().fitToBox);
    // "Hello world" at 72: 11 x 36 = 396 wide, 100.8 high; padded by 24 and centred.
    EXPECT_EQ(t1().fontSize, 72);
    EXPECT_DOUBLE_EQ(t1().size.width(), 420);
    EXPECT_DOUBLE_EQ(t1().size.height(), 124.8);
    EXPECT_DOUBLE_EQ(t1().position.x(), (1920 - 420) / 2.0);
    EXPECT_DOUBLE_EQ(t1().position.y(), (1080 - 124.8) / 2.0);
    EXPECT_EQ(canvas.undoDepth(), 2);

    // An empty text is measured as the word "Text": 4 x 9 wide at 18.
    canvas.selectOnly("t2");
    CanvasElement& t2 = *canvas.element("t2");
    t2.fitToBox = true;
    controller.toggleAutoText();
    EXPECT_FALSE(t2.fitToBox);
    EXPECT_TRUE(t2.isAreaText) << "point text becomes area text";
    EXPECT_DOUBLE_EQ(t2.size.width(), 4 * 9 + 24);
    EXPECT_EQ(t2.content, "") << "the stand-in word is only measured";
}

TEST(AutoTextFitTest, TooTallTextShrinksInStepsOfFourUntilItFitsOrPasses16)
{
    const auto linesOf = [](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << "x";
        return text.join('\n');
    };
    // Height = lines x 1.4 x size; a box may be 918 - 24 = 894 high.
    const auto lineCounter = [](const CanvasElement&, const QString& text, double size, double) {
        return QSizeF(size, (text.count('\n') + 1) * size * 1.4);
    };
    struct Case
    {
        int lines;
        double start;
        double expected;
    };
    const Case cases[] = {
        {1, 72, 72},      // fits at once
        {10, 72, 60},     // 10 x 1.4 x 64 = 896 is still too tall; 60 fits
        {100, 18, 14},    // never fits: one step takes 18 below 16
        {100, 16, 16},    // 16 and below are left alone
        {2, 100000, 316}, // far above the panel's sizes: found without stepping 25000 times
    };
    for (const Case& c : cases) {
        CanvasElement e("e", false, QPointF(), QSizeF(10, 10));
        e.content = linesOf(c.lines);
        e.fontSize = c.start;
        fitBoxAroundText(e, lineCounter);
        EXPECT_EQ(e.fontSize, c.expected) << c.lines << " lines from " << c.start;
    }
}

} // namespace
