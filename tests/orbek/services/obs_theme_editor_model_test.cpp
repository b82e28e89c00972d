// The overlay theme editor's working state without a window: field parsing, the layer list and its
// drag and drop, pictures and their stacking order, custom overlay elements, the countdown fields,
// preview drags within the resize limits, and what "Save" hands back.
#include "orbek/services/overlay/obs_theme_editor_model.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orbek;
using Model = ObsThemeEditorModel;

namespace {

// The order is stored exactly as given and is not matched against the pictures, so a test can pass
// a list that leaves entries out or names unknown ones. Picture ids count from img_1, which lets
// the order refer to them by a known name.
ObsTheme themeWithOrder(const QStringList& order, int pictures = 0)
{
    ObsTheme theme("obs_test", "Test");
    for (int i = 0; i < pictures; ++i) {
        ObsImageElement image;
        image.id = QStringLiteral("img_%1").arg(i + 1);
        image.imagePath = QStringLiteral("/pictures/picture_%1.png").arg(i + 1);
        theme.imageElements.append(image);
    }
    theme.elementOrder = order;
    return theme;
}

// Joins label and number for each row and keeps the row order, so one comparison checks sequence,
// text and numbering together.
QStringList rowTexts(const Model& model)
{
    QStringList out;
    for (const Model::LayerRow& row : model.layerRows())
        out << QStringLiteral("%1 %2").arg(row.label).arg(row.number);
    return out;
}

TEST(ObsThemeEditorFields, NumberFieldsRoundAndParse)
{
    // Halves round away from zero, so 12.5 gives 13 and -2.5 gives -3. A value that rounds to zero
    // from below, such as -0.4, has to print as "0" without a minus sign.
    for (const auto& [value, text] : std::initializer_list<std::pair<double, const char*>>{
             {12.5, "13"}, {0.4, "0"}, {48.6, "49"}, {-2.5, "-3"}, {-0.4, "0"}, {1919.5, "1920"}})
        EXPECT_EQ(Model::numberText(value), text) << value;

    // Surrounding spaces, an exponent, a leading plus and a missing digit before the point are all
    // accepted.
    for (const auto& [text, value] : std::initializer_list<std::pair<const char*, double>>{
             {" 42 ", 42}, {"7.25", 7.25}, {"1e3", 1000}, {"-12.7", -12.7}, {"+5", 5}, {".5", 0.5}})
        EXPECT_EQ(Model::parseNumber(text), value) << text;
    // The whole text must be one finite decimal number. Trailing units, a decimal comma and
    // hexadecimal fail, and 1e999 fails because it overflows a double. An empty field gives no
    // value here, whereas countdownField turns it into 0.
    for (const char* bad : {"", "abc", "inf", "-infinity", "nan", "1,5", "12px", "1e999", "0x10"})
        EXPECT_FALSE(Model::parseNumber(bad)) << bad;

    // Countdown fields: whole numbers; anything else, negatives included, counts as 0.
    for (const auto& [text, value] : std::initializer_list<std::pair<const char*, qint64>>{
             {"5", 5}, {" 7 ", 7}, {"", 0}, {"abc", 0}, {"-2", 0}, {"1.5", 0}, {"90", 90}})
        EXPECT_EQ(Model::countdownField(text), value) << text;

    // Both separators are recognised whatever platform the test runs on, since a stored path may
    // use either style.
    EXPECT_EQ(Model::fileName("C:\\Users\\me\\Pictures\\logo.png"), "logo.png");
    EXPECT_EQ(Model::fileName("/home/me/Pictures/logo.png"), "logo.png");
    // Sixteen characters is the longest name kept whole. One more and the name is cut to its first
    // 13 characters plus three dots, which is 16 again.
    EXPECT_EQ(Model::shortName("sixteen_chars.pn"), "sixteen_chars.pn");
    EXPECT_EQ(Model::shortName("seventeen_chars.p"), "seventeen_cha...");
    // The label is not simply the capitalised type key: "scriptural" becomes "Scripture" and
    // "custom" becomes "OBS".
    EXPECT_EQ(Model::slideTypeLabel("scriptural"), "Scripture");
    EXPECT_EQ(Model::slideTypeLabel("custom"), "OBS");
}

TEST(ObsThemeEditorModelTest, LayerListNumbersEveryEntryAndHidesTheTitleOutsideScripture)
{
    // The order runs from back to front while the rows run from front to back. Here the title is
    // frontmost and holds number 1, so the body keeps number 2 even though the title row is hidden
    // for a song.
    Model song(themeWithOrder({"body", "title"}), "song");
    EXPECT_EQ(rowTexts(song), QStringList({"Body Text 2"}));

    Model scripture(themeWithOrder({"title", "body", "img_1", "img_2"}, 2), "scriptural");
    // The last entry of the order, img_2, becomes row 1. Picture rows show the file name from the
    // path, not the id.
    EXPECT_EQ(rowTexts(scripture), QStringList({"picture_2.png 1", "picture_1.png 2", "Body Text 3", "Title Badge 4"}));

    // Dropping B on the title badge, then the body on A.
    EXPECT_TRUE(scripture.dropLayer("img_2", "title"));
    // The dragged layer takes over the row of its target. The rows were img_2, img_1, body, title;
    // moving img_2 to the last row gives img_1, body, title, img_2, and the stored order is that
    // list reversed.
    EXPECT_EQ(scripture.theme().elementOrder, QStringList({"img_2", "title", "body", "img_1"}));
    EXPECT_TRUE(scripture.dropLayer("body", "img_1"));
    EXPECT_EQ(scripture.theme().elementOrder, QStringList({"img_2", "title", "img_1", "body"}));
    // A drop on the layer itself and a drop of an unknown id both report false, so a caller can
    // tell that nothing was moved.
    EXPECT_FALSE(scripture.dropLayer("body", "body"));
    EXPECT_FALSE(scripture.dropLayer("img_9", "body"));

    // An entry naming no picture is repaired away at opening.
    Model repaired(themeWithOrder({"title", "gone", "body"}), "slide");
    EXPECT_EQ(repaired.theme().elementOrder, QStringList({"title", "body"}));
}

TEST(ObsThemeEditorModelTest, PicturesAddInFrontAndMoveThroughTheStack)
{
    Model model(themeWithOrder({"title", "body"}), "slide");
    model.addImage("/p/one.png");
    model.addImage("/p/two.png");
    ASSERT_EQ(model.theme().imageElements.size(), 2);
    // The second picture is at index 1 because addImage appends to the list. Its id is generated,
    // so the test checks only the prefix and that the two ids differ.
    const QString second = model.theme().imageElements[1].id;
    EXPECT_TRUE(second.startsWith("img_"));
    EXPECT_NE(second, model.theme().imageElements[0].id);
    // The selection key puts "img_" before the picture id, which already starts with "img_"
    // itself. Selection and drag calls use this longer key, while the layer and picture calls take
    // the bare id.
    EXPECT_EQ(model.selectedElementId(), "img_" + second);
    EXPECT_EQ(model.layerRows().first().label, "two.png");
    const ObsImageElement& added = model.theme().imageElements[1];
    EXPECT_EQ(QRectF(added.px, added.py, added.sw, added.sh), QRectF(100, 100, 300, 200));
    EXPECT_EQ(added.fit, "contain");

    Model order(themeWithOrder({"title", "body", "img_1"}, 1), "scriptural");
    using Move = Model::LayerMove;
    // img_1 is last in the order and therefore already in front, so neither move towards the front
    // is offered.
    EXPECT_FALSE(order.canMove("img_1", Move::front));
    EXPECT_FALSE(order.canMove("img_1", Move::up));
    order.moveLayer("img_1", Move::down);
    // One step down swaps the picture with its direct neighbour, the body; moving to the back then
    // puts it at index 0 in a single call.
    EXPECT_EQ(order.theme().elementOrder, QStringList({"title", "img_1", "body"}));
    order.moveLayer("img_1", Move::back);
    EXPECT_EQ(order.theme().elementOrder, QStringList({"img_1", "title", "body"}));
    EXPECT_FALSE(order.canMove("img_1", Move::down));
    EXPECT_FALSE(order.canMove("img_1", Move::back));
    order.moveLayer("img_1", Move::front);
    EXPECT_EQ(order.theme().elementOrder, QStringList({"title", "body", "img_1"}));

    // "Change" keeps everything but the path; a deleted picture takes no late answer.
    ObsImageElement before = order.theme().imageElements[0];
    EXPECT_TRUE(order.replaceImage("img_1", "/p/new.png"));
    ObsImageElement after = order.theme().imageElements[0];
    EXPECT_EQ(after.imagePath, "/p/new.png");
    // With the old path put back, the comparison covers all the other compared fields at once, so
    // a field that replaceImage disturbed would show up here.
    after.imagePath = before.imagePath;
    EXPECT_EQ(after, before);
    // The picture is selected first so that deleting it has a selection to clear. Picture img_1
    // has the key "img_img_1".
    order.select("img_img_1");
    EXPECT_TRUE(order.deleteImage("img_1"));
    EXPECT_FALSE(order.selectedElementId());
    EXPECT_EQ(order.theme().elementOrder, QStringList({"title", "body"}));
    // A file dialog may answer after the picture is gone. The call must then return false and must
    // not bring the picture back.
    EXPECT_FALSE(order.replaceImage("img_1", "/p/late.png"));
    EXPECT_TRUE(order.theme().imageElements.isEmpty());
}

TEST(ObsThemeEditorModelTest, WorkingCopiesLeaveTheCallersObjectsAlone)
{
    const ObsTheme theme = themeWithOrder({"title", "body", "img_1"}, 1);
    CustomOverlay overlay;
    overlay.id = "custom_overlay_1";
    overlay.elements.append(CustomOverlayElement{.id = "text_1"});
    // These copies are compared after the model is gone. Qt containers share their data until one
    // side writes, so an edit that failed to detach would show up as a difference.
    const ObsTheme themeBefore = theme;
    const CustomOverlay overlayBefore = overlay;
    {
        Model model(theme, "custom", overlay);
        // Opening alone must not count as an edit, or closing an untouched editor would look like
        // a loss of work.
        EXPECT_FALSE(model.isDirty());
        model.addOverlayElement("timer");
        // An overlay element is addressed as "coel_" plus its id, here text_1.
        model.dragMove("coel_text_1", 50, 50);
        // theme() hands out the working copy by reference, so this line edits the model directly
        // without going through one of its methods.
        model.theme().elementOrder.clear();
        model.setMinutesText("9");
        EXPECT_TRUE(model.isDirty());
    }
    EXPECT_EQ(theme, themeBefore);
    EXPECT_EQ(overlay, overlayBefore);
}

TEST(ObsThemeEditorModelTest, SaveNamesTheThemeAndTakesTheOverlaySettings)
{
    Model scripture(themeWithOrder({"title", "body"}), "scriptural");
    // The name is set when the result is built: the theme came in as "Test" and leaves with the
    // fixed name for its slide type.
    EXPECT_EQ(scripture.result().name, "Scripture Overlay");

    struct Case
    {
        const char* name;
        const char* minutes;
        const char* seconds;
        const char* savedName;
        qint64 savedSeconds;
    };
    // Names are trimmed, and a blank one falls back to "Custom Overlay". Seconds may exceed 59, so
    // 2 minutes and 90 seconds make 120 + 90 = 210. Minutes of "x" or "-3" count as 0, leaving
    // just the seconds.
    for (const Case& c : {Case{"  Intro  ", "2", "90", "Intro", 210}, Case{"", "", "45", "Custom Overlay", 45},
                          Case{"   ", "x", "30", "Custom Overlay", 30}, Case{"Hold", "-3", "5", "Hold", 5}}) {
        CustomOverlay overlay;
        overlay.id = "custom_overlay_7";
        Model model(ObsTheme("custom_overlay_custom_overlay_7", "Custom Overlay Theme"), "custom", overlay);
        model.setNameText(c.name);
        model.setMinutesText(c.minutes);
        model.setSecondsText(c.seconds);
        // The total is already updated by the field setters, before overlayResult is asked for.
        EXPECT_EQ(model.overlay()->countdownSeconds, c.savedSeconds) << c.minutes << ":" << c.seconds;
        const CustomOverlayEditResult result = model.overlayResult();
        EXPECT_EQ(result.overlay.name, c.savedName);
        EXPECT_EQ(result.overlay.countdownSeconds, c.savedSeconds);
        // The overlay started without a theme id; the result links it to the theme that was edited
        // with it. The typed name goes to the overlay, while the theme gets a fixed name of its
        // own.
        EXPECT_EQ(result.overlay.themeId, "custom_overlay_custom_overlay_7");
        EXPECT_EQ(result.theme.name, "OBS Overlay");
        EXPECT_EQ(result.overlay.id, "custom_overlay_7");
    }

    // A stored total is split back into the two fields: 125 seconds show as 2 and 5. Zero shows as
    // "0" in both fields, not as empty text.
    for (const auto& [seconds, minutes, rest] : std::initializer_list<std::tuple<qint64, const char*, const char*>>{
             {300, "5", "0"}, {125, "2", "5"}, {0, "0", "0"}}) {
        CustomOverlay overlay;
        overlay.countdownSeconds = seconds;
        Model model(ObsTheme("t", "t"), "custom", overlay);
        EXPECT_EQ(model.minutesText(), minutes);
        EXPECT_EQ(model.secondsText(), rest);
    }

    CustomOverlay overlay;
    Model presets(ObsTheme("t", "t"), "custom", overlay);
    // A preset has to rewrite both text fields as well as the total, otherwise the fields would
    // still show the earlier time.
    presets.chooseCountdown(600);
    EXPECT_EQ(presets.minutesText(), "10");
    EXPECT_EQ(presets.secondsText(), "0");
    EXPECT_EQ(presets.overlay()->countdownSeconds, 600);
}

TEST(ObsThemeEditorModelTest, AddedElementsCascadeAndAreSelected)
{
    CustomOverlay overlay;
    overlay.elements = {CustomOverlayElement{.id = "a"}, CustomOverlayElement{.id = "b"}};
    Model model(ObsTheme("t", "t"), "custom", overlay);
    // A theme element is selected beforehand to show that adding an overlay element moves the
    // selection: the two kinds are not selected together.
    model.select("title");
    model.addOverlayElement("text");
    // This reference points into the element list. It is used only before the next
    // addOverlayElement, because appending can move the list's storage.
    const CustomOverlayElement& text = model.overlay()->elements.last();
    EXPECT_TRUE(text.id.startsWith("text_"));
    // With two elements already present, the new one starts at 160, 160.
    EXPECT_EQ(QRectF(text.px, text.py, text.sw, text.sh), QRectF(160, 160, 500, 150));
    EXPECT_EQ(text.text, "Your text here");
    EXPECT_EQ(model.selectedCustomElementId(), text.id);
    EXPECT_FALSE(model.selectedElementId());

    model.addOverlayElement("image");
    const CustomOverlayElement& image = model.overlay()->elements.last();
    EXPECT_EQ(image.background, "transparent");
    EXPECT_EQ(QSizeF(image.sw, image.sh), QSizeF(300, 200));
    EXPECT_TRUE(image.text.isEmpty());
    // A picture without text is labelled by its type alone, with no colon or empty suffix.
    EXPECT_EQ(Model::elementRowLabel(image), "Image");
    model.addOverlayElement("countdown");
    EXPECT_EQ(Model::elementRowLabel(model.overlay()->elements.last()), "Countdown: Countdown");
    EXPECT_EQ(QSizeF(model.overlay()->elements.last().sw, model.overlay()->elements.last().sh), QSizeF(400, 120));

    // Removing the selected element clears the selection.
    const QString selected = *model.selectedCustomElementId();
    // The index is the last position, where the countdown was just added. Its id was copied
    // beforehand, since the element no longer exists when the lookup below needs it.
    model.removeOverlayElement(int(model.overlay()->elements.size()) - 1);
    EXPECT_FALSE(model.selectedCustomElementId());
    EXPECT_FALSE(model.customElement(selected));
}

TEST(ObsThemeEditorModelTest, DragsMoveFreelyAndResizeWithinLimits)
{
    ObsTheme theme = themeWithOrder({"title", "body"});
    theme.body.sh = 40;
    Model model(theme, "scriptural");
    // The start position is read first because drags are relative: dragMove adds its step to the
    // current value.
    const double x = model.theme().title.px;
    model.dragMove("title", -2000, 30.5);
    // Positions are not held inside the canvas, so an element may be dragged entirely out of view.
    EXPECT_EQ(model.theme().title.px, x - 2000);

    // Sizes, unlike positions, are clamped after the step is added. A title stops at a height of
    // 30 here and at 1920 by 400 after the large step below.
    model.dragResize("title", 0, -1000);
    EXPECT_EQ(model.theme().title.sh, 30);
    model.dragResize("title", 5000, 5000);
    EXPECT_EQ(model.theme().title.sw, 1920);
    EXPECT_EQ(model.theme().title.sh, 400);
    // A stored height below the limit comes up to it at the first step, even a shrinking one.
    model.dragResize("body", 0, -3);
    EXPECT_EQ(model.theme().body.sh, 50);

    struct Limit
    {
        const char* key;
        QSizeF minimum;
        QSizeF maximum;
    };
    // The picture and overlay limits depend on the key's prefix alone, so img_x and coel_x need
    // not exist in any theme.
    for (const Limit& l : {Limit{"title", {80, 30}, {1920, 400}}, Limit{"body", {100, 50}, {1920, 1080}},
                           Limit{"img_x", {30, 30}, {1920, 1080}}, Limit{"coel_x", {40, 20}, {1920, 1080}}}) {
        EXPECT_EQ(Model::limits(l.key).minimum, l.minimum) << l.key;
        EXPECT_EQ(Model::limits(l.key).maximum, l.maximum) << l.key;
    }
    model.dragMove("nothing", 1, 1); // unknown keys are ignored
    // A NaN step must be dropped before the addition. Once stored, NaN would survive every later
    // drag and the element could not be placed again.
    model.dragMove("body", std::numeric_limits<double>::quiet_NaN(), 1);
    EXPECT_FALSE(std::isnan(model.theme().body.px));
}

} // namespace
