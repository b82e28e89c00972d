// The panels around the artboard: the layers list with its menu, the tool strip's align menu, and the
// Quick Text panel's keys.
#include "orbek/services/artboard_test_host.h"
#include "orbek/widgets/artboard/artboard_tool_strip.h"
#include "orbek/widgets/artboard/artboard_view.h"
#include "orbek/widgets/artboard/artboard_widget.h"
#include "orbek/widgets/artboard/layers_panel.h"
#include "orbek/widgets/artboard/quick_text_panel.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::ArtboardTestHost;

namespace {

// Replaces the host's slides with a single slide "s" whose elements are the maps of the JSON
// array, in array order. The old slides go first, so a test that loads twice doesn't end up with
// two slides of the same id. The slide is moved into the host, so the board loads the stored one,
// looked up by id.
void load(ArtboardTestHost& host, const char* elementsJson)
{
    host.item->slides.clear();
    SlideData slide("s", "", "");
    for (const Json& map : Json::parse(elementsJson))
        slide.elements.push_back(map);
    host.addSlide(std::move(slide));
    host.board.loadSlideToCanvas(*host.slide("s"));
}

// Array order is drawing order: A lies at the back and C in front. A has no content and B has
// empty content, so their rows have to fall back to a name for the kind of element.
const char* const kThree = R"json([
  {"id": "A", "type": "image", "isAreaText": true},
  {"id": "B", "content": "", "isAreaText": true},
  {"id": "C", "content": "Front text", "isAreaText": true}
])json";

// Finds a row's button by object name; null if the row has no such child, so callers pass only
// names the row is known to give.
QToolButton* childButton(QWidget* row, const char* name)
{
    return row->findChild<QToolButton*>(QString::fromLatin1(name));
}

// Flattens a menu to strings in action order, so that a test can compare a whole menu at once. A
// row of tool buttons gives one "[tooltip]" for each button, and an action without text, such as a
// separator, gives nothing.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        // Asked first because a QWidgetAction is a QAction too. Its visible words are in its
        // widget, not in the action's own text.
        if (auto* w = qobject_cast<QWidgetAction*>(a)) {
            if (auto* label = qobject_cast<QLabel*>(w->defaultWidget()))
                out.push_back(label->text());
            else
                for (QToolButton* b : w->defaultWidget()->findChildren<QToolButton*>())
                    out.push_back("[" + b->toolTip() + "]");
        } else if (!a->text().isEmpty()) { // commands, and the section heading
            out.push_back(a->text());
        }
    }
    return out;
}

// The buttons of a menu's rows with that tooltip, in menu order.
QList<QToolButton*> menuButtons(QMenu* menu, const QString& tip)
{
    // One tooltip can stand in several rows: with three elements selected "Top" is found twice,
    // and the caller picks the row with first() or last().
    QList<QToolButton*> out;
    for (QAction* a : menu->actions())
        if (auto* w = qobject_cast<QWidgetAction*>(a))
            for (QToolButton* b : w->defaultWidget()->findChildren<QToolButton*>())
                if (b->toolTip() == tip)
                    out.push_back(b);
    return out;
}

} // namespace

TEST(ArtboardLayersPanel, ListsFrontToBackAndActsOnRows)
{
    ArtboardTestHost host;
    LayersPanel panel(host.board);
    panel.resize(220, 400);
    panel.show();
    // The panel is made before there are elements and is never told of the load below. The rows
    // appear because it follows the board.
    EXPECT_TRUE(panel.isShowingEmptyText());
    EXPECT_EQ(panel.rowCount(), 0);

    load(host, kThree);
    EXPECT_FALSE(panel.isShowingEmptyText());
    ASSERT_EQ(panel.rowCount(), 3);
    // Rows run against the element order: with three elements row 0 is elementAt(2), and row 2 is
    // elementAt(0).
    EXPECT_EQ(panel.rowElementId(0), "C");
    EXPECT_EQ(panel.rowText(0), "Front text");
    EXPECT_EQ(panel.rowText(1), "Text");
    EXPECT_EQ(panel.rowText(2), "Image");

    // A click on a row selects its element alone.
    host.board.setSelection({"A", "C"});
    QTest::mouseClick(panel.row(1), Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    EXPECT_EQ(host.board.selectedElementIds(), QStringList{"B"});

    // Hiding takes no undo step; the hidden element cannot be picked on the artboard.
    host.board.setSelection({"A", "C"});
    // Taken just before the click, so the check doesn't depend on what the load and the selections
    // did to the depth.
    const int depth = host.board.undoDepth();
    QTest::mouseClick(childButton(panel.row(1), "layerVisibility"), Qt::LeftButton);
    EXPECT_FALSE(host.board.element("B")->isVisible);
    EXPECT_EQ(host.board.undoDepth(), depth);
    EXPECT_EQ(host.board.selectedElementIds(), (QStringList{"A", "C"}));

    // Delete on a row removes that element only; the others stay selected.
    QTest::mouseClick(childButton(panel.row(1), "layerDelete"), Qt::LeftButton);
    // Lets work the click has left in the event loop run before the rows are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.board.elementCount(), 2);
    EXPECT_FALSE(host.board.element("B"));
    EXPECT_EQ(host.board.selectedElementIds(), (QStringList{"A", "C"}));
    EXPECT_EQ(panel.rowCount(), 2);

    // Dropping the back row at the top brings it to the front.
    panel.dropRow(1, 0);
    // With B gone the board holds A, C and the rows read C, A. Moving row 1 to row 0 therefore
    // makes A the last element, which is the front.
    EXPECT_EQ(host.board.elementAt(1)->id, "A");
    EXPECT_EQ(panel.rowElementId(0), "A");

    // The header's add button switches to the text tool.
    QTest::mouseClick(panel.findChild<QToolButton*>("layersAddText"), Qt::LeftButton);
    EXPECT_EQ(host.board.viewState().tool(), ArtboardTool::Text);
}

TEST(ArtboardLayersPanel, ContextMenuOffersPasteOnlyWithSomethingToPaste)
{
    ArtboardTestHost host;
    load(host, kThree);
    QWidget parent;
    // Declared after its parent, so the menu is destroyed first. The other way round, a parent
    // that owns the menu would delete it and leave the unique_ptr to delete it again.
    std::unique_ptr<QMenu> menu(buildLayerContextMenu(host.board, &parent));
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{"Copy\tCtrl+C", "Cut\tCtrl+X", "Paste\tCtrl+V", "Arrange", "Bring to Front\tCtrl+Shift+]",
                           "Bring Forward\tCtrl+]", "Send Backward\tCtrl+[", "Send to Back\tCtrl+Shift+["}));
    // Finds an action by its data string, which doesn't change with the caption or the shortcut
    // text. Both returns must have the same type for the lambda's return type to be deduced, hence
    // the cast of the null.
    auto action = [&](QMenu* m, const char* value) {
        for (QAction* a : m->actions())
            if (a->data().toString() == value)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_FALSE(action(menu.get(), "paste")->isEnabled());

    // The menu was built with nothing selected. Its commands still act on B, because they read the
    // selection when triggered and not when the menu is made.
    host.board.selectOnly("B");
    action(menu.get(), "sendToBack")->trigger();
    EXPECT_EQ(host.board.elementAt(0)->id, "B");
    action(menu.get(), "copy")->trigger();
    // The paste state is read from a menu built after the copy; the first one was built when there
    // was nothing to paste.
    std::unique_ptr<QMenu> again(buildLayerContextMenu(host.board, &parent));
    EXPECT_TRUE(action(again.get(), "paste")->isEnabled());
    action(again.get(), "paste")->trigger();
    EXPECT_EQ(host.board.elementCount(), 4);
}

TEST(ArtboardToolStripTest, AlignMenuFollowsTheSelection)
{
    ArtboardTestHost host;
    load(host, R"json([{"id": "a", "px": 10, "py": 10, "sw": 100, "sh": 50, "isAreaText": true},
                       {"id": "b", "px": 300, "py": 90, "sw": 200, "sh": 50, "isAreaText": true},
                       {"id": "c", "px": 900, "py": 20, "sw": 100, "sh": 50, "isAreaText": true}])json");
    ArtboardWidget widget(host);
    widget.resize(1200, 700);
    widget.show();
    ArtboardToolStrip& strip = *widget.toolStrip();
    ASSERT_TRUE(strip.button("Align"));
    EXPECT_FALSE(strip.button("Align")->isEnabled());
    EXPECT_FALSE(strip.button("Video (Coming Soon)")->icon().isNull());

    host.board.selectOnly("a");
    EXPECT_TRUE(strip.button("Align")->isEnabled());
    // With one element selected the two object sections shrink to headings that say how many
    // elements they need, so only the artboard section has buttons.
    std::unique_ptr<QMenu> one(strip.buildAlignMenu());
    EXPECT_EQ(menuTexts(one.get()),
              (QStringList{"Align to Artboard", "[Left]", "[Center H]", "[Right]", "[Top]", "[Center V]", "[Bottom]",
                           "Align Objects (select 2+)", "Distribute Objects (select 3+)"}));
    ASSERT_EQ(menuButtons(one.get(), "Right").size(), 1);
    menuButtons(one.get(), "Right").first()->click();
    // Flush with the artboard's right edge: 1920 wide less the element's 100 gives 1820.
    EXPECT_EQ(host.board.element("a")->position.x(), 1820);

    host.board.setSelection({"a", "b", "c"});
    std::unique_ptr<QMenu> three(strip.buildAlignMenu());
    const QStringList texts = menuTexts(three.get());
    // With three selected the headings lose their hints and the sections get buttons; "[Middle]"
    // and "[Horiz]" are not in the menu for one element.
    EXPECT_TRUE(texts.contains("Align Objects"));
    EXPECT_TRUE(texts.contains("[Middle]"));
    EXPECT_TRUE(texts.contains("[Horiz]"));
    // One "Top" belongs to the artboard row and one to the objects row, in that order.
    ASSERT_EQ(menuButtons(three.get(), "Top").size(), 2);
    menuButtons(three.get(), "Top").last()->click(); // the Align Objects row: to the topmost, a at 10
    // The artboard's own top would give 0, so 10 also shows that the objects row was the one used.
    EXPECT_EQ(host.board.element("b")->position.y(), 10);
    EXPECT_EQ(host.board.element("c")->position.y(), 10);

    // The tool buttons set the tool.
    strip.button("Hand (H / Space)")->click();
    EXPECT_EQ(host.board.viewState().tool(), ArtboardTool::Hand);
    // A zoom of 2 is set first so that there is something to reset. The reset only marks a fit as
    // pending; the zoom itself is worked out when the view is next laid out.
    host.board.viewState().setZoom(2);
    strip.button("Reset Zoom")->click();
    EXPECT_TRUE(host.board.viewState().isFitPending());
}

TEST(ArtboardQuickTextPanel, CtrlEnterSubmitsEnterAddsALineCtrlTHides)
{
    ArtboardTestHost host;
    host.addSlide(SlideData("s", "", ""));
    host.board.loadSlideToCanvas(*host.slide("s"));
    ArtboardWidget widget(host);
    widget.resize(1200, 700);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QuickTextPanel& panel = *widget.quickTextPanel();
    EXPECT_FALSE(panel.isVisible());

    // The panel is shown through the quick text state, not directly, so this also checks that the
    // widget follows that state.
    host.quick.setShown(true);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.width(), QuickTextPanel::kWidth);
    const QRect view = widget.view()->geometry();
    // The panel floats 16 pixels above the view's lower edge. QRect::bottom() is one less than the
    // true edge, but it is so on both sides and cancels out.
    EXPECT_EQ(panel.geometry().bottom(), view.bottom() - 16);
    // Centres are whole pixels, so an odd and an even width can differ by one.
    EXPECT_NEAR(panel.geometry().center().x(), view.center().x(), 1);

    QTest::keyClicks(panel.field(), "Line one");
    QTest::keyClick(panel.field(), Qt::Key_Return);
    QTest::keyClicks(panel.field(), "Line two");
    // The plain Return went into the text as a line break; the state follows the field as it is
    // typed, and no element exists yet.
    EXPECT_EQ(host.quick.text(), "Line one\nLine two");
    EXPECT_EQ(host.board.elementCount(), 0);
    QTest::keyClick(panel.field(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(host.board.elementCount(), 1);
    EXPECT_EQ(host.board.elementAt(0)->content, "Line one\nLine two");
    EXPECT_FALSE(panel.isVisible());

    host.quick.setShown(true);
    // Submitting emptied the field as well as hiding the panel, so the next showing starts afresh.
    EXPECT_EQ(panel.field()->toPlainText(), "");
    QTest::keyClicks(panel.field(), "kept");
    QTest::keyClick(panel.field(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(host.quick.isShown());
    // Hiding with Ctrl+T keeps the draft, unlike submitting, and adds no element: the count stays
    // at the one from before.
    EXPECT_EQ(host.quick.text(), "kept");
    EXPECT_EQ(host.board.elementCount(), 1);
}
