// The overlay theme editor on screen (offscreen platform): each kind of property control writes the
// working copy and Save hands it back; a click beside the dialog never drops edits; a drag on the
// preview moves and resizes within the limits without building widgets; pictures come through the
// editor's own file dialog; custom-overlay mode adds, edits and removes elements.
#include "orbek/services/overlay/obs_theme_editor_model.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/dialogs/obs_theme_editor.h"
#include "orbek/widgets/dialogs/overlay_preview_canvas.h"
#include "orbek/widgets/live/sliding_switch.h"
#include "support/wait_until.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The image chooser is a replaceable function shared by all editors. The fixture copies it before
// the test body runs and puts it back afterwards, so a replacement that captures a test's local
// variables cannot be called once they are gone.
class ObsThemeEditorTest : public ::testing::Test
{
protected:
    void TearDown() override { ObsThemeEditor::imageChooser() = saved; }

    // Without a point the click lands in the centre. QPoint(0, 0) counts as null, so it also means
    // the centre and cannot stand for the top left corner. A failed assertion leaves only this
    // helper, and the calling test goes on.
    static void click(QWidget* widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    // Setting the text from code does not count as typing, so the Return key is what commits the
    // value. Fields that react to each keystroke are driven with keyClicks in the tests instead.
    static void submit(QWidget* widget, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Finds a button by its visible text in the properties panel as it is now, or returns null.
    // Tests look it up again after a click rather than keep the pointer, because the panel may
    // have been built anew by then.
    static QToolButton* toggle(ObsThemeEditor& editor, const QString& text)
    {
        for (QToolButton* b : editor.propertiesPanel()->findChildren<QToolButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    ObsThemeEditor::ImageChooser saved = ObsThemeEditor::imageChooser();
};

TEST_F(ObsThemeEditorTest, ThemeModeEditsEachKindOfPropertyAndSaves)
{
    // A copy kept for comparison: rejected input must leave its values in place, and the defaults
    // must still equal it after saving.
    const ObsTheme original = ObsTheme::defaults().first();
    ObsThemeEditor editor(original, "scriptural", std::nullopt, nullptr, {});
    editor.resize(1100, 700);
    editor.show();
    EXPECT_EQ(editor.title(), "Edit Scripture Overlay");
    ASSERT_TRUE(editor.layerRow("Title Badge"));
    // The number is a property on the row widget, so the stacking position can be read without
    // parsing any label.
    EXPECT_EQ(editor.layerRow("Body Text")->property("layerNumber").toInt(), 1);
    EXPECT_TRUE(editor.control("Duration")); // nothing selected: the animation settings

    click(editor.layerRow("Body Text"));
    EXPECT_EQ(editor.model().selectedElementId(), "body");
    ASSERT_TRUE(editor.control("X"));

    // The model keeps the exact 12.7, while the field shows it rounded to 13. The displayed text
    // is therefore not a source for the stored value.
    submit(editor.control("X"), "12.7");
    EXPECT_DOUBLE_EQ(editor.model().theme().body.px, 12.7);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.control("X"))->text(), "13");
    // Text that does not parse is dropped and the width stays as it was, rather than falling to
    // zero.
    submit(editor.control("W"), "not a number");
    EXPECT_EQ(editor.model().theme().body.sw, original.body.sw);

    // The slider counts in thousandths of the opacity range: position 456 gives 0.456, which the
    // label rounds to 46%.
    qobject_cast<panel::LabeledSlider*>(editor.control("Opacity"))->slider()->setValue(456);
    EXPECT_NEAR(editor.model().theme().body.opacity, 0.456, 1e-9);
    EXPECT_EQ(qobject_cast<panel::LabeledSlider*>(editor.control("Opacity"))->valueLabel()->text(), "46%");
    // The same kind of slider maps onto a different range here, and position 1000 gives a font
    // size of exactly 72.
    qobject_cast<panel::LabeledSlider*>(editor.control("Font Size"))->slider()->setValue(1000);
    EXPECT_EQ(editor.model().theme().body.fontSize, 72);

    auto* palette = qobject_cast<SwatchRow*>(editor.control("Text Color"));
    // The swatches are drawn inside one widget and are not buttons, so the click has to aim at the
    // rectangle of the wanted one. Indexes start at 0, which makes 7 the eighth swatch. The stored
    // colour has its alpha in the top byte, here FF for opaque.
    click(palette, palette->swatchRect(7).center());
    EXPECT_EQ(editor.model().theme().body.color, 0xFF9C27B0u);
    EXPECT_EQ(palette->selected(), 7);

    click(toggle(editor, "Justify"));
    EXPECT_EQ(editor.model().theme().body.textAlign, "justify");
    // The lookup is repeated after the click so that the property is read from the button now in
    // the panel.
    EXPECT_TRUE(toggle(editor, "Justify")->property("selected").toBool());
    click(toggle(editor, "Bottom"));
    EXPECT_EQ(editor.model().theme().body.verticalAlign, "bottom");

    // Reading the value first keeps the test independent of whether the default theme is bold.
    const bool bold = editor.model().theme().body.bold;
    auto* boldSwitch = qobject_cast<SlidingSwitch*>(editor.control("Bold"));
    ASSERT_NE(boldSwitch, nullptr);
    EXPECT_EQ(boldSwitch->knobPosition(), bold ? 1.0 : 0.0);
    click(boldSwitch);
    EXPECT_EQ(editor.model().theme().body.bold, !bold);
    // The knob slides over to the new state.
    EXPECT_TRUE(boldSwitch->isOn() == !bold && boldSwitch->isSliding());
    // The model changes at the click, but the knob needs time to travel between 0.0 for off and
    // 1.0 for on, so its position is polled. If the text was bold, the knob ends at 0.0.
    EXPECT_TRUE(test::waitUntil([&] { return boldSwitch->knobPosition() == (bold ? 0.0 : 1.0); }, 1000));

    auto* fonts = qobject_cast<QComboBox*>(editor.control("Font"));
    // QComboBox emits activated only when a user picks an entry, not when the index is set from
    // code, so the signal is sent by hand to stand for the choice.
    emit fonts->activated(2);
    EXPECT_EQ(editor.model().theme().body.fontFamily, "Times New Roman");

    // A preset replaces a background picture; the picture row offers only its removal.
    editor.model().edit([&] { editor.model().theme().body.bgImage = "/pictures/back.png"; });
    // The control is fetched after the model edit, so it belongs to the panel as it stands with a
    // picture set.
    auto* presets = qobject_cast<SwatchRow*>(editor.control("Background"));
    click(presets, presets->swatchRect(1).center());
    // The preset is stored as CSS gradient text, and choosing it also empties the picture path, so
    // the two kinds of background do not remain side by side.
    EXPECT_EQ(editor.model().theme().body.background,
              "linear-gradient(180deg, rgba(20,20,20,0.80), rgba(10,10,10,0.90))");
    EXPECT_EQ(editor.model().theme().body.bgImage, "");

    click(editor.saveButton());
    ASSERT_TRUE(editor.savedTheme());
    // A reference into the result held by the editor, valid only while the editor lives. In this
    // test the name hides the fixture's stored chooser.
    const ObsTheme& saved = *editor.savedTheme();
    EXPECT_EQ(saved.name, "Scripture Overlay");
    // The id survives the edit, so the caller can match the result to the theme it handed in.
    EXPECT_EQ(saved.id, original.id);
    EXPECT_DOUBLE_EQ(saved.body.px, 12.7);
    EXPECT_EQ(saved.body.textAlign, "justify");
    EXPECT_EQ(ObsTheme::defaults().first(), original); // the caller's theme is untouched
}

TEST_F(ObsThemeEditorTest, DroppingALayerRowOnAnotherTakesItsPlace)
{
    ObsTheme theme = ObsTheme::defaults().first();
    ObsImageElement a = ObsImageElement::make("/p/a.png");
    ObsImageElement b = ObsImageElement::make("/p/b.png");
    theme.imageElements = {a, b};
    // The order mixes the fixed names of the title and body with the generated ids of the
    // pictures, so the ids have to be taken from the elements made above.
    theme.elementOrder = {"title", "body", a.id, b.id};
    ObsThemeEditor editor(theme, "scriptural", std::nullopt, nullptr, {});
    editor.resize(1100, 700);
    editor.show();
    // Plays a drop without a real drag session by sending the events straight to the target row.
    // The dragged layer is named by its id in the mime data, while the target row is found by its
    // label, which is why the calls mix ids and visible names.
    const auto drop = [&](const QString& dragged, const QString& onto) {
        QWidget* row = editor.layerRow(onto);
        ASSERT_NE(row, nullptr) << onto.toStdString();
        QMimeData mime;
        mime.setData("application/x-orbek-overlay-layer", dragged.toUtf8());
        const QPoint at = row->rect().center();
        // The enter event comes first, as in a real drag, where a widget has to accept the enter
        // before it can receive a drop.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &dropped);
        // Lets work queued by the drop run, so the next lookup finds rows that match the new
        // order.
        QCoreApplication::processEvents();
    };
    // From title, body, a, b, the last entry takes index 0 and the other three move one place
    // back.
    drop(b.id, "Title Badge");
    EXPECT_EQ(editor.model().theme().elementOrder, QStringList({b.id, "title", "body", a.id}));
    // Moving the other way, body goes from index 2 to index 3 and a closes the gap. The dragged
    // layer takes the target's index in both directions, so it lands before the target when moving
    // forward and after it when moving back.
    drop("body", "a.png");
    EXPECT_EQ(editor.model().theme().elementOrder, QStringList({b.id, "title", a.id, "body"}));
    // Numbers run against the stored order: body is last of the four entries and has number 1.
    EXPECT_EQ(editor.layerRow("Body Text")->property("layerNumber").toInt(), 1);
    drop("body", "Body Text"); // a row takes no drop of its own entry
    EXPECT_EQ(editor.model().theme().elementOrder, QStringList({b.id, "title", a.id, "body"}));
}

TEST_F(ObsThemeEditorTest, AClickBesideTheDialogNeverDropsEdits)
{
    // The editor needs a parent larger than its dialog, so that there is a backdrop around the
    // dialog to click on.
    QWidget host;
    host.resize(1400, 900);
    host.show();
    ObsThemeEditor editor(ObsTheme::defaults().first(), "song", std::nullopt, nullptr, {}, &host);
    editor.show();
    ASSERT_TRUE(editor.isVisible());
    // Changing the theme through edit makes the working copy differ from the original, and that
    // difference is what blocks closing by accident.
    editor.model().edit([&] { editor.model().theme().animationType = "fade"; });
    QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(3, 3)); // on the backdrop
    EXPECT_TRUE(editor.isVisible());
    // Escape is held back by unsaved edits just like the backdrop click; the Cancel button is the
    // deliberate way to drop them.
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_TRUE(editor.isVisible());
    click(editor.cancelButton());
    EXPECT_FALSE(editor.isVisible());
    // An empty result tells the caller that nothing is to be stored.
    EXPECT_FALSE(editor.savedTheme());

    // An unchanged editor closes on a click beside it.
    ObsThemeEditor clean(ObsTheme::defaults().first(), "song", std::nullopt, nullptr, {}, &host);
    clean.show();
    QTest::mouseClick(&clean, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(clean.isVisible());
}

TEST_F(ObsThemeEditorTest, PreviewDragMovesAndResizesWithinLimitsAndBuildsNothing)
{
    ObsTheme theme = ObsTheme::defaults().first();
    ObsThemeEditor editor(theme, "scriptural", std::nullopt, nullptr, {});
    editor.resize(1100, 700);
    editor.show();
    OverlayPreviewCanvas* canvas = editor.preview();
    // Widget pixels per overlay unit. The pointer moves in pixels and the theme stores overlay
    // units, so distances are divided by this.
    const double s = canvas->scale();
    ASSERT_GT(s, 0);
    // The model's rectangle is in overlay units and has to be mapped into the widget before it can
    // be used as a place to press.
    const QRectF body = OverlayPreviewPainter::toCanvas(canvas->canvas(), *editor.model().layerRect("body"));
    QPoint at = body.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    EXPECT_EQ(editor.model().selectedElementId(), "body");
    // The press selects the body and switches the panel to its properties. That has to be finished
    // before the widgets are listed, or the switch itself would look like widgets built by the
    // drag.
    QCoreApplication::processEvents();

    const QList<QWidget*> before = editor.propertiesPanel()->findChildren<QWidget*>();
    const double x0 = editor.model().theme().body.px;
    // Twenty steps of 5 make 100 pixels, so the body must move by 100 / s overlay units; at a
    // scale of 0.5 that would be 200. The result depends on the pointer's position and not on how
    // many move events arrive.
    for (int i = 0; i < 20; ++i) {
        at += QPoint(5, 0);
        QTest::mouseMove(canvas, at);
        // Built by hand so that the event states that the left button is held, which is what marks
        // the movement as a drag.
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
    EXPECT_NEAR(editor.model().theme().body.px, x0 + 100 / s, 1e-6);
    // The field follows the drag by having its text updated in place.
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.control("X"))->text(),
              ObsThemeEditorModel::numberText(editor.model().theme().body.px));
    const QList<QWidget*> after = editor.propertiesPanel()->findChildren<QWidget*>();
    // The pointers are compared as sets, so order does not matter, but a single widget replaced
    // during the drag would show up.
    EXPECT_EQ(QSet<QWidget*>(before.begin(), before.end()), QSet<QWidget*>(after.begin(), after.end()));

    // The title's handle: dragged far up, the height stops at 30.
    click(editor.layerRow("Title Badge"));
    const QRectF handle = OverlayPreviewPainter::handleRect(canvas->canvas(), *editor.model().layerRect("title"));
    at = handle.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    // Ten steps of 40 drag the handle 400 pixels up, far past the top of the title, so only the
    // lower limit can produce the expected height.
    for (int i = 0; i < 10; ++i) {
        at += QPoint(0, -40);
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
    EXPECT_EQ(editor.model().theme().title.sh, 30);
    EXPECT_EQ(editor.model().selectedElementId(), "title");

    // A press on the bare canvas clears the selection.
    const QRectF area = canvas->canvas();
    // The point lies just inside the bottom right corner of the canvas, where no layer of this
    // theme reaches.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (area.bottomRight() - QPointF(3, 3)).toPoint());
    EXPECT_FALSE(editor.model().selectedElementId());
    // With nothing selected the panel returns to the animation settings.
    EXPECT_TRUE(editor.control("Duration"));
}

TEST_F(ObsThemeEditorTest, PicturesComeThroughTheEditorsOwnDialog)
{
    QString answer = "/home/me/Pictures/a_rather_long_logo_name.png";
    QWidget* asked = nullptr;
    std::function<void()> during;
    // Stands in for the file dialog: it notes its parent, runs an optional action as if something
    // happened while the dialog was open, and returns the prepared answer. An empty answer means
    // cancelled.
    ObsThemeEditor::imageChooser() = [&](QWidget* parent, const QString&) {
        asked = parent;
        if (during)
            during();
        return answer;
    };
    ObsThemeEditor editor(ObsTheme::defaults().first(), "slide", std::nullopt, nullptr, {});
    editor.resize(1100, 700);
    editor.show();
    click(editor.button("Add Image"));
    EXPECT_EQ(asked, &editor);
    ASSERT_EQ(editor.model().theme().imageElements.size(), 1);
    const QString id = editor.model().theme().imageElements[0].id;
    // The row shows the first 13 characters of the file name followed by dots, and the row lookup
    // uses that shortened text.
    ASSERT_TRUE(editor.layerRow("a_rather_long..."));
    EXPECT_TRUE(editor.layerRow("a_rather_long...")->property("selected").toBool());
    EXPECT_TRUE(editor.control("Front"));
    // The new picture is added in front of the other layers and selected, so it can only be sent
    // back.
    EXPECT_FALSE(editor.control("Front")->isEnabled());
    EXPECT_TRUE(editor.control("Back")->isEnabled());

    // Cancelled: nothing changes.
    answer.clear();
    click(editor.control("Change"));
    EXPECT_EQ(editor.model().theme().imageElements[0].imagePath, "/home/me/Pictures/a_rather_long_logo_name.png");

    // The picture deleted while the dialog was open: the answer is written nowhere.
    answer = "/home/me/Pictures/other.png";
    // The picture disappears between the click and the answer, so the editor must find it again by
    // id afterwards; a reference or index taken before the dialog opened would no longer be valid.
    during = [&] { editor.model().deleteImage(id); };
    click(editor.control("Change"));
    EXPECT_TRUE(editor.model().theme().imageElements.isEmpty());
    EXPECT_FALSE(editor.model().selectedElementId());
}

TEST_F(ObsThemeEditorTest, CustomOverlayModeElementsAndSettings)
{
    CustomOverlay overlay;
    overlay.id = "custom_overlay_5";
    overlay.name = "Walk-in";
    // 125 seconds are split over the two fields as 2 minutes and 5 seconds.
    overlay.countdownSeconds = 125;
    ObsThemeEditor editor(ObsTheme("custom_overlay_custom_overlay_5", "Custom Overlay Theme"), "custom", overlay,
                          nullptr, {});
    editor.resize(1100, 700);
    editor.show();
    EXPECT_EQ(editor.title(), "Edit OBS Overlay");
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.control("Min"))->text(), "2");
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.control("Sec"))->text(), "5");
    // A sign cannot be typed into the countdown fields.
    auto* minutes = qobject_cast<QLineEdit*>(editor.control("Min"));
    minutes->clear();
    // The minus sign is refused and the 3 stays. The value is applied while typing, and with the
    // seconds still at 5 the total is 3 * 60 + 5 = 185.
    QTest::keyClicks(minutes, "-3");
    EXPECT_EQ(minutes->text(), "3");
    EXPECT_EQ(editor.model().overlay()->countdownSeconds, 185);
    // The preset sets the whole countdown and not just the minutes: the 5 seconds are gone and 600
    // remain.
    click(toggle(editor, "10m"));
    EXPECT_EQ(editor.model().overlay()->countdownSeconds, 600);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.control("Min"))->text(), "10");

    click(editor.control("add:text"));
    ASSERT_EQ(editor.model().overlay()->elements.size(), 1);
    // The new element is selected as soon as it is added, which is why its content field is there
    // without a click on a row.
    ASSERT_TRUE(editor.control("Content"));
    auto* content = qobject_cast<QLineEdit*>(editor.control("Content"));
    content->clear();
    QTest::keyClicks(content, "Hello");
    EXPECT_EQ(editor.model().overlay()->elements[0].text, "Hello");
    // Sizes are clamped and not refused: a width of 10 becomes 40 and a height of 5000 becomes
    // 1080. Positions may be negative, so an element can hang over the edge of the overlay.
    submit(editor.control("W"), "10");
    EXPECT_EQ(editor.model().overlay()->elements[0].sw, 40);
    submit(editor.control("H"), "5000");
    EXPECT_EQ(editor.model().overlay()->elements[0].sh, 1080);
    submit(editor.control("X"), "-50");
    EXPECT_EQ(editor.model().overlay()->elements[0].px, -50);

    click(editor.control("add:countdown"));
    ASSERT_EQ(editor.model().overlay()->elements.size(), 2);
    EXPECT_FALSE(editor.control("Content")); // a countdown has no content field
    // The number is the element's index from 0, so this removes the countdown just added. It was
    // the selected element, so the selection is cleared and the panel shows the overlay settings
    // again.
    click(editor.control("remove:1"));
    EXPECT_FALSE(editor.model().selectedCustomElementId());
    ASSERT_TRUE(editor.control("Overlay Name"));

    auto* name = qobject_cast<QLineEdit*>(editor.control("Overlay Name"));
    name->clear();
    // The blanks around the name are trimmed by the time it is saved.
    QTest::keyClicks(name, "  Intro  ");
    click(editor.saveButton());
    ASSERT_TRUE(editor.savedOverlay());
    const CustomOverlayEditResult& result = *editor.savedOverlay();
    EXPECT_EQ(result.overlay.id, "custom_overlay_5");
    EXPECT_EQ(result.overlay.name, "Intro");
    EXPECT_EQ(result.overlay.countdownSeconds, 600);
    // The saved overlay refers to the theme by the id that the editor was given, which ties the
    // two results together.
    EXPECT_EQ(result.overlay.themeId, "custom_overlay_custom_overlay_5");
    ASSERT_EQ(result.overlay.elements.size(), 1);
    EXPECT_EQ(result.overlay.elements[0].text, "Hello");
    EXPECT_EQ(result.theme.name, "OBS Overlay");
}

} // namespace
