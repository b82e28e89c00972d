// The backend's own rules for the shared library and the setlists, checked with two users of different
// roles through the repositories the screens use: a library administrator and a plain member.

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/repositories/album_repository.h"
#include "core/repositories/artist_repository.h"
#include "core/repositories/setlist_repository.h"
#include "core/repositories/song_repository.h"
#include "core/session_store.h"
#include "support/backend_double/backend_double.h"
#include "support/pg_harness.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using models::Album;
using models::Artist;
using models::Setlist;
using models::Song;
using testing::HasSubstr;

namespace {

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

// Processes events while waiting, so the client's network replies can arrive. The limit lies above
// the 15-second transfer timeout from SetUp, which lets a single stalled request end with the
// client's own error first.
template <typename T> QFuture<T> finished(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        throw std::runtime_error("the future did not finish in time");
    return future;
}

// result() rethrows a failure stored in the future, so an unexpected backend error fails the test.
template <typename T> T valueOf(QFuture<T> future)
{
    return finished(future).result();
}

// The future has already finished here; waitForFinished() is called to rethrow a stored failure.
void done(QFuture<void> future)
{
    finished(future).waitForFinished();
}

// Turns an expected refusal into text that callers search or check for being non-empty. A call
// that succeeds marks the test failed and gives an empty string; exceptions of other types pass
// through.
template <typename T> std::string errorOf(QFuture<T> future)
{
    try {
        finished(future).waitForFinished();
    } catch (const BackendError& error) {
        return error.toString().toStdString();
    }
    ADD_FAILURE() << "expected a BackendError";
    return {};
}

// Null and other values that are not strings give a null QString instead of an exception from
// get().
QString str(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Each call makes a new id, so two songs with the same title are still separate rows. With a
// parent id the result is a version of that song and also gets a version name.
Song song(const QString& title, const std::optional<QString>& parent = std::nullopt)
{
    Song s;
    s.id = newId();
    s.title = title;
    s.artist = "Choir";
    s.content = "[Verse]\nG\nLine";
    s.key = "G";
    s.parentSongId = parent;
    if (parent)
        s.versionName = QString("Live");
    return s;
}

// Lea is a library administrator and a member of Grace; Max is a plain member of Grace.
class LibraryRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A failed start leaves SetUp here and GoogleTest skips the test body, so the address and
        // key below are read only from a running backend.
        ASSERT_TRUE(backend.start(&error)) << error.toStdString();
        prefs.setString(BackendSettings::kUrlKey, backend.baseUrl().toString());
        prefs.setString(BackendSettings::kPublishableKeyKey, backend.publishableKey());
        client = std::make_unique<BackendClient>(settings, store);
        client->setTransferTimeout(15000);
        lea = backend.createUser("lea@example.org", "pw-lea");
        max = backend.createUser("max@example.org", "pw-max");
        // Library administration is granted apart from the organization roles below: Lea has both
        // this right and the "admin" role in Grace, Max has only "member".
        backend.addLibraryAdmin("lea@example.org");
        grace = backend.createOrganization("Grace", lea);
        backend.addMember(lea, grace, {{}, "admin", {}, true});
        backend.addMember(max, grace, {{}, "member", {}, false});
    }

    // Ends the current session before starting the next. Repositories built on this client thus
    // act for whoever signed in last, and a test can switch users without rebuilding them.
    void signIn(const QString& email, const QString& password)
    {
        if (client->currentSession())
            done(client->signOut());
        valueOf(client->signInWithPassword(email, password));
    }

    // The query must name its number n. It goes to the backend double directly, not through the
    // client and its session.
    int count(const QString& sql, const QStringList& params = {})
    {
        return backend.queryOne(sql, params)["n"].get<int>();
    }

    // The client is declared after the backend, settings and store, so it is destroyed before
    // them.
    test::BackendDouble backend;
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    BackendSettings settings{prefs};
    InMemorySessionStore store;
    std::unique_ptr<BackendClient> client;
    QString lea, max, grace;
};

} // namespace

TEST_F(LibraryRulesTest, OnlyAdministratorsChangeTheLibraryAndItsPictures)
{
    SongRepository songs(*client);
    AlbumRepository albums(*client);
    ArtistRepository artists(*client);
    const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8Dw"
                                                  "HwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

    signIn("max@example.org", "pw-max");
    // Max tries first, while the library is still empty, so anything that slipped through would
    // show up in the checks that follow.
    const Song bySomebody = song("Max's song");
    EXPECT_FALSE(errorOf(songs.createSong(bySomebody)).empty());
    Artist artist;
    artist.name = "Max Band";
    EXPECT_FALSE(errorOf(artists.createArtist(artist)).empty());
    Album album;
    album.name = "Max Album";
    EXPECT_FALSE(errorOf(albums.createAlbum(album)).empty());
    EXPECT_FALSE(errorOf(songs.uploadSongImage(png, "1_max.png")).empty());
    // An error message alone would not prove that nothing was written, so the table and the stored
    // objects are checked as well.
    EXPECT_EQ(count("select count(*)::int as n from songs"), 0);
    EXPECT_FALSE(backend.objectBytes("songs", "1_max.png"));

    signIn("lea@example.org", "pw-lea");
    const Song original = song("Amazing Grace");
    done(songs.createSong(original));
    const QUrl url = valueOf(songs.uploadSongImage(png, "1_lea.png"));
    EXPECT_TRUE(url.toString().endsWith("/songs/1_lea.png"));
    // An upload never replaces an object of the same name.
    EXPECT_FALSE(errorOf(songs.uploadSongImage("other", "1_lea.png")).empty());
    // The first picture's bytes are still there, so the refused upload did not touch them.
    EXPECT_EQ(backend.objectBytes("songs", "1_lea.png"), png);

    // The member can neither change nor delete the administrator's song.
    signIn("max@example.org", "pw-max");
    // The copy keeps the id, so this is an attempt to overwrite Lea's song, not to add another.
    Song changed = original;
    changed.title = "Taken over";
    EXPECT_FALSE(errorOf(songs.updateSong(changed)).empty());
    EXPECT_FALSE(errorOf(songs.deleteSong(original.id)).empty());
    // Reads the row itself: this covers both attempts, since a deleted song would have no title
    // and a changed one would have the new title.
    EXPECT_EQ(str(backend.queryOne("select title from songs where id = $1", {original.id})["title"]), "Amazing Grace");
}

TEST_F(LibraryRulesTest, SongFamiliesStayOneLevelDeepAndKeepTheirOriginal)
{
    SongRepository songs(*client);
    signIn("lea@example.org", "pw-lea");
    const Song original = song("How Great");
    done(songs.createSong(original));
    const Song version = song("How Great", original.id);
    done(songs.createSong(version));

    // A version of a version is refused; so is making the original a version.
    EXPECT_THAT(errorOf(songs.createSong(song("How Great", version.id))), HasSubstr("original song"));
    // The version already points to the original, so this update would make each of the two the
    // parent of the other.
    Song rooted = original;
    rooted.parentSongId = version.id;
    EXPECT_FALSE(errorOf(songs.updateSong(rooted)).empty());

    // The original cannot go while it has a version; the version can, and then the original.
    EXPECT_THAT(errorOf(songs.deleteSong(original.id)), HasSubstr("has versions"));
    // The refused calls left exactly the original and its version; neither the third song nor the
    // deletion took effect.
    EXPECT_EQ(count("select count(*)::int as n from songs"), 2);
    done(songs.deleteSong(version.id));
    done(songs.deleteSong(original.id));
    EXPECT_EQ(count("select count(*)::int as n from songs"), 0);
}

TEST_F(LibraryRulesTest, SetlistsKeepTheirOwnerAndReorderInOneCall)
{
    SongRepository songs(*client);
    SetlistRepository setlists(*client);
    signIn("lea@example.org", "pw-lea");
    // Lea creates the songs because a plain member may not add to the library. Max then builds his
    // setlist from them.
    const Song a = song("A"), b = song("B"), c = song("C");
    for (const Song& s : {a, b, c})
        done(songs.createSong(s));

    signIn("max@example.org", "pw-max");
    Setlist mine;
    mine.name = "Max's";
    mine.userId = max;
    mine.organizationId = grace;
    mine.visibility = "public";
    const Setlist created = valueOf(setlists.createSetlist(mine));
    // Gives a, b and c the positions 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        done(setlists.addSongToSetlist(created.id, QList<Song>{a, b, c}.at(i).id, i));

    // The owner cannot hand the setlist to somebody else.
    Setlist handedOver = created;
    handedOver.userId = lea;
    EXPECT_FALSE(errorOf(setlists.updateSetlist(handedOver)).empty());
    // An entry changes its position only.
    Json moved = Json::object();
    // Bypasses the repository with a raw update that tries to put another song into the entries.
    // The filter names only the setlist, so it addresses all three of them.
    moved["song_id"] = a.id.toStdString();
    backend.clearRequests();
    EXPECT_FALSE(errorOf(client->from("setlist_songs").update(moved).eq("setlist_id", created.id).execute()).empty());

    // The reorder is one request, and all or nothing.
    backend.clearRequests();
    done(setlists.reorderSetlistSongs(created.id, {c.id, a.id, b.id}));
    EXPECT_EQ(backend.requests().size(), 1);
    // Reads the order from the database instead of trusting the client's answer. The column name
    // is quoted because ORDER is an SQL keyword.
    const auto order = [&] {
        QStringList ids;
        for (const Json& row : backend.query("select song_id from setlist_songs where setlist_id = $1 order by "
                                             "\"order\"",
                                             {created.id}))
            ids << str(row["song_id"]);
        return ids;
    };
    EXPECT_EQ(order(), QStringList({c.id, a.id, b.id}));
    // A list that leaves out an entry is accepted. Here b is missing, and the next order check
    // still finds it last.
    done(setlists.reorderSetlistSongs(created.id, {c.id, a.id}));
    // An id that is not in the setlist is refused, and so is a song listed twice.
    EXPECT_THAT(errorOf(setlists.reorderSetlistSongs(created.id, {a.id, newId()})), HasSubstr("changed meanwhile"));
    EXPECT_THAT(errorOf(setlists.reorderSetlistSongs(created.id, {a.id, a.id, b.id})), HasSubstr("twice"));
    // The order is c, a, b at this point, and the request for b, c, a would move every entry. A
    // partly applied reorder would therefore show in the check below.
    backend.failDatabaseWrites("setlist_songs", 1, "UPDATE");
    EXPECT_FALSE(errorOf(setlists.reorderSetlistSongs(created.id, {b.id, c.id, a.id})).empty());
    EXPECT_EQ(order(), QStringList({c.id, a.id, b.id})) << "a failure in the middle writes nothing";

    // Another member sees the public setlist but neither reorders nor changes it.
    signIn("lea@example.org", "pw-lea");
    // Lea's rights over the library and her role in Grace do not extend to Max's setlist. The
    // order she asks for differs from the stored one, so the last check would notice a write.
    EXPECT_THAT(errorOf(setlists.reorderSetlistSongs(created.id, {a.id, b.id, c.id})), HasSubstr("you may not"));
    EXPECT_FALSE(errorOf(setlists.removeSongFromSetlist(created.id, a.id)).empty());
    EXPECT_EQ(order(), QStringList({c.id, a.id, b.id}));
}
