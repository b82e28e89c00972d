// Figure for the overlay theme editor: dragging a layer on the preview canvas, the time from a pointer
// move to the repainted canvas (the move event, then the event loop until the preview has painted).
// The theme has a scripture title and body with shadow and outline and three large pictures; the
// custom overlay case has eight elements. Target: under 8 ms median per move.
//
//   QT_QPA_PLATFORM=offscreen overlay_editor_drag_bench --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
//
// Each case also reports the counters median_ms and p95_ms of its own timed moves.

#include "orbek/services/overlay/obs_theme_editor_model.h"
#include "orbek/widgets/dialogs/obs_theme_editor.h"
#include "orbek/widgets/dialogs/overlay_preview_canvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace orbek;

namespace {

// Counts the paint events that reach the object it is installed on. drag() installs it on the
// canvas after the first repaint, so that warm-up paint is not counted.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The base class returns false, so the event goes on to the canvas and it still paints.
        return QObject::eventFilter(watched, event);
    }
};

QString makePicture(const QTemporaryDir& dir, int index)
{
    QImage picture(2400, 1600, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient g(0, 0, 2400, 1600);
    g.setColorAt(0, QColor(20 * index, 40, 90));
    g.setColorAt(1, QColor(200, 120, 40 * index));
    p.fillRect(picture.rect(), g);
    // Painting has to be finished before the image is saved, so the painter is ended here and not
    // left to its destructor.
    p.end();
    const QString path = dir.filePath(QStringLiteral("picture%1.jpg").arg(index));
    picture.save(path, "JPG", 90);
    return path;
}

// Delivers a mouse event directly, so the widget has handled it when this returns. button is the
// one that changed and buttons are those held afterwards: a press is Left/Left, a move None/Left,
// a release Left/None.
void send(QWidget* widget, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses on the centre of the layer, times each move, then releases. key must name a layer that
// has a rectangle in the editor's model. The benchmark must be registered with UseManualTime,
// because the times are handed over by SetIterationTime.
void drag(benchmark::State& state, ObsThemeEditor& editor, const QString& key)
{
    editor.resize(1100, 700);
    editor.show();
    QCoreApplication::processEvents();
    OverlayPreviewCanvas* canvas = editor.preview();
    canvas->repaint(); // first paint: pictures decoded and texts laid out once
    PaintCounter counter;
    canvas->installEventFilter(&counter);

    // Mouse events carry canvas positions, so the layer's rectangle is converted from model
    // coordinates first.
    const QRectF layer = OverlayPreviewPainter::toCanvas(canvas->canvas(), *editor.model().layerRect(key));
    const QPointF start = layer.center();
    send(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    std::vector<double> samples;
    QPointF at = start;
    double step = 3;
    for (auto _ : state) {
        at += QPointF(step, step / 2);
        // The pointer sweeps back and forth so that it stays near the layer's start. With steps of
        // 3 the 67th move reaches +201 and turns round, and the 201st reaches -201 and turns
        // again; y follows at half the distance.
        if (at.x() > start.x() + 200 || at.x() < start.x() - 200)
            step = -step;
        QElapsedTimer timer;
        timer.start();
        send(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        // Repaints that the move has queued run here, inside the timed span.
        QCoreApplication::processEvents();
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The library expects seconds, while the samples are kept in milliseconds.
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000);
    }
    send(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // A move without a repaint would look fast, so fewer paints than moves makes the run an error.
    if (counter.paints < int(samples.size()))
        state.SkipWithError("a move was not painted");
    std::sort(samples.begin(), samples.end());
    // With no samples, size() - 1 would wrap round. With 300 sorted samples the median is index
    // 150 and p95 is index 285.
    if (!samples.empty()) {
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    }
}

void BM_ThemeLayerDrag(benchmark::State& state)
{
    // Declared before the editor, so the picture files are removed after the editor is gone.
    QTemporaryDir dir;
    ObsTheme theme = ObsTheme::defaults().first();
    theme.title.strokeWidth = 2;
    theme.body.strokeWidth = 2;
    // The pictures start at (200,150), (400,300) and (600,450) and measure 500 by 320, so
    // neighbours overlap.
    for (int i = 1; i <= 3; ++i) {
        ObsImageElement image = ObsImageElement::make(makePicture(dir, i));
        image.px = 200.0 * i;
        image.py = 150.0 * i;
        image.sw = 500;
        image.sh = 320;
        image.fit = i == 1 ? QStringLiteral("cover") : QStringLiteral("contain");
        image.borderRadius = 12;
        theme.imageElements.append(image);
        theme.elementOrder.append(image.id);
    }
    ObsThemeEditor editor(theme, QStringLiteral("scriptural"), std::nullopt, nullptr, {});
    drag(state, editor, QStringLiteral("body"));
}
BENCHMARK(BM_ThemeLayerDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// One whole repaint of the same canvas, for comparison.
void BM_ThemeCanvasRepaint(benchmark::State& state)
{
    QTemporaryDir dir;
    ObsTheme theme = ObsTheme::defaults().first();
    theme.body.strokeWidth = 2;
    for (int i = 1; i <= 3; ++i) {
        ObsImageElement image = ObsImageElement::make(makePicture(dir, i));
        image.px = 200.0 * i;
        image.py = 150.0 * i;
        image.sw = 500;
        image.sh = 320;
        theme.imageElements.append(image);
        theme.elementOrder.append(image.id);
    }
    ObsThemeEditor editor(theme, QStringLiteral("scriptural"), std::nullopt, nullptr, {});
    editor.resize(1100, 700);
    editor.show();
    QCoreApplication::processEvents();
    // repaint() paints before it returns, so the library's own timer covers the paint without an
    // event loop.
    for (auto _ : state)
        editor.preview()->repaint();
}
BENCHMARK(BM_ThemeCanvasRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_CustomElementDrag(benchmark::State& state)
{
    QTemporaryDir dir;
    CustomOverlay overlay;
    overlay.id = QStringLiteral("custom_overlay_bench");
    const char* kinds[] = {"text", "countdown", "timer", "image"};
    // Each of the four kinds occurs twice, in two rows of four. Element 5 is a countdown at
    // (300,500); columns are 200 apart and elements 400 wide, so neighbours overlap.
    for (int i = 0; i < 8; ++i) {
        CustomOverlayElement e;
        e.id = QStringLiteral("el_%1").arg(i);
        e.type = QString::fromLatin1(kinds[i % 4]);
        e.text = QStringLiteral("Welcome to the service, element %1").arg(i);
        e.px = 100.0 + 200 * (i % 4);
        e.py = 100.0 + 400 * (i / 4);
        e.sw = 400;
        e.sh = 200;
        e.strokeWidth = i % 2 ? 2 : 0;
        if (e.type == u"image")
            e.imagePath = makePicture(dir, i);
        overlay.elements.append(e);
    }
    ObsThemeEditor editor(ObsTheme(QStringLiteral("t"), QStringLiteral("t")), QStringLiteral("custom"), overlay,
                          nullptr, {});
    // The layer key is the element's id with "coel_" in front, here the first text element.
    drag(state, editor, QStringLiteral("coel_el_0"));
}
BENCHMARK(BM_CustomElementDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks the platform plugin when it is built. A value set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
