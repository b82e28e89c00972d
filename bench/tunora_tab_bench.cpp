// The companion tab of a long song: how long a row change takes on the main side, from the key
// to the rebuilt tab painted (rows, chord lines, painted lists, first paint), and how many list
// entries that paint drew. Goal: a row change in under one 16 ms frame at 200 slides, with the
// drawn entries bounded by what is on screen, not by the song's length. A plain program: figures
// only, offscreen.
//
//   tunora_tab_bench [slides=200] [changes=40]
#include "common/prefs.h"
#include "orbek/services/presentation/companion_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/companion/roulette_list.h"
#include "orbek/widgets/companion/tunora_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orbek;

namespace {

const char* kLines[] = {"Amazing grace, how sweet the sound", "That saved a wretch like me",
                        "I once was lost, but now am found", "Was blind, but now I see"};

// Lets the eased looks and scrolls of the last change finish, as they do between an operator's keys.
void settle()
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 350)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
    const int slideCount = argc > 1 ? std::max(4, atoi(argv[1])) : 200;
    const int changes = argc > 2 ? std::max(1, atoi(argv[2])) : 40;

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    ProjectorState projector(prefs);
    PresentationSession::Environment env;
    env.projector = &projector;
    env.autoSaveDelayMs = 60000;
    PresentationSession session(PresentationSource{}, env);
    session.init();

    // A song whose text has a chord line over every lyric line, one section per four slides.
    KeynoteItem item(QStringLiteral("song"), QStringLiteral("Amazing Grace"), QStringLiteral("song_1"));
    item.type = "song";
    item.serviceKey = "A";
    QString text = QStringLiteral("[Intro]\nG D Em C\n");
    for (int i = 0; i < slideCount; ++i) {
        const QString section = QStringLiteral("Verse %1").arg(i / 4 + 1);
        if (i % 4 == 0)
            text += QLatin1Char('[') + section + QStringLiteral("]\n");
        const QString first = QString::fromLatin1(kLines[i % 4]);
        const QString second = QString::fromLatin1(kLines[(i + 1) % 4]);
        text += QStringLiteral("G        D/F#     Em\n") + first + QStringLiteral("\nC        G\n") + second + '\n';
        item.slides.emplace_back(QStringLiteral("s%1").arg(i), first + '\n' + second, section, 0xFF3366CC);
    }
    item.rawContent = text;
    session.folders() = {KeynoteFolder(QStringLiteral("lineup"), QStringLiteral("Lineup"), {item})};
    session.openItem(item.id);
    CompanionController& companion = session.controller<CompanionController>();
    companion.setRouletteIndex(1);

    TunoraTab tab(session);
    tab.resize(1280, 500);
    tab.show();
    QCoreApplication::processEvents();
    (void)tab.grab();

    std::vector<double> times;
    std::vector<double> drawn;
    QElapsedTimer clock;
    for (int i = 0; i < changes; ++i) {
        settle();
        clock.restart();
        companion.nextRow();               // as Arrow Down: the slide goes live, the tab rebuilds
        QCoreApplication::processEvents(); // the rebuild
        QCoreApplication::processEvents(); // its layout
        (void)tab.grab();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        drawn.push_back(
            double(tab.chordRoulette()->paintedEntries().size() + tab.slideRoulette()->paintedEntries().size()));
    }
    // A build from scratch (another song, transposition or "Chords"): the rows and every row's chord lines.
    std::vector<double> derive;
    for (int i = 0; i < 10; ++i) {
        clock.restart();
        const CompanionController::SongView view = companion.songView();
        int lines = 0;
        for (int row = 0; row < view.rows.size(); ++row)
            lines += int(companion.chordLines(view, row).size());
        derive.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("companion tab, %d slides (%d rows), %d row changes\n", slideCount, tab.chordRoulette()->count(),
                changes);
    std::printf("row change -> tab rebuilt and painted: median %.2f ms, p95 %.2f ms, max %.2f ms "
                "(target < 16 ms)\n",
                percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0));
    std::printf(
        "rows and chord lines of every row from scratch (song, transposition or Chords change): median %.2f ms\n",
        percentile(derive, 0.5));
    std::printf("list entries drawn per paint: median %.0f, max %.0f of %d\n", percentile(drawn, 0.5),
                percentile(drawn, 1.0), tab.chordRoulette()->count() + tab.slideRoulette()->count());
    return 0;
}
