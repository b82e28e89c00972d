// The songs library with a local library of 2,000 songs: how long opening the tab on "My Songs"
// takes until the song list is drawn (tab built, mode switched, first paint), and per keystroke of a
// search typed into the list's field how long it takes until the filtered list is drawn again.
// A plain program: figures only, offscreen.
//
//   songs_library_bench [songs=2000] [opens=20]
#include "common/prefs.h"
#include "orbek/models/local_record.h"
#include "orbek/models/local_song.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/widgets/songs/local_library_list_view.h"
#include "orbek/widgets/songs/songs_library_tab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orbek;

namespace {

// The title of song i takes its first word at i % 16 and its second at (i / 16) % 16, so the pairs
// repeat after 256 songs. The literal 16 in writeLibrary must match the length of this array.
const char* kWords[] = {"grace", "amazing", "holy",  "light", "king",     "glory",  "river", "mercy",
                        "heart", "praise",  "cross", "alive", "faithful", "wonder", "name",  "crown"};
const char* kArtists[] = {"Hillside Worship", "City Choir", "John Newton", "Grace Band", "Maranatha Singers"};

// Takes its values by copy because it sorts them, so the caller's samples keep their run order.
// Needs at least one value.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank. With 20 values, p = 0.95 gives 18.05 + 0.5, cut to index 18, the
    // second largest; p = 0.5 gives index 10, the upper of the two middle values.
    const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// The verdict compares the 95th percentile with the target, not the median, and a missed target
// does not change the exit code.
void report(const char* what, const std::vector<double>& ms, double target)
{
    const double median = percentile(ms, 0.5);
    const double p95 = percentile(ms, 0.95);
    std::printf("%-34s n=%-4zu median %7.2f ms   p95 %7.2f ms   max %7.2f ms   target %.0f ms: %s\n", what, ms.size(),
                median, p95, *std::max_element(ms.begin(), ms.end()), target, p95 < target ? "met" : "NOT met");
}

void writeLibrary(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // Song 35 becomes "light holy 35" by "Hillside Worship". The trailing number keeps titles
        // distinct once the word pairs repeat.
        LocalSong song =
            LocalSong::create({.title = QStringLiteral("%1 %2 %3")
                                            .arg(QLatin1String(kWords[i % 16]))
                                            .arg(QLatin1String(kWords[(i / 16) % 16]))
                                            .arg(i),
                               .artist = QLatin1String(kArtists[i % 5]),
                               .content = QStringLiteral("[Verse 1]\nG D\nAmazing grace\n[Chorus]\nC G\nHow sweet"),
                               .key = QStringLiteral("G")});
        // Spreads the update times one second apart, 1,999 seconds back for the last of 2,000. It
        // has to happen before toJson() for the stored record to carry it.
        song.updatedAt = song.updatedAt.addSecs(-i);
        QFile file(QDir(folder).filePath(song.filename()));
        // A failure is only printed; the song count check in main decides whether the run goes on.
        if (!file.open(QIODevice::WriteOnly) || file.write(local_record::encode(song.toJson())) < 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // platform set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int songCount = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int opens = argc > 2 ? std::atoi(argv[2]) : 20;

    // Declared before the preferences and states, so the folder is removed only after they are
    // destroyed.
    QTemporaryDir dir;
    writeLibrary(dir.filePath(QStringLiteral("Songs")), songCount);
    Prefs prefs(dir.filePath(QStringLiteral("prefs.ini")));
    ArrangementService arrangement(prefs);
    LocalSongsState songs(dir.filePath(QStringLiteral("Songs")));
    LocalAlbumsState albums(dir.filePath(QStringLiteral("Albums")));
    LocalArtistsState artists(dir.filePath(QStringLiteral("Artists")));
    LocalSetlistsState setlists(dir.filePath(QStringLiteral("Setlists")), songs);
    QList<QFuture<void>> loads{songs.init(), albums.init(), artists.init(), setlists.init()};
    for (QFuture<void>& load : loads)
        QTest::qWaitFor([&] { return load.isFinished(); }, 60000);
    if (songs.songs().size() != songCount) {
        std::fprintf(stderr, "loaded %lld songs of %d\n", qlonglong(songs.songs().size()), songCount);
        return 1;
    }
    const SongsLibraryServices services{songs, albums, artists, setlists, arrangement};

    std::vector<double> openMs;
    std::vector<double> keyMs;
    // Twelve characters, so 20 opens give 240 keystroke samples. Song 1056, "grace holy 1056", is
    // one whose title starts with the whole query.
    const QString query = QStringLiteral("grace holy 1");
    for (int run = 0; run < opens; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* tab = new SongsLibraryTab(QStringLiteral("songs_library"), services);
        tab->resize(1280, 800);
        tab->show();
        tab->setLocalMode(true);
        // Paints at once instead of waiting for a scheduled update; the events handled next still
        // count towards the opening time.
        tab->repaint();
        QCoreApplication::processEvents();
        openMs.push_back(double(timer.nsecsElapsed()) / 1e6);

        auto* view = qobject_cast<LocalLibraryListView*>(tab->mainContent());
        if (!view || view->model()->rowCount() != songCount) {
            std::fprintf(stderr, "the list does not show the library\n");
            return 1;
        }
        for (const QChar c : query) {
            timer.restart();
            QTest::keyClick(view->searchField(), c.toLatin1());
            view->list()->viewport()->repaint();
            keyMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // Checked once per open, after the whole query, so the check stays out of the keystroke
        // times.
        if (view->model()->rowCount() == songCount) {
            std::fprintf(stderr, "the search did not filter\n");
            return 1;
        }
        delete tab;
        // Handles what the deletion left queued here, outside the timer, so the next open is not
        // charged for it.
        QCoreApplication::processEvents();
    }
    std::printf("songs library, %d local songs, %d opens, query \"%s\"\n", songCount, opens, qPrintable(query));
    report("open tab to list drawn", openMs, 100);
    report("keystroke to filtered list drawn", keyMs, 16);
    return 0;
}
