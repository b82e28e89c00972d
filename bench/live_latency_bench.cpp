// Latency from ProjectorState::showSlide in the main process to a projector window having painted
// that slide. The window reports each painted frame on its channel as
// {"event":"painted","id":<update_slide request id>,"monotonicNs":<CLOCK_MONOTONIC>}, so both ends
// read the same clock. Starts a real projector child (offscreen unless QT_QPA_PLATFORM is set),
// makes a number of slide changes one after the other, and prints median and p95.
//
//   live_latency_bench [--changes N] [--warmup N] [--program PATH] [--fade MS]
//
// PATH defaults to the orbek executable beside the build; orbek_test_child measures the channel
// alone (it reports "painted" as soon as a message arrives).
#include "common/prefs.h"
#include "orbek/services/projector_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace orbek;

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs the event loop until done() or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A realistic live slide: five text elements as the live sender builds them.
std::vector<Json> slideElements(int n)
{
    std::vector<Json> out;
    for (int i = 0; i < 5; ++i) {
        Json e = Json::object();
        e["id"] = "elem_" + std::to_string(i);
        e["type"] = "text";
        e["px"] = 160;
        e["py"] = 60 + i * 200;
        e["sw"] = 1600;
        e["sh"] = 180;
        e["content"] = "Slide " + std::to_string(n) + " line " + std::to_string(i) + ": Amazing grace, how sweet";
        e["isAreaText"] = true;
        e["isVisible"] = true;
        e["fontSize"] = 72;
        e["textColor"] = 0xFFFFFFFFu;
        e["fontFamily"] = "Noto Sans";
        e["isBold"] = i == 0;
        e["isItalic"] = false;
        e["isUnderline"] = false;
        e["textAlign"] = "center";
        out.push_back(e);
    }
    return out;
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int changes = 200;
    int warmup = 10;
    int fade = 0;
    QString program = QStringLiteral(ORBEK_BIN_DIR "/orbek");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--changes")
            changes = args[i + 1].toInt();
        else if (args[i] == "--warmup")
            warmup = args[i + 1].toInt();
        else if (args[i] == "--program")
            program = args[i + 1];
        else if (args[i] == "--fade")
            fade = args[i + 1].toInt();
    }
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "no program at %s\n", qPrintable(program));
        return 2;
    }

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    ProjectorState state(prefs);
    state.setChildProgram(program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    state.setChildEnvironment(env);
    state.setFadeDuration(fade);

    qint64 lastPaintedId = 0;
    qint64 lastPaintedNs = 0;
    bool painted = false;
    QObject::connect(&state, &ProjectorState::outputEvent, &app,
                     [&](const QString&, const QString& name, const Json& data) {
                         if (name != "painted")
                             return;
                         const qint64 id = data.value("id", qint64(0));
                         if (id <= lastPaintedId)
                             return; // a later frame of a slide already counted (a fade, a repaint)
                         lastPaintedId = id;
                         lastPaintedNs = data.value("monotonicNs", qint64(0));
                         painted = true;
                     });

    bool opened = false;
    const qint64 openStart = monotonicNs();
    state.openOutputWindow("output_1", [&] { opened = true; });
    if (!waitUntil([&] { return opened; }, 30000) || !state.isWindowOpen()) {
        std::fprintf(stderr, "the projector window did not open\n");
        return 1;
    }
    // The first update_slide (sent on opening) shows that the window paints at all.
    if (!waitUntil([&] { return painted; }, 10000)) {
        std::fprintf(stderr, "the projector window reports no painted frames\n");
        return 1;
    }
    std::printf("window open and first frame painted after %.1f ms\n", double(lastPaintedNs - openStart) / 1e6);

    std::vector<double> latencies;
    int lost = 0;
    for (int i = 0; i < warmup + changes; ++i) {
        painted = false;
        const qint64 start = monotonicNs();
        state.showSlide(
            QString("Slide %1").arg(i), slideElements(i), QString("Slide %1").arg(i), "Bench", "song",
            {.nextContent = "Next", .nextTitle = "Bench", .slideIndex = i, .totalSlides = warmup + changes});
        if (!waitUntil([&] { return painted; }, 5000)) {
            ++lost;
            continue;
        }
        if (i >= warmup)
            latencies.push_back(double(lastPaintedNs - start) / 1e6);
    }

    bool closed = false;
    state.closeWindow([&] { closed = true; });
    waitUntil([&] { return closed; }, 5000);

    const double median = percentile(latencies, 0.5);
    const double p95 = percentile(latencies, 0.95);
    std::printf("program: %s\n", qPrintable(QFileInfo(program).fileName()));
    std::printf("showSlide -> painted over %zu changes (fade %d ms, %d lost): median %.2f ms, p95 %.2f ms, "
                "min %.2f ms, max %.2f ms\n",
                latencies.size(), fade, lost, median, p95, percentile(latencies, 0.0), percentile(latencies, 1.0));
    std::printf("targets: median < 16.7 ms %s, p95 < 33 ms %s\n", median < 16.7 ? "met" : "MISSED",
                p95 < 33.0 ? "met" : "MISSED");
    return lost == 0 ? 0 : 1;
}
