/*
 * Checks VideoStill::ensure, which turns a video's first frame into an image file in a cache
 * folder and reuses that file on the next call. The source clip is made once for the suite, while
 * each test gets an empty cache folder, so no still carries over from one test to another. The
 * result tells three cases apart: a path, an error, or neither when there is no local video to
 * read.
 */
#include "orbek/platform/video_still.h"

#include "support/media_fixtures.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace orbek;

namespace {

class VideoStillTest : public ::testing::Test
{
protected:
    // Making the clip is costly, so the tests share it. An empty path means it could not be made,
    // and SetUp then skips the test.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        blueClip = test::makeTestClip(dir->path(), "blue clip.mp4", "color=c=blue:size=320x240:rate=25:duration=1");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        if (blueClip.isEmpty())
            GTEST_SKIP() << "ffmpeg is needed to make the test clip";
        cache = std::make_unique<QTemporaryDir>();
    }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QStringList cacheFiles() const { return QDir(cache->path()).entryList(QDir::Files | QDir::Hidden); }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString blueClip;
    std::unique_ptr<QTemporaryDir> cache;
};

TEST_F(VideoStillTest, MakesTheFirstFrameOnceAndFindsItAfterwards)
{
    const VideoStill::Result made = VideoStill::ensure(blueClip, cache->path(), "ndi_vbg_", QSize(160, 160));
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    EXPECT_TRUE(made.madeNow);
    EXPECT_EQ(QFileInfo(made.path).fileName(), VideoStill::fileName("ndi_vbg_", blueClip));
    EXPECT_TRUE(QFileInfo(made.path).fileName().startsWith("ndi_vbg_"));
    const QImage still(made.path);
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.size(), QSize(160, 120)); // 320 x 240 fitted, shape kept
    const QColor centre = still.pixelColor(80, 60);
    // Limits instead of exact values, because video compression and colour conversion shift the
    // blue slightly.
    EXPECT_GT(centre.blue(), 200);
    EXPECT_LT(centre.red(), 40);
    EXPECT_LT(centre.green(), 40);
    EXPECT_EQ(cacheFiles(), QStringList{QFileInfo(made.path).fileName()}); // nothing half-written left

    const VideoStill::Result again = VideoStill::ensure(blueClip, cache->path(), "ndi_vbg_", QSize(160, 160));
    EXPECT_FALSE(again.madeNow);
    EXPECT_EQ(again.path, made.path);
}

TEST_F(VideoStillTest, AnEmptyStillIsMadeAgainAndAChangedVideoGetsANewName)
{
    const QString name = VideoStill::fileName("video_thumb_", blueClip);
    // The file has the right name but no bytes, so finding it is not enough for reuse.
    orbek::test::writeFile(QDir(cache->path()).filePath(name), QByteArray()); // left by a crash
    const VideoStill::Result made = VideoStill::ensure(blueClip, cache->path(), "video_thumb_", QSize(64, 64));
    EXPECT_TRUE(made.madeNow);
    EXPECT_GT(QFileInfo(made.path).size(), 0);

    // Another video under the same name (edited, replaced): another still.
    const QString copy = dir->filePath("copy.mp4");
    // QFile::copy does not overwrite an existing file.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(blueClip, copy));
    const QString before = VideoStill::fileName("video_thumb_", copy);
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The path stays the same and only one byte is added, yet the still's name has to change.
    f.write("x");
    f.close();
    EXPECT_NE(VideoStill::fileName("video_thumb_", copy), before);
    EXPECT_NE(before, name);
}

TEST_F(VideoStillTest, OnlyExistingLocalFilesAreRead)
{
    // A web address, an ffmpeg protocol string, a missing file, a folder and an empty path.
    for (const QString& path : {QStringLiteral("http://example.com/a.mp4"), QStringLiteral("concat:a.mp4|b.mp4"),
                                dir->filePath("missing.mp4"), dir->path(), QString()}) {
        SCOPED_TRACE(path.toStdString());
        const VideoStill::Result r = VideoStill::ensure(path, cache->path(), "ndi_vbg_", QSize(64, 64));
        EXPECT_TRUE(r.path.isEmpty());
        EXPECT_TRUE(r.error.isEmpty()); // no video is no failure
        EXPECT_FALSE(r.madeNow);
    }
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(VideoStillTest, AFileFfmpegCannotReadGivesAnErrorAndNoFile)
{
    const QString bogus = dir->filePath("not a video.mp4");
    orbek::test::writeFile(bogus, "plain text, not a video");
    const VideoStill::Result r = VideoStill::ensure(bogus, cache->path(), "ndi_vbg_", QSize(64, 64));
    EXPECT_TRUE(r.path.isEmpty());
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(cacheFiles().isEmpty());

    // The cache holds no still for this clip, so ensure has to run the program and reports the
    // path it could not start.
    qputenv("ORBEK_FFMPEG", "/nonexistent/ffmpeg");
    const VideoStill::Result noProgram = VideoStill::ensure(blueClip, cache->path(), "ndi_vbg_", QSize(64, 64));
    qunsetenv("ORBEK_FFMPEG");
    EXPECT_TRUE(noProgram.path.isEmpty());
    EXPECT_TRUE(noProgram.error.contains("/nonexistent/ffmpeg")) << noProgram.error.toStdString();
}

} // namespace
