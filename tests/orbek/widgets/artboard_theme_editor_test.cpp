// The artboard theme editor dialog: Save gives the working copy, every other way out gives nothing,
// and the canvas, list and fields act on the copy.
#include "orbek/widgets/dialogs/artboard_theme_editor.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orbek;
using Field = ThemeEditorModel::Field;

namespace {

// The x of 200.6 is there to tell the stored value from the rounded one a field shows. The files
// don't exist, so the tests work with the boxes and not with pictures.
const char* kTheme = R"json({"elements": [
    {"id": "theme_img_1", "imagePath": "/missing/Church Logo.png", "px": 200.6, "py": 100, "sw": 400, "sh": 300,
     "opacity": 1, "rotation": 0},
    {"id": "theme_img_2", "imagePath": "/missing/banner.jpg", "px": 0, "py": 800, "sw": 1920, "sh": 200,
     "opacity": 0.4, "rotation": 90}
]})json";

// Parsed anew at each call, so a comparison with it is with an unedited theme and not with one the
// editor has worked on.
ArtboardTheme theme()
{
    return ArtboardTheme::fromJson(Json::parse(kTheme));
}

// Holds one editor at a time, with helpers to reach its parts. Dialogs with a parent widget that
// owns them are kept out of the pointer.
class ThemeEditorTest : public ::testing::Test
{
protected:
    // Opening again replaces the earlier editor, so a test can go through the dialog twice. It
    // returns only when the window is exposed, since the canvas positions the tests use depend on
    // its laid-out size.
    void open(QWidget* parent = nullptr, ArtboardThemeEditor::FilePicker picker = {})
    {
        editor = std::make_unique<ArtboardThemeEditor>(theme(), std::nullopt, parent, std::move(picker));
        editor->resize(1100, 700);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    // Turns artboard units into pixels of the canvas widget: scaled, then moved by the corner of
    // the artboard's box. At a scale of 0.5, (300, 200) would be 150 right of and 100 below that
    // corner.
    QPoint onCanvas(double artboardX, double artboardY) const
    {
        const QRectF box = editor->canvasBox();
        const double s = editor->canvasScale();
        return (box.topLeft() + QPointF(artboardX * s, artboardY * s)).toPoint();
    }
    QPushButton* button(const char* name) const { return editor->findChild<QPushButton*>(name); }

    std::unique_ptr<ArtboardThemeEditor> editor;
};

TEST_F(ThemeEditorTest, CancelAfterEditsGivesNothingAndSaveGivesTheCopy)
{
    open();
    EXPECT_EQ(editor->countLabel()->text(), "2 elements");
    editor->model().select(0);
    editor->deleteSelected();
    EXPECT_EQ(editor->countLabel()->text(), "1 element");
    QTest::mouseClick(button("cancel"), Qt::LeftButton);
    // The deletion did change the model, as the label showed, but that was the working copy, and
    // Cancel hands nothing of it on.
    EXPECT_EQ(editor->result(), std::nullopt);

    open();
    QTest::mouseClick(button("save"), Qt::LeftButton);
    ASSERT_TRUE(editor->result());
    EXPECT_EQ(*editor->result(), theme()) << "saved without edits: equal, ids included";
}

TEST_F(ThemeEditorTest, AClickOnTheBarrierCancels)
{
    QWidget window;
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Not put into the fixture's pointer, which would delete the dialog a second time after its
    // parent.
    auto* dialog = new ArtboardThemeEditor(theme(), std::nullopt, &window); // the window owns it
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->frame()->size(), QSize(1100, 700));
    // A change is made first, so an absent result shows that it was dropped and not that there was
    // nothing to give.
    dialog->model().select(1);
    dialog->deleteSelected();
    // The frame is smaller than the window by 300 x 200, and this point is taken in the margin
    // beside it. The click goes to the dialog itself, which covers the window.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), std::nullopt);
}

TEST_F(ThemeEditorTest, CanvasSelectsMovesAndResizes)
{
    open();
    QWidget* canvas = editor->canvas();
    // Inside the logo, which reaches from about 201 to 601 across and from 100 to 400 down.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onCanvas(300, 200));
    EXPECT_EQ(editor->model().selectedIndex(), 0);
    EXPECT_TRUE(editor->selectionHint()->isHidden());
    // Right of the logo and above the banner's box. The banner turned by 90 degrees about its
    // centre would reach only from x = 860 to 1060, so this is empty either way.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onCanvas(1500, 400));
    EXPECT_FALSE(editor->model().selectedIndex()) << "empty canvas clears the selection";

    // Drag the handle of the banner far past the corner: held at the artboard's size.
    editor->model().select(0);
    // The selection was set on the model directly, so the widgets have to be brought up to date.
    // Index 0 is the 400 x 300 logo element.
    editor->refreshAll();
    // The model gives the handle relative to the artboard's box, already scaled; adding the box's
    // corner makes it a position in the canvas widget.
    const QRectF handle = ThemeEditorModel::handleRect(*editor->model().selectedElement(), editor->canvasScale())
                              .translated(editor->canvasBox().topLeft());
    const QPoint start = handle.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    // Built by hand so that the event carries the left button as held, which makes it a drag and
    // not a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(3000, 3000)), canvas->mapToGlobal(QPointF(start)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(3000, 3000));
    // The limit is on the size and not on the far edge: with its left side at 200.6 the element
    // now runs past the artboard.
    EXPECT_EQ(editor->model().selectedElement()->sw, 1920);
    EXPECT_EQ(editor->model().selectedElement()->sh, 1080);
    EXPECT_DOUBLE_EQ(editor->model().selectedElement()->px, 200.6) << "the top-left corner stays";
}

TEST_F(ThemeEditorTest, NumberFieldCommitsTheShownValueWhenLeft)
{
    open();
    // Only an active window gives its fields the focus, and the commit below comes from losing it.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    editor->model().select(0);
    editor->refreshAll();
    QLineEdit* x = editor->field(Field::x);
    EXPECT_EQ(x->text(), "201");
    x->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x->hasFocus(); }));
    // The click takes the focus from the field, which commits it. It lands on the same element, so
    // the selection, and with it the target of the commit, stays.
    QTest::mouseClick(editor->canvas(), Qt::LeftButton, {}, onCanvas(300, 200));
    EXPECT_EQ(editor->model().selectedElement()->px, 201) << "the rounded value that was shown";

    QLineEdit* w = editor->field(Field::w);
    w->setText("0");
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(editor->model().selectedElement()->sw, 1) << "a width is at least 1";
    w->setText("wide");
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(w->text(), "1") << "not a number: nothing stored, the value shown again";
}

TEST_F(ThemeEditorTest, AddImageUsesThePickedFileAndCancelledPickingChangesNothing)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("Overlay.png");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and can be picked, but its bytes can't be decoded, so the failure comes from
    // loading and not from a missing file.
    file.write("not really a picture");
    file.close();
    QString next;
    QStringList titles;
    // The picker reads `next` at each call, so the same editor meets first a cancelled pick and
    // then a real one.
    open(nullptr, [&](QWidget*, const QString& title, const QString& filter) {
        titles << title;
        EXPECT_TRUE(filter.contains("*.webp"));
        return next;
    });
    editor->addImage(); // cancelled
    EXPECT_EQ(editor->model().theme().elements.size(), 2);

    next = picture;
    QTest::mouseClick(button("addImage"), Qt::LeftButton);
    ASSERT_EQ(editor->model().theme().elements.size(), 3);
    EXPECT_EQ(editor->model().theme().elements.last().imagePath, picture) << "no document: kept where it lies";
    // The new element goes to the end and is selected at once, which is what lets the delete
    // button below act on it.
    EXPECT_EQ(editor->model().selectedIndex(), 2);
    EXPECT_EQ(editor->countLabel()->text(), "3 elements");
    // Two titles: the cancelled pick asked as well, it only added nothing.
    EXPECT_EQ(titles, (QStringList{"Select Overlay Image", "Select Overlay Image"}));
    // The picture cannot be decoded: a stand-in box, and the element stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pictureFailed(picture); }, 5000));

    // Removes the element just added, the selected one. Nothing is selected afterwards, so the
    // hint is back.
    QTest::mouseClick(button("deleteElement"), Qt::LeftButton);
    EXPECT_EQ(editor->model().theme().elements.size(), 2);
    EXPECT_FALSE(editor->selectionHint()->isHidden());
}

} // namespace
