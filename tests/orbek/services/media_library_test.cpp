// The media library over real folders: the listing (extensions in any case, sorting, link loops,
// unreadable folders), the video gate with frame sizes read by ffprobe from clips made by ffmpeg,
// thumbnails in the cache folder with at most four jobs at once, odd file names, filters, the
// column slider, and clicks with and without a pending pick.
#include "orbek/services/presentation/media_library_controller.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/platform/video_probe.h"
#include "orbek/services/media_job_queue.h"
#include "orbek/services/media_listing.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orbek;
using Filter = MediaLibraryController::Filter;

namespace {

// True only when both tools are on the PATH: ffmpeg makes the clips and ffprobe reads their frame
// sizes. Tests that need them are skipped, not failed, where either one is absent.
bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty() && !QStandardPaths::findExecutable("ffprobe").isEmpty();
}

// A short lossless clip of the given size (any size, odd ones included).
bool makeClip(const QString& path, const QString& size)
{
    QProcess ffmpeg;
    // The ending picks the codec: .mp4 in any letter case gets mpeg4, every other name gets ffv1.
    const QString codec = path.endsWith(".mp4", Qt::CaseInsensitive) ? "mpeg4" : "ffv1";
    // 5 frames a second for 0.4 seconds is two frames, enough to carry a frame size. The arguments
    // go over as a list without a shell, so odd characters in path arrive unchanged, and -y lets a
    // clip replace a file that is already there.
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=" + size + ":rate=5:duration=0.4", "-c:v", codec, path});
    // waitForFinished() also returns false when the program could not start, so a false result
    // covers that, a run of over a minute and a failing exit code.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Makes the parent folders first, so a name such as "a/deep/Clip.MP4" builds its own tree. A short
// write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A copy of a clip grown (sparsely) to exactly size bytes; the header still reads.
bool grownCopy(const QString& from, const QString& to, qint64 size)
{
    // QFile::copy() never overwrites, so the target must not exist yet.
    if (!QFile::copy(from, to))
        return false;
    QFile file(to);
    return file.resize(size);
}

// Each test gets its own settings file, media folder and thumbnail cache, and a session with one
// note in it. The media folder is apart from dir, so the settings file and other helper files
// never turn up in a listing.
class MediaLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = std::make_unique<PresentationSession>(PresentationSource{}, environment());
        session->init();
        // The note "welcome" is the item that the click test starts a background pick for.
        session->folders() = KeynotesJson::read(Json::parse(R"([{"id": "f", "name": "Notes", "items": [
            {"id": "welcome", "name": "Welcome", "type": "note", "slides": []}]}])"),
                                                KeynoteSource::cloudService)
                                 .folders;
    }

    // Tests call this again to open further sessions, which then share the settings, projector,
    // panel state and cache folder with the first one, as another tab would.
    PresentationSession::Environment environment()
    {
        return {.prefs = prefs.get(),
                .projector = projector.get(),
                .mediaPanel = &mediaPanel,
                .mediaCacheFolder = cache.path()};
    }

    // Each call has to reach the same controller: tests set a filter through one call and read the
    // outcome through the next.
    MediaLibraryController& library() { return session->controller<MediaLibraryController>(); }

    // Lists the folder and waits until every frame size has been read.
    void listAndScan(MediaLibraryController& lib, const QString& folder)
    {
        lib.chooseFolder(folder);
        // An ASSERT in a helper leaves only the helper. After a timeout the test is marked as
        // failed, but the caller goes on with its next line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lib.isListing(); }, 20000));
        waitScans(lib);
    }

    void waitScans(MediaLibraryController& lib)
    {
        // An entry without a value is a video whose size is still to be read. A failed read does
        // have a value, an empty QSize, so a broken file cannot hold up this wait. An empty map
        // passes at once, which is why the listing has to be over first.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& size : lib.resolutions())
                    if (!size)
                        return false;
                return true;
            },
            60000));
    }

    QString media(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir dir;
    QTemporaryDir folder;
    QTemporaryDir cache;
    // Members are built from top to bottom: the settings need dir, and the projector and panel
    // state need the settings.
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    MediaPanelState mediaPanel{*prefs};
    // Declared last and so destroyed first, while the objects behind the raw pointers from
    // environment() still exist.
    std::unique_ptr<PresentationSession> session;
};

// The walk goes into subfolders and returns full paths. Sorting on the lower-case path puts
// "a/c.png" before "B.jpg"; plain character order would put the capital B first.
TEST(MediaListingTest, ListsByExtensionSortedByLowerCasePathWithoutFollowingLinks)
{
    QTemporaryDir root;
    const QDir dir(root.path());
    // "clip.mp4.bak" is judged by its last extension, so it is left out along with the text file
    // and the name without an extension.
    for (const char* name : {"B.jpg", "a/c.png", "a/deep/Clip.MP4", "notes.txt", "clip.mp4.bak", "z.WEBP", "noext"})
        ASSERT_TRUE(writeFile(dir.filePath(name), "x"));
    // Going into this link would list the same files again under a/loop, level after level.
    ASSERT_TRUE(QFile::link(root.path(), dir.filePath("a/loop"))); // a link back to the top
    // A link to a file is listed, under its own name and not that of its target.
    ASSERT_TRUE(QFile::link(dir.filePath("B.jpg"), dir.filePath("link.png")));

    const MediaListing::Result result = MediaListing::list(root.path());
    EXPECT_EQ(result.files, QStringList({dir.filePath("a/c.png"), dir.filePath("a/deep/Clip.MP4"),
                                         dir.filePath("B.jpg"), dir.filePath("link.png"), dir.filePath("z.WEBP")}));

    EXPECT_TRUE(MediaListing::isImage("/x/PIC.JPEG"));
    EXPECT_FALSE(MediaListing::isImage("/x/clip.mp4"));
    EXPECT_TRUE(MediaListing::isListed("/x/clip.MKV"));
    // The .mp4 here belongs to a folder; only the last part of the path counts.
    EXPECT_FALSE(MediaListing::isListed("/x.mp4/readme"));
    // A backslash separates folders too, whatever system the test runs on.
    EXPECT_EQ(MediaListing::fileName("C:\\media\\loop.mp4"), "loop.mp4");
    // A missing top folder throws, whereas a subfolder that can't be read is only reported in the
    // result.
    EXPECT_THROW(MediaListing::list(dir.filePath("missing")), std::exception);
}

TEST(MediaListingTest, UnreadableSubfolderIsSkippedAndNamed)
{
    // Permission bits do not hold root back, so the locked folder would be listed after all.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir root;
    const QDir dir(root.path());
    ASSERT_TRUE(writeFile(dir.filePath("a.png"), "x"));
    ASSERT_TRUE(writeFile(dir.filePath("locked/b.png"), "x"));
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::Permissions());
    const MediaListing::Result result = MediaListing::list(root.path());
    // The rights come back before the checks, since QTemporaryDir could not empty the locked
    // folder when it cleans up.
    QFile::setPermissions(dir.filePath("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(result.files, QStringList({dir.filePath("a.png")}));
    EXPECT_EQ(result.unreadable, QStringList({dir.filePath("locked")}));
}

TEST(MediaJobQueueTest, AtMostFourRunAndTheRestWaitTheirTurn)
{
    MediaJobQueue queue(4);
    // A job counts as running until its callback is called. Keeping the callbacks here lets the
    // test decide when each job ends.
    std::vector<MediaJobQueue::Finished> running;
    QStringList order;
    // Jobs 0 to 3 start inside enqueue(). Jobs 4 to 6 start later, when the loop variable is gone,
    // so i is captured by value.
    for (int i = 0; i < 7; ++i)
        queue.enqueue([&, i](MediaJobQueue::Finished finished) {
            order << QString::number(i);
            running.push_back(finished);
        });
    EXPECT_EQ(queue.running(), 4);
    EXPECT_EQ(queue.waiting(), 3);
    // Ending job 0 lets job 4 in: still four running, and waiting falls from 3 to 2. The second
    // call must not let job 5 in as well.
    running[0]();
    running[0](); // reported twice: counted once
    EXPECT_EQ(queue.running(), 4);
    EXPECT_EQ(queue.waiting(), 2);
    // size() is read again on every pass because ending a job starts a waiting one, which appends
    // its own callback. That is how the loop gets to jobs 5 and 6.
    for (std::size_t i = 1; i < running.size(); ++i)
        running[i]();
    // Every job now reports a second time; the running count has to stay at 0 and not drop below
    // it.
    for (std::size_t i = 0; i < running.size(); ++i)
        running[i]();
    EXPECT_EQ(queue.running(), 0);
    EXPECT_EQ(queue.peakRunning(), 4);
    EXPECT_EQ(order, QStringList({"0", "1", "2", "3", "4", "5", "6"}));
}

// A quarter turn swaps width and height, while a half turn leaves them alone. The turn may come as
// a number in the side data or as text in the tags.
TEST(VideoProbeTest, ParsesSizeAndTurnedVideos)
{
    EXPECT_EQ(VideoProbe::parseFrameSize(R"({"streams":[{"width":1920,"height":1080}]})"), QSize(1920, 1080));
    EXPECT_EQ(VideoProbe::parseFrameSize(R"({"streams":[{"width":1920,"height":1080,
        "side_data_list":[{"rotation":-90}]}]})"),
              QSize(1080, 1920));
    EXPECT_EQ(VideoProbe::parseFrameSize(R"({"streams":[{"width":1920,"height":1080,"tags":{"rotate":"180"}}]})"),
              QSize(1920, 1080));
    // A missing height or text that isn't JSON gives an empty size, not an exception.
    EXPECT_TRUE(VideoProbe::parseFrameSize(R"({"streams":[{"width":1920}]})").isEmpty());
    EXPECT_TRUE(VideoProbe::parseFrameSize("not json").isEmpty());
}

// A video is let through only if its byte size, width and height are within the limits, its size
// could be read and the file still exists. The limits themselves are allowed: 1920x1080 passes,
// while 1921x1080 and 1920x1081 do not.
TEST_F(MediaLibraryTest, VideoGateOnSizeAndFrameSize)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    ASSERT_TRUE(makeClip(media("full.mkv"), "1920x1080"));
    ASSERT_TRUE(makeClip(media("wide.mkv"), "1921x1080"));
    ASSERT_TRUE(makeClip(media("tall.mkv"), "1920x1081"));
    // Has as many pixels as full.mkv but fails on its height of 1920: width and height are checked
    // separately, and turning the frame does not help.
    ASSERT_TRUE(makeClip(media("portrait.MP4"), "1080x1920"));
    // Grown from an MP4, whose header ffprobe reads at once whatever follows it.
    const QString source = dir.filePath("source.mp4");
    // The source lies in dir, outside the listed folder, so it is not among the expected files.
    ASSERT_TRUE(makeClip(source, "1920x1080"));
    ASSERT_TRUE(grownCopy(source, media("limit.mp4"), MediaLibraryController::maxVideoBytes));
    ASSERT_TRUE(grownCopy(source, media("over.mp4"), MediaLibraryController::maxVideoBytes + 1));
    ASSERT_TRUE(writeFile(media("broken.mp4"), "not a video at all"));
    ASSERT_TRUE(makeClip(media("gone.mkv"), "640x360"));
    ASSERT_TRUE(writeFile(media("still.png"), "x"));

    listAndScan(library(), folder.path());
    EXPECT_EQ(library().resolutions().value(media("portrait.MP4")), QSize(1080, 1920));
    // The failed read is stored as an empty size, which differs from having no value yet.
    EXPECT_EQ(library().resolutions().value(media("broken.mp4")), QSize());
    // Its 640x360 has been read and would pass, so the gate has to notice that the file is gone.
    ASSERT_TRUE(QFile::remove(media("gone.mkv"))); // deleted after listing

    struct Case
    {
        const char* name;
        bool shown;
    } cases[] = {{"full.mkv", true},  {"limit.mp4", true},     {"over.mp4", false},   {"wide.mkv", false},
                 {"tall.mkv", false}, {"portrait.MP4", false}, {"broken.mp4", false}, {"gone.mkv", false}};
    for (const Case& c : cases)
        EXPECT_EQ(library().isVideoAllowed(media(c.name)), c.shown) << c.name;

    library().setFilter(Filter::videos);
    EXPECT_EQ(library().visibleFiles(), QStringList({media("full.mkv"), media("limit.mp4")}));
    library().setFilter(Filter::all);
    // Refused videos are hidden under the "all" filter too, not just under "videos".
    EXPECT_EQ(library().visibleFiles(), QStringList({media("full.mkv"), media("limit.mp4"), media("still.png")}));
    library().setFilter(Filter::images);
    EXPECT_EQ(library().visibleFiles(), QStringList({media("still.png")}));

    // A refresh reads only what is new; a video that failed stays failed.
    ASSERT_TRUE(makeClip(media("new.mkv"), "1280x720"));
    // The file is now a good 640x360 clip, but the failure from the first scan is kept, so the
    // gate goes on refusing it.
    ASSERT_TRUE(makeClip(media("broken.mp4"), "640x360"));
    library().refresh();
    // The new name has to be listed before waitScans() looks, or the old sizes alone would satisfy
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library().files().contains(media("new.mkv")); }, 20000));
    waitScans(library());
    EXPECT_EQ(library().resolutions().value(media("new.mkv")), QSize(1280, 720));
    EXPECT_FALSE(library().isVideoAllowed(media("broken.mp4")));
}

TEST_F(MediaLibraryTest, ThumbnailsAreCachedAndOddNamesWork)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    // A pipe, a line break, accents and a leading dash could each upset the parsing of arguments
    // or output. Six files are also more than the four places in the queue, so some have to wait.
    const QStringList names{"a|b.mkv", "line\nbreak.mkv", "Grâce café.mkv", "-dash.mkv", "e.mkv", "f.mkv"};
    for (const QString& name : names)
        ASSERT_TRUE(makeClip(media(name), "320x180")) << name.toStdString();
    listAndScan(library(), folder.path());
    for (const QString& name : names)
        EXPECT_EQ(library().resolutions().value(media(name)), QSize(320, 180)) << name.toStdString();

    QSignalSpy shown(&library(), &MediaLibraryController::changed);
    for (const QString& name : names)
        library().requestThumbnail(media(name));
    EXPECT_LE(library().jobs().running(), 4);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& name : names)
                if (!library().thumbnails().value(media(name)))
                    return false;
            return true;
        },
        60000));
    // Exactly four, not just at most four: with six requests the queue must also have used every
    // place.
    EXPECT_EQ(library().jobs().peakRunning(), 4);
    EXPECT_GE(shown.count(), names.size()); // each finished thumbnail is shown at once
    QStringList made;
    for (const QString& name : names) {
        const QString thumb = *library().thumbnails().value(media(name));
        EXPECT_TRUE(thumb.startsWith(cache.path())) << thumb.toStdString();
        EXPECT_FALSE(QImage(thumb).isNull()) << name.toStdString();
        made << thumb;
    }
    // No two names may share a cache file, or one video would show the picture of another.
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), names.size());

    // Another tab finds them in the cache.
    const QDateTime before = QFileInfo(made.first()).lastModified();
    // A new session whose controller has no thumbnails in memory; all it shares with the first is
    // the environment, the cache folder included.
    PresentationSession other(PresentationSource{}, environment());
    MediaLibraryController& second = other.controller<MediaLibraryController>();
    second.requestThumbnail(media(names.first()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.thumbnails().value(media(names.first())).has_value(); }, 20000));
    EXPECT_EQ(*second.thumbnails().value(media(names.first())), made.first());
    // An unchanged file time shows that the thumbnail was found and not made again.
    EXPECT_EQ(QFileInfo(made.first()).lastModified(), before);
}

TEST_F(MediaLibraryTest, FolderChoiceIsStoredOnlyOnceListed)
{
    EXPECT_EQ(library().emptyMessage(), "Choose a folder");
    // A name of blanks is ignored: no folder is set and nothing is stored.
    library().chooseFolder("  ");
    EXPECT_FALSE(library().folder());
    EXPECT_FALSE(prefs->contains(MediaLibraryController::folderPrefsKey));

    ASSERT_TRUE(writeFile(media("one.png"), "x"));
    library().chooseFolder(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library().isListing(); }, 20000));
    EXPECT_EQ(prefs->getString(MediaLibraryController::folderPrefsKey), folder.path());
    EXPECT_EQ(library().files(), QStringList({media("one.png")}));

    // The next tab starts in the stored folder; one that has gone is ignored.
    PresentationSession next(PresentationSource{}, environment());
    next.init();
    EXPECT_EQ(next.controller<MediaLibraryController>().folder(), folder.path());
    // Puts a folder that does not exist into the settings, as if it had been deleted between two
    // runs.
    prefs->setString(MediaLibraryController::folderPrefsKey, folder.filePath("gone"));
    PresentationSession later(PresentationSource{}, environment());
    later.init();
    EXPECT_FALSE(later.controller<MediaLibraryController>().folder());

    QTemporaryDir empty;
    library().chooseFolder(empty.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library().isListing(); }, 20000));
    EXPECT_TRUE(library().visibleFiles().isEmpty());
    // The message depends on the filter, and differs from the one shown before a folder is chosen.
    EXPECT_EQ(library().emptyMessage(), "No media files found");
    library().setFilter(Filter::videos);
    EXPECT_EQ(library().emptyMessage(), "No videos found");
    library().setFilter(Filter::images);
    EXPECT_EQ(library().emptyMessage(), "No images found");
}

// Over a width of 60 the position maps evenly onto 2 to 8, so 10 pixels are one step: x = 30 gives
// 2 + 30 / 60 * 6 = 5. Positions outside the bar are held at its ends, so -5 gives 2 and 99 gives
// 8. The column count follows the value only up to 4.
TEST_F(MediaLibraryTest, ColumnSlider)
{
    EXPECT_EQ(library().columnCount(), 4);
    struct Case
    {
        double x;
        double value;
        int columns;
    } cases[] = {{-5, 2, 2}, {0, 2, 2}, {10, 3, 3}, {20, 4, 4}, {30, 5, 4}, {60, 8, 4}, {99, 8, 4}};
    for (const Case& c : cases) {
        const double value = MediaLibraryController::sliderValueAt(c.x, 60);
        EXPECT_EQ(value, c.value) << c.x;
        library().setColumnValue(value);
        EXPECT_EQ(library().columnCount(), c.columns) << c.x;
    }
}

TEST_F(MediaLibraryTest, ClickMakesTheLiveBackgroundOrAnswersAPick)
{
    const QString video = media("loop.mp4");
    // No such file exists in the folder: a click goes by the path alone and needs neither a
    // listing nor the video gate.
    library().clickFile(video);
    EXPECT_EQ(projector->backgroundType(), "video");
    EXPECT_EQ(projector->backgroundPath(), video);
    EXPECT_TRUE(projector->videoPlaying());
    EXPECT_EQ(library().tileState(video), MediaLibraryController::TileState::live);
    EXPECT_TRUE(library().showsLiveVideoBar());
    EXPECT_EQ(library().liveVideoName(), "loop.mp4");
    library().toggleVideoPlaying();
    EXPECT_FALSE(projector->videoPlaying());
    library().toggleVideoLoop();
    EXPECT_FALSE(projector->videoLooping());

    session->controller<KeynotePanelController>().startBackgroundPick("welcome");
    EXPECT_EQ(library().pickBanner(), "Pick background for \"Welcome\"");
    const QString picture = media("cross.png");
    // With a pick pending, the click sets the background of the picked item, not the projector's,
    // and ends the pick.
    library().clickFile(picture);
    EXPECT_EQ(session->findItem("welcome")->backgroundType, "image");
    EXPECT_EQ(session->findItem("welcome")->backgroundPath, picture);
    EXPECT_EQ(projector->backgroundPath(), video); // the live background is left alone
    EXPECT_FALSE(library().pickItemId());
    EXPECT_TRUE(library().pickBanner().isEmpty());

    session->controller<KeynotePanelController>().startBackgroundPick("welcome");
    // The tile is marked because the picture is already the background of the item being picked
    // for.
    EXPECT_EQ(library().tileState(picture), MediaLibraryController::TileState::picked);
    // Cancelling ends the pick but keeps the background the item had.
    library().cancelPick();
    EXPECT_FALSE(library().pickItemId());
    EXPECT_EQ(session->findItem("welcome")->backgroundPath, picture);
}

} // namespace
