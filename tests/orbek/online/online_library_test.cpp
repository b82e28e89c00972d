// The online side of the songs library over the backend double, as a library administrator and as a
// plain member.

#include "online_fixture.h"

#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/online/album_view.h"
#include "orbek/widgets/songs/online/artist_view.h"
#include "orbek/widgets/songs/online/browse_view.h"
#include "orbek/widgets/songs/online/create_album_dialog.h"
#include "orbek/widgets/songs/online/create_artist_dialog.h"
#include "orbek/widgets/songs/online/create_song_dialog.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_command_search.h"
#include "orbek/widgets/songs/online/online_image_cache.h"
#include "orbek/widgets/songs/online/online_songs_pane.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/picture_tile.h"
#include "orbek/widgets/songs/online/ranked_songs_view.h"
#include "orbek/widgets/songs/online/setlist_dialogs.h"
#include "orbek/widgets/songs/online/setlist_view.h"
#include "orbek/widgets/songs/online/song_detail_view.h"
#include "orbek/widgets/songs/song_sheet.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

using namespace orbek;
using namespace orbek::test;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace {

[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

QString str(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The shelves of a browse page: title -> the song or artist ids of its cards, in order.
QMap<QString, QStringList> shelves(const BrowseView& view)
{
    QMap<QString, QStringList> out;
    for (QWidget* shelf : view.findChildren<QWidget*>("shelf")) {
        if (!shelf->isVisibleTo(view.window()))
            continue;
        QStringList ids;
        for (SongCard* card : shelf->findChildren<SongCard*>())
            ids << card->song().id;
        for (ArtistCard* card : shelf->findChildren<ArtistCard*>())
            ids << card->artist().id;
        out.insert(shelf->property("shelfTitle").toString(), ids);
    }
    return out;
}

bool hasSeeAll(const BrowseView& view, const QString& shelfTitle)
{
    for (QWidget* shelf : view.findChildren<QWidget*>("shelf")) {
        if (shelf->property("shelfTitle").toString() == shelfTitle && shelf->isVisibleTo(view.window()))
            return shelf->findChild<QPushButton*>("seeAll") != nullptr;
    }
    return false;
}

class OnlineLibraryTest : public OnlineFixture
{
};

} // namespace

TEST_F(OnlineLibraryTest, BrowseHomeShelvesLeadToASongAndItsVersions)
{
    signIn("max@example.org", "pw-max");
    OnlineSongsPane pane(context());
    pane.resize(1200, 900);
    pane.show();
    auto* browse = qobject_cast<BrowseView*>(pane.content());
    ASSERT_TRUE(browse);
    // The ranked lists are asked for once; nothing is ranked yet, so the fallbacks fill them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->popularSongs().isEmpty() && !state->trendingSongs().isEmpty(); }));
    QTest::qWait(20);

    const QMap<QString, QStringList> shown = shelves(*browse);
    EXPECT_EQ(shown.keys(), (QStringList{"Artists", "Popular", "Recently Added", "Trending"}));
    const QStringList originals = QStringList{grace1} + others; // by title
    EXPECT_EQ(shown.value("Recently Added"), originals);
    QStringList backwards = originals;
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(shown.value("Popular"), backwards);
    EXPECT_THAT(shown.value("Trending"), Not(Contains(graceLive)));
    EXPECT_EQ(shown.value("Artists"), (QStringList{choir, hillside}));
    EXPECT_TRUE(hasSeeAll(*browse, "Popular")) << "six songs";
    EXPECT_FALSE(hasSeeAll(*browse, "Artists")) << "two artists";
    EXPECT_FALSE(hasSeeAll(*browse, "Recently Added"));

    // A card opens the song; its family is read from the backend.
    SongCard* card = nullptr;
    for (SongCard* c : browse->findChildren<SongCard*>())
        card = c->song().id == grace1 ? c : card;
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SongDetailView*>(pane.content()) != nullptr; }));
    auto* detail = qobject_cast<SongDetailView*>(pane.content());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->isLoadingVersions(); }));
    ASSERT_TRUE(detail->versionSelector());
    QStringList entries;
    for (int i = 0; i < detail->versionSelector()->count(); ++i)
        entries << detail->versionSelector()->itemText(i);
    EXPECT_EQ(entries, (QStringList{"Original (G)", "Live (A)"}));
    EXPECT_EQ(detail->versionSelector()->currentText(), "Original (G)");
    // A member gets only the selector and "Copy".
    EXPECT_TRUE(button(detail, "copyLyrics"));
    EXPECT_FALSE(button(detail, "editSong"));
    EXPECT_FALSE(button(detail, "deleteSong"));
    EXPECT_FALSE(button(detail, "newVersion"));

    detail->sheet()->setTranspose(2);
    detail->switchToVersion(detail->versions().first());
    EXPECT_EQ(detail->sheet()->transpose(), 0);
    EXPECT_EQ(detail->badgeTexts(), (QStringList{"Key: A", "Live"}));
    EXPECT_EQ(detail->versionSelector()->currentText(), "Live (A)");
    detail->sheet()->setTranspose(3);
    EXPECT_EQ(detail->badgeTexts().first(), "Key: A") << "the badge keeps the stored key";

    // Back builds the home afresh.
    QTest::mouseClick(button(detail, "backButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<BrowseView*>(pane.content()) != nullptr; }));
}

TEST_F(OnlineLibraryTest, CommandSearchFindsSongsAndArtistsAndVersionsOnlyByControlG)
{
    signIn("max@example.org", "pw-max");
    BrowseView view(context());
    view.resize(1000, 800);
    view.show();
    QList<models::Song> opened;
    view.onSongTap = [&](const models::Song& s) { opened << s; };

    QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(view.isSearchOpen());
    OnlineCommandSearch* search = view.openSearch();
    ASSERT_TRUE(search);
    QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(view.findChildren<OnlineCommandSearch*>().size(), 1) << "no second palette";
    QStringList lines = search->shownLines();
    EXPECT_EQ(lines.filter("Amazing Grace").size(), 2) << "Control+G searches versions too";
    EXPECT_EQ(lines.first(), "# Songs");
    EXPECT_THAT(lines, Contains("# Artists"));

    search->queryField()->setText("ZZZ");
    EXPECT_EQ(search->shownLines(), lines) << "nothing changes before the debounce runs out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->shownLines() != lines; }, 2000));
    EXPECT_EQ(search->shownLines(), (QStringList{"# No results", "No matches for \"zzz\""}));

    search->queryField()->setText("corner");
    search->refresh();
    ASSERT_EQ(search->shownLines().size(), 2);
    QTest::keyClick(search->queryField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first().title, "Cornerstone");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isSearchOpen(); }));

    // The search bar searches original songs only.
    QTest::mouseClick(view.findChild<QPushButton*>("browseSearchBar"), Qt::LeftButton);
    ASSERT_TRUE(view.openSearch());
    EXPECT_EQ(view.openSearch()->shownLines().filter("Amazing Grace").size(), 1);
    view.openSearch()->reject();
}

TEST_F(OnlineLibraryTest, ThePaletteVeilsTheWindowAndDrawsKeysAsBadges)
{
    song("Keyless", "", hillside, {});
    signIn("max@example.org", "pw-max");
    BrowseView view(context());
    view.resize(1000, 800);
    view.show();
    const QPoint probe(20, 780);
    const QColor before = view.grab().toImage().pixelColor(probe);

    QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
    OnlineCommandSearch* search = view.openSearch();
    ASSERT_TRUE(search);
    auto* veil = view.findChild<QWidget*>("modalBackdrop");
    ASSERT_TRUE(veil);
    EXPECT_TRUE(veil->isVisible());
    EXPECT_EQ(veil->geometry(), view.rect());
    // Black at 70 %: what was under it keeps 30 % of its light.
    const QColor veiled = view.grab().toImage().pixelColor(probe);
    EXPECT_NEAR(veiled.red(), before.red() * 0.3, 2);
    EXPECT_NEAR(veiled.green(), before.green() * 0.3, 2);
    EXPECT_NEAR(veiled.blue(), before.blue() * 0.3, 2);
    view.resize(1100, 850);
    EXPECT_EQ(veil->geometry(), view.rect()) << "the veil follows the window";

    // A song's key is a badge at the right end of its row; a song without a key has none there.
    search->queryField()->setText("e");
    search->refresh();
    QListWidget* results = search->resultsList();
    settle(); // the list lays its rows out on the next turn of the event loop
    const QImage shot = results->viewport()->grab().toImage();
    auto rightEndInk = [&](const QString& title) {
        for (int i = 0; i < results->count(); ++i) {
            if (!results->item(i)->text().contains(title))
                continue;
            const QRect row = results->visualItemRect(results->item(i));
            const QColor ground = shot.pixelColor(row.right() - 2, row.top() + 2);
            int ink = 0;
            for (int x = row.right() - 40; x < row.right() - 8; ++x) {
                for (int y = row.top() + 4; y < row.bottom() - 4; ++y)
                    ink += shot.pixelColor(x, y) != ground;
            }
            return ink;
        }
        return -1;
    };
    EXPECT_GT(rightEndInk("Amazing Grace"), 100);
    EXPECT_EQ(rightEndInk("Keyless"), 0);

    search->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.findChild<QWidget*>("modalBackdrop"); }));
}

TEST_F(OnlineLibraryTest, AnAdministratorEditsAndAMemberIsRefusedByTheBackend)
{
    signIn("lea@example.org", "pw-lea");
    const models::Song original = *std::find_if(state->songs().begin(), state->songs().end(),
                                                [&](const models::Song& s) { return s.id == grace1; });
    {
        SongDetailView detail(context(), original, nullptr);
        detail.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isLoadingVersions(); }));
        EXPECT_TRUE(button(&detail, "editSong"));
        EXPECT_TRUE(button(&detail, "deleteSong"));
        EXPECT_TRUE(button(&detail, "newVersion"));
    }
    CreateSongDialog edit(context(), original, std::nullopt);
    EXPECT_EQ(edit.windowTitle(), "Edit Song");
    EXPECT_EQ(edit.selectedArtistId(), hillside);
    EXPECT_EQ(edit.selectedAlbumId(), album);
    edit.titleField()->setText("Amazing Grace (My Chains)");
    edit.bpmField()->setText(" 72 ");
    edit.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.result() == QDialog::Accepted; }));
    const Json row = backend.queryOne("select title, bpm, copyright, album_id from songs where id = $1", {grace1});
    EXPECT_EQ(str(row["title"]), "Amazing Grace (My Chains)");
    EXPECT_EQ(row["bpm"], 72);
    EXPECT_EQ(str(row["copyright"]), "Public Domain") << "what the form does not show is kept";
    EXPECT_EQ(str(row["album_id"]), album);

    // A new version of the version on screen hangs under the original.
    const models::Song live = *std::find_if(state->songs().begin(), state->songs().end(),
                                            [&](const models::Song& s) { return s.id == graceLive; });
    CreateSongDialog version(context(), live, grace1);
    EXPECT_EQ(version.windowTitle(), "Create Version");
    EXPECT_FALSE(version.titleField()->isEnabled());
    {
        DialogAnswerer answers;
        version.save();
        EXPECT_EQ(answers.texts, (QStringList{"Error: Please enter a version name."}));
    }
    version.versionNameField()->setText("  Acoustic ");
    version.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return version.result() == QDialog::Accepted; }));
    const Json made = backend.queryOne("select parent_song_id, version_name, title from songs where version_name = "
                                       "'Acoustic'");
    EXPECT_EQ(str(made["parent_song_id"]), grace1);
    EXPECT_EQ(str(made["title"]), "Amazing Grace") << "locked to the song it starts from";

    // Max never sees "Edit"; a client that opens the editor anyway is refused by the backend.
    resultOf(state->logout());
    signIn("max@example.org", "pw-max");
    EXPECT_FALSE(state->isSuperAdmin());
    const models::Song current = *std::find_if(state->songs().begin(), state->songs().end(),
                                               [&](const models::Song& s) { return s.id == grace1; });
    CreateSongDialog forced(context(), current, std::nullopt);
    forced.titleField()->setText("Taken over");
    DialogAnswerer answers;
    forced.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.texts.isEmpty(); }, 10000));
    EXPECT_THAT(answers.texts.first().toStdString(), HasSubstr("Failed to save song: "));
    EXPECT_NE(forced.result(), QDialog::Accepted);
    EXPECT_FALSE(forced.isSaving());
    EXPECT_EQ(str(backend.queryOne("select title from songs where id = $1", {grace1})["title"]),
              "Amazing Grace (My Chains)");
}

TEST_F(OnlineLibraryTest, AnOriginalWithVersionsIsNotDeleted)
{
    signIn("lea@example.org", "pw-lea");
    const auto find = [&](const QString& id) {
        return *std::find_if(state->songs().begin(), state->songs().end(),
                             [&](const models::Song& s) { return s.id == id; });
    };
    int backs = 0;
    {
        SongDetailView detail(context(), find(grace1), [&] { ++backs; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isLoadingVersions(); }));
        DialogAnswerer answers;
        detail.deleteSong();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_THAT(answers.texts.first().toStdString(), HasSubstr("has versions"));
    }
    // Through the repository the backend refuses it too.
    EXPECT_EQ(backend.query("select id from songs where id = $1", {grace1}).size(), 1u);

    SongDetailView version(context(), find(graceLive), [&] { ++backs; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !version.isLoadingVersions(); }));
    {
        DialogAnswerer cancel(false);
        version.deleteSong();
    }
    EXPECT_EQ(backend.query("select id from songs where id = $1", {graceLive}).size(), 1u) << "cancel keeps it";
    DialogAnswerer confirm;
    version.deleteSong();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backs == 1; }));
    EXPECT_TRUE(backend.query("select id from songs where id = $1", {graceLive}).empty());
}

TEST_F(OnlineLibraryTest, AlbumAndArtistPagesCountWhatTheyShow)
{
    signIn("max@example.org", "pw-max");
    AlbumView albums(context());
    albums.resize(1000, 700);
    albums.show();
    auto cards = albums.findChildren<AlbumCard*>("albumCard");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first()->badgeText(), "1 songs") << "versions are not tracks";
    EXPECT_THAT(labelTexts(&albums), Contains("1 albums in library"));
    albums.searchField()->setText("  LIVE ");
    QTest::qWait(10);
    EXPECT_EQ(albums.findChildren<AlbumCard*>("albumCard").size(), 1) << "\"Alive Again\" contains \"live\"";
    albums.searchField()->setText("nothing");
    QTest::qWait(10);
    EXPECT_THAT(labelTexts(&albums), Contains("No matches found"));
    EXPECT_THAT(labelTexts(&albums), Contains("1 albums in library"));
    albums.selectAlbum(state->albums().first());
    QTest::qWait(10);
    EXPECT_THAT(labelTexts(&albums), Contains("Hillside \u2022 2021 \u2022 1 songs"));
    EXPECT_FALSE(button(&albums, "editAlbum")) << "members do not edit";
    EXPECT_EQ(albums.findChildren<SongRow*>().size(), 1);

    ArtistView artists(context());
    artists.resize(1000, 700);
    artists.show();
    QStringList counts;
    for (ArtistCard* card : artists.findChildren<ArtistCard*>("artistGridCard"))
        counts << card->artist().name + ": " + card->countText();
    EXPECT_EQ(counts, (QStringList{"City Choir: 5 songs", "Hillside: 2 songs"})) << "versions count on the card";
    const models::Artist hill = state->artists().last();
    artists.selectArtist(hill);
    QTest::qWait(10);
    EXPECT_THAT(labelTexts(&artists), Contains("1 songs \u2022 1 albums"));
    EXPECT_TRUE(button(&artists, "backButton"));
    EXPECT_FALSE(button(&artists, "youtubeButton"));
    ArtistView opened(context(), hill);
    opened.show();
    EXPECT_FALSE(button(&opened, "backButton")) << "opened on an artist by the host";
    opened.setArtist(std::nullopt);
    EXPECT_FALSE(opened.selectedArtist());
}

TEST_F(OnlineLibraryTest, PicturesAreCheckedAndNamedBeforeUpload)
{
    signIn("lea@example.org", "pw-lea");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString folder = dir.filePath("My Private Folder");
    QDir().mkpath(folder);
    const QString jpeg = folder + "/cover photo.png"; // a JPEG behind a PNG name
    ASSERT_TRUE(image.save(jpeg, "JPG"));
    const QString fake = folder + "/notes.png";
    QFile text(fake);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just text, not a picture");
    text.close();

    // A file that is not a picture is refused before anything is sent.
    CreateAlbumDialog refused(context(), std::nullopt, state->artists().first());
    refused.nameField()->setText("Fake");
    refused.coverTile()->setPickedPath(fake);
    backend.clearRequests();
    {
        DialogAnswerer answers;
        refused.save();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_THAT(answers.texts.first().toStdString(), HasSubstr("not a PNG, JPEG"));
    }
    EXPECT_TRUE(backend.requests().isEmpty());

    CreateAlbumDialog dialog(context(), std::nullopt, state->artists().first());
    dialog.nameField()->setText("Sunrise");
    dialog.yearField()->setText("twenty");
    dialog.coverTile()->setPickedPath(jpeg);
    dialog.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted; }));
    const Json row = backend.queryOne("select avatar_url, release_year from albums where name = 'Sunrise'");
    EXPECT_TRUE(row["release_year"].is_null());
    const QString url = str(row["avatar_url"]);
    const QString object = url.section('/', -1);
    EXPECT_TRUE(QRegularExpression("^\\d{13}_[0-9a-f-]{36}\\.jpg$").match(object).hasMatch()) << url.toStdString();
    EXPECT_FALSE(url.contains("Private")) << "the local path never reaches the bucket";
    bool sawNoUpsert = false;
    for (const auto& request : backend.requests()) {
        if (request.path.startsWith("/storage/"))
            sawNoUpsert = request.headers.value("x-upsert") == "false";
    }
    EXPECT_TRUE(sawNoUpsert);
    EXPECT_TRUE(backend.objectBytes("albums", object));
}

TEST_F(OnlineLibraryTest, APageThatGoesAwayWhileItsEditorIsOpenLeavesNothingBehind)
{
    signIn("lea@example.org", "pw-lea");
    QPointer<AlbumView> albums = new AlbumView(context());
    albums->show();
    albums->selectAlbum(state->albums().first());
    // The tab replaces its page (a sign-out, another sidebar entry) while the editor is open.
    QTimer::singleShot(100, [&] { delete albums.data(); });
    albums->editAlbum();
    EXPECT_FALSE(albums);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QPointer<SongDetailView> detail = new SongDetailView(context(), state->songs().first(), nullptr);
    detail->show();
    QTimer::singleShot(100, [&] { delete detail.data(); });
    detail->editSong();
    EXPECT_FALSE(detail);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(OnlineLibraryTest, PicturesComeFourAtATimeOnceEachAndOutsideTextStaysText)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    for (int i = 0; i < 10; ++i) {
        const QString name = QString("cover_%1.png").arg(i);
        backend.putObject("songs", name, png, "image/png");
        backend.exec("insert into songs (title, artist, key, avatar_url) values ($1, 'Pics', 'C', $2)",
                     {QString("Pictured %1").arg(i, 2, 10, QChar('0')),
                      backend.baseUrl().toString() + "/storage/v1/object/public/songs/" + name});
    }
    backend.exec("insert into songs (title, artist, key) values ('<b>Bold</b> & <i>odd</i>', '<a href=x>me</a>', 'C')");
    signIn("max@example.org", "pw-max");

    backend.delayNextRequests(300, 10, "/storage/");
    int most = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { most = std::max(most, images->runningFetches()); });
    probe.start(5);
    BrowseView view(context());
    view.resize(1600, 900);
    view.show();
    // Ten song covers and City Choir's picture, whose address answers nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return images->fetchesStarted() >= 11 && images->runningFetches() == 0; }, 10000));
    EXPECT_EQ(most, OnlineImageCache::maxConcurrent);
    EXPECT_EQ(images->fetchesStarted(), 11);
    EXPECT_TRUE(images->hasFailed("http://127.0.0.1:9/none.png"));
    for (SongCard* card : view.findChildren<SongCard*>()) {
        if (card->song().avatarUrl)
            EXPECT_FALSE(images->image(*card->song().avatarUrl).isNull());
    }
    // A rebuilt page takes its pictures from the cache.
    resultOf(state->fetchSongs());
    settle();
    EXPECT_EQ(images->fetchesStarted(), 11) << "neither a loaded nor a failed picture is fetched again";

    const models::Song odd = *std::find_if(state->songs().begin(), state->songs().end(),
                                           [](const models::Song& s) { return s.title.startsWith("<b>"); });
    SongDetailView detail(context(), odd, nullptr);
    detail.show();
    auto* title = detail.findChild<QLabel*>("songTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "<b>Bold</b> & <i>odd</i>");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    for (const QLabel* label : view.findChildren<QLabel*>("cardTitle"))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(OnlineLibraryTest, RankedPagesKeepTheProcedureMappingAndNumberTheirCards)
{
    // Doxology was used three times two months ago, Cornerstone once this week.
    const QString doxology = others.at(2), cornerstone = others.at(1);
    for (int i = 0; i < 3; ++i) {
        const QString setlist = insert("insert into setlists (name, user_id, organization_id) values ('Old " +
                                       QString::number(i) + "', '" + lea + "', '" + grace + "') returning id");
        backend.exec("insert into setlist_songs (setlist_id, song_id, added_at) values ($1, $2, now() - interval "
                     "'60 days')",
                     {setlist, doxology});
        if (i == 0)
            backend.exec("insert into setlist_songs (setlist_id, song_id) values ($1, $2)", {setlist, cornerstone});
    }
    signIn("max@example.org", "pw-max");
    const auto ranks = [](const QWidget& view) {
        QStringList out;
        for (SongCard* card : view.findChildren<SongCard*>())
            out << QString::number(card->rank()) + " " + card->song().title;
        return out;
    };
    // "Popular" shows what get_trending_songs ranks, "Trending" what get_popular_songs ranks.
    RankedSongsView popular(RankedSongsView::Kind::popular, context());
    popular.resize(1000, 800);
    popular.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->popularSongs().isEmpty(); }));
    settle();
    EXPECT_EQ(ranks(popular), (QStringList{"1 Cornerstone"}));
    RankedSongsView trending(RankedSongsView::Kind::trending, context());
    trending.resize(1000, 800);
    trending.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->trendingSongs().isEmpty(); }));
    settle();
    EXPECT_EQ(ranks(trending), (QStringList{"1 Doxology", "2 Cornerstone"}));
    EXPECT_THAT(labelTexts(&trending), Contains("Most used songs in setlists"));
}

TEST_F(OnlineLibraryTest, SongAndArtistEditorsWriteWhatTheFormHolds)
{
    signIn("lea@example.org", "pw-lea");
    CreateSongDialog create(context(), std::nullopt, std::nullopt);
    EXPECT_EQ(create.windowTitle(), "Create Song");
    EXPECT_FALSE(create.keyLabel()->parentWidget()->findChild<QPushButton*>("keyUp")->isEnabled());
    create.contentField()->setPlainText("[Verse]\nD A Bm G\nLine one\n[Chorus]\nG D\nRefrain");
    EXPECT_TRUE(create.findChild<QPushButton*>("keyUp")->isEnabled());
    EXPECT_EQ(create.keyLabel()->text(), "D") << "the key follows the chords";
    create.transposeBy(2);
    EXPECT_EQ(create.keyLabel()->text(), "E");
    create.titleField()->setText("New Song");
    create.bpmField()->setText("fast");
    {
        DialogAnswerer answers;
        create.save();
        EXPECT_EQ(answers.texts, (QStringList{"Error: Please select an artist."}));
    }
    create.selectArtist(choir);
    create.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return create.result() == QDialog::Accepted; }));
    const Json row = backend.queryOne(
        "select key, bpm, album_id, sequence, artist, songwriters, status from songs where title = 'New Song'");
    EXPECT_EQ(QString::fromStdString(row["key"].get<std::string>()), "E");
    EXPECT_TRUE(row["bpm"].is_null());
    EXPECT_TRUE(row["album_id"].is_null());
    EXPECT_EQ(row["sequence"], "Verse Chorus");
    EXPECT_EQ(row["artist"], "City Choir");
    EXPECT_EQ(row["songwriters"], "");
    EXPECT_EQ(row["status"], "approved");

    // The artist editor keeps the stored picture and a type outside its list; blanks stay empty texts.
    const models::Artist stored = state->artists().first(); // City Choir, with a picture
    backend.exec("update artists set type = 'Worship Collective' where id = $1", {stored.id});
    resultOf(state->fetchArtists());
    CreateArtistDialog edit(context(), state->artists().first());
    EXPECT_EQ(edit.typeBox()->currentText(), "Worship Collective");
    edit.homeChurchField()->setText("");
    edit.saveArtist();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.result() == QDialog::Accepted; }));
    const Json artist =
        backend.queryOne("select type, avatar_url, home_church, youtube_link from artists where id = $1", {stored.id});
    EXPECT_EQ(artist["type"], "Worship Collective");
    EXPECT_EQ(artist["avatar_url"], "http://127.0.0.1:9/none.png");
    EXPECT_EQ(artist["home_church"], "");
    EXPECT_EQ(artist["youtube_link"], "");
}

TEST_F(OnlineLibraryTest, AnAdministratorDeletesAnAlbumAndAnArtistFromTheirPages)
{
    signIn("lea@example.org", "pw-lea");
    AlbumView albums(context());
    albums.show();
    albums.selectAlbum(state->albums().first());
    ASSERT_TRUE(button(&albums, "editAlbum"));
    ASSERT_TRUE(button(&albums, "deleteAlbum"));
    {
        DialogAnswerer cancel(false);
        albums.deleteAlbum();
    }
    EXPECT_TRUE(albums.selectedAlbum()) << "cancel keeps the detail";
    {
        DialogAnswerer confirm;
        albums.deleteAlbum();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !albums.selectedAlbum(); }));
    }
    EXPECT_TRUE(state->albums().isEmpty());
    EXPECT_TRUE(backend.query("select id from albums").empty());
    EXPECT_EQ(backend.query("select id from songs where album_id is null").size(), 7u) << "its songs stay";

    ArtistView artists(context(), state->artists().last()); // opened on Hillside by the host
    artists.show();
    {
        DialogAnswerer confirm;
        artists.deleteArtist();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !artists.selectedArtist(); }));
    }
    EXPECT_THAT(labelTexts(&artists), Contains("1 artists in library"));
}

TEST_F(OnlineLibraryTest, AnAlbumEditKeepsThePicturesItDoesNotShow)
{
    backend.exec("update albums set cover_url = 'https://cdn.example.org/cover.jpg', avatar_url = "
                 "'https://cdn.example.org/avatar.jpg', description = 'Live set' where id = $1",
                 {album});
    signIn("lea@example.org", "pw-lea");
    CreateAlbumDialog edit(context(), state->albums().first(), std::nullopt);
    EXPECT_EQ(edit.windowTitle(), "Edit Album");
    EXPECT_EQ(edit.yearField()->text(), "2021");
    EXPECT_EQ(edit.artistBox()->currentData().toString(), hillside);
    edit.nameField()->setText("Alive Again (Deluxe)");
    edit.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.result() == QDialog::Accepted; }));
    const Json row =
        backend.queryOne("select name, cover_url, avatar_url, description from albums where id = $1", {album});
    EXPECT_EQ(row["name"], "Alive Again (Deluxe)");
    EXPECT_EQ(row["cover_url"], "https://cdn.example.org/cover.jpg");
    EXPECT_EQ(row["avatar_url"], "https://cdn.example.org/avatar.jpg");
    EXPECT_EQ(row["description"], "Live set");
}

namespace {

void hover(QWidget* widget, bool in)
{
    if (in) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

QLabel* labelWithText(const QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace

TEST_F(OnlineLibraryTest, HeadersAndCardsDrawTheirCaptionsShadowsAndHoverLooks)
{
    signIn("lea@example.org", "pw-lea");

    // Album detail: a letter-spaced caption, a shadowed cover, an outline "Edit" in white.
    AlbumView albums(context());
    albums.resize(1000, 700);
    albums.show();
    auto* card = albums.findChild<AlbumCard*>("albumCard");
    ASSERT_TRUE(card);
    // The card grows to 1.04 with the pointer over it, gradually rather than at once.
    hover(card, true);
    EXPECT_LT(card->picture()->scale, 1.04);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(card->picture()->scale, 1.04); }, 1000));
    hover(card, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(card->picture()->scale, 1.0); }, 1000));

    albums.selectAlbum(state->albums().first());
    QTest::qWait(10);
    QLabel* caption = albums.findChild<QLabel*>("albumCaption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(caption->font().letterSpacing(), 1.5);
    QPushButton* edit = button(&albums, "editAlbum");
    ASSERT_TRUE(edit);
    EXPECT_THAT(edit->styleSheet().toStdString(), HasSubstr("border: 1px solid"));
    EXPECT_THAT(edit->styleSheet().toStdString(), HasSubstr("#ffffffff"));

    // Artist detail opened by the host: a long biography is cut after three lines with an ellipsis,
    // songs are separated by dividers, an artist song row trades its number for a primary play icon.
    models::Artist choirArtist = state->artists().first();
    choirArtist.biography = QString("A choir that sings. ").repeated(60);
    ArtistView artists(context(), choirArtist);
    artists.resize(900, 800);
    artists.show();
    QTest::qWait(20);
    QLabel* bio = artists.findChild<QLabel*>("artistBiography");
    ASSERT_TRUE(bio);
    EXPECT_LE(bio->text().count('\n'), 2);
    EXPECT_TRUE(bio->text().endsWith(QChar(0x2026))) << bio->text().toStdString();
    EXPECT_EQ(bio->toolTip(), *choirArtist.biography);
    QLabel* artistCaption = artists.findChild<QLabel*>("artistCaption");
    ASSERT_TRUE(artistCaption);
    EXPECT_DOUBLE_EQ(artistCaption->font().letterSpacing(), 1.5);
    const QList<SongRow*> rows = artists.findChildren<SongRow*>("artistSongRow");
    ASSERT_GE(rows.size(), 2);
    QWidget* list = rows.first()->parentWidget();
    int dividers = 0;
    for (QFrame* frame : list->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        dividers += frame->frameShape() == QFrame::HLine;
    EXPECT_EQ(dividers, rows.size() - 1);
    QLabel* number = rows.first()->numberLabel();
    hover(rows.first(), true);
    EXPECT_EQ(number->text(), QString(QChar(0x25B6)));
    EXPECT_EQ(number->font().pixelSize(), 18);
    EXPECT_EQ(number->palette().color(QPalette::WindowText), online_ui::primary());
    hover(rows.first(), false);
    EXPECT_EQ(number->text(), "1");

    // The song page: "New Version" is a primary button; the badges wrap, 8 apart in a row and 6 between rows.
    models::Song shown = state->songs().first();
    shown.bpm = 72;
    shown.timeSignature = "3/4";
    SongDetailView detail(context(), shown, [] {});
    detail.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isLoadingVersions(); }));
    QTest::qWait(10);
    ASSERT_TRUE(button(&detail, "newVersion"));
    EXPECT_TRUE(button(&detail, "newVersion")->property("primary").toBool());
    QWidget* badgeBox = detail.findChild<QWidget*>("songBadges");
    ASSERT_TRUE(badgeBox);
    const QList<QLabel*> badges = badgeBox->findChildren<QLabel*>("badge");
    ASSERT_GE(badges.size(), 3);
    badgeBox->layout()->setGeometry(QRect(0, 0, badges.at(0)->sizeHint().width() + 8 +
                                                     badges.at(1)->sizeHint().width() + 4, 300));
    EXPECT_EQ(badges.at(1)->x(), badges.at(0)->x() + badges.at(0)->width() + 8);
    EXPECT_EQ(badges.at(1)->y(), badges.at(0)->y());
    EXPECT_EQ(badges.at(2)->y(), badges.at(0)->y() + badges.at(0)->height() + 6) << "the third wraps";

    // The artist editor offers a banner tile under the avatar.
    CreateArtistDialog artistEditor(context(), std::nullopt);
    ASSERT_TRUE(artistEditor.bannerTile());
    EXPECT_EQ(artistEditor.bannerTile()->height(), 120);
}
