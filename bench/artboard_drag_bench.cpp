// Figure for the artboard editor: dragging one element of a 50-element slide, the time from a pointer
// move to the repainted view (the move's edit, then the event loop until the view has painted what the
// move touched), at the fit zoom of a 1600 x 900 view. Target: under 8 ms per move.
// BM_FullRepaint gives the time of a whole repaint of the same view, for comparison.
//
//   QT_QPA_PLATFORM=offscreen artboard_drag_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// BM_DragRepaint also reports the counters median_ms and p95_ms of its own timed moves.

#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/artboard_host.h"
#include "orbek/services/presentation/quick_text_controller.h"
#include "orbek/widgets/artboard/artboard_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace orbek;

namespace {

class BenchHost : public ArtboardHost
{
public:
    BenchHost() : quick(*this)
    {
        board.setSlideLocator([this](const QString& id) { return id == slide.id ? &slide : nullptr; });
    }
    ArtboardCanvas& canvas() override { return board; }
    QuickTextController& quickText() override { return quick; }
    KeynoteItem* currentItem() override { return nullptr; }
    bool hasSelectedSlide() const override { return true; }
    void selectOnlySlide(const QString&) override {}
    void saveSlideSnapshot() override {}
    void triggerAutoSave() override {}
    QString copyImageToLocal(const QString& path) override { return path; }
    const ArtboardTheme& artboardTheme() const override { return theme; }
    int quickTextScale() const override { return 160; }
    QString defaultFont() const override { return QStringLiteral("Noto Sans"); }
    bool isSpaceHeld() const override { return false; }
    ArtboardMediaState mediaState(const QString&) const override { return {}; }
    void ensureMediaPlayer(const QString&, const QString&, bool, bool, double) override {}

    SlideData slide{QStringLiteral("bench"), QString(), QStringLiteral("Bench")};
    ArtboardCanvas board;
    QuickTextController quick;
    ArtboardTheme theme;
};

const char* const kLines[] = {"Amazing grace, how sweet the sound", "That saved a wretch like me",
                              "I once was lost, but now am found",  "Was blind, but now I see",
                              "Great is thy faithfulness",          "Morning by morning new mercies I see"};

// 30 area texts (some outlined, shadowed or with spans), 10 point texts and 10 pictures.
void fillSlide(BenchHost& host, const QTemporaryDir& dir)
{
    QImage picture(800, 600, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient g(0, 0, 800, 600);
        g.setColorAt(0, QColor(20, 40, 90));
        g.setColorAt(1, QColor(200, 120, 40));
        p.fillRect(picture.rect(), g);
    }
    const QString path = dir.filePath("picture.jpg");
    picture.save(path, "JPG", 90);
    for (int i = 0; i < 50; ++i) {
        const double x = (i % 10) * 190.0, y = (i / 10) * 210.0;
        CanvasElement e(QStringLiteral("e%1").arg(i), true, QPointF(x, y), QSizeF(180, 200));
        if (i < 30) {
            e.content = QString::fromLatin1(kLines[i % 6]);
            e.fontSize = 28 + (i % 4) * 6;
            e.fitToBox = i % 3 == 0;
            e.textAlign = i % 2 ? QStringLiteral("center") : QStringLiteral("left");
            e.strokeEnabled = i % 5 == 0;
            e.shadowEnabled = i % 7 == 0;
            if (i % 4 == 0)
                e.richSpans.push_back(RichSpan{0, 7, true, std::nullopt, std::nullopt, 0xFFFFCC00});
        } else if (i < 40) {
            e.isAreaText = false;
            e.content = QString::fromLatin1(kLines[i % 6]).left(14);
            e.fontSize = 30;
        } else {
            e.type = QStringLiteral("image");
            e.imagePath = path;
            e.rotation = i % 2 ? 0 : 8;
        }
        host.slide.elements.push_back(e.toMap());
    }
}

// Counts the view's paints, so every timed move is known to have reached the screen.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void BM_DragRepaint(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchHost host;
    fillSlide(host, dir);
    host.board.loadSlideToCanvas(host.slide);
    ArtboardView view(host);
    view.resize(1600, 900);
    view.show();
    QCoreApplication::processEvents();
    view.repaint(); // first paint: text pictures are made once
    PaintCounter counter;
    view.installEventFilter(&counter);

    ArtboardManipulator& m = view.manipulator();
    const artboard::Viewport vp = m.viewport();
    const QPointF start = vp.toView(QPointF(1000, 300)); // on e15, an area text
    std::vector<double> samples;
    QPointF at = start;
    double step = 4;
    m.press(at);
    for (auto _ : state) {
        at += QPointF(step, step / 2);
        if (at.x() > start.x() + 600 || at.x() < start.x() - 600)
            step = -step; // back and forth
        QElapsedTimer timer;
        timer.start();
        m.move(at);
        // The view repaints what the move touched, as it does on screen.
        QCoreApplication::processEvents();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000);
    }
    m.release(at);
    if (counter.paints < int(samples.size()))
        state.SkipWithError("a move was not painted");
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    }
}
BENCHMARK(BM_DragRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_FullRepaint(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchHost host;
    fillSlide(host, dir);
    host.board.loadSlideToCanvas(host.slide);
    host.board.selectOnly(QStringLiteral("e15"));
    ArtboardView view(host);
    view.resize(1600, 900);
    view.show();
    QCoreApplication::processEvents();
    view.repaint();
    for (auto _ : state)
        view.repaint();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
