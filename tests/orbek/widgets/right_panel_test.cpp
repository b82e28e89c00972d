// The artboard's right panel as the operator uses it: which body the "Property" tab shows, the tabs
// and the collapsed strip, and the text, canvas, image and media panels driven through their
// controls.
#include "common/prefs.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/ui_state.h"
#include "orbek/utils/rich_text_spans.h"
#include "orbek/widgets/artboard/canvas_settings_panel.h"
#include "orbek/widgets/artboard/font_size_field.h"
#include "orbek/widgets/artboard/media_properties_panel.h"
#include "orbek/widgets/artboard/right_panel.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/artboard/text_properties_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// A fixed rule for text size, so that results do not depend on the installed fonts: a character is
// half the font size wide and the height is 1.4 times the size. Hello world, 11 characters at 72,
// gives 396 x 100.8.
QSizeF fakeMeasure(const CanvasElement&, const QString& text, double size, double)
{
    return QSizeF(text.size() * size * 0.5, size * 1.4);
}

// Holds one item with one slide of three elements and a shown panel on it. The order of the
// members matters: session is given plain pointers to ui and prefs, and panel one to session, so
// destruction in reverse order takes the panel first.
class RightPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        PresentationSession::Environment env;
        env.uiState = &ui;
        env.prefs = prefs.get();
        session = std::make_unique<PresentationSession>(PresentationSource{}, env);
        KeynoteItem item("item_1", "Song");
        SlideData slide("s1", "", "Verse");
        // The span makes characters 0 to 4 of t1 bold while the element itself is not; its end, 5,
        // is not included. The video has no path, which the check of the media panel relies on.
        slide.elements = {
            Json::parse(R"({"id": "t1", "content": "Hello world", "isAreaText": true, "sw": 600, "sh": 100,
                            "isBold": false, "fontFamily": "Roboto", "richSpans": [{"s": 0, "e": 5, "b": true}]})"),
            Json::parse(R"({"id": "img", "type": "image", "isAreaText": true, "sw": 400, "sh": 300,
                            "imagePath": "/nowhere/Sunset Beach.png"})"),
            Json::parse(R"({"id": "vid", "type": "video", "isAreaText": true, "sw": 640, "sh": 360})"),
        };
        item.slides.push_back(slide);
        session->folders().emplace_back("f", "Folder", std::vector<KeynoteItem>{item});
        // The slide is taken from the session, not from the local item, so the item must be in its
        // folder first.
        canvas().loadSlideToCanvas(session->folders()[0].items[0].slides[0]);

        RightPanel::Context context;
        context.session = session.get();
        context.layersFactory = [](QWidget* parent) {
            auto* layers = new QLabel(QStringLiteral("layers list"), parent);
            layers->setObjectName(QStringLiteral("layers"));
            return layers;
        };
        context.canvasHooks.editTheme = [this](const ArtboardTheme& theme, const std::optional<QString>&) {
            ++themeDialogs;
            EXPECT_FALSE(theme.isNotEmpty());
            return std::optional<ArtboardTheme>();
        };
        context.measure = fakeMeasure;
        panel = std::make_unique<RightPanel>(context);
        panel->resize(RightPanel::kExpandedWidth, 900);
        panel->show();
    }

    ArtboardCanvas& canvas() { return session->canvas(); }
    CanvasElement& t1() { return *canvas().element("t1"); }
    // Lets a replaced body arrive.
    static void settle() { QTest::qWait(10); }
    // Waits for the panel to swap its body, then casts it. Null means that the body is of another
    // type, so the same call both checks and fetches. A pointer from before a selection change may
    // belong to a replaced body.
    template <typename T> T* body()
    {
        settle();
        return qobject_cast<T*>(panel->body());
    }

    QTemporaryDir dir;
    UiState ui;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<PresentationSession> session;
    std::unique_ptr<RightPanel> panel;
    int themeDialogs = 0;
};

TEST_F(RightPanelTest, PropertyTabShowsWhatTheSelectionIs)
{
    EXPECT_NE(body<CanvasSettingsPanel>(), nullptr) << "nothing selected: the canvas settings";
    canvas().selectOnly("t1");
    EXPECT_NE(body<TextPropertiesPanel>(), nullptr);
    canvas().setSelection({"t1", "img"});
    EXPECT_NE(body<CanvasSettingsPanel>(), nullptr) << "two selected: the canvas settings too";
    canvas().selectOnly("img");
    EXPECT_NE(body<ImagePropertiesPanel>(), nullptr);
    canvas().selectOnly("vid");
    auto* media = body<MediaPropertiesPanel>();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->heading()->text(), "VIDEO");
    EXPECT_EQ(media->fileName()->text(), "") << "no file: an empty name";
    EXPECT_EQ(media->positionLabel()->text(), "00:00");
    EXPECT_EQ(media->seekSlider()->maximum(), 1);

    // The same element selected again keeps its panel (a drag on one of its sliders survives).
    QWidget* before = panel->body();
    canvas().notifyChanged();
    settle();
    EXPECT_EQ(panel->body(), before);
}

TEST_F(RightPanelTest, TabsAndTheCollapsedStrip)
{
    EXPECT_EQ(panel->currentTab(), "properties");
    QTest::mouseClick(panel->tabButton("layers"), Qt::LeftButton);
    EXPECT_EQ(panel->currentTab(), "layers");
    EXPECT_TRUE(panel->layersWidget()->isVisible());

    QTest::mouseClick(panel->collapseButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->isExpanded());
    // isExpanded() changes at once, but the width may take a while to reach its end value, so it
    // is polled for up to 2 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() == RightPanel::kCollapsedWidth; }, 2000));
    EXPECT_TRUE(panel->collapsedStrip()->isVisible());

    QTest::mouseClick(panel->collapsedStrip(), Qt::LeftButton, {}, QPoint(18, 200));
    EXPECT_TRUE(panel->isExpanded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() == RightPanel::kExpandedWidth; }, 2000));
    EXPECT_EQ(panel->currentTab(), "layers") << "the tab survives collapsing";
    // The point is at x = kExpandedWidth, one past the last pixel column of the panel, and still
    // counts as inside.
    EXPECT_TRUE(panel->containsGlobal(panel->mapToGlobal(QPoint(RightPanel::kExpandedWidth, 0)))) << "edges included";
}

TEST_F(RightPanelTest, TextControlsActOnTheSelectedCharactersWhileEditing)
{
    canvas().beginEditing("t1");
    // Characters 3 to 6 are selected, that is "lo w" in Hello world, across the end of the bold
    // span at 5.
    canvas().textController("t1")->setSelection(3, 7);
    auto* text = body<TextPropertiesPanel>();
    ASSERT_NE(text, nullptr);
    QToolButton* bold = text->styleToggle('B');
    EXPECT_FALSE(bold->isChecked());
    EXPECT_TRUE(bold->property("mixed").toBool()) << "3, 4 bold by the span, 5, 6 not: mixed, drawn grey";
    EXPECT_EQ(bold->focusPolicy(), Qt::NoFocus) << "the in-place field keeps its selection";

    QTest::mouseClick(bold, Qt::LeftButton);
    // From a mixed state the click makes the whole range bold. It is written to the spans, and the
    // element's own isBold stays false.
    EXPECT_EQ(richtext::isRangeBold(t1(), 3, 7), true);
    EXPECT_FALSE(t1().isBold);
    EXPECT_TRUE(bold->isChecked());

    panel::SwatchGrid* swatches = text->textSwatches();
    // The colour's place in the palette gives the rectangle to click; indexOf would return -1 if
    // the palette lost this red.
    const int red = swatches->colors().indexOf(0xFFE53935);
    QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->swatchRect(red).center());
    EXPECT_EQ(richtext::resolvedStyleAt(t1(), 4, t1().computedStyle()).color, 0xFFE53935u);
    EXPECT_EQ(swatches->current(), 0xFFFFFFFFu) << "the highlight follows the element's own colour";
    EXPECT_EQ(canvas().editingElementId(), std::optional<QString>("t1")) << "still editing";

    // A family outside the list is still shown by name.
    EXPECT_EQ(text->fontFamilyBox()->currentIndex(), -1);
    // With index -1 the box draws its placeholder, which is how the unlisted name becomes visible.
    EXPECT_EQ(text->fontFamilyBox()->placeholderText(), "Roboto");
}

TEST_F(RightPanelTest, FontSizeFieldAndAutoText)
{
    canvas().selectOnly("t1");
    auto* text = body<TextPropertiesPanel>();
    ASSERT_NE(text, nullptr);
    FontSizeField* size = text->fontSizeField();
    EXPECT_EQ(size->editor()->text(), "72");
    // The cases run in order on the same field, so each starts from the size the one before left.
    // 12.5 is rounded to 13, -20 and abc leave that 13 as it is, and 999pt is read as a number and
    // held at the limit of 400.
    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
    };
    for (const Case& c :
         {Case{"12.5", 13, "13"}, Case{"-20", 13, "13"}, Case{"abc", 13, "13"}, Case{"999pt", 400, "400"}}) {
        size->editor()->setText(c.typed);
        QTest::keyClick(size->editor(), Qt::Key_Return);
        EXPECT_EQ(t1().fontSize, c.stored) << c.typed;
        EXPECT_EQ(size->editor()->text(), c.shown) << c.typed;
    }
    // Taken after the typed sizes, so that only the chip's click is counted. It sets fitToBox and
    // grows the box from 600 x 100 to the whole artboard in one undo step.
    const int steps = canvas().undoDepth();

    QTest::mouseClick(text->autoTextChip(), Qt::LeftButton);
    EXPECT_TRUE(t1().fitToBox);
    EXPECT_EQ(t1().size, QSizeF(1920, 1080));
    EXPECT_EQ(canvas().undoDepth(), steps + 1);
    EXPECT_TRUE(size->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "the size is not typed while the text fits its box";
}

TEST_F(RightPanelTest, StrokeAndShadowSectionsOpenWithTheirSwitches)
{
    canvas().selectOnly("t1");
    auto* text = body<TextPropertiesPanel>();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->strokePreview()->isVisible());
    QTest::mouseClick(text->strokeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(t1().strokeEnabled);
    EXPECT_TRUE(text->strokePreview()->isVisible());
    QTest::mouseClick(text->strokePreview(), Qt::LeftButton);
    EXPECT_EQ(t1().strokeColor, 0xFFFFFFFFu) << "black steps to white";

    QTest::mouseClick(text->shadowSwitch(), Qt::LeftButton);
    panel::LabeledSlider* opacity = text->slider(TextPropertiesController::Slider::shadowOpacity);
    ASSERT_NE(opacity, nullptr);
    EXPECT_EQ(opacity->valueLabel()->text(), "75%");
    const int steps = canvas().undoDepth();
    // The pressed and released signals mark the two ends of a drag, and the changes between them
    // become one undo step. They are emitted by hand since setValue() is no mouse press.
    emit opacity->pressed();
    opacity->slider()->setValue(500);
    // The slider counts in thousandths: 756 is stored as 0.756 and shown as 76%, rounded from
    // 75.6.
    opacity->slider()->setValue(756);
    emit opacity->released();
    EXPECT_DOUBLE_EQ(t1().shadowOpacity, 0.756);
    EXPECT_EQ(opacity->valueLabel()->text(), "76%");
    EXPECT_EQ(canvas().undoDepth(), steps + 1) << "one drag, one undo step";
}

TEST_F(RightPanelTest, CanvasSettingsRows)
{
    auto* settings = body<CanvasSettingsPanel>();
    ASSERT_NE(settings, nullptr);
    const ArtboardViewState& view = canvas().viewState();
    // Snapping goes with a visible grid: after this one click both are on, and the row for the
    // grid shows it.
    QTest::mouseClick(settings->snapRow(), Qt::LeftButton);
    EXPECT_TRUE(view.snapToGrid());
    EXPECT_TRUE(view.showGrid());
    EXPECT_TRUE(settings->showGridRow()->property("checked").toBool());

    panel::SwatchGrid* swatches = settings->backgroundSwatches();
    QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->swatchRect(0).center());
    EXPECT_EQ(view.canvasBackgroundColor(), 0xFFFFFFFFu);

    EXPECT_EQ(settings->themeRow()->text(), "No artboard theme");
    QTest::mouseClick(settings->themeRow(), Qt::LeftButton);
    EXPECT_EQ(themeDialogs, 1);
    EXPECT_FALSE(settings->exportButton()->isEnabled()) << "no export without the tab's hook";

    // One slider step is a scale of 10, so 20 gives 200.
    settings->scaleSlider()->setValue(20);
    EXPECT_EQ(session->metadata().quickTextScale, 200.0);
    EXPECT_EQ(settings->scaleLabel()->text(), "200");

    std::unique_ptr<QMenu> menu(settings->buildFontMenu(nullptr));
    QStringList families;
    for (QAction* action : menu->actions())
        families << action->text();
    // removeDuplicates() returns how many entries it took out. With 0 the list is unchanged and
    // can be compared as it is.
    EXPECT_EQ(families.removeDuplicates(), 0);
    EXPECT_EQ(families, session->controller<CanvasSettingsController>().defaultFontFamilies());
}

TEST_F(RightPanelTest, ImagePanelShowsRotationOnlyWhileTurned)
{
    // Set directly on the element and before it is selected, so the turn is no undo step of its
    // own and the panel is built with it.
    canvas().element("img")->rotation = 33.4;
    canvas().selectOnly("img");
    auto* image = body<ImagePropertiesPanel>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileName()->text(), "Sunset Beach.png");
    EXPECT_EQ(image->sizeText()->text(), "W 400    H 300");
    EXPECT_TRUE(image->rotationSection()->isVisible());
    // The label rounds 33.4 to whole degrees; the stored angle keeps its fraction.
    EXPECT_EQ(image->rotationText()->text(), QString::fromUtf8("33°"));
    QTest::mouseClick(image->resetButton(), Qt::LeftButton);
    EXPECT_EQ(canvas().element("img")->rotation, 0);
    EXPECT_FALSE(image->rotationSection()->isVisible());

    QTest::mouseClick(image->flipHorizontalButton(), Qt::LeftButton);
    EXPECT_TRUE(image->flipHorizontalButton()->property("active").toBool());
    EXPECT_FALSE(image->flipVerticalButton()->property("active").toBool());
    // The first undo takes back the flip, the second the reset, which brings the exact 33.4 back.
    canvas().undo();
    canvas().undo();
    EXPECT_EQ(canvas().element("img")->rotation, 33.4);
}

} // namespace
