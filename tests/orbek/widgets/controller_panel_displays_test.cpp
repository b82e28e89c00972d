// The controller panel's output and stage rows on a real X server with two displays: the display
// choosers list the displays attached when they are pressed, the chosen display gets the window,
// and a second press of a toggle while its window is still opening opens nothing more.
#include "common/prefs.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/controller_panel_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/live/controller_panel.h"
#include "support/test_child.h"
#include "support/xvfb.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::Xvfb;

namespace {

using test::kTestChild;

class ControllerPanelDisplaysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Xvfb::available())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!QFileInfo(kTestChild).isExecutable())
            GTEST_SKIP() << "the test child is not built";
        ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
        env = xvfb.environment();
        env.insert("ORBEK_TEST_CHILD_MODE", "window");
        projector->setChildProgram(kTestChild);
        projector->setChildEnvironment(env);
        // Asked anew each time: what the X server has attached at that moment.
        projector->setDisplayProvider([this] { return test::serverDisplays(env); });
        session.init();
    }

    void TearDown() override
    {
        if (!projector)
            return;
        bool closed = false;
        projector->closeWindow([&] { closed = true; });
        QTest::qWaitFor([&] { return closed; }, 10000);
        closed = !projector->stageWindowOpen();
        if (!closed)
            projector->closeStageScreen([&] { closed = true; });
        QTest::qWaitFor([&] { return closed; }, 10000);
    }

    // The texts of the menu a display chooser opens, after choosing the entry `pick` (when given).
    QStringList pressChooser(QToolButton* chooser, const QString& pick = {})
    {
        QStringList texts;
        bool seen = false;
        // Not a child of the chooser: pressing it may rebuild the rows (new displays), chooser and all.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || seen)
                return;
            seen = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                texts << action->text();
                if (action->text() == pick)
                    chosen = action;
            }
            // Chosen as a user does, so the menu's exec() answers with it.
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        poll.start(20);
        QTest::mouseClick(chooser, Qt::LeftButton);
        QTest::qWaitFor([&] { return seen; }, 15000);
        return texts;
    }

    // The display chooser of the output cell (first) or the stage cell of the first row.
    QToolButton* chooser(ControllerPanel& panel, bool stage)
    {
        for (QWidget* cell : panel.displayRows()->findChildren<QWidget*>()) {
            if (cell->property("stage").toBool() != stage)
                continue;
            for (QToolButton* button : cell->findChildren<QToolButton*>())
                if (button->text().contains(QStringLiteral("▾")))
                    return button;
        }
        return nullptr;
    }

    // The on/off toggle of the output cell or the stage cell of the first row.
    QToolButton* toggle(ControllerPanel& panel, bool stage)
    {
        const QString on = stage ? QStringLiteral("LIVE") : QStringLiteral("ON");
        for (QWidget* cell : panel.displayRows()->findChildren<QWidget*>()) {
            if (cell->property("stage").toBool() != stage)
                continue;
            for (QToolButton* button : cell->findChildren<QToolButton*>())
                if (button->text() == on || button->text() == QLatin1String("OFF"))
                    return button;
        }
        return nullptr;
    }

    // One screenshot per display of the server.
    QList<QImage> screenshots()
    {
        QProcess grab;
        QProcessEnvironment grabEnv = env;
        grabEnv.insert("ORBEK_TEST_CHILD_MODE", "grab");
        grabEnv.insert("ORBEK_TEST_CHILD_OUT", dir.filePath("shot"));
        grab.setProcessEnvironment(grabEnv);
        grab.start(kTestChild, {});
        EXPECT_TRUE(grab.waitForFinished(10000));
        return {QImage(dir.filePath("shot0.png")), QImage(dir.filePath("shot1.png"))};
    }

    Xvfb xvfb;
    QProcessEnvironment env;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    MediaPanelState mediaPanel{*prefs};
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{.prefs = prefs.get(),
                                                                                       .projector = projector.get(),
                                                                                       .mediaPanel = &mediaPanel}};
};

TEST_F(ControllerPanelDisplaysTest, ChoosersListTheAttachedDisplaysAndTheChosenOneGetsTheWindow)
{
    ControllerPanel panel(session);
    panel.resize(920, 350);
    panel.show();
    QTest::mouseClick(panel.modeButton("projector"), Qt::LeftButton);
    QCoreApplication::processEvents();

    QToolButton* output = chooser(panel, false);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->text().startsWith("Auto"));
    const QStringList listed = pressChooser(output, "orbek-1 (1280×720)");
    EXPECT_EQ(listed, QStringList({"Auto", "orbek-0 (1920×1080)", "orbek-1 (1280×720)"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(projector->outputScreens().at(0).targetDisplayIndex, 1);
    output = chooser(panel, false);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->text().startsWith("orbek-1")) << output->text().toStdString();

    // ON pressed twice while the window is still starting: one window, on the chosen display.
    QToolButton* on = toggle(panel, false);
    ASSERT_NE(on, nullptr);
    QTest::mouseClick(on, Qt::LeftButton);
    if (QToolButton* again = toggle(panel, false))
        QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projector->outputScreens().at(0).isOpen; }, 20000));
    QTest::qWait(500);
    EXPECT_EQ(projector->outputScreens().size(), 1);
    const QList<QImage> shots = screenshots();
    ASSERT_EQ(shots[1].size(), QSize(1280, 720));
    EXPECT_EQ(shots[1].pixelColor(640, 360), QColor(255, 0, 255));
    EXPECT_NE(shots[0].pixelColor(960, 540), QColor(255, 0, 255));

    // The stage goes to the primary display.
    QToolButton* stage = chooser(panel, true);
    ASSERT_NE(stage, nullptr);
    pressChooser(stage, "orbek-0 (1920×1080)");
    EXPECT_EQ(projector->stageDisplayIndex(), 0);
    QToolButton* live = toggle(panel, true);
    ASSERT_NE(live, nullptr);
    QTest::mouseClick(live, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projector->stageWindowOpen(); }, 20000));
    QTest::qWait(500);
    EXPECT_EQ(screenshots()[0].pixelColor(960, 540), QColor(255, 0, 255));

    // A display unplugged since: the next press lists only what is attached now.
    ASSERT_EQ(xvfb.removeDisplay(1), QString());
    output = chooser(panel, false);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(pressChooser(output), QStringList({"Auto", "orbek-0 (1920×1080)"}));
}

} // namespace
