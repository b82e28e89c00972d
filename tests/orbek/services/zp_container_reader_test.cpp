#include "orbek/services/zp_container_reader.h"
#include "orbek/services/zp_file_service.h"

#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace orbek {
namespace {

using test::readFile;
using test::writeFile;
using ::testing::HasSubstr;

constexpr qint64 kMiB = 1024 * 1024;

// --- archive helpers (independent of the code under test) ------------------------------------

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

struct NewEntry
{
    QString name;
    QByteArray bytes;
    QString fromFile; // when set, the entry's bytes are streamed from this file
};

// Writes a deflated archive straight to a file, so large entries never sit in this process.
void writeZip(const QString& path, const std::vector<NewEntry>& wanted)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    require(za != nullptr, "zip_open");
    for (const NewEntry& e : wanted) {
        zip_source_t* src = e.fromFile.isEmpty()
                                ? zip_source_buffer(za, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0)
                                : zip_source_file(za, QFile::encodeName(e.fromFile).constData(), 0, -1);
        require(src != nullptr, "zip_source");
        const zip_int64_t index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        require(index >= 0, "zip_file_add");
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    require(zip_close(za) == 0, "zip_close");
}

// A file of zeros that takes no room on disk.
QString sparseZeros(const QString& path, qint64 size)
{
    QFile file(path);
    require(file.open(QIODevice::WriteOnly) && file.resize(size), "sparse file");
    return path;
}

QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

QByteArray spacesPayload(qsizetype spaces)
{
    return "{\"text\":\"" + QByteArray(spaces, ' ') + "\"}";
}

qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

class ZpContainerReaderTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Reads and expects a refusal whose message holds `expected`; the document stays as it was.
    void expectRefused(const QString& file, const ZpContainerReader::Limits& limits, const char* expected)
    {
        const QByteArray before = readFile(file);
        try {
            ZpContainerReader::read(file, limits);
            ADD_FAILURE() << "read " << file.toStdString();
        } catch (const DocumentError& e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr(expected));
            EXPECT_EQ(e.path(), file);
            // The user reads a plain sentence; the numbers and the path are for the log.
            EXPECT_FALSE(e.userMessage().contains(file));
            EXPECT_FALSE(e.userMessage().contains(QRegularExpression("[0-9]")));
        }
        EXPECT_EQ(readFile(file), before);
    }

    QTemporaryDir m_dir;
};

TEST_F(ZpContainerReaderTest, EntriesThatInflateFarBeyondTheirStoredSizeAreRefused)
{
    ZpContainerReader::Limits limits;
    limits.maxRatio = 10;
    limits.ratioAllowance = 64 * 1024;
    limits.holdBytes = 16 * 1024;
    limits.spillFolder = m_dir.path();
    const QByteArray spaces(kMiB, ' '); // packs into about a kilobyte

    struct Case
    {
        const char* name;
        std::vector<NewEntry> entries;
    };
    const Case cases[] = {
        {"payload", {{"service.json", spacesPayload(kMiB)}}},
        {"manifest", {{"manifest.json", spacesPayload(kMiB)}, {"service.json", "{}"}}},
        {"configuration", {{"service.json", "{}"}, {"config.json", spacesPayload(kMiB)}}},
        {"picture", {{"service.json", "{}"}, {"images/a.png", spaces}}},
        {"media", {{"service.json", "{}"}, {"media/a.mp4", spaces}}},
        {"unknown part", {{"service.json", "{}"}, {"later/part.bin", spaces}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("bomb.zps"));
        writeZip(file, c.entries);
        expectRefused(file, limits, "inflates far beyond its stored size");
    }
    // Nothing was left in the spill folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"bomb.zps"});

    // Entries that are stored about as large as they are pass.
    const QString fine = path(QStringLiteral("fine.zps"));
    writeZip(fine, {{"service.json", spacesPayload(1000)}, {"images/a.png", noise(kMiB)}});
    const ZpFileData data = ZpContainerReader::read(fine, limits);
    EXPECT_EQ(*data.images.find("images/a.png"), noise(kMiB));
}

TEST_F(ZpContainerReaderTest, TheWholeArchiveIsBoundedByItsSizeOnDisk)
{
    // Each entry stays within its own bound; together they inflate past what the file explains.
    ZpContainerReader::Limits limits;
    limits.maxRatio = 2;
    limits.ratioAllowance = 256 * 1024;
    std::vector<NewEntry> entries{{"service.json", "{}"}};
    for (int i = 0; i < 20; ++i)
        entries.push_back({QStringLiteral("images/%1.png").arg(i), QByteArray(200 * 1024, char('a' + i))});
    const QString file = path(QStringLiteral("many.zps"));
    writeZip(file, entries);
    expectRefused(file, limits, "bytes on disk, so it is refused");
}

TEST_F(ZpContainerReaderTest, TheDefaultLimitsStopARealBombWithoutHoldingIt)
{
    // 128 MiB of zeros packs into about 130 KB: far more than any real document inflates to.
    const QString file = path(QStringLiteral("bomb.zps"));
    writeZip(file, {{"service.json", "{}"}, {"media/a.mp4", {}, sparseZeros(path("zeros"), 128 * kMiB)}});
    QFile::remove(path("zeros"));
    ASSERT_LT(QFileInfo(file).size(), kMiB);

    const qint64 peakBefore = peakResidentBytes();
    ZpContainerReader::Limits limits;
    limits.spillFolder = m_dir.path();
    expectRefused(file, limits, "inflates far beyond its stored size");
    EXPECT_LT(peakResidentBytes() - peakBefore, 32 * kMiB);

    const QString payloadBomb = path(QStringLiteral("payload.zps"));
    writeZip(payloadBomb, {{"service.json", {}, sparseZeros(path("zeros"), 128 * kMiB)}});
    expectRefused(payloadBomb, limits, "inflates far beyond its stored size");
}

TEST_F(ZpContainerReaderTest, TooManyEntriesAreRefusedBeforeAnyIsRead)
{
    ZpContainerReader::Limits limits;
    limits.maxEntries = 5;
    std::vector<NewEntry> entries{{"service.json", "{}"}};
    for (int i = 0; i < 4; ++i)
        entries.push_back({QStringLiteral("images/%1.png").arg(i), "x"});
    const QString file = path(QStringLiteral("entries.zps"));
    writeZip(file, entries);
    EXPECT_EQ(ZpContainerReader::read(file, limits).images.size(), 4u);
    entries.push_back({"images/last.png", "x"});
    writeZip(file, entries);
    expectRefused(file, limits, "too many entries (6; at most 5)");

    // The default limit.
    for (int i = 5; i < 20000; ++i)
        entries.push_back({QStringLiteral("images/%1.png").arg(i), {}});
    writeZip(file, entries);
    expectRefused(file, ZpContainerReader::Limits{}, "too many entries (20001; at most 20000)");
}

TEST_F(ZpContainerReaderTest, DeclaredSizesAreNotTrusted)
{
    // The headers say the payload holds 16 bytes; it inflates to 2 MiB.
    const QString file = path(QStringLiteral("lying.zps"));
    writeZip(file, {{"service.json", spacesPayload(2 * kMiB)}});
    QByteArray bytes = readFile(file);
    const auto patchSize = [&bytes](const char* signature, int offset) {
        const qsizetype at = bytes.indexOf(QByteArray(signature, 4));
        ASSERT_GE(at, 0);
        const char size[4] = {16, 0, 0, 0};
        bytes.replace(at + offset, 4, QByteArray(size, 4));
    };
    patchSize("PK\x03\x04", 22); // local header: uncompressed size
    patchSize("PK\x01\x02", 24); // central directory: uncompressed size
    writeFile(file, bytes);

    ZpContainerReader::Limits limits;
    limits.maxJsonBytes = kMiB;
    expectRefused(file, limits, "service.json in the document is too large to open");

    // A legacy document is measured as it is on disk.
    const QString legacy = path(QStringLiteral("big.zp_service"));
    writeFile(legacy, spacesPayload(kMiB));
    expectRefused(legacy, limits, "is too large to open");
}

TEST_F(ZpContainerReaderTest, LargeEntriesAreMappedFromDiskAndWrittenBackWhole)
{
    QTemporaryDir spill;
    ZpContainerReader::Limits limits;
    limits.holdBytes = 64 * 1024;
    limits.spillFolder = spill.path();
    const QByteArray video = noise(3 * kMiB);
    const QString file = path(QStringLiteral("media.zps"));
    writeZip(file, {{"service.json", "{}"}, {"media/a.mp4", video}, {"images/small.png", "tiny"}});

    const auto mappedFromSpill = [&spill] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        require(maps.open(QIODevice::ReadOnly), "maps");
        return maps.readAll().contains(QFile::encodeName(spill.path()) + "/");
    };
    {
        const ZpFileData data = ZpContainerReader::read(file, limits);
        EXPECT_EQ(*data.media.find("media/a.mp4"), video);
        EXPECT_EQ(*data.images.find("images/small.png"), "tiny");
        EXPECT_TRUE(mappedFromSpill());
        // The spilled file has no name: nothing is left behind.
        EXPECT_TRUE(QDir(spill.path()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden));

        // A copy outlives the record it came from, and the mapped bytes save like any others.
        const ZpFileData copy = data;
        const QString saved = path(QStringLiteral("saved.zps"));
        ZpFileService::writeSync(saved, copy);
        EXPECT_EQ(*ZpFileService::readSync(saved).media.find("media/a.mp4"), video);
    }
    EXPECT_FALSE(mappedFromSpill());
}

TEST_F(ZpContainerReaderTest, AFullDiskWhileSpillingFailsTheReadAndChangesNothing)
{
    QTemporaryDir spill;
    ZpContainerReader::Limits limits;
    limits.holdBytes = 64 * 1024;
    limits.spillFolder = spill.path();
    const QString file = path(QStringLiteral("media.zps"));
    writeZip(file, {{"service.json", "{}"}, {"media/a.mp4", noise(2 * kMiB)}});

    // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 512 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QByteArray before = readFile(file);
    try {
        ZpContainerReader::read(file, limits);
        ADD_FAILURE() << "read past a full disk";
    } catch (const DocumentError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("Cannot unpack media/a.mp4 from the document"));
        EXPECT_THAT(e.message().toStdString(), HasSubstr("File too large"));
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(readFile(file), before);
    EXPECT_TRUE(QDir(spill.path()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden));
}

} // namespace
} // namespace orbek
