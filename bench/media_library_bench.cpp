// The media library over a folder of 10,000 picture files (empty, so nothing is probed): how long
// from choosing the folder until the listing is in and the library view has been built and painted,
// and the longest time the UI thread was held meanwhile (a 1 ms watchdog timer measures the gaps
// between its ticks). A plain program: figures only, offscreen.
//
//   media_library_bench [files=10000] [subfolders=20]
#include "common/prefs.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/media_library_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/live/media_library_panel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace orbek;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int folderCount = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    QTemporaryDir root;
    const QDir dir(root.path());
    for (int f = 0; f < folderCount; ++f)
        dir.mkpath(QStringLiteral("album%1").arg(f));
    for (int i = 0; i < fileCount; ++i) {
        QFile file(
            dir.filePath(QStringLiteral("album%1/photo_%2.jpg").arg(i % folderCount).arg(i, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }

    Prefs prefs(root.filePath("prefs.ini"));
    ProjectorState projector(prefs);
    MediaPanelState panelState(prefs);
    PresentationSession::Environment env;
    env.prefs = &prefs;
    env.projector = &projector;
    env.mediaPanel = &panelState;
    env.mediaCacheFolder = root.filePath("cache");
    PresentationSession session(PresentationSource{}, env);
    session.init();
    MediaLibraryController& library = session.controller<MediaLibraryController>();
    MediaLibraryPanel panel(session);
    panel.resize(360, 700);
    panel.show();
    QApplication::processEvents();

    // The watchdog: the longest gap between two of its ticks is the longest UI-thread stall.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });

    clock.start();
    watchdog.start();
    library.chooseFolder(root.path());
    // Counted up to the moment the listing is in and the view has been painted with it.
    while (library.isListing() || library.files().size() < fileCount)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    panel.grid()->viewport()->repaint();
    const qint64 done = clock.nsecsElapsed();
    longest = std::max(longest, done - last);
    watchdog.stop();

    std::printf("files listed: %lld in %d folders\n", static_cast<long long>(library.files().size()), folderCount);
    std::printf("choose folder -> view built and painted: %.1f ms\n", double(done) / 1e6);
    std::printf("longest UI-thread stall: %.1f ms\n", double(longest) / 1e6);
    return 0;
}
