// Key press on the main window's slide grid -> the projector window's pixels changed, measured on
// the X server from outside the program by pixprobe (XTEST key presses, XShm grabs of the
// projector's screen), with one or more documents open in tabs. Also prints the CPU time each
// change costs the main process and the projector child, and the memory (PSS) of the program's
// processes with the projector live.
//
// This program is the main process: it builds the real main window as the program does, opens the
// documents in tabs, starts a real projector child (the orbek executable) and hands the key
// presses to pixprobe. It needs an X screen of 3840 x 1080, which it uses as two 1920 x 1080
// displays side by side: the main window on the left, the projector on the right.
//
//   xvfb-run -a -s '-screen 0 3840x1080x24' live_pixels_bench
//        [--docs N] [--changes N] [--warmup N] [--fade MS] [--stage 1] [--program PATH] [--probe PATH]
//
// --fade sets the live fade (the program's own setting when not given); "frame complete" then includes it.
// --stage 1 also opens the stage display on a third 1920 x 1080 display (an X screen of 5760 x 1080)
// and measures how far its current-slide panel follows the projector in the same run.
#include "orbek/app/main_window_options.h"
#include "orbek/models/stage_layout_config.h"
#include "orbek/models/zp_file_data.h"
#include "orbek/services/file_open_service.h"
#include "orbek/services/loading_steps.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "orbek/widgets/shell/my_app.h"
#include "orbek/widgets/shell/shell_services.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orbek;

namespace {

// Runs the event loop (without spinning) until done() holds or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(10);
    if (!done())
        loop.exec();
    return done();
}

void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// A service of twelve songs with ten lyric slides each, as the live sender shows them.
void writeService(const QString& path, int number)
{
    Json lineup = Json::array();
    for (int item = 0; item < 12; ++item) {
        Json slides = Json::array();
        for (int s = 0; s < 10; ++s) {
            const std::string text = "Song " + std::to_string(item + 1) + " of service " + std::to_string(number) +
                                     ", verse " + std::to_string(s + 1) +
                                     "\nAmazing grace, how sweet the sound\nthat saved a wretch like me";
            Json element = {{"id", "lyrics"},
                            {"type", "text"},
                            {"content", text},
                            {"px", 120},
                            {"py", 240},
                            {"sw", 1680},
                            {"sh", 600},
                            {"isAreaText", true},
                            {"isVisible", true},
                            {"fontSize", 80},
                            {"textColor", 0xFFFFFFFFu},
                            {"fontFamily", "Noto Sans"},
                            {"textAlign", "center"}};
            slides.push_back({{"id", "slide_" + std::to_string(s)},
                              {"content", text},
                              {"label", "Verse " + std::to_string(s + 1)},
                              {"slideType", "song"},
                              {"elements", Json::array({element})}});
        }
        lineup.push_back({{"id", "song_" + std::to_string(item)},
                          {"name", "Song " + std::to_string(item + 1)},
                          {"type", "song"},
                          {"slides", slides}});
    }
    Json payload = {{"title", "Service " + std::to_string(number)}};
    payload["keynotes"] = Json::array({{{"id", "lineup"}, {"name", "Lineup"}, {"isSystem", true}, {"items", lineup}}});
    ZpFileService::writeSync(path, ZpFileData(payload, "service", Json::object()));
}

PresentationTab* frontTab()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* tab = qobject_cast<PresentationTab*>(w); tab && tab->isVisible())
            return tab;
    }
    return nullptr;
}

SlideGridView* gridOf(PresentationTab* tab)
{
    for (SlideGridView* view : tab->findChildren<SlideGridView*>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

// CPU seconds (user + system) of a process, from /proc.
double cpuSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The processes this one started (the output windows), without the probe.
QList<pid_t> childrenOf(pid_t parent, pid_t except)
{
    QList<pid_t> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == except)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        const QRegularExpression ppid(QStringLiteral("PPid:\\s+(\\d+)"));
        const auto match = ppid.match(QString::fromLatin1(text));
        if (match.hasMatch() && match.captured(1).toInt() == parent)
            out << pid;
    }
    return out;
}

// Proportional set size in KiB, from /proc/PID/smaps_rollup.
qint64 pssKiB(pid_t pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression pss(QStringLiteral("^Pss:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const auto match = pss.match(QString::fromLatin1(rollup.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double rank = p * double(v.size() - 1);
    const size_t lo = size_t(rank);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - double(lo));
}

int fail(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A private home: preferences, documents and caches of this run only.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("ORBEK_TEST_ROOT", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(".cache").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(".local/share").toUtf8());

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Zephane");
    QApplication::setApplicationName("Orbek");
    int documents = 1;
    int changes = 200;
    int warmup = 10;
    int fade = -1;
    bool withStage = false;
    QString program = QStringLiteral(ORBEK_BIN_DIR "/orbek");
    QString probe = QStringLiteral(ORBEK_PIXPROBE);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--docs")
            documents = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--changes")
            changes = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--warmup")
            warmup = qMax(0, args[i + 1].toInt());
        else if (args[i] == "--fade")
            fade = qMax(0, args[i + 1].toInt());
        else if (args[i] == "--stage")
            withStage = args[i + 1].toInt() != 0;
        else if (args[i] == "--program")
            program = args[i + 1];
        else if (args[i] == "--probe")
            probe = args[i + 1];
    }
    if (QGuiApplication::platformName() != "xcb")
        return fail("needs an X server (the xcb platform), e.g. under xvfb-run; see the header of this file");
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    if (desktop.width() < 3840 || desktop.height() < 1080)
        return fail("needs an X screen of 3840 x 1080 (two 1920 x 1080 displays side by side)");
    if (withStage && desktop.width() < 5760)
        return fail("--stage needs an X screen of 5760 x 1080 (three 1920 x 1080 displays side by side)");
    const QRect mainDisplay(0, 0, 1920, 1080);
    const QRect projectorDisplay(1920, 0, 1920, 1080);
    const QRect stageDisplay(3840, 0, 1920, 1080);
    if (!QFileInfo(program).isExecutable() || !QFileInfo(probe).isExecutable())
        return fail("orbek or pixprobe is not built");

    const QString folder = QDir(home.path()).filePath("services");
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < documents; ++i) {
        paths << QDir(folder).filePath(QStringLiteral("Service %1.zps").arg(i + 1));
        writeService(paths.back(), i + 1);
    }

    PresentationTab::registerWith(TabScreenFactory::instance());
    MyApp window(ShellServices::process(TabScreenFactory::instance()), LoadingSteps::standard());
    bool shown = false;
    QObject::connect(&window, &MyApp::mainLayoutShown, &app, [&] { shown = true; });
    applyMainWindowOptions(&window, mainDisplay.center());
    window.move(mainDisplay.center() - window.rect().center());
    if (!waitUntil([&] { return shown; }, 60000))
        return fail("the main layout was not shown");

    for (const QString& path : paths) {
        FileOpenService::openFileInTab(path);
        PresentationTab* tab = nullptr;
        if (!waitUntil(
                [&] {
                    tab = frontTab();
                    return tab && tab->session().loadState() == PresentationSession::LoadState::loaded;
                },
                30000)) {
            return fail("a document did not open");
        }
        tab->session().openItem(QStringLiteral("song_0"));
    }

    ProjectorState& projector = ProjectorState::instance();
    projector.setChildProgram(program);
    projector.setDisplayProvider([&] {
        QList<DisplayDescription> displays{{"main", mainDisplay.size(), mainDisplay.topLeft(), true},
                                           {"projector", projectorDisplay.size(), projectorDisplay.topLeft(), false}};
        if (withStage)
            displays.append({"stage", stageDisplay.size(), stageDisplay.topLeft(), false});
        return displays;
    });
    if (fade >= 0)
        projector.setFadeDuration(fade);
    bool opened = false;
    projector.openOutputWindow("output_1", [&] { opened = true; });
    if (!waitUntil([&] { return opened; }, 30000) || !projector.isWindowOpen())
        return fail("the projector window did not open");
    if (withStage) {
        bool stageOpened = false;
        projector.setStageDisplay(2);
        projector.openStageScreen([&] { stageOpened = true; });
        if (!waitUntil([&] { return stageOpened; }, 30000) || !projector.stageWindowOpen())
            return fail("the stage window did not open");
    }
    settle(1500);

    // A click puts the first slide live; the focused grid then takes the arrow keys.
    PresentationTab* tab = frontTab();
    SlideGridView* view = tab ? gridOf(tab) : nullptr;
    if (!view)
        return fail("no slide grid in front");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cardRectOf("slide_0").center());
    if (!waitUntil([&] { return tab->session().liveSlideId() == QStringLiteral("slide_0"); }, 10000))
        return fail("a click on the first card did not put it live");
    // The projector window took the keyboard when it opened. The operator's click on the main window
    // gives it back; without a window manager, that is the focus set directly, at the server's time.
    if (Display* display = XOpenDisplay(nullptr)) {
        XSetInputFocus(display, Window(window.winId()), RevertToParent, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
    view->setFocus();
    settle(1500);

    const pid_t self = getpid();
    QProcess probeProcess;
    probeProcess.setProcessChannelMode(QProcess::SeparateChannels);
    const QRect& projectorScreen = projectorDisplay;
    // A strip over the first verse line, which differs from slide to slide: small enough that the
    // probe's grabs (about 0.1 ms each) hardly load the X server that draws the projector.
    const QRect area(projectorScreen.x() + 380, projectorScreen.y() + 390, 1160, 100);
    const QString rect = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    QStringList probeArgs{"latency", "-g", rect, "-c", "key:Right", "-c", "key:Left", "-n",
                          QString::number(warmup + changes), "-s", "120", "-T", "3000"};
    if (withStage) {
        // The middle of the current-slide panel of the default stage layout (the clock and count-down
        // panels change by themselves, so they stay outside the watched strip).
        QRectF panel;
        for (const StageBlock& block : StageLayoutConfig::defaultBlocks())
            if (block.knownType() == StageBlockType::currentSlide)
                panel = QRectF(stageDisplay.x() + block.x * stageDisplay.width(),
                               stageDisplay.y() + block.y * stageDisplay.height(), block.w * stageDisplay.width(),
                               block.h * stageDisplay.height());
        const QRect strip = panel.adjusted(panel.width() * 0.1, panel.height() * 0.3, -panel.width() * 0.1,
                                           -panel.height() * 0.3)
                                .toRect();
        probeArgs << "-G"
                  << QStringLiteral("%1x%2+%3+%4").arg(strip.width()).arg(strip.height()).arg(strip.x()).arg(strip.y());
    }
    probeProcess.start(probe, probeArgs);
    if (!probeProcess.waitForStarted(5000))
        return fail("pixprobe did not start");
    QList<pid_t> outputs;
    waitUntil([&] { return !(outputs = childrenOf(self, pid_t(probeProcess.processId()))).isEmpty(); }, 2000);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    double childBefore = 0;
    for (pid_t pid : outputs)
        childBefore += cpuSeconds(pid);

    waitUntil([&] { return probeProcess.state() == QProcess::NotRunning; }, (warmup + changes) * 5000 + 10000);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    double childAfter = 0;
    qint64 pss = pssKiB(self);
    for (pid_t pid : outputs) {
        childAfter += cpuSeconds(pid);
        pss += pssKiB(pid);
    }
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double mainCpu =
        seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);

    // pixprobe prints one line per sample: index, trigger, first change (ms), ..., complete (ms).
    std::vector<double> first;
    std::vector<double> complete;
    std::vector<double> stage;
    std::vector<double> stageBehind;
    int timeouts = 0;
    const QString output = QString::fromLocal8Bit(probeProcess.readAllStandardOutput());
    for (const QString& line : output.split('\n')) {
        const QStringList f = line.split(' ');
        if (line.startsWith('#') || f.size() < 7 || f[0].toInt() < warmup)
            continue;
        if (f[2] == "TIMEOUT") {
            ++timeouts;
            continue;
        }
        first.push_back(f[2].toDouble());
        complete.push_back(f[6].toDouble());
        if (withStage && f.size() >= 8) {
            stage.push_back(f[7].toDouble());
            stageBehind.push_back(f[7].toDouble() - f[2].toDouble());
        }
    }
    std::printf("key press on the slide grid -> projector pixels, %d document%s open, %d changes (+%d warm-up), "
                "projector %dx%d on the second screen, fade %d ms\n",
                documents, documents == 1 ? "" : "s", changes, warmup, projectorScreen.width(),
                projectorScreen.height(), projector.fadeDurationMs());
    std::printf("  first change: median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms (%zu samples, %d timed out)\n",
                percentile(first, 0.5), percentile(first, 0.95), percentile(first, 0), percentile(first, 1),
                first.size(), timeouts);
    std::printf("  frame complete: median %.2f ms, p95 %.2f ms\n", percentile(complete, 0.5),
                percentile(complete, 0.95));
    std::printf("  goal: median <= 12 ms %s, p95 <= 16.7 ms %s\n", percentile(first, 0.5) <= 12 ? "met" : "MISSED",
                percentile(first, 0.95) <= 16.7 ? "met" : "MISSED");
    if (withStage) {
        std::printf("  stage window (current-slide panel): median %.2f ms, p95 %.2f ms after the key press\n",
                    percentile(stage, 0.5), percentile(stage, 0.95));
        std::printf("  stage behind the projector: median %.2f ms, p95 %.2f ms, max %.2f ms; goal under 16.7 ms %s\n",
                    percentile(stageBehind, 0.5), percentile(stageBehind, 0.95), percentile(stageBehind, 1),
                    percentile(stageBehind, 0.95) <= 16.7 ? "met" : "MISSED");
    }
    const int samples = warmup + changes;
    std::printf("  CPU per change: main process %.2f ms, projector %.2f ms\n", mainCpu * 1000 / samples,
                (childAfter - childBefore) * 1000 / samples);
    std::printf("  memory with the projector live: PSS %.1f MiB in %lld processes\n", double(pss) / 1024,
                qlonglong(outputs.size() + 1));
    if (probeProcess.exitStatus() != QProcess::NormalExit || probeProcess.exitCode() == 2)
        std::fprintf(stderr, "pixprobe: %s\n", qPrintable(QString::fromLocal8Bit(probeProcess.readAllStandardError())));

    bool closed = false;
    projector.closeWindow([&] { closed = true; });
    waitUntil([&] { return closed; }, 5000);
    if (withStage) {
        bool stageClosed = false;
        projector.closeStageScreen([&] { stageClosed = true; });
        waitUntil([&] { return stageClosed; }, 5000);
    }
    return first.empty() ? 1 : 0;
}
