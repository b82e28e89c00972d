// Main-process CPU per live change in the real main window: one and six service documents open in
// tabs, Auto Live on, the Right arrow pressed on the front tab's slide grid 200 times. Each change is
// measured from the key press until the event loop is idle again (the send, the repaints and
// whatever else the change sets off), as CPU time of the UI thread and of the whole process.
// A plain program: figures only, no projector windows (the main side alone).
//
//   live_change_cpu_bench [changes=200]
#include "lyric_service.h"
#include "orbek/models/tab_data.h"
#include "orbek/models/zp_file_data.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "orbek/widgets/shell/orbek_layout.h"
#include "orbek/widgets/shell/shell_services.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace orbek;

namespace {

constexpr int kItems = 12;
constexpr int kSlidesPerItem = 40;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& v) { return double(v.tv_sec) * 1e3 + double(v.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A service of lyric items: each slide one centred text box.
void writeService(const QString& path, int number)
{
    bench::writeLyricService(path, "Service " + std::to_string(number), std::to_string(number) + "_", kItems,
                             kSlidesPerItem, [](int, const std::string& text) -> Json {
                                 return {{"id", "t"},          {"type", "text"},       {"content", text},
                                         {"px", 100.0},        {"py", 300.0},          {"sw", 1720.0},
                                         {"sh", 480.0},        {"fontSize", 96.0},     {"textColor", 0xFFFFFFFFu},
                                         {"isAreaText", true}, {"textAlign", "center"}};
                             });
}

void settle(int ms = 0)
{
    QElapsedTimer timer;
    timer.start();
    do {
        // Screens of tabs left are deleted later: as the event loop would, now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < ms || DocumentQueue::anyBusy());
}

// Runs the event loop for two frames' time, so the repaints a change asks for (which the window
// system may hold back a few milliseconds) are part of it; waiting costs no CPU.
void drain()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QEventLoop loop;
    QTimer::singleShot(32, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

struct Figures
{
    double threadMedian = 0;
    double threadMean = 0;
    double threadP95 = 0;
    double processMean = 0;
};

Figures measure(OrbekLayout& layout, int changes)
{
    auto* tab = layout.findChild<PresentationTab*>();
    if (!tab || tab->session().loadState() != PresentationSession::LoadState::loaded) {
        std::fprintf(stderr, "the front tab shows no loaded document\n");
        std::exit(1);
    }
    PresentationSession& session = tab->session();
    session.setAutoLive(true);
    session.openItem(session.folders().front().items.front().id);
    settle(100);
    QPointer<SlideGridView> grid = tab->findChild<SlideGridView*>();
    if (!grid) {
        std::fprintf(stderr, "the front tab shows no slide grid\n");
        std::exit(1);
    }
    grid->setFocus();

    std::vector<double> thread;
    std::vector<double> process;
    int sent = 0;
    for (int i = 0; i < changes; ++i) {
        // Right to the end of the item, then Left back to its start, so every press is a change.
        const bool back = (i / (kSlidesPerItem - 1)) % 2 == 1;
        QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
        drain();
        const double t0 = threadCpuMs();
        const double p0 = processCpuMs();
        const int before = ProjectorState::instance().slideIndex();
        if (!grid) {
            std::fprintf(stderr, "the slide grid went away after %d changes\n", i);
            std::exit(1);
        }
        QApplication::sendEvent(grid, &press);
        drain();
        thread.push_back(threadCpuMs() - t0);
        process.push_back(processCpuMs() - p0);
        if (ProjectorState::instance().slideIndex() != before)
            ++sent;
    }
    if (sent < changes * 9 / 10) {
        std::fprintf(stderr, "only %d of %d presses changed the live slide\n", sent, changes);
        std::exit(1);
    }
    Figures f;
    f.threadMedian = percentile(thread, 0.5);
    f.threadMean = std::accumulate(thread.begin(), thread.end(), 0.0) / double(thread.size());
    f.threadP95 = percentile(thread, 0.95);
    f.processMean = std::accumulate(process.begin(), process.end(), 0.0) / double(process.size());
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    // The process-wide services keep their files under HOME: a temporary one.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(".local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(".cache").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    QTemporaryDir docs;
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths << QDir(docs.path()).filePath(QStringLiteral("Service %1.zps").arg(i + 1));
        writeService(paths.back(), i + 1);
    }

    TabScreenFactory& factory = TabScreenFactory::instance();
    PresentationTab::registerWith(factory);
    OrbekLayout layout(ShellServices::process(factory));
    layout.resize(1920, 1080);
    layout.show();
    settle(300);

    UiState& ui = UiState::instance();
    const auto open = [&](const QString& path) {
        TabData tab;
        tab.id = TabData::presentId(path);
        tab.title = QFileInfo(path).completeBaseName();
        tab.type = TabType::presentation;
        tab.dataPath = path;
        ui.addTab(tab);
        settle(300);
    };

    std::printf("live change CPU in the main window (%d x %d slides a document, %d changes, arrow keys on the "
                "slide grid, Auto Live; %s)\n",
                kItems, kSlidesPerItem, changes, qPrintable(QGuiApplication::platformName()));
    open(paths.front());
    const Figures one = measure(layout, changes);
    for (int i = 1; i < 6; ++i)
        open(paths[i]);
    const Figures six = measure(layout, changes);
    const auto print = [](const char* name, const Figures& f) {
        std::printf("%s: UI thread CPU per change median %.3f ms, mean %.3f ms, p95 %.3f ms; process CPU per change "
                    "mean %.3f ms (target < 3 ms)\n",
                    name, f.threadMedian, f.threadMean, f.threadP95, f.processMean);
    };
    print("one document ", one);
    print("six documents", six);
    layout.close();
    settle(100);
    return 0;
}
