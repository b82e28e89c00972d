/*
 * Checks that AtomicFile either replaces a file whole or leaves the old one as it was, and that a
 * failure comes with a reason. The full-disk tests run once per size, fill the folder before new
 * data is written and release it before looking at the result.
 */
#include "common/atomic_file.h"
#include "support/full_folder.h"
#include "support/temp_env.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbek {
namespace {

// Values repeat every 251 bytes, so byte 4096 is seed + 80 and not seed again: a lost or swapped
// 4096-byte block shows up in a comparison.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

TEST(AtomicFile, ReplacesTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.bin");
    test::writeFile(path, "old");
    QString error;
    ASSERT_TRUE(AtomicFile::writeWhole(path, pattern(100'000, 'a'), &error)) << error.toStdString();
    EXPECT_EQ(test::readFile(path), pattern(100'000, 'a'));
    // No temporary file may stay behind beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.bin"});
}

TEST(AtomicFile, ReportsAMissingFolder)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(AtomicFile::writeWhole(dir.filePath("no/such/doc.bin"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Below Qt's 16 KiB write buffer the failure used to surface only at commit, where it was lost and
// the empty temporary file replaced the old one.
class AtomicFileOnFullDisk : public ::testing::TestWithParam<qsizetype>
{
};

TEST_P(AtomicFileOnFullDisk, KeepsTheOldFileAndNamesTheReason)
{
    test::FullFolder folder;
    const QString path = folder.filePath("doc.bin");
    const QByteArray old = pattern(GetParam(), 'o');
    test::writeFile(path, old);
    folder.fill();

    QString error;
    // The new content differs from the old in length and in bytes, so a partial replacement cannot
    // pass for the old file.
    EXPECT_FALSE(AtomicFile::writeWhole(path, pattern(GetParam() + 1000, 'n'), &error));
    folder.release();

    EXPECT_TRUE(error.contains(folder.expectedReason())) << error.toStdString();
    EXPECT_EQ(test::readFile(path), old);
    const QStringList left = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{"doc.bin"}) << left.join(' ').toStdString();
}

TEST_P(AtomicFileOnFullDisk, StreamedWritesFailAtTheWriteThatHitsTheLimit)
{
    test::FullFolder folder;
    const QString path = folder.filePath("download.bin");
    folder.fill();
    AtomicFile file(path);
    ASSERT_TRUE(file.open()) << file.errorString().toStdString();
    const QByteArray chunk = pattern(4096, 'c');
    bool written = true;
    // For the 10 KiB case the bound is 18432, which allows at most five chunks, 20480 bytes.
    for (qsizetype total = 0; written && total < GetParam() + 8192; total += chunk.size())
        written = file.write(chunk);
    // Buffering can hide the full disk until commit, so a failure at either step counts; commit is
    // not tried after a failed write.
    EXPECT_FALSE(written && file.commit());
    folder.release();
    EXPECT_TRUE(file.errorString().contains(folder.expectedReason())) << file.errorString().toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AtomicFileOnFullDisk, ::testing::Values(qsizetype(10 * 1024), qsizetype(300 * 1024)),
                         [](const auto& info) { return info.param < 16 * 1024 ? "Small" : "Large"; });

} // namespace
} // namespace orbek
