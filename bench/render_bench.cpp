// Figures for the live output: how long the projector renderer takes for a typical 1080p slide, and
// how many cross-fade frames per second the blend of two rendered slides allows.
//
//   render_bench --benchmark_repetitions=200 --benchmark_report_aggregates_only=true
//
// reports mean, median and stddev; BM_RenderSlide also sets the counters p95_ms and median_ms from its
// own 200 timed renders per run. Set ORBEK_BENCH_DUMP to a folder to get the rendered slide as PNG.

#include "orbek/render/slide_renderer.h"
#include "orbek/render/stage_painter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace orbek;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QString photo;
    QString logo;
    SlideContent slide;
    SlideContent other;

    Fixture()
    {
        // A busy 2400 x 1600 "photo" and a 600 x 600 logo with alpha, as slides carry them.
        QImage photoImage(2400, 1600, QImage::Format_RGB32);
        {
            QPainter p(&photoImage);
            QLinearGradient g(0, 0, 2400, 1600);
            g.setColorAt(0, QColor(20, 40, 90));
            g.setColorAt(1, QColor(200, 120, 40));
            p.fillRect(photoImage.rect(), g);
            for (int i = 0; i < 200; ++i)
                p.fillRect((i * 97) % 2400, (i * 53) % 1600, 60, 40, QColor::fromHsv((i * 7) % 360, 200, 220));
        }
        photo = dir.filePath("photo.jpg");
        photoImage.save(photo, "JPG", 90);
        QImage logoImage(600, 600, QImage::Format_ARGB32);
        logoImage.fill(Qt::transparent);
        {
            QPainter p(&logoImage);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawEllipse(50, 50, 500, 500);
        }
        logo = dir.filePath("logo.png");
        logoImage.save(logo);

        slide.elements = makeElements("Amazing grace, how sweet the sound", "That saved a wretch like me");
        other.elements = makeElements("I once was lost, but now am found", "Was blind, but now I see");
    }

    Json makeElements(const char* line1, const char* line2) const
    {
        Json e = Json::array();
        // Theme picture behind everything, at its theme opacity.
        e.push_back({{"id", "artboard_theme_bg"},
                     {"type", "image"},
                     {"px", 0},
                     {"py", 0},
                     {"sw", 1920},
                     {"sh", 1080},
                     {"imagePath", photo.toStdString()},
                     {"rotation", 0},
                     {"opacity", 0.6}});
        e.push_back({{"id", "elem_logo"},
                     {"type", "image"},
                     {"px", 1640},
                     {"py", 40},
                     {"sw", 220},
                     {"sh", 220},
                     {"imagePath", logo.toStdString()},
                     {"rotation", 12}});
        e.push_back({{"id", "elem_1"},
                     {"type", "text"},
                     {"px", 160},
                     {"py", 190},
                     {"sw", 1600},
                     {"sh", 300},
                     {"content", line1},
                     {"isAreaText", true},
                     {"fitToBox", true},
                     {"fontSize", 110},
                     {"textAlign", "center"},
                     {"fontFamily", "Segoe UI"},
                     {"textColor", 0xFFFFFFFFu},
                     {"shadowEnabled", true},
                     {"shadowColor", 0xFF000000u},
                     {"shadowSize", 8}});
        e.push_back({{"id", "elem_2"},
                     {"type", "text"},
                     {"px", 160},
                     {"py", 520},
                     {"sw", 1600},
                     {"sh", 300},
                     {"content", line2},
                     {"isAreaText", true},
                     {"fitToBox", true},
                     {"fontSize", 110},
                     {"textAlign", "center"},
                     {"textColor", 0xFFFFFFFFu},
                     {"strokeEnabled", true},
                     {"strokeColor", 0xFF000000u},
                     {"strokeW", 4}});
        e.push_back({{"id", "elem_3"},
                     {"type", "text"},
                     {"px", 80},
                     {"py", 40},
                     {"sw", 900},
                     {"sh", 100},
                     {"content", "Hymn 402 - Verse 1"},
                     {"isAreaText", false},
                     {"fontSize", 48},
                     {"textAlign", "left"},
                     {"isBold", false},
                     {"textColor", 0xFFDDDDDDu}});
        e.push_back({{"id", "elem_4"},
                     {"type", "text"},
                     {"px", 160},
                     {"py", 880},
                     {"sw", 1600},
                     {"sh", 120},
                     {"content", "John Newton, 1779"},
                     {"isAreaText", true},
                     {"fontSize", 44},
                     {"isItalic", true},
                     {"textAlign", "right"},
                     {"backgroundColor", 0x66000000u},
                     {"textColor", 0xFFFFFFFFu},
                     {"richSpans", Json::array({{{"s", 0}, {"e", 11}, {"b", true}, {"c", 0xFFFFD54Fu}}})}});
        e.push_back({{"id", "elem_5"},
                     {"type", "text"},
                     {"px", 1500},
                     {"py", 1010},
                     {"content", "CCLI 22025"},
                     {"fontSize", 32},
                     {"isBold", false},
                     {"textAlign", "left"}});
        return e;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Whole 1080p frame: background, theme image, logo, five text elements. The decoded pictures come
// from the cache after the first run, as they do on a Sunday when slides repeat.
void BM_RenderSlide(benchmark::State& state)
{
    Fixture& f = fixture();
    SlideRenderer renderer;
    const QSize size(1920, 1080);
    std::vector<double> ms;
    bool flip = false;
    for (auto _ : state) {
        ms.clear();
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            QImage frame = renderer.render(size, flip ? f.other : f.slide);
            benchmark::DoNotOptimize(frame.constBits());
            ms.push_back(t.nsecsElapsed() / 1e6);
            flip = !flip;
        }
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RenderSlide)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same frame with one element only, to see where the time goes.
void BM_RenderOneElement(benchmark::State& state)
{
    Fixture& f = fixture();
    SlideRenderer renderer;
    SlideContent one;
    one.elements = Json::array({f.slide.elements.at(std::size_t(state.range(0)))});
    for (auto _ : state) {
        QImage frame = renderer.render(QSize(1920, 1080), one);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_RenderOneElement)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// One cross-fade frame: the outgoing and incoming slide layers (rendered once) blended into the
// window's picture, as the projector window paints during a fade.
void BM_CrossFadeFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    SlideRenderer renderer;
    const QSize size(1920, 1080);
    const QImage outgoing = renderer.renderSlideLayer(size, f.slide);
    const QImage incoming = renderer.renderSlideLayer(size, f.other);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        QPainter p(&target);
        p.fillRect(target.rect(), Qt::black);
        p.setOpacity(1 - t);
        p.drawImage(0, 0, outgoing);
        p.setOpacity(t);
        p.drawImage(0, 0, incoming);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        t = t >= 1 ? 0 : t + 0.05;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMillisecond);

// One 1080p stage frame after a slide change: the default layout with the current and next slide,
// the count-down, a message and the clock, alternating between two slides as Next and Previous do.
void BM_StageFrame(benchmark::State& state)
{
    StagePainter painter;
    StageViewState view;
    view.currentTitle = "Amazing Grace";
    view.nextTitle = "Amazing Grace";
    view.totalSlides = 10;
    view.stageMessage = "Two minutes";
    view.timerTotal = 300;
    view.timerRemaining = 240;
    view.timerRunning = true;
    view.now = QTime(10, 30, 15);
    const QString verses[2] = {"Amazing grace, how sweet the sound\nthat saved a wretch like me\nI once was lost, "
                               "but now am found\nwas blind, but now I see",
                               "'Twas grace that taught my heart to fear\nand grace my fears relieved\nhow precious "
                               "did that grace appear\nthe hour I first believed"};
    if (state.range(0) >= 0) {
        // Only the panel of one type, to see what each costs.
        for (StageBlock& block : view.blocks)
            block.enabled = int(*block.knownType()) == state.range(0);
    }
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        view.currentContent = verses[i % 2];
        view.nextContent = verses[(i + 1) % 2];
        view.slideIndex = i % 10;
        QPainter p(&target);
        painter.paint(p, QSizeF(target.size()), view);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        ++i;
    }
}
BENCHMARK(BM_StageFrame)->DenseRange(-1, 6)->Unit(benchmark::kMillisecond);

// A stage frame for a slide never shown before, as the stage window paints it: the window has drawn
// the next slide's text ahead in idle time (untimed here), so only the newest next slide is new.
void BM_StageFrameAfterNext(benchmark::State& state)
{
    StagePainter painter;
    StageViewState view;
    view.totalSlides = 1000;
    view.now = QTime(10, 30, 15);
    const auto verse = [](int n) {
        return QStringLiteral("Verse %1: Amazing grace, how sweet the sound\nthat saved a wretch like me\nI once "
                              "was lost, but now am found\nwas blind, but now I see")
            .arg(n);
    };
    if (state.range(0) >= 0) {
        for (StageBlock& block : view.blocks)
            block.enabled = int(*block.knownType()) == state.range(0);
    }
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        view.currentContent = verse(i);
        view.nextContent = verse(i + 1);
        view.upcomingContent = verse(i + 2);
        view.slideIndex = i;
        QPainter p(&target);
        painter.paint(p, QSizeF(target.size()), view);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        painter.prepareNext(QSizeF(target.size()), view);
        state.ResumeTiming();
        ++i;
    }
}
BENCHMARK(BM_StageFrameAfterNext)->Arg(-1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (const QString dump = qEnvironmentVariable("ORBEK_BENCH_DUMP"); !dump.isEmpty()) {
        SlideRenderer renderer;
        renderer.render(QSize(1920, 1080), fixture().slide).save(QDir(dump).filePath("render_bench_slide.png"));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
