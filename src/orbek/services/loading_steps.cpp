/*
 * Runs the start-up steps as a chain: runFrom() starts one step, and the end, failure or time-out
 * of that step calls runFrom() again with the next index. Past the last index it finishes the
 * future that run() returned. The rest of the code supplies the work: standard() lists the steps,
 * and small adapters turn loads of several parts or with a result into the QFuture<void> a step
 * needs.
 */
#include "orbek/services/loading_steps.h"

#include "common/log_categories.h"
#include "core/supabase_config.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/utils/spell_checker.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace orbek {

using cloud_state_detail::Pending;

namespace {

// A function-local static, built on first use and returned by reference so that setBibleLoader()
// can assign to it.
std::function<QFuture<void>()>& bibleLoader()
{
    static std::function<QFuture<void>()> loader;
    return loader;
}

void runFrom(const QList<LoadingStep>& steps, qsizetype index, const LoadingSteps::StatusCallback& status,
             QPointer<QObject> context, int timeoutMs, const Pending<void>& done)
{
    // The QPointer turns null when the context is destroyed, so the chain stops here before it
    // touches status or starts another step.
    if (!context)
        return;
    if (index >= steps.size()) {
        done.finish();
        return;
    }
    const LoadingStep& step = steps.at(index);
    if (status)
        status(step.status);

    // Whichever comes first, the step's end or its time-out, moves on; the other is ignored.
    auto advanced = std::make_shared<bool>(false);
    // Captures copies of the list and the callback, because the caller's originals may be gone
    // when a later step ends. Each step has its own advanced flag; without it a step that ends
    // after its time-out would start the following steps a second time.
    auto next = [steps, index, status, context, timeoutMs, done, advanced] {
        if (*advanced)
            return;
        *advanced = true;
        runFrom(steps, index + 1, status, context, timeoutMs, done);
    };
    // Logs before the flag is looked at, so a failure that arrives after the time-out still
    // reaches the log, though next() then does nothing.
    auto failed = [text = step.status, next](std::exception_ptr error) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("[Orbek] Loading step \"%1\" failed: %2").arg(text, describe(error));
        next();
    };

    QFuture<void> work;
    // A step may throw before it returns a future. That counts as a failed step, and the return
    // below skips the time-out, which has nothing left to watch. A step without a function counts
    // as finished at once.
    try {
        work = step.run ? step.run() : QtFuture::makeReadyFuture();
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    whenDone(context.data(), work, next, failed);
    // The timer does not cancel the work. With 20000 ms, a step that needs 25 s overlaps the
    // following steps for its last 5 s, so steps must tolerate an unfinished predecessor.
    QTimer::singleShot(timeoutMs, context.data(),
                       [text = step.status, next, advanced] {
                           if (*advanced)
                               return;
                           qCWarning(lcApp).noquote()
                               << QStringLiteral("[Orbek] Loading step \"%1\" is still running; going on").arg(text);
                           next();
                       });
}

// The two local library stores of one step, one after the other.
QFuture<void> artistsThenAlbums()
{
    // Albums start only once the artists have loaded; a failure of either one fails the whole
    // step. Both loads share the one time-out of their step.
    Pending<void> done;
    auto albums = [done] {
        whenDone(
            &LocalAlbumsState::instance(), LocalAlbumsState::instance().init(), [done] { done.finish(); },
            done.failer());
    };
    whenDone(&LocalArtistsState::instance(), LocalArtistsState::instance().init(), albums, done.failer());
    return done.future();
}

// The built-in Bible; its load never fails (errors end in empty Bible data).
QFuture<void> loadBible()
{
    Pending<void> done;
    BibleRepository& bible = BibleRepository::instance();
    // Drops the loaded data, since the step only needs to know when the load has ended.
    whenDone(
        &bible, bible.loadBibleData(), [done](const BibleData&) { done.finish(); }, done.failer());
    return done.future();
}

} // namespace

// Building the list starts no work: the services are first reached when a step's function is
// called.
QList<LoadingStep> LoadingSteps::standard()
{
    return {
        {QStringLiteral("Loading fonts..."), [] { return CustomFontService::instance().init(); }},
        {QStringLiteral("Connecting to cloud..."), [] { return SupabaseConfig::init(); }},
        {QStringLiteral("Syncing cloud data..."), [] { return CloudState::instance().init(); }},
        {QStringLiteral("Loading arrangements..."),
         [] {
             // Runs synchronously within the step, so a future that is already finished stands for
             // its end.
             ArrangementService::instance().init();
             return QtFuture::makeReadyFuture();
         }},
        {QStringLiteral("Loading local songs..."), [] { return LocalSongsState::instance().init(); }},
        {QStringLiteral("Loading local artists & albums..."), artistsThenAlbums},
        {QStringLiteral("Loading local setlists..."), [] { return LocalSetlistsState::instance().init(); }},
        {QStringLiteral("Loading Bible..."), [] { return bibleLoader() ? bibleLoader()() : loadBible(); }},
        {QStringLiteral("Loading dictionary..."), [] { return SpellChecker::instance().initAsync(); }},
    };
}

void LoadingSteps::setBibleLoader(std::function<QFuture<void>()> loader)
{
    // The Bible step looks the loader up when it runs, so this also affects lists built earlier.
    // An empty function brings the built-in Bible back.
    bibleLoader() = std::move(loader);
}

QFuture<void> LoadingSteps::run(const QList<LoadingStep>& steps, const StatusCallback& status, QObject* context,
                                int stepTimeoutMs)
{
    Pending<void> done;
    // The first step starts inside this call, before the caller has the future; an empty list
    // gives a finished one.
    runFrom(steps, 0, status, context, stepTimeoutMs, done);
    return done.future();
}

} // namespace orbek
