// The artboard theme editor's working copy: what every control does to it, the copies of picked
// pictures beside the document, and that the caller's theme is never touched.
#include "orbek/services/presentation/document_images.h"
#include "orbek/services/presentation/theme_editor_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;
using Field = ThemeEditorModel::Field;

namespace {

// Raw string with its own delimiter, since the JSON holds quotes and brackets. The values are
// picked for the tests: px 200.6 shows rounding, "tint" is a key the model must carry through, and
// the two frames overlap between y 100 and 200, so hit tests have a top image to choose.
const char* kTheme = R"json({"elements": [
    {"id": "theme_img_1", "imagePath": "/pictures/Church Logo.png", "px": 200.6, "py": 100, "sw": 400, "sh": 300,
     "opacity": 1, "rotation": 0, "tint": "kept"},
    {"id": "theme_img_2", "imagePath": "/pictures/A very long overlay picture name.jpg", "px": 0, "py": 0,
     "sw": 1920, "sh": 200, "opacity": 0.4, "rotation": 90}
], "version": 2})json";

// Parses afresh on each call, so a test can edit one copy and compare it with another that nothing
// has touched.
ArtboardTheme theme()
{
    return ArtboardTheme::fromJson(Json::parse(kTheme));
}

// A failed ASSERT here leaves the helper alone; the calling test runs on. Parent folders are not
// created, so the path's folder must exist. The bytes are no real image: they are accepted under
// .PNG and .jpg but refused under .txt, so acceptance goes by the name.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("picture");
}

TEST(ThemeEditorModelTest, WorksOnADeepCopyAndSaveWithoutEditsGivesAnEqualTheme)
{
    const ArtboardTheme original = theme();
    ThemeEditorModel model(original);
    EXPECT_EQ(model.theme(), original) << "same ids, values and unknown keys";
    EXPECT_EQ(model.countText(), "2 elements");
    EXPECT_FALSE(model.selectedIndex());

    model.select(0);
    // Both kinds of edit, a changed value and a removed element, are made before the comparison,
    // so sharing either the list or its elements with the caller would show.
    model.moveSelectedBy(QPointF(50, 50), 0.5);
    model.deleteSelected();
    EXPECT_EQ(original, theme()) << "the caller's theme is untouched";
    EXPECT_EQ(model.countText(), "1 element");
    EXPECT_EQ(ThemeEditorModel::countText(0), "0 elements");
}

TEST(ThemeEditorModelTest, ListShowsTheTopImageFirstWithShortNames)
{
    ThemeEditorModel model(theme());
    model.select(1);
    const auto rows = model.rows();
    ASSERT_EQ(rows.size(), 2);
    // Rows run in reverse drawing order, but index still refers to the theme's own list; row 0
    // carries element 1. Selecting by row number would pick the wrong image.
    EXPECT_EQ(rows[0].index, 1);
    // The row keeps 20 characters, here including the trailing space, and then adds an ellipsis.
    // The heading below is built from the full name, without the cut.
    EXPECT_EQ(rows[0].name, QString("A very long overlay ") + QChar(0x2026));
    EXPECT_TRUE(rows[0].selected);
    EXPECT_EQ(rows[1].name, "Church Logo");
    EXPECT_EQ(model.selectedHeading(), "A VERY LONG OVERLAY PICTURE NAME");
}

TEST(ThemeEditorModelTest, ImagesWithOneIdAreSelectedAndDeletedOneAtATime)
{
    // Two images read without ids in one millisecond can share an id.
    ArtboardTheme twins = theme();
    twins.elements[1].id = twins.elements[0].id;
    ThemeEditorModel model(twins);
    model.select(model.imageAt(QPointF(100, 50), 1.0)); // only the wide banner lies there
    // Selection has to be held by position. A lookup by id would find element 0 first, and
    // deleting by id could take both twins.
    EXPECT_EQ(model.selectedIndex(), 1);
    model.deleteSelected();
    ASSERT_EQ(model.theme().elements.size(), 1);
    EXPECT_EQ(model.theme().elements[0].imagePath, "/pictures/Church Logo.png");
    EXPECT_FALSE(model.selectedIndex());
}

TEST(ThemeEditorModelTest, CanvasGesturesMoveFreelyAndResizeWithinLimits)
{
    ThemeEditorModel model(theme());
    const double s = 0.5; // a canvas drawn 960 wide
    EXPECT_EQ(model.imageAt(QPointF(150, 120), s), 0);
    // Canvas (150, 50) at scale 0.5 is artboard (300, 100), where both frames meet. The banner is
    // hit although it is rotated by 90, so hit testing uses the unrotated frame.
    EXPECT_EQ(model.imageAt(QPointF(150, 50), s), 1) << "the later image is on top";
    EXPECT_EQ(model.imageAt(QPointF(900, 500), s), -1);

    model.select(0);
    // Drags arrive in canvas pixels and are divided by the scale: -300 / 0.5 = -600 and 10 / 0.5 =
    // 20, giving y 100 + 20 = 120.
    model.moveSelectedBy(QPointF(-300, 10), s);
    EXPECT_DOUBLE_EQ(model.selectedElement()->px, 200.6 - 600) << "no bounds: partly off the canvas";
    EXPECT_DOUBLE_EQ(model.selectedElement()->py, 120);

    // The handle sits over the bottom-right corner, 5 outside it.
    const QRectF handle = ThemeEditorModel::handleRect(*model.selectedElement(), s);
    const QRectF image = ThemeEditorModel::imageRect(*model.selectedElement(), s);
    EXPECT_EQ(handle.bottomRight(), image.bottomRight() + QPointF(5, 5));
    EXPECT_TRUE(model.selectedHandleContains(handle.center(), s));

    // The drag asks for 10000 more units each way; the size stops at the 1920 x 1080 artboard, and
    // at 20 x 20 in the opposite direction.
    model.resizeSelectedBy(QPointF(5000, 5000), s);
    EXPECT_EQ(model.selectedElement()->sw, 1920);
    EXPECT_EQ(model.selectedElement()->sh, 1080);
    model.resizeSelectedBy(QPointF(-5000, -5000), s);
    EXPECT_EQ(model.selectedElement()->sw, 20);
    EXPECT_EQ(model.selectedElement()->sh, 20);
    EXPECT_DOUBLE_EQ(model.selectedElement()->px, 200.6 - 600) << "the top-left corner stays";

    // 16 is left free at each side: 800 - 32 = 768 wide, 768 x 9 / 16 = 432 high, and (700 - 432)
    // / 2 = 134 centres it vertically.
    EXPECT_EQ(ThemeEditorModel::canvasRect(QSizeF(800, 700)), QRectF(16, 134, 768, 432));
}

TEST(ThemeEditorModelTest, NumberFieldsStoreWhatIsTypedWithSizesAtLeastOne)
{
    ThemeEditorModel model(theme());
    model.select(0);
    EXPECT_EQ(ThemeEditorModel::fieldText(model.fieldValue(Field::x)), "201");
    // Committing the shown text stores the rounded value.
    EXPECT_TRUE(model.setField(Field::x, ThemeEditorModel::fieldText(model.fieldValue(Field::x))));
    EXPECT_EQ(model.selectedElement()->px, 201);

    struct Case
    {
        Field field;
        const char* typed;
        bool taken;
        double stored;
    };
    // The cases share one model and run in order: the refused entries expect the -50 stored by the
    // first one. "nan" and "inf" parse as doubles in Qt, so a successful parse is not enough to
    // accept a value. Huge input is held at 100000 instead of being refused.
    const Case cases[] = {
        {Field::x, "-50", true, -50},      {Field::y, " 12.75 ", true, 12.75}, {Field::x, "abc", false, -50},
        {Field::x, "", false, -50},        {Field::x, "nan", false, -50},      {Field::x, "inf", false, -50},
        {Field::x, "1e300", true, 100000}, {Field::w, "0", true, 1},           {Field::h, "-40", true, 1},
        {Field::w, "2500", true, 2500}, // typed sizes may exceed the artboard
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.setField(c.field, c.typed), c.taken) << c.typed;
        EXPECT_EQ(model.fieldValue(c.field), c.stored) << c.typed;
    }
    // Opacity and rotation are clamped, not wrapped: -10 degrees becomes 0, not 350.
    model.setOpacity(1.4);
    model.setRotation(-10);
    EXPECT_EQ(model.selectedElement()->opacity, 1.0);
    EXPECT_EQ(model.selectedElement()->rotation, 0.0);
    EXPECT_EQ(ThemeEditorModel::opacityText(0.756), "76%");
    EXPECT_EQ(ThemeEditorModel::rotationText(134.6), QString::fromUtf8("135°"));

    model.clearSelection();
    EXPECT_FALSE(model.setField(Field::x, "10")) << "nothing selected, nothing stored";
}

TEST(ThemeEditorModelTest, PickedPicturesAreCopiedBesideTheDocument)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("My Logo!.PNG");
    touch(source);
    const QString document = dir.filePath("service/Sunday.zps");
    // The injected clock stands still, which makes the time stamp in file names and ids
    // predictable and forces the same-millisecond case further down. The document's "service"
    // folder does not exist yet, so adding a picture has to create it along with "images".
    ThemeEditorModel model(theme(), document, [] { return qint64(1700000000123); });

    // The space and the "!" each become an underscore, a further one joins the stamp, and the
    // extension is lowercased.
    EXPECT_EQ(document_images::localFileName(source, 1700000000123), "My_Logo__1700000000123.png");
    ASSERT_TRUE(model.addImage(source));
    const ArtboardThemeElement& added = model.theme().elements.last();
    EXPECT_EQ(added.imagePath, dir.filePath("service/images/My_Logo__1700000000123.png"));
    EXPECT_TRUE(QFileInfo::exists(added.imagePath));
    EXPECT_TRUE(added.id.startsWith("theme_img_1700000000123"));
    EXPECT_EQ(added.px, 200);
    EXPECT_EQ(added.sw, 400);
    EXPECT_EQ(added.opacity, 1);
    EXPECT_EQ(model.selectedIndex(), 2) << "the new image is selected";

    // The same picture again within the same millisecond: a second copy, a second id.
    ASSERT_TRUE(model.addImage(source));
    const ArtboardThemeElement& again = model.theme().elements.last();
    EXPECT_NE(again.imagePath, added.imagePath);
    EXPECT_TRUE(QFileInfo::exists(again.imagePath));
    EXPECT_NE(again.id, added.id);

    // Replacing keeps everything but the file.
    model.select(0);
    // Taken by value, because replacing changes the selected element in place and a pointer would
    // show the new path on both sides.
    const ArtboardThemeElement before = *model.selectedElement();
    ASSERT_TRUE(model.replaceSelectedImage(source));
    EXPECT_NE(model.selectedElement()->imagePath, before.imagePath);
    EXPECT_EQ(model.selectedElement()->id, before.id);
    EXPECT_EQ(model.selectedElement()->px, before.px);

    // Not a picture: refused, nothing changes.
    const QString text = dir.filePath("notes.txt");
    touch(text);
    QString error;
    EXPECT_FALSE(model.addImage(text, &error));
    EXPECT_FALSE(error.isEmpty());
    // Two from the theme plus two added; neither the replacement nor the refused file changes the
    // count.
    EXPECT_EQ(model.theme().elements.size(), 4);
}

// Separates three outcomes: no document means the picked path is used as it is, a folder that
// cannot be created makes the add fail, and a failed copy still counts as success.
TEST(ThemeEditorModelTest, WithoutADocumentPicturesStayWhereTheyAreAndAFolderThatCantBeMadeAbandons)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("logo.jpg");
    touch(source);

    ThemeEditorModel cloud(theme()); // a cloud service tab has no document file
    ASSERT_TRUE(cloud.addImage(source));
    EXPECT_EQ(cloud.theme().elements.last().imagePath, source);

    // "images" cannot be made where a file of that name lies.
    touch(dir.filePath("images"));
    ThemeEditorModel blocked(theme(), dir.filePath("Sunday.zps"));
    QString error;
    EXPECT_FALSE(blocked.addImage(source, &error));
    EXPECT_TRUE(error.contains("images"));
    // The failure has to come before any change to the model: neither an element nor a selection
    // is left behind.
    EXPECT_EQ(blocked.theme(), theme());
    EXPECT_FALSE(blocked.selectedIndex());

    // A copy that fails (the source is gone) keeps the picked path.
    ThemeEditorModel missing(theme(), dir.filePath("other/Sunday.zps"));
    // Here "other/images" can be created, so just the copy fails. The add still returns true, and
    // callers cannot take that as proof that the file exists.
    ASSERT_TRUE(missing.addImage(dir.filePath("gone.png")));
    EXPECT_EQ(missing.theme().elements.last().imagePath, dir.filePath("gone.png"));
}

} // namespace
