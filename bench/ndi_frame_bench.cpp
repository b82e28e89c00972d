// Program NDI frame production: a 1080p live slide (three lyric elements, one with outline and
// shadow) over a 1920 x 1080 background photo, sent to one feed (1920 x 1080) and to two feeds
// (1920 x 1080 and 1280 x 720, each drawn at its own size). The operator steps through a long song,
// once with every slide new to the renderer and once with the neighbours of the live slide drawn
// ahead, as the presentation tab names them. For each frame: wall time of drawing and of making the pixels BGRA on the
// worker, the worker thread's CPU time, the whole process's CPU
// time, and what the UI thread spends (preparing the frame, handing it to the senders). A 1 ms timer
// on the UI thread measures the longest gap between its ticks while frames are made: if drawing
// blocked the UI thread, the gap would be as long as a frame.
//
//   ndi_frame_bench [--frames N] [--warmup N]
//
// Frames go to the in-process sink (no NDI runtime): the send is a reference count, not a copy.
#include "orbek/platform/ndi_host.h"
#include "orbek/render/ndi_slide_frame_renderer.h"
#include "orbek/services/ndi_output_service.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace orbek;

namespace {

qint64 processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs the event loop, sleeping between events (processEvents with a time limit would spin and
// count its own spinning as CPU of the frame), until done() or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A 1 ms timer on the UI thread and the gaps between its ticks (ms): a long gap means the thread
// was busy for that long.
class TickGaps
{
public:
    TickGaps()
    {
        m_pulse.start();
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_pulse.nsecsElapsed();
            if (m_lastTick)
                m_gaps.push_back(double(now - m_lastTick) / 1e6);
            m_lastTick = now;
        });
    }

    // Forgets the gaps seen so far and starts ticking.
    void start()
    {
        m_gaps.clear();
        m_lastTick = 0;
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    // Milliseconds since construction.
    qint64 elapsedMs() const { return m_pulse.elapsed(); }
    const std::vector<double>& gaps() const { return m_gaps; }

private:
    QElapsedTimer m_pulse;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    std::vector<double> m_gaps;
};

// A photo-like background: gradients and noise, saved as JPEG so decoding is real.
QString makeBackground(const QTemporaryDir& dir)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor(20, 40, 90));
    g.setColorAt(0.5, QColor(160, 90, 40));
    g.setColorAt(1, QColor(10, 10, 20));
    p.fillRect(image.rect(), g);
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 4000; ++i) {
        p.setPen(QColor::fromRgb(random->bounded(256), random->bounded(256), random->bounded(256), 60));
        p.drawEllipse(QPoint(random->bounded(1920), random->bounded(1080)), random->bounded(40), random->bounded(40));
    }
    p.end();
    const QString path = dir.filePath("background.jpg");
    image.save(path, "JPEG", 90);
    return path;
}

Json lyricElement(int index, const std::string& text, bool styled)
{
    Json e = Json::object();
    e["id"] = "elem_" + std::to_string(index);
    e["type"] = "text";
    e["px"] = 160;
    e["py"] = 140 + index * 260;
    e["sw"] = 1600;
    e["sh"] = 240;
    e["content"] = text;
    e["fontSize"] = 88;
    e["isAreaText"] = true;
    e["fitToBox"] = true;
    e["textColor"] = 0xFFFFFFFF;
    if (styled) {
        e["strokeEnabled"] = true;
        e["strokeColor"] = 0xFF000000;
        e["strokeW"] = 4;
        e["shadowEnabled"] = true;
        e["shadowDistance"] = 6;
        e["shadowSize"] = 10;
    }
    return e;
}

// Slide n of a long song: every slide differs (its verse number), so no frame is a repeat.
SlideContent slide(int n)
{
    SlideContent s;
    s.elements = Json::array();
    const std::string verse = " (" + std::to_string(n + 1) + ")";
    if (n % 2 == 0) {
        s.elements.push_back(lyricElement(0, "Amazing grace, how sweet the sound" + verse, true));
        s.elements.push_back(lyricElement(1, "That saved a wretch like me", false));
        s.elements.push_back(lyricElement(2, "I once was lost, but now am found", false));
    } else {
        s.elements.push_back(lyricElement(0, "Was blind, but now I see" + verse, true));
        s.elements.push_back(lyricElement(1, "'Twas grace that taught my heart to fear", false));
        s.elements.push_back(lyricElement(2, "And grace my fears relieved", false));
    }
    return s;
}

struct Stats
{
    double median = 0, p95 = 0, max = 0;
};

Stats stats(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), v.back()};
}

// ahead: the live state names the neighbours of the live slide, as the presentation tab sends them, and
// each change waits until they are drawn (an operator steps at most a few times a second); without
// it every frame draws a slide never drawn before.
void run(const QList<QSize>& feeds, const QString& background, int frames, int warmup, bool ahead)
{
    NdiHost sink;
    NdiOutputService service(&sink);
    for (const QSize& s : feeds)
        service.startOutput(service.addOutput("Bench", s.width(), s.height(), 30).id);

    NdiSlideFrameRenderer renderer;
    int current = 0;
    renderer.setTargetSizes([&] { return service.activeFrameSizes(); });
    renderer.setSource([&] {
        NdiSlideFrameInput input;
        input.slide = slide(current);
        if (ahead) {
            input.ahead.push_back(slide(current + 1));
            if (current > 0)
                input.ahead.push_back(slide(current - 1));
        }
        input.backgroundType = QStringLiteral("image");
        input.backgroundPath = background;
        return input;
    });

    std::vector<double> drawMs, convertMs, workMs, workerCpuMs, processCpuMs, changeCpuMs, uiMs;
    NdiFrameSet last;
    int delivered = 0;
    QObject::connect(&renderer, &NdiFrameScheduler::frameReady, [&](const NdiFrameSet& set) {
        QElapsedTimer t;
        t.start();
        service.sendFrames(set);
        uiMs.push_back(double(t.nsecsElapsed()) / 1e6);
        last = set;
        ++delivered;
    });

    // The UI thread's pulse while frames are made.
    TickGaps ticks;

    for (int i = 0; i < warmup + frames; ++i) {
        const bool measured = i >= warmup;
        if (i == warmup) {
            uiMs.clear();
            ticks.start();
        }
        current = i;
        const int before = delivered;
        const qint64 cpu0 = processCpuNs();
        QElapsedTimer request;
        request.start();
        renderer.requestFrame(); // the frame's preparation (reading the live state) runs on the UI thread too
        const double requestMs = double(request.nsecsElapsed()) / 1e6;
        if (!waitUntil([&] { return delivered > before; }, 30000)) {
            std::fprintf(stderr, "frame %d did not arrive\n", i);
            return;
        }
        const qint64 cpu1 = processCpuNs();
        if (ahead && !renderer.waitForAhead(30000)) {
            std::fprintf(stderr, "slides after frame %d were not drawn ahead\n", i);
            return;
        }
        const qint64 cpu2 = processCpuNs();
        if (measured) {
            changeCpuMs.push_back(double(cpu2 - cpu0) / 1e6);
            drawMs.push_back(double(last.renderNs) / 1e6);
            convertMs.push_back(double(last.convertNs) / 1e6);
            workMs.push_back(double(last.renderNs + last.convertNs) / 1e6);
            workerCpuMs.push_back(double(last.cpuNs) / 1e6);
            processCpuMs.push_back(double(cpu1 - cpu0) / 1e6);
            uiMs.back() += requestMs;
        }
    }
    ticks.stop();

    const Stats draw = stats(drawMs), convert = stats(convertMs), work = stats(workMs), worker = stats(workerCpuMs),
                process = stats(processCpuMs), change = stats(changeCpuMs), ui = stats(uiMs),
                gap = stats(ticks.gaps());
    std::printf("\n%lld feed(s), %s:", static_cast<long long>(feeds.size()),
                ahead ? "neighbours drawn ahead" : "every slide new");
    for (const QSize& s : feeds)
        std::printf(" %dx%d", s.width(), s.height());
    std::printf("  (%d frames)\n", frames);
    std::printf("  draw (every size)         median %6.2f ms  p95 %6.2f ms\n", draw.median, draw.p95);
    std::printf("  BGRA conversion           median %6.2f ms  p95 %6.2f ms\n", convert.median, convert.p95);
    std::printf("  draw + conversion (wall)  median %6.2f ms  p95 %6.2f ms\n", work.median, work.p95);
    std::printf("  worker thread CPU         median %6.2f ms  p95 %6.2f ms\n", worker.median, worker.p95);
    std::printf("  process CPU per frame     median %6.2f ms  p95 %6.2f ms\n", process.median, process.p95);
    std::printf("  process CPU per change    median %6.2f ms  p95 %6.2f ms  (frame and drawing ahead)\n",
                change.median, change.p95);
    std::printf("  UI thread per frame       median %6.3f ms  p95 %6.3f ms  max %6.3f ms\n", ui.median, ui.p95, ui.max);
    // Blocked would mean the UI thread did frame work itself (per-frame UI time near the draw time) or
    // its ticks stalled for a frame's length regularly (p95 gap as long as a frame, and at least two ticks).
    const bool blocked = ui.max >= 1.0 || gap.p95 >= std::max(2.0, draw.median);
    std::printf("  UI 1 ms tick gap          median %6.2f ms  p95 %6.2f ms  max %6.2f ms  -> UI thread %s\n",
                gap.median, gap.p95, gap.max, blocked ? "BLOCKED" : "not blocked");
    if (feeds.size() == 1)
        std::printf("  target: < 4 ms CPU per 1080p frame (process CPU, median) -> %s\n",
                    process.median < 4.0 ? "met" : "NOT met");
    else
        std::printf("  (one 1080p and one 720p frame per change: compare with the one-feed figures)\n");
}

// The UI thread's tick gaps with nothing else to do: what the figures above are compared with.
void idleBaseline()
{
    TickGaps ticks;
    ticks.start();
    waitUntil([&] { return ticks.elapsedMs() > 1000; }, 5000);
    const Stats gap = stats(ticks.gaps());
    std::printf("\nidle UI 1 ms tick gap      median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", gap.median, gap.p95,
                gap.max);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int frames = 100;
    int warmup = 6;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--frames")
            frames = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--warmup")
            warmup = std::max(0, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString background = makeBackground(dir);
    idleBaseline();
    for (const bool ahead : {false, true}) {
        run({QSize(1920, 1080)}, background, frames, warmup, ahead);
        run({QSize(1920, 1080), QSize(1280, 720)}, background, frames, warmup, ahead);
    }
    return 0;
}
