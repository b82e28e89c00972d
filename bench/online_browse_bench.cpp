// The online library's browse home with 5,000 songs in the backend double: time from opening the
// online side (the pane is made, as the songs library tab makes it) to the first shelves drawn.
// Pictures are left out (no song has one). Two cases:
//   held    - the songs were loaded at sign-in, as the program does; the tab builds from memory.
//   loading - the song list is (re)loaded from the backend when the tab opens.
// Run: QT_QPA_PLATFORM=offscreen build/bench/online_browse_bench [runs]

#include "common/prefs.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/widgets/songs/online/browse_view.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_image_cache.h"
#include "orbek/widgets/songs/online/online_songs_pane.h"
#include "support/cloud_fixture.h"
#include "support/pg_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace orbek;

namespace {

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5));
    return values.at(i);
}

// Makes the pane and waits for the shelves (not the skeleton) to be drawn once.
double openOnce(OnlineContext context, bool reload)
{
    QElapsedTimer clock;
    clock.start();
    if (reload)
        context.cloud.fetchSongs();
    OnlineSongsPane pane(context);
    pane.resize(1400, 900);
    pane.show();
    auto shelvesShown = [&] {
        auto* browse = qobject_cast<BrowseView*>(pane.content());
        return browse && !browse->isShowingSkeleton() && !context.cloud.isLoadingSongs() &&
               !browse->findChildren<SongCard*>().isEmpty();
    };
    while (!shelvesShown())
        QTest::qWait(1);
    pane.grab(); // drawn
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 20;

    test::CloudFixture fixture;
    QString error;
    if (!fixture.backend.start(&error)) {
        std::fprintf(stderr, "backend double: %s\n", qPrintable(error));
        return 1;
    }
    test::BackendDouble& backend = fixture.backend;
    const QString ann = backend.createUser("ann@example.org", "pw", {"Ann"});
    const QString grace = backend.createOrganization("Grace", ann);
    backend.addMember(ann, grace, {{}, "admin", {}, true});
    // 200 artists, 100 albums, 4,000 original songs and 1,000 versions; 50 setlists using 500 songs.
    backend.exec("insert into artists (name) select 'Artist ' || lpad(i::text, 3, '0') from generate_series(1, 200) i");
    backend.exec("insert into albums (name, artist_id) select 'Album ' || i, (select id from artists order by name "
                 "offset (i % 200) limit 1) from generate_series(1, 100) i");
    backend.exec("insert into songs (title, artist, key, content, artist_id) select 'Song ' || lpad(i::text, 5, '0'), "
                 "'Artist', 'G', '[Verse]\nG D\nLine ' || i || E'\n[Chorus]\nC G\nRefrain', (select id from artists "
                 "order by name offset (i % 200) limit 1) from generate_series(1, 4000) i");
    backend.exec("insert into songs (title, artist, key, content, parent_song_id, version_name) select title, artist, "
                 "'A', content, id, 'Live' from songs where parent_song_id is null order by title limit 1000");
    backend.exec("insert into setlists (name, user_id, organization_id) select 'Setlist ' || i, $1, $2 from "
                 "generate_series(1, 50) i",
                 {ann, grace});
    backend.exec("insert into setlist_songs (setlist_id, song_id, \"order\") select s.id, g.id, 0 from (select id, "
                 "row_number() over (order by name) n from setlists) s join (select id, row_number() over (order by "
                 "title) n from songs where parent_song_id is null limit 500) g on g.n % 50 = s.n % 50");

    fixture.connectCloud();
    CloudState& cloud = *fixture.state;
    ArrangementService arrangements(*fixture.prefs);
    CustomFontService fonts(*fixture.prefs, fixture.dir.filePath("fonts"));
    OnlineImageCache images;
    OnlineContext context{cloud, *fixture.client, arrangements, fonts, images};
    if (!test::resultOf(cloud.login("ann@example.org", "pw"))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    test::resultOf(cloud.fetchSongs());
    test::resultOf(cloud.fetchArtists());
    std::printf("songs held: %lld, artists: %lld\n", qlonglong(cloud.songs().size()),
                qlonglong(cloud.artists().size()));

    for (const bool reload : {false, true}) {
        QList<double> times;
        openOnce(context, reload); // warm-up
        for (int i = 0; i < runs; ++i) {
            times << openOnce(context, reload);
            QTest::qWait(5);
        }
        std::printf("%-8s runs %d  median %.1f ms  p95 %.1f ms  max %.1f ms  (target < 500 ms)\n",
                    reload ? "loading" : "held", runs, percentile(times, 0.5), percentile(times, 0.95),
                    percentile(times, 1.0));
    }
    return 0;
}
