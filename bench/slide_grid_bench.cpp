// The slide grid of a 500-slide item: how long the grid takes to build (panel, layout and first
// paint), and per send how long a key press on the grid takes until its handler, and with it
// ProjectorState::showSlide, has returned, for 100 slides in a row with Auto Live on. A plain program:
// figures only, offscreen, no projector windows (the main side alone).
//
//   slide_grid_bench [slides=500] [sends=100]
#include "common/prefs.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/presentation/slide_grid_panel.h"
#include "orbek/widgets/presentation/slide_grid_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace orbek;

namespace {

const char* kLines[] = {"Amazing grace, how sweet the sound", "That saved a wretch like me",
                        "I once was lost, but now am found", "Was blind, but now I see"};

// A lyric slide as songs are stored: a background picture and one text box.
SlideData lyricSlide(int i)
{
    const QString text = QString::fromLatin1(kLines[i % 4]) + "\n" + QString::fromLatin1(kLines[(i + 1) % 4]);
    Json picture = {{"id", "bg"},   {"type", "image"}, {"imagePath", "/media/hills.jpg"},
                    {"px", 0.0},    {"py", 0.0},       {"sw", 1920.0},
                    {"sh", 1080.0}, {"content", ""},   {"isAreaText", true}};
    Json box = {{"id", "t"},          {"type", "text"},       {"content", json::toStd(text)},
                {"px", 100.0},        {"py", 300.0},          {"sw", 1720.0},
                {"sh", 480.0},        {"fontSize", 96.0},     {"textColor", 0xFFFFFFFFu},
                {"isAreaText", true}, {"textAlign", "center"}};
    return SlideData(QStringLiteral("s%1").arg(i), text, QStringLiteral("Verse %1").arg(i / 4 + 1),
                     SlideData::defaultColor, QStringLiteral("song"), 0, QString(), {picture, box});
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int slideCount = argc > 1 ? std::max(2, atoi(argv[1])) : 500;
    const int sendCount = argc > 2 ? std::max(1, atoi(argv[2])) : 100;

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    ProjectorState projector(prefs);
    PresentationSession::Environment env;
    env.projector = &projector; // the session relays the projector's changes, as in the tab
    env.autoSaveDelayMs = 60000;
    PresentationSession session(PresentationSource{}, env);
    session.init();

    KeynoteItem item(QStringLiteral("item_song_bench"), QStringLiteral("Amazing Grace (500)"),
                     QStringLiteral("song_1"));
    for (int i = 0; i < slideCount; ++i)
        item.slides.push_back(lyricSlide(i));
    session.folders() = {KeynoteFolder(QStringLiteral("lineup"), QStringLiteral("Lineup"), {item})};
    session.theme().artboardTheme = ArtboardTheme::fromJson(Json::parse(
        R"json({"elements": [{"id": "logo", "imagePath": "/media/logo.png", "px": 40, "py": 30, "sw": 200,
                              "sh": 120, "opacity": 0.8, "rotation": 0}]})json"));
    session.openItem(item.id);
    session.setAutoLive(true);
    session.canvas().loadSlideToCanvas(session.currentItem()->slides.front());

    // Grid build: panel, layout and the first paint of what is visible.
    std::vector<double> builds;
    std::unique_ptr<SlideGridPanel> panel;
    for (int round = 0; round < 6; ++round) {
        panel.reset();
        QElapsedTimer timer;
        timer.start();
        panel = std::make_unique<SlideGridPanel>(session);
        panel->resize(1280, 600);
        panel->show();
        panel->view()->doItemsLayout();
        (void)panel->grab();
        builds.push_back(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }

    // Sends: Right arrow on the focused grid; the time to showSlide returning is taken inside it.
    SlideGridView* view = panel->view();
    view->setFocus();
    QElapsedTimer clock;
    clock.start();
    qint64 pressAt = 0;
    qint64 shownAt = 0;
    QObject::connect(&projector, &ProjectorState::liveSlideChanged, [&] { shownAt = clock.nsecsElapsed(); });
    std::vector<double> toShow;
    std::vector<double> handler;
    std::vector<double> paints;
    for (int i = 0; i < sendCount; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        shownAt = 0;
        pressAt = clock.nsecsElapsed();
        QApplication::sendEvent(view, &press);
        const qint64 done = clock.nsecsElapsed();
        if (shownAt == 0) {
            std::fprintf(stderr, "send %d reached no showSlide\n", i);
            return 1;
        }
        toShow.push_back(double(shownAt - pressAt) / 1e6);
        handler.push_back(double(done - pressAt) / 1e6);
        // The repaint that follows, outside the send.
        const qint64 paintStart = clock.nsecsElapsed();
        (void)view->viewport()->grab();
        paints.push_back(double(clock.nsecsElapsed() - paintStart) / 1e6);
        QCoreApplication::processEvents();
    }
    if (projector.slideIndex() != std::min(sendCount, slideCount - 1)) {
        std::fprintf(stderr, "ended on slide %d\n", projector.slideIndex());
        return 1;
    }

    const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    std::printf("slide grid, %d slides, %d sends (Auto Live, Right arrow)\n", slideCount, sendCount);
    std::printf("grid build (panel + layout + first paint): first %.2f ms, median of the next five %.2f ms "
                "(target < 50 ms)\n",
                builds.front(), percentile(std::vector<double>(builds.begin() + 1, builds.end()), 0.5));
    std::printf("key press -> handler and showSlide returned: median %.3f ms, mean %.3f ms, p95 %.3f ms, "
                "max %.3f ms (target < 2 ms)\n",
                percentile(handler, 0.5), mean(handler), percentile(handler, 0.95),
                *std::max_element(handler.begin(), handler.end()));
    std::printf("key press -> live slide stored and notified (inside showSlide): median %.3f ms, p95 %.3f ms\n",
                percentile(toShow, 0.5), percentile(toShow, 0.95));
    std::printf("repaint of the visible cards after a send (not part of the send): median %.3f ms\n",
                percentile(paints, 0.5));
    return 0;
}
