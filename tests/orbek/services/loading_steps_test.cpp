/*
 * Runs LoadingSteps with hand-made steps and checks the sequencing: a step starts after the
 * previous one has finished, failed or timed out, and the chain stops when its context object is
 * destroyed. ManualStep leaves the moment of finishing to the test, ready() gives steps that
 * finish at once, and StepsRun collects statuses and completion. The last test covers the standard
 * list and its replaceable Bible loader, which is static and so must be reset.
 */
#include "orbek/services/bible_repository.h"
#include "orbek/services/loading_steps.h"
#include "support/wait_until.h"

#include <QPromise>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace orbek;
using orbek::test::waitUntil;

namespace {

// A step that finishes when the test says so.
struct ManualStep
{
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    bool started = false;

    // The returned step captures this, so the ManualStep has to stay alive and in place until the
    // run no longer calls it.
    LoadingStep step(const QString& status)
    {
        return {status, [this] {
                    started = true;
                    promise->start();
                    return promise->future();
                }};
    }
    void finish() { promise->finish(); }
};

struct StepsRun
{
    QObject context;
    QStringList statuses;
    bool done = false;

    void start(const QList<LoadingStep>& steps, int timeoutMs = LoadingSteps::kDefaultStepTimeoutMs)
    {
        LoadingSteps::run(
            steps, [this](const QString& s) { statuses << s; }, &context, timeoutMs)
            .then(&context, [this] { done = true; });
    }
};

LoadingStep ready(const QString& status, QStringList* ran = nullptr)
{
    return {status, [status, ran] {
                if (ran)
                    *ran << status;
                return QtFuture::makeReadyFuture();
            }};
}

} // namespace

TEST(LoadingSteps, EachStepWaitsForTheOneBefore)
{
    ManualStep first;
    ManualStep second;
    StepsRun run;
    run.start({first.step("One"), second.step("Two")});

    // Checked before the event loop turns: run() reports and starts the first step within the call
    // itself.
    EXPECT_EQ(run.statuses, QStringList{"One"});
    EXPECT_TRUE(first.started);
    QTest::qWait(50);
    EXPECT_FALSE(second.started) << "the second step must wait for the first";
    EXPECT_FALSE(run.done);

    first.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.started; }, 2000));
    EXPECT_EQ(run.statuses, (QStringList{"One", "Two"}));
    EXPECT_FALSE(run.done);
    second.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.done; }, 2000));
}

TEST(LoadingSteps, AFailingStepIsLoggedAndTheNextOneRuns)
{
    QStringList ran;
    auto failedFuture = [] {
        QPromise<void> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(std::runtime_error("cloud unreachable")));
        // Must come before the promise leaves scope, because the destructor of an unfinished
        // QPromise cancels its future.
        promise.finish();
        return promise.future();
    };
    StepsRun run;
    // Covers two ways to fail, a function that throws before it returns a future and a future that
    // carries an exception, plus a step with no function. The run reports the status of all five
    // and still completes.
    run.start({
        {"Throws", []() -> QFuture<void> { throw std::runtime_error("no fonts folder"); }},
        ready("After throw", &ran),
        {"Fails", failedFuture},
        ready("After failure", &ran),
        {"No work", {}},
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.done; }, 2000));
    EXPECT_EQ(run.statuses, (QStringList{"Throws", "After throw", "Fails", "After failure", "No work"}));
    EXPECT_EQ(ran, (QStringList{"After throw", "After failure"}));
}

TEST(LoadingSteps, AStepThatNeverEndsIsLeftBehindAfterItsTimeOut)
{
    ManualStep stuck;
    QStringList ran;
    StepsRun run;
    // With 100 ms instead of the default, the stuck step is given up quickly.
    run.start({stuck.step("Stuck"), ready("Next", &ran)}, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.done; }, 3000));
    EXPECT_EQ(ran, QStringList{"Next"});

    // Finishing late does not run the next step a second time.
    stuck.finish();
    QTest::qWait(50);
    EXPECT_EQ(ran, QStringList{"Next"});
}

TEST(LoadingSteps, NothingRunsOnceTheContextIsGone)
{
    ManualStep first;
    QStringList ran;
    QStringList statuses;
    auto context = std::make_unique<QObject>();
    LoadingSteps::run(
        {first.step("One"), ready("Two", &ran)}, [&](const QString& s) { statuses << s; }, context.get());
    // The context goes while the first step is still pending, so finishing that step has nothing
    // left to continue. "One" was reported earlier, inside run().
    context.reset();
    first.finish();
    QTest::qWait(50);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(statuses, QStringList{"One"});
}

TEST(LoadingSteps, TheProgramsStepsInOrderWithTheBibleAsAHook)
{
    QStringList statuses;
    for (const LoadingStep& step : LoadingSteps::standard())
        statuses << step.status;
    EXPECT_EQ(statuses,
              (QStringList{"Loading fonts...", "Connecting to cloud...", "Syncing cloud data...",
                           "Loading arrangements...", "Loading local songs...", "Loading local artists & albums...",
                           "Loading local setlists...", "Loading Bible...", "Loading dictionary..."}));

    // Without a loader of its own the step loads the built-in Bible; with no asset beside a test
    // program that ends in empty Bible data, and the step still finishes.
    QFuture<void> builtIn = LoadingSteps::standard().at(7).run();
    ASSERT_TRUE(waitUntil([&] { return builtIn.isFinished(); }));
    EXPECT_TRUE(BibleRepository::instance().hasData());

    ManualStep loader;
    LoadingSteps::setBibleLoader([&loader] { return loader.step("").run(); });
    // Index 7 is "Loading Bible...", counted from zero in the list above.
    QFuture<void> loading = LoadingSteps::standard().at(7).run();
    EXPECT_TRUE(loader.started);
    EXPECT_FALSE(loading.isFinished());
    loader.finish();
    EXPECT_TRUE(loading.isFinished());
    // The stored loader refers to the local ManualStep, so it must be cleared before this test
    // returns.
    LoadingSteps::setBibleLoader({});
}
