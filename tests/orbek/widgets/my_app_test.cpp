/*
 * Runs the application window from its loading screen to the main layout with loading steps
 * supplied by each test. The steps run in order, each ending when its future does, then the status
 * turns to Ready and the layout replaces the loading screen after a short delay. The helper
 * records status changes and the times of Ready and of the layout, and tests wait on those records
 * or on live widgets. Unfinished promises hold a step open where a test needs to look at the
 * loading phase.
 */
#include "orbek/widgets/shell/my_app.h"

#include "orbek/widgets/shell/dark_theme.h"
#include "orbek/widgets/shell/loading_screen.h"
#include "orbek/widgets/shell/orbek_layout.h"
#include "orbek/widgets/shell_test_services.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orbek;

namespace {

// The future is already finished when it is returned, so such a step adds no waiting of its own.
LoadingStep quick(const QString& status)
{
    return {status, [] { return QtFuture::makeReadyFuture(); }};
}

struct App
{
    // Declared before the window, so the services outlive it on destruction.
    test::ShellTestServices s;
    std::unique_ptr<MyApp> app;
    QStringList statuses;
    QElapsedTimer clock;
    qint64 readyAt = -1;
    qint64 shownAt = -1;

    void start(QList<LoadingStep> steps)
    {
        QDir().mkpath(s.root);
        clock.start();
        app = std::make_unique<MyApp>(s.services(), std::move(steps));
        // The window is built before this connection exists and starts its first step at once, so
        // the first status is missing from the recorded list.
        QObject::connect(app->loadingScreen(), &LoadingScreen::statusChanged, [this](const QString& status) {
            statuses << status;
            if (status == "Ready")
                readyAt = clock.elapsed();
        });
        QObject::connect(app.get(), &MyApp::mainLayoutShown, [this] { shownAt = clock.elapsed(); });
        app->resize(1280, 800);
        app->show();
    }
    bool waitForLayout(int ms = 5000)
    {
        // The stamp starts at -1 because 0 is a valid elapsed time.
        return QTest::qWaitFor([&] { return shownAt >= 0; }, ms);
    }
};

} // namespace

TEST(MyApp, ShowsEveryStepThenReadyThenTheLayoutHalfASecondLater)
{
    App a;
    a.start({quick("Loading fonts..."), quick("Connecting to cloud..."), quick("Loading dictionary...")});
    EXPECT_EQ(a.app->loadingScreen()->status(), "Loading fonts...") << "the first step starts at once";
    EXPECT_FALSE(a.app->windowFlags() & Qt::FramelessWindowHint) << "the native title bar shows while loading";
    ASSERT_TRUE(a.waitForLayout());
    EXPECT_EQ(a.statuses, (QStringList{"Connecting to cloud...", "Loading dictionary...", "Ready"}));
    // Both stamps are whole milliseconds and timers can fire slightly early, hence 20 ms of slack
    // below; the 400 ms above allow for a busy machine.
    EXPECT_GE(a.shownAt - a.readyAt, LoadingScreen::completeDelayMs - 20);
    EXPECT_LT(a.shownAt - a.readyAt, LoadingScreen::completeDelayMs + 400);
    EXPECT_TRUE(a.app->initDone());
    ASSERT_NE(a.app->mainLayout(), nullptr);
    EXPECT_TRUE(a.app->mainLayout()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.app->loadingScreen() == nullptr; }, 1000)) << "never shown again";
    EXPECT_TRUE(a.app->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(a.app->windowTitle(), "Orbek");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(DarkTheme::background));
    EXPECT_EQ(a.s.ui.focusedTab()->id, "welcome");
}

TEST(MyApp, TheBarWaitsAtSevenTenthsForSlowStepsThenRunsToFull)
{
    App a;
    // QPromise can only be moved, while a std::function needs a copyable callable, so the promise
    // is shared. The test keeps its own handle to finish the step later.
    auto slow = std::make_shared<QPromise<void>>();
    a.start({{"Syncing cloud data...", [slow] {
                  slow->start();
                  return slow->future();
              }}});
    test::waitUntil([&] { return qAbs(a.app->loadingScreen()->progress() - LoadingScreen::firstRunEnd) < 0.001; });
    EXPECT_NEAR(a.app->loadingScreen()->progress(), LoadingScreen::firstRunEnd, 0.001);
    EXPECT_FALSE(a.app->loadingScreen()->isFinishing());
    // The screen is deleted once the layout takes over, so a plain pointer could dangle during the
    // wait. The wait ends on either event, and the check after it shows that the full bar came
    // first.
    QPointer<LoadingScreen> screen = a.app->loadingScreen();
    slow->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen || screen->progress() == 1.0; }, 2000));
    EXPECT_TRUE(screen) << "the bar is full before the layout replaces the screen";
    EXPECT_GE(a.readyAt, 0);
    EXPECT_TRUE(a.waitForLayout());
}

TEST(MyApp, FailingStepsNeverHoldTheLoadingScreen)
{
    App a;
    bool songsRan = false;
    // The return type is spelled out because the body only throws. The exception leaves the call
    // before any future exists, so it has to be caught around the call itself.
    a.start({{"Loading fonts...", []() -> QFuture<void> { throw std::runtime_error("unreadable font list"); }},
             {"Loading local songs...", [&songsRan] {
                  songsRan = true;
                  return QtFuture::makeReadyFuture();
              }}});
    ASSERT_TRUE(a.waitForLayout());
    EXPECT_TRUE(songsRan);
    EXPECT_EQ(a.statuses.last(), "Ready");
}

TEST(MyApp, TheCommandLineDocumentOpensOnceTheLayoutIsUp)
{
    App a;
    a.s.addDoc("Sunday.zps");
    // Set before the window starts, so the path is already waiting when loading begins.
    a.s.fileOpen.setPendingFilePath(a.s.doc("Sunday.zps"));
    auto gate = std::make_shared<QPromise<void>>();
    a.start({{"Loading local songs...", [gate] {
                  gate->start();
                  return gate->future();
              }}});
    QTest::qWait(100);
    // The single tab is the welcome page.
    EXPECT_EQ(a.s.ui.tabs().size(), 1) << "nothing opens while loading";
    gate->finish();
    ASSERT_TRUE(a.waitForLayout());
    ASSERT_TRUE(a.s.ui.focusedTab());
    EXPECT_EQ(a.s.ui.focusedTab()->id, TabData::presentId(a.s.doc("Sunday.zps")));
    // The path is cleared once used, so the same document is not left pending.
    EXPECT_FALSE(a.s.fileOpen.pendingFilePath());
}

TEST(MyApp, ClosingWaitsForRunningSaves)
{
    App a;
    a.start({});
    ASSERT_TRUE(a.waitForLayout());
    // No tab with this id is open, so the saving mark alone is what holds the window.
    a.s.ui.markTabSaving("present_/docs/a.zps");
    a.app->close();
    QTest::qWait(100);
    EXPECT_TRUE(a.app->isVisible()) << "the window stays until the save has ended";
    // There is no second close call: the first request is remembered and carried out when the last
    // save ends.
    a.s.ui.markTabDone("present_/docs/a.zps");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !a.app->isVisible(); }, 2000));
}
