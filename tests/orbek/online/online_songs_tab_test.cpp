// The online side inside the songs library tab: the tab builds the views the pane registered.

#include "online_fixture.h"

#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/widgets/songs/online/artist_view.h"
#include "orbek/widgets/songs/online/browse_view.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_songs_pane.h"
#include "orbek/widgets/songs/online/ranked_songs_view.h"
#include "orbek/widgets/songs/online/setlist_view.h"
#include "orbek/widgets/songs/online/song_detail_view.h"
#include "orbek/widgets/songs/songs_library_services.h"
#include "orbek/widgets/songs/songs_library_tab.h"

#include <QTest>

using namespace orbek;
using namespace orbek::test;

namespace {

// Initialising a namespace-scope variable registers the environment before main calls
// RUN_ALL_TESTS. GoogleTest takes ownership of the pointer and deletes it, so nothing here may do
// so; the variable itself is never read.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

class OnlineSongsTabTest : public OnlineFixture
{
};

} // namespace

// One tab instance goes through the whole round: each index from 0 to 5, then artist, song and
// back. Every switch can replace the main content, so the test asks mainContent() again after each
// step instead of keeping an old pointer.
TEST_F(OnlineSongsTabTest, TheTabShowsTheOnlineViewsAndComesBackFromASong)
{
    signIn("max@example.org", "pw-max");
    // The lambda captures this fixture and is kept beyond this call, so it must be dropped before
    // the fixture goes away; the last line of the test does that.
    OnlineSongsPane::install([this] { return context(); });
    LocalSongsState songs(dir.filePath("Songs"));
    LocalAlbumsState albums(dir.filePath("Albums"));
    LocalArtistsState artists(dir.filePath("Artists"));
    LocalSetlistsState setlists(dir.filePath("Setlists"), songs);
    SongsLibraryTab tab("create_song", {songs, albums, artists, setlists, *arrangements, state.get()});
    tab.resize(1300, 900);
    tab.show();
    tab.setLocalMode(false);
    tab.selectOnlineIndex(0);
    settle();
    auto* browse = qobject_cast<BrowseView*>(tab.mainContent());
    ASSERT_TRUE(browse);

    // Index 0 was checked above by its type. These five are checked by object name, so a renamed
    // view fails here even when the right page opens.
    const struct
    {
        int index;
        const char* objectName;
    } views[] = {{1, "popularView"}, {2, "trendingView"}, {3, "setlistView"}, {4, "albumView"}, {5, "artistView"}};
    for (const auto& v : views) {
        tab.selectOnlineIndex(v.index);
        settle();
        // Stops before the next line dereferences a null main content.
        ASSERT_TRUE(tab.mainContent());
        EXPECT_EQ(tab.mainContent()->objectName(), v.objectName);
    }

    // An artist chosen elsewhere opens the artist page on it; a song opens its detail; back rebuilds.
    tab.onArtistTap(state->artists().first());
    settle();
    auto* artistPage = qobject_cast<ArtistView*>(tab.mainContent());
    ASSERT_TRUE(artistPage);
    ASSERT_TRUE(artistPage->selectedArtist());
    EXPECT_EQ(artistPage->selectedArtist()->id, state->artists().first().id);
    auto rows = artistPage->findChildren<SongRow*>();
    ASSERT_FALSE(rows.isEmpty());
    // findChildren searches the whole page recursively, so the row may sit at any depth.
    QTest::mouseClick(rows.first(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SongDetailView*>(tab.mainContent()) != nullptr; }));
    auto* detail = qobject_cast<SongDetailView*>(tab.mainContent());
    // The header is built again when the versions arrive: its new back button shows a turn later.
    QPushButton* back = nullptr;
    // The assignment inside the predicate keeps the pointer from the poll that succeeded, so the
    // click goes to the button just found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (back = button(detail, "backButton")) != nullptr; }));
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ArtistView*>(tab.mainContent()) != nullptr; }));
    // Clears the process-wide registration, whose lambda would otherwise point into a destroyed
    // fixture when a later test builds a tab.
    SongsLibraryOnline::instance() = {};
}
