// How long opening a 3,000-slide service holds the UI thread: a 1 ms timer on the UI thread records
// the largest gap between its ticks from the open until the document is loaded and its write-back is
// done. Measured for the session alone and for a presentation tab with its panels (offscreen); for the
// tab the watch starts once its widgets are built, which is timed on its own as it is the same for any
// document.
// A plain program: figures only.
//
//   open_stall_bench [slides=3000] [rounds=7]
#include "lyric_service.h"
#include "orbek/models/zp_file_data.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace orbek;

namespace {

constexpr int kSlidesPerItem = 10;

void writeService(const QString& path, int slideCount)
{
    // Integer division gives the item count: 3000 slides make 300 items of 10, and 3005 make 300
    // as well. A count below 10 still yields one full item.
    bench::writeLyricService(path, "Large service", "", std::max(1, slideCount / kSlidesPerItem), kSlidesPerItem,
                             [](int slide, const std::string& text) -> Json {
                                 return {{"id", "lyric_" + std::to_string(slide)},
                                         {"px", 0.0},
                                         {"py", 0.0},
                                         {"sw", 1920.0},
                                         {"sh", 1080.0},
                                         {"content", text},
                                         {"type", "text"},
                                         {"fontSize", 160.0},
                                         {"textColor", 0xFFFFFFFFu},
                                         {"fontFamily", "Noto Sans"},
                                         {"isAreaText", true},
                                         {"textAlign", "center"}};
                             });
}

// Records the largest gap between ticks of a 1 ms timer on the UI thread.
class Watchdog
{
public:
    Watchdog()
    {
        // A precise timer keeps to the millisecond; the coarse default may drift, and that drift
        // would show up as gaps. The timer fires only while the UI thread runs its event loop, so
        // work that holds the thread delays the next tick and widens the gap.
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        // The clock restarts and m_last returns to 0 together, so the first gap runs from start()
        // itself, not from the first tick. Work done right after start() is therefore counted.
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_ticker.start();
    }
    double stopMs()
    {
        // One more tick by hand closes the gap still open since the last timer tick; otherwise a
        // stall at the very end would be missed.
        tick();
        m_ticker.stop();
        return double(m_longest) / 1e6;
    }

private:
    // Keeps the widest gap, in nanoseconds. Ticks at 1, 2 and 20.5 ms leave 18.5 ms as the
    // longest.
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Tests done() before handling events, so a condition that already holds returns at once. There is
// no time-out: the condition has to come true in the end.
template <typename Done> void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Sorts its own copy and needs at least one value. Seven values give index 3, the fourth smallest;
// an even count gives the upper of the two middle ones.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Round
{
    double stallMs = 0;
    double openMs = 0;
    double buildMs = -1; // the tab's widgets, made before the document is read
};

Round openSession(const QString& path)
{
    PresentationSession::Environment env;
    env.autoSaveDelayMs = 60000;
    auto session = std::make_unique<PresentationSession>(PresentationSource{path, std::nullopt, false}, env);
    bool loaded = false;
    // Connected before init(), so the signal is caught even if it comes during that call.
    QObject::connect(session.get(), &PresentationSession::loadFinished, [&] { loaded = true; });
    Watchdog watchdog;
    QElapsedTimer timer;
    // Handles events already queued, so that leftovers of earlier work are not charged to this
    // round.
    QCoreApplication::processEvents();
    watchdog.start();
    timer.start();
    session->init();
    runUntil([&] { return loaded; });
    // Taken before the wait for the write-back: the open time ends at loaded, while the stall also
    // covers the writing.
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    runUntil([] { return !DocumentQueue::anyBusy(); }); // the write-back after loading
    const double stall = watchdog.stopMs();
    if (session->loadState() != PresentationSession::LoadState::loaded) {
        std::fprintf(stderr, "the document did not load\n");
        std::exit(1);
    }
    // Closing may queue more document work; waiting for it here keeps it out of the next round.
    session.reset();
    runUntil([] { return !DocumentQueue::anyBusy(); });
    // buildMs keeps its -1, which tells print() that no widgets were timed.
    return {stall, openMs};
}

Round openTab(const QString& path, QWidget& window)
{
    PresentationScreenArgs args;
    args.filePath = path;
    Watchdog watchdog;
    QElapsedTimer timer;
    QCoreApplication::processEvents();
    timer.start();
    auto* tab = new PresentationTab(args, PresentationSession::Environment::fromInstances(), &window);
    window.layout()->addWidget(tab);
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    // From here on the document is read, applied, shown and written back.
    watchdog.start();
    tab->show();
    // The load may have ended before the connection below is made, and its signal would then never
    // be seen, so the state is read first.
    bool loaded = tab->session().loadState() != PresentationSession::LoadState::loading;
    QObject::connect(&tab->session(), &PresentationSession::loadFinished, [&] { loaded = true; });
    runUntil([&] { return loaded; });
    // The timer has run since before the tab was made, so this figure includes buildMs; the stall
    // does not.
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    runUntil([] { return !DocumentQueue::anyBusy(); });
    // Runs events for another 100 ms under the watch, so that painting and layout still pending
    // after the load count towards the stall.
    QElapsedTimer paint;
    paint.start();
    while (paint.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double stall = watchdog.stopMs();
    if (tab->session().loadState() != PresentationSession::LoadState::loaded) {
        std::fprintf(stderr, "the document did not load in the tab\n");
        std::exit(1);
    }
    // The window owns the tab and outlives the round, so without this the tabs would pile up in
    // its layout and burden later rounds.
    delete tab;
    runUntil([] { return !DocumentQueue::anyBusy(); });
    return {stall, openMs, buildMs};
}

// Needs at least one round, which main() ensures. The build line is left out when no round has a
// build time.
void print(const char* name, const std::vector<Round>& rounds)
{
    std::vector<double> stalls;
    std::vector<double> opens;
    std::vector<double> builds;
    for (const Round& r : rounds) {
        stalls.push_back(r.stallMs);
        opens.push_back(r.openMs);
        if (r.buildMs >= 0)
            builds.push_back(r.buildMs);
    }
    if (!builds.empty())
        std::printf("%s: widgets built median %.1f ms, max %.1f ms (the same for any document)\n", name,
                    median(builds), *std::max_element(builds.begin(), builds.end()));
    std::printf("%s: longest UI-thread stall median %.1f ms, max %.1f ms (target <= 16 ms); open to loaded median "
                "%.1f ms\n",
                name, median(stalls), *std::max_element(stalls.begin(), stalls.end()), median(opens));
}

} // namespace

int main(int argc, char** argv)
{
    // The process-wide services keep their files under HOME: a temporary one.
    QTemporaryDir home;
    // Set before the application and any service exist, so that none picks up the real paths. The
    // XDG variables are set too, because inherited values would take precedence over HOME.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(".local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(".cache").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument falls back to the minimum:
    // 10 slides, or 1 round.
    const int slides = argc > 1 ? std::max(10, atoi(argv[1])) : 3000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;

    QTemporaryDir docs;
    const QString path = QDir(docs.path()).filePath("Large service.zps");
    writeService(path, slides);
    std::printf("opening a %d-slide service (%lld KiB), %d rounds\n", slides, QFileInfo(path).size() / 1024, rounds);

    std::vector<Round> session;
    for (int i = 0; i < rounds; ++i)
        session.push_back(openSession(path));
    print("session alone       ", session);

    PresentationTab::registerWith(TabScreenFactory::instance());
    QWidget window;
    // The window owns this layout, and openTab() adds its tab through window.layout(), so it has
    // to exist before the first round.
    new QVBoxLayout(&window);
    window.resize(1920, 1080);
    window.show();
    std::vector<Round> tab;
    for (int i = 0; i < rounds; ++i)
        tab.push_back(openTab(path, window));
    print("presentation tab    ", tab);
    return 0;
}
