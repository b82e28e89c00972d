#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace orbek {

// One start-up step of the main window: the text the loading screen shows while it runs, and the
// work, which may finish later.
struct LoadingStep
{
    QString status;
    std::function<QFuture<void>()> run;
};

// The main window's loading steps, run one after another on the UI thread.
class LoadingSteps
{
public:
    using StatusCallback = std::function<void(const QString& status)>;

    // A step still running after this long is left to finish on its own and the next one starts,
    // so a step that never ends cannot hold the loading screen.
    static constexpr int kDefaultStepTimeoutMs = 20000;

    // The program's steps, in order, over the process-wide services: fonts, backend client, cloud
    // state, arrangements, local songs, artists and albums, setlists, the Bible, the dictionary.
    static QList<LoadingStep> standard();

    // Replaces the work of the "Loading Bible..." step (tests); while none is set the step loads the
    // built-in Bible through BibleRepository.
    static void setBibleLoader(std::function<QFuture<void>()> loader);

    // Calls status with each step's text, then runs the step and waits for it before the next one.
    // A step that throws, fails or times out is logged and the next one runs: the returned future
    // always finishes, after the last step. Continuations run in context's thread; nothing runs
    // once context is gone.
    static QFuture<void> run(const QList<LoadingStep>& steps, const StatusCallback& status, QObject* context,
                             int stepTimeoutMs = kDefaultStepTimeoutMs);
};

} // namespace orbek
