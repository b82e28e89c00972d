/*
 * Runs the output windows against fake windows that record each call, so the tests can read which
 * messages reached which output and in what order. The fixture stores two outputs in the
 * preferences, and a factory and a display provider stand in for real windows and screens. Changes
 * to the live output travel through the manager to the open windows, while window events come back
 * under the id of their output. Opening, closing and placing finish through callbacks, so the
 * tests wait for these before they look at the recorded calls.
 */
#include "orbek/services/output_windows.h"

#include "common/prefs.h"
#include "orbek/models/window_bounds.h"
#include "orbek/services/fake_sub_window.h"
#include "orbek/services/live_output.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using test::FakeWindow;

namespace {

// The top edge is fixed at 0, so the displays stand side by side and x alone sets them apart.
DisplayDescription display(const char* id, int x, int w, int h, bool primary = false)
{
    return DisplayDescription{id, QSize(w, h), QPoint(x, 0), primary};
}

// Two outputs over fake windows, with a primary and two further displays.
class OutputWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        // The first output asks for display index 2, the second names none and so covers the
        // automatic choice. The preference is written before the manager is built on it.
        prefs->setString("output_screens", R"([{"id":"main","targetDisplayIndex":2},{"id":"side"}])");
        windows = std::make_unique<OutputWindows>(*prefs, live);
        windows->setWindowFactory([this](const QString& launch, QString*) {
            auto* w = new FakeWindow(launch, nullptr);
            // The list holds guarded pointers, which turn null when a window is deleted, so it
            // never owns or outlives a window.
            made.append(w);
            return w;
        });
        windows->setDisplayProvider([] {
            return QList<DisplayDescription>{display("P", 0, 1920, 1080, true), display("S", 1920, 1280, 720),
                                             display("T", 3200, 800, 600)};
        });
    }

    void openAll()
    {
        bool done = false;
        windows->openWindow([&] { done = true; });
        // A failed assertion here leaves only this helper, not the calling test, which is why a
        // test may still need to check its windows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    }

    // The cast holds because the fixture's factory makes nothing but FakeWindow. The result is
    // null for an unknown id and for an output without a window.
    FakeWindow* windowOf(const QString& id)
    {
        for (const auto& o : windows->outputScreens())
            if (o.id == id)
                return static_cast<FakeWindow*>(o.controller.data());
        return nullptr;
    }

    // Members are destroyed in reverse order, so the manager goes before the live output and
    // preferences it was given, and the folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    LiveOutput live;
    std::unique_ptr<OutputWindows> windows;
    QList<QPointer<FakeWindow>> made;
};

} // namespace

TEST_F(OutputWindowsTest, OpenWindowsFollowTheLiveOutput)
{
    // Shown before any window exists, so the windows can learn of it only when they open.
    live.showSlide("Before", {}, "", "", "slide");
    openAll();
    FakeWindow* main = windowOf("main");
    FakeWindow* side = windowOf("side");
    ASSERT_TRUE(main && side);
    // A new window gets what is live, then goes to its display (the explicit one, or the next free).
    EXPECT_EQ(main->methods(), (QStringList{"update_slide", "move_to_display"}));
    EXPECT_EQ(ProjectorSlideUpdate::fromJson(main->calls[0].arg).content, "Before");
    // Index 2 is display T at x 3200. The side output then gets S at 1920, since the automatic
    // choice passes over the primary display.
    EXPECT_EQ(WindowBounds::fromJson(main->last("move_to_display")->arg), (WindowBounds{3200, 0, 800, 600}));
    EXPECT_EQ(WindowBounds::fromJson(side->last("move_to_display")->arg), (WindowBounds{1920, 0, 1280, 720}));

    // Only main's record is cleared. The side window keeps its two opening calls, which the
    // comparison with mid(2) skips further down.
    main->calls.clear();
    live.showSlide("Grace", {Json{{"id", "elem_1"}}}, "", "", "song");
    live.pauseVideo();
    live.setFadeDuration(900); // travels with the next update only
    live.setBackground("image", "/media/cross.png");
    // Four changes give three calls, because setting the fade duration sends nothing by itself.
    EXPECT_EQ(main->methods(), (QStringList{"update_slide", "video_command", "update_slide"}));
    EXPECT_EQ(ProjectorSlideUpdate::fromJson(main->calls[0].arg).content, "Grace");
    EXPECT_EQ(main->calls[0].timeoutMs, OutputWindows::updateSlideTimeoutMs);
    EXPECT_EQ(videoCommandFromJson(main->calls[1].arg), VideoCommand::pause);
    // An update carries the complete current state, not just the changed background.
    EXPECT_EQ(ProjectorSlideUpdate::fromJson(main->calls[2].arg), live.slideUpdate());
    EXPECT_EQ(side->methods().mid(2), main->methods());

    // A closed window hears nothing more.
    bool closed = false;
    windows->closeOutputWindow("side", [&] { closed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    // Counted after the close has finished, so calls made while closing do not disturb the
    // comparison.
    const auto sideCalls = side->calls.size();
    live.clearSlide();
    EXPECT_EQ(side->calls.size(), sideCalls);
    EXPECT_EQ(main->methods().last(), "update_slide");
}

TEST_F(OutputWindowsTest, EventsNameTheirOutputAndAnEndedWindowClosesIt)
{
    openAll();
    QStringList events;
    QObject::connect(windows.get(), &OutputWindows::outputEvent,
                     [&](const QString& id, const QString& name, const Json&) { events << id + ":" + name; });
    QSignalSpy changed(windows.get(), &OutputWindows::changed);
    emit windowOf("side")->event("painted", Json{{"id", 4}});
    // The output id is added by the manager; the id 4 in the payload belongs to the event and
    // plays no part in the name.
    EXPECT_EQ(events, QStringList{"side:painted"});

    QPointer<FakeWindow> main = windowOf("main");
    main->end(); // the user closed it
    // The change is announced once and within end() itself, so no waiting is needed here.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(windowOf("main"), nullptr);
    EXPECT_TRUE(windows->isWindowOpen()); // side still is
    // The window object is deleted later from the event loop, not during its own signal, so the
    // guarded pointer is awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isNull(); }, 5000));
}

TEST_F(OutputWindowsTest, WindowsOfOtherPartsAreMadeAndPlacedButAreNoOutputs)
{
    QObject owner;
    QString error;
    // This test does not go through openAll, so it reads the displays itself before placing a
    // window by index.
    windows->refreshDisplays();
    SubWindow* stage = windows->createWindow(R"({"type":"stage"})", &owner, &error);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->parent(), &owner);
    // Only outputs count as open windows, and the stage is not one. For the same reason its events
    // are not passed on below.
    EXPECT_FALSE(windows->isWindowOpen());
    int events = 0;
    QObject::connect(windows.get(), &OutputWindows::outputEvent, [&] { ++events; });
    emit stage->event("painted", Json::object());
    EXPECT_EQ(events, 0);

    bool ready = false;
    windows->whenReady(stage, &owner, [&] { ready = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 5000));

    bool placed = false;
    windows->placeWindow(stage, 1, {}, "Error moving stage to display: ", &owner, [&] { placed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed; }, 5000));
    const auto* move = static_cast<FakeWindow*>(stage)->last("move_to_display");
    ASSERT_NE(move, nullptr);
    // The move waits without a limit, unlike slide updates, which have a timeout of their own.
    EXPECT_EQ(move->timeoutMs, SubWindow::noTimeout);
    EXPECT_EQ(WindowBounds::fromJson(move->arg), (WindowBounds{1920, 0, 1280, 720}));

    // A window the factory could not make is reported as such.
    windows->setWindowFactory([](const QString&, QString*) { return nullptr; });
    // Emptied so that the message checked below can come only from the second call. This factory
    // leaves its error text unset, so createWindow has to supply one.
    error.clear();
    EXPECT_EQ(windows->createWindow(R"({"type":"stage"})", &owner, &error), nullptr);
    EXPECT_EQ(error, "the window could not be created");
}
