// The stage layout editor dialog: only "Save" hands the layout on, and the canvas and sidebar edit
// the copy.
#include "common/prefs.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/dialogs/stage_layout_editor.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Returns the first match, or -1 when the type is absent. The tests use the result as an index
// right away, so the type they ask for must be in the layout.
int indexOf(const StageLayoutConfig& config, const QString& type)
{
    for (int i = 0; i < config.blocks.size(); ++i)
        if (config.blocks[i].type == type)
            return i;
    return -1;
}

// Holds one dialog at a time together with the layouts it handed on. Calling open() again replaces
// the dialog, so one test can go through several of them.
class StageLayoutEditorTest : public ::testing::Test
{
protected:
    void open(const StageLayoutConfig& live = StageLayoutConfig())
    {
        // Emptied on every opening, so a count read later belongs to this dialog alone.
        saved.clear();
        editor =
            std::make_unique<StageLayoutEditor>(live, [this](const StageLayoutConfig& layout) { saved << layout; });
        editor->resize(StageLayoutEditor::kWidth, StageLayoutEditor::kHeight);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    // Turns fractions of the canvas into a widget position. Fractions above 1 are allowed and lie
    // outside: at(1.5, y) is half a canvas width beyond the right edge.
    QPoint at(double fx, double fy) const
    {
        const QRectF c = editor->canvasRect();
        return QPointF(c.left() + fx * c.width(), c.top() + fy * c.height()).toPoint();
    }
    template <typename T> T* child(const char* name) const { return editor->findChild<T*>(name); }
    void drag(const QPoint& from, const QPoint& to)
    {
        QWidget* canvas = editor->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // Moves in ten equal steps, since a drag is followed through its move events. The events
        // are built by hand to report the left button as held; the arithmetic is in QPointF so
        // that short drags keep their fractions.
        for (int i = 1; i <= 10; ++i) {
            const QPointF p = QPointF(from) + (QPointF(to - from) * i / 10.0);
            QMouseEvent move(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }

    std::unique_ptr<StageLayoutEditor> editor;
    QList<StageLayoutConfig> saved;
};

TEST_F(StageLayoutEditorTest, OnlySaveHandsTheLayoutOn)
{
    open();
    QTest::mouseClick(child<QPushButton>("reset"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("cancel"), Qt::LeftButton);
    EXPECT_TRUE(saved.isEmpty()) << "Reset then Cancel stores nothing";

    open();
    // Goes past the sidebar to leave an unsaved change behind, so closing has something to
    // discard.
    editor->model().setEnabled(0, false);
    QTest::mouseClick(child<QToolButton>("close"), Qt::LeftButton);
    EXPECT_TRUE(saved.isEmpty());

    open();
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_TRUE(saved.isEmpty());

    open();
    QTest::mouseClick(child<QPushButton>("save"), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1) << "saved even without a change";
    EXPECT_EQ(saved[0], StageLayoutConfig());
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(StageLayoutEditorTest, DraggingABlockSnapsAndStaysOnTheCanvas)
{
    StageLayoutConfig live;
    // Read together with the drag below: the pointer grabs the clock at 0.45 and travels 1.05
    // canvas widths, so unchecked the block would land at 1.42. It must stop at 0.5 instead.
    live.blocks[indexOf(live, "clock")].x = 0.37;
    open(live);
    const int clock = indexOf(live, "clock");
    // From inside the clock far to the right: snapped, and held at 1 - w.
    drag(at(0.45, 0.05), at(1.5, 0.05));
    const StageBlock& b = editor->model().config().blocks[clock];
    EXPECT_EQ(editor->model().selectedIndex(), clock);
    EXPECT_EQ(b.x, 0.5);
    EXPECT_EQ(b.y, 0.0);

    QTest::mouseClick(child<QPushButton>("save"), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].blocks[clock].x, 0.5);
    // The dialog was built from live and saved once, yet live still holds 0.37; the new value
    // exists only in what the callback received.
    EXPECT_EQ(live.blocks[clock].x, 0.37) << "the live layout was never touched";
}

TEST_F(StageLayoutEditorTest, SidebarEditsTheSelectedBlock)
{
    open();
    // A reference into the model, so the edits made below show through it without fetching it
    // again.
    const StageLayoutConfig& config = editor->model().config();
    const int clock = indexOf(config, "clock");
    const int timer = indexOf(config, "timer");

    // The selection is set on the model directly, so refreshAll() has to follow before the
    // sidebar's widgets are looked up by name.
    editor->model().select(timer);
    editor->refreshAll();
    EXPECT_EQ(child<QToolButton>("format24"), nullptr) << "the clock format only for the clock";
    QTest::mouseClick(child<QToolButton>("weight_bolder"), Qt::LeftButton);
    test::waitUntil([&] { return config.blocks[timer].fontWeight == "bolder"; });
    EXPECT_EQ(config.blocks[timer].fontWeight, "bolder");

    editor->model().select(clock);
    editor->refreshAll();
    QToolButton* twelve = child<QToolButton>("format12");
    ASSERT_NE(twelve, nullptr);
    QTest::mouseClick(twelve, Qt::LeftButton);
    // Looks the button up anew on each check instead of reusing twelve, which allows for the
    // sidebar being rebuilt by the edit.
    test::waitUntil([&] {
        const QToolButton* format12 = child<QToolButton>("format12");
        return !config.use24Hour && format12 && format12->property("active").toBool();
    });
    EXPECT_FALSE(config.use24Hour);
    EXPECT_TRUE(child<QToolButton>("format12")->property("active").toBool());

    // Switching the selected block off keeps it selected and takes it off the canvas.
    const auto switches = editor->blockList()->findChildren<panel::ToggleSwitch*>("enabled");
    // The switches are indexed like the blocks below, which only makes sense with one switch per
    // block.
    ASSERT_EQ(switches.size(), config.blocks.size());
    QTest::mouseClick(switches[clock], Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_FALSE(config.blocks[clock].enabled);
    EXPECT_EQ(editor->model().selectedIndex(), clock);
    EXPECT_TRUE(editor->propertiesPanel()->isVisible());
    // Another block or none may be found at this point; it just must not be the clock that was
    // switched off.
    EXPECT_NE(editor->model().blockAt(at(0.1, 0.05), editor->canvasRect()), clock);
}

TEST(StageLayoutEditorOpenTest, SaveReachesTheLiveStateAndThePreferenceCancelLeavesThem)
{
    // Keeps the preferences in a throwaway directory. It is declared first so that it outlives the
    // objects using it.
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    ProjectorState projector(prefs);
    const QString stored = prefs.getString(StageLayoutConfig::prefsKey);

    // Answers the modal dialog once it runs: switches the clock off, then presses a button.
    const auto answer = [](const char* button) {
        // open() blocks in the dialog's own event loop, so the answer has to be scheduled before
        // the call and find the dialog from inside that loop.
        QTimer::singleShot(50, [button] {
            auto* editor = qobject_cast<StageLayoutEditor*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            editor->model().setEnabled(0, false);
            QTest::mouseClick(editor->findChild<QPushButton*>(button), Qt::LeftButton);
        });
    };
    answer("cancel");
    EXPECT_FALSE(StageLayoutEditor::open(projector));
    EXPECT_TRUE(projector.stageLayout().blocks[0].enabled);
    EXPECT_EQ(prefs.getString(StageLayoutConfig::prefsKey), stored);

    answer("save");
    EXPECT_TRUE(StageLayoutEditor::open(projector));
    EXPECT_FALSE(projector.stageLayout().blocks[0].enabled);
    // Reads the stored text back through the parser, so the preference is checked apart from the
    // live state.
    EXPECT_FALSE(StageLayoutConfig::fromJsonString(prefs.getString(StageLayoutConfig::prefsKey)).blocks[0].enabled);
}

} // namespace
