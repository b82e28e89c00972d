/*
 * Exercises saving a document over an existing zip container, where stored entries may be taken
 * over from the old file instead of being deflated again. The tests build an old container, either
 * with the writer itself or directly with libzip, save over it, and then compare names, methods,
 * checksums and raw deflated bytes. The copied and compressed counts returned by the save show
 * which route the entries took. Reading back through the file service confirms that the result is
 * still a usable document. The last tests cover old files that cannot be copied from and a save
 * that fails halfway.
 */
#include "orbek/services/zp_file_writer.h"

#include "orbek/services/document_error.h"
#include "orbek/services/zp_file_service.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace orbek {
namespace {

using test::readFile;
using test::writeFile;

// The helpers return values, and googletest's ASSERT macros work only in functions returning void,
// so a failed step throws instead. An exception that leaves a test body is reported as a failure
// of that test.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// Bytes that deflate cannot shrink.
QByteArray noise(qsizetype size, int seed = 0)
{
    QByteArray out;
    // A SHA-512 digest is 64 bytes, so a size of 100 takes two rounds (128 bytes) and is then cut.
    // The input is just seed and counter, such as "1:0", so equal arguments give equal bytes in a
    // later call; tests rely on that when they rebuild the same picture.
    for (int i = 0; out.size() < size; ++i)
        out += QCryptographicHash::hash(QByteArray::number(seed) + ':' + QByteArray::number(i),
                                        QCryptographicHash::Sha512);
    return out.left(size);
}

// Bytes that deflate shrinks a lot, and differently at each level.
QByteArray text(qsizetype size, const QByteArray& word = "Amazing grace, how sweet the sound ")
{
    QByteArray out;
    // The number after the word runs from 0 to 96 and starts over, so lines repeat without being
    // identical. A shorter size gives a prefix of a longer one made with the same word.
    for (int i = 0; out.size() < size; ++i)
        out += word + QByteArray::number(i % 97) + '\n';
    return out.left(size);
}

struct RawEntry
{
    // rawEntries fills this struct by position, so the order of the fields matters.
    QString name;
    int method = 0;
    quint32 crc = 0;
    QByteArray stored; // the deflated bytes as they are in the file
    QByteArray bytes;  // inflated
};

// Every entry of a container, read with consistency checks (independent of the code under test).
std::vector<RawEntry> rawEntries(const QString& path)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    require(za != nullptr, "not a valid archive");
    std::vector<RawEntry> result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        require(zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0, "zip_stat_index");
        RawEntry e{QString::fromUtf8(st.name), st.comp_method, st.crc, {}, {}};
        // Two passes over the same entry: ZIP_FL_COMPRESSED hands out the bytes as stored, and 0
        // lets libzip inflate them. The nonzero flag also selects the field and the size to read.
        for (const zip_flags_t flags : {zip_flags_t(ZIP_FL_COMPRESSED), zip_flags_t(0)}) {
            QByteArray& out = flags ? e.stored : e.bytes;
            out.resize(qsizetype(flags ? st.comp_size : st.size));
            zip_file_t* file = zip_fopen_index(za, zip_uint64_t(i), flags);
            require(file != nullptr, "zip_fopen_index");
            // The count must match exactly, so a short read fails here just like the -1 libzip
            // returns for an error. An empty entry passes with 0 on both sides.
            require(zip_fread(file, out.data(), zip_uint64_t(out.size())) == out.size(), "zip_fread");
            zip_fclose(file);
        }
        result.push_back(e);
    }
    // Closes the archive without writing anything, so inspecting a file cannot change it.
    zip_discard(za);
    return result;
}

// The result refers into the vector passed in. Keep that vector alive while using it, or copy the
// needed field within the same expression.
const RawEntry& find(const std::vector<RawEntry>& entries, const QString& name)
{
    for (const RawEntry& e : entries) {
        if (e.name == name)
            return e;
    }
    throw std::runtime_error("no entry " + name.toStdString());
}

// A container made by another program: each entry with its own method and level.
struct MadeEntry
{
    QString name;
    QByteArray bytes;
    int method = ZIP_CM_DEFLATE;
    // 0 asks libzip for its default level; 1 to 9 go from fastest to strongest.
    int level = 0;
};

// ZIP_TRUNCATE drops whatever the path held before, so calling this on an existing container
// replaces it instead of adding entries. The entries keep the order of the list.
void makeZip(const QString& path, const std::vector<MadeEntry>& wanted)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    require(za != nullptr, "zip_open");
    for (const MadeEntry& e : wanted) {
        // The last argument, 0, leaves the buffer owned by the caller. libzip reads it only in
        // zip_close, so the entries in the list must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(za, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        require(index >= 0, "zip_file_add");
        require(zip_set_file_compression(za, zip_uint64_t(index), e.method, zip_uint32_t(e.level)) == 0, "level");
    }
    require(zip_close(za) == 0, "zip_close");
}

// Four entries come from the maps below. The tests expect 7 in a saved file, so three are the
// writer's own parts, the manifest among them. Adding an entry here changes those counts.
ZpFileData sampleDocument()
{
    ZpFileData data(Json{{"title", "Sunday"}, {"keynotes", Json::array()}}, "service", Json{{"theme", "dark"}});
    data.images.insert("images/aaaaaaaaaaaa.jpg", noise(300 * 1024, 1));
    data.images.insert("images/bbbbbbbbbbbb.png", text(200 * 1024));
    data.media.insert("media/cccccccccccc.mp4", noise(100 * 1024, 2));
    data.otherEntries.insert("extras/notes.txt", text(10 * 1024, "carried through "));
    return data;
}

// googletest creates a new fixture object for each test, so each one starts with an empty folder
// of its own, removed again when the fixture is destroyed.
class ZpFileWriterTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList folderContents() const
    {
        // Hidden files are listed too, so a leftover temporary file with a leading dot would show
        // up. Sorting by name keeps the comparison independent of the file system's order.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

TEST_F(ZpFileWriterTest, SaveThatCopiesStoresWhatAFullSaveStores)
{
    const ZpFileData data = sampleDocument();
    const QString copied = path("Copied.zps");
    const QString full = path("Full.zps");
    // Nothing exists at this path yet, so there is nothing to copy. The next save finds this file
    // in place, while the one to the other path starts from nothing again and serves as the
    // reference.
    EXPECT_EQ(ZpFileWriter::write(copied, data).copied, 0);
    const ZpFileWriter::Result second = ZpFileWriter::write(copied, data);
    ZpFileWriter::write(full, data);

    // Everything but the manifest (it carries the save time) is taken as it was stored.
    EXPECT_GE(second.copied, 6);
    // The lower bound above allows 6 or 7, because two manifests carrying the same save time may
    // match as well. The sum is fixed at 7 either way.
    EXPECT_EQ(second.copied + second.compressed, 7);

    const std::vector<RawEntry> a = rawEntries(copied);
    const std::vector<RawEntry> b = rawEntries(full);
    ASSERT_EQ(a.size(), b.size());
    // Comparing by index also checks that copying keeps the entries in the order of a full save.
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name.toStdString());
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].method, ZIP_CM_DEFLATE);
        EXPECT_EQ(b[i].method, ZIP_CM_DEFLATE);
        if (a[i].name == "manifest.json")
            continue;
        EXPECT_EQ(a[i].crc, b[i].crc);
        EXPECT_EQ(a[i].stored, b[i].stored);
        EXPECT_EQ(a[i].bytes, b[i].bytes);
    }
    const ZpFileData back = ZpFileService::readSync(copied);
    EXPECT_EQ(back.payload, data.payload);
    EXPECT_EQ(back.config, data.config);
    EXPECT_EQ(back.images, data.images);
    EXPECT_EQ(back.media, data.media);
    EXPECT_EQ(back.otherEntries, data.otherEntries);
}

TEST_F(ZpFileWriterTest, ARewriteReadsOnlyTheJsonPartsAndCopiesEverythingElseAsStored)
{
    // One entry stored without compression by another program: copied, it is deflated like the rest.
    const QString target = path("Doc.zps");
    makeZip(target, {{"manifest.json", R"({"type":"service"})"},
                     {"service.json", R"({"title":"Sunday"})"},
                     {"images/aaaaaaaaaaaa.jpg", noise(300 * 1024, 1)},
                     {"images/stored.png", text(50 * 1024), ZIP_CM_STORE},
                     {"media/cccccccccccc.mp4", noise(100 * 1024, 2)},
                     {"extras/notes.txt", text(10 * 1024, "carried through ")}});
    const std::vector<RawEntry> before = rawEntries(target);

    // Names are known after this call, but the contents of carried entries stay empty until a save
    // fetches them from a file.
    ZpFileData data = ZpFileService::readForRewrite(target);
    EXPECT_EQ(data.payload, Json({{"title", "Sunday"}}));
    EXPECT_EQ(data.images.names(), QStringList({"images/aaaaaaaaaaaa.jpg", "images/stored.png"}));
    EXPECT_TRUE(data.images.isCarried("images/stored.png"));
    EXPECT_TRUE(data.images.find("images/stored.png")->isEmpty()) << "nothing of the pictures is read";
    EXPECT_TRUE(data.media.isCarried("media/cccccccccccc.mp4"));
    EXPECT_TRUE(data.otherEntries.isCarried("extras/notes.txt"));
    // Encoding is given only the data and no file to fetch from, so carried entries make it fail
    // rather than come out empty.
    EXPECT_THROW(ZpFileWriter::encode(data), DocumentError);

    // A new picture joins the carried ones; the payload changes.
    data.payload["title"] = "Edited";
    data.images.insert("images/new.png", text(20 * 1024, "new "));
    const ZpFileWriter::Result result = ZpFileWriter::write(target, data);
    // The four carried entries. The one stored without compression counts as copied too, although
    // it ends up deflated.
    EXPECT_EQ(result.copied, 4);
    const std::vector<RawEntry> after = rawEntries(target);
    QStringList names;
    for (const RawEntry& e : after) {
        names << e.name;
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name.toStdString();
    }
    // New pictures follow the carried ones: "images/new.png" comes after "images/stored.png",
    // which sorting by name would reverse.
    EXPECT_EQ(names, QStringList({"manifest.json", "service.json", "images/aaaaaaaaaaaa.jpg", "images/stored.png",
                                  "images/new.png", "media/cccccccccccc.mp4", "extras/notes.txt"}));
    // "images/stored.png" is left out because its stored form changes from plain to deflated; only
    // its inflated bytes can be compared, below.
    for (const char* name : {"images/aaaaaaaaaaaa.jpg", "media/cccccccccccc.mp4", "extras/notes.txt"}) {
        EXPECT_EQ(find(after, name).stored, find(before, name).stored) << name;
        EXPECT_EQ(find(after, name).bytes, find(before, name).bytes) << name;
    }
    EXPECT_EQ(find(after, "images/stored.png").bytes, find(before, "images/stored.png").bytes);
    EXPECT_EQ(ZpFileService::readSync(target).payload["title"], "Edited");

    // Saved under a new name, the entries come from the old file.
    const QString renamed = path("Renamed.zps");
    // The third argument names the file that holds the carried entries. Without it, as in the
    // calls further down, they are looked for in the target itself.
    ZpFileService::writeSync(renamed, ZpFileService::readForRewrite(target), target);
    EXPECT_EQ(ZpFileService::readSync(renamed).images, ZpFileService::readSync(target).images);

    // A carried entry that is gone from the file on disk fails the save and leaves the file alone.
    const ZpFileData stale = ZpFileService::readForRewrite(target);
    makeZip(target, {{"manifest.json", R"({"type":"service"})"}, {"service.json", R"({"title":"Other"})"}});
    const QByteArray other = readFile(target);
    EXPECT_THROW(ZpFileService::writeSync(target, stale), DocumentError);
    EXPECT_EQ(readFile(target), other);
    QFile::remove(target);
    EXPECT_THROW(ZpFileService::writeSync(target, stale), DocumentError);
    // With no old file at all, the failed save must not leave a new one behind.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ZpFileWriterTest, UnchangedEntriesKeepTheirStoredBytes)
{
    // Written elsewhere at the strongest level: a copy keeps those bytes, a new deflate would not.
    const QByteArray picture = text(256 * 1024, "picture ");
    const QString target = path("Other.zps");
    makeZip(target, {{"manifest.json", R"({"type":"service"})"},
                     {"service.json", "{}"},
                     {"images/pic.png", picture, ZIP_CM_DEFLATE, 9}});
    // The temporary vector lives until the end of this statement, long enough for the stored bytes
    // to be copied out.
    const QByteArray storedBefore = find(rawEntries(target), "images/pic.png").stored;

    ZpFileData data(Json{{"title", "Edited"}}, "service");
    // The picture is given here as full bytes, not as a carried entry, so the writer has to
    // discover by itself that the old file already holds it.
    data.images.insert("images/pic.png", picture);
    const ZpFileWriter::Result result = ZpFileWriter::write(target, data);

    EXPECT_EQ(result.copied, 1);
    const std::vector<RawEntry> entries = rawEntries(target);
    EXPECT_EQ(find(entries, "images/pic.png").stored, storedBefore);
    EXPECT_EQ(find(entries, "images/pic.png").bytes, picture);
    EXPECT_EQ(find(entries, "service.json").bytes, "{\n  \"title\": \"Edited\"\n}");
}

TEST_F(ZpFileWriterTest, EntriesThatDifferFromTheOldOnesAreDeflatedAgain)
{
    const QByteArray same = text(64 * 1024, "same ");
    const QString target = path("Doc.zps");
    // There is no manifest or payload in this old file, so copying must work from the entries
    // alone, not from a readable document.
    makeZip(target, {{"images/changed.png", text(64 * 1024, "before ")},
                     {"images/resized.png", text(64 * 1024, "resized ")},
                     {"images/stored.png", same, ZIP_CM_STORE},
                     {"images/kept.png", same, ZIP_CM_DEFLATE, 9}});
    const std::vector<RawEntry> old = rawEntries(target);

    ZpFileData data(Json::object(), "service");
    // "before " and "after! " both have seven characters and both results are cut to 64 KiB, so a
    // comparison of sizes would not notice the change.
    data.images.insert("images/changed.png", text(64 * 1024, "after! ")); // same size, other bytes
    // The first 60 KiB of the old picture exactly, so the two differ in length but not in the
    // bytes they share.
    data.images.insert("images/resized.png", text(60 * 1024, "resized "));
    data.images.insert("images/stored.png", same); // same bytes, but not deflated in the old file
    data.images.insert("images/kept.png", same);
    data.images.insert("images/new.png", text(8 * 1024, "new "));
    const ZpFileWriter::Result result = ZpFileWriter::write(target, data);

    EXPECT_EQ(result.copied, 1);
    const std::vector<RawEntry> now = rawEntries(target);
    for (const auto& [name, bytes] : data.images) {
        SCOPED_TRACE(name.toStdString());
        const RawEntry& e = find(now, name);
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
        EXPECT_EQ(e.bytes, bytes);
        // The new picture has no counterpart in the old file, and find would throw for it.
        if (name != "images/new.png") {
            // Checks both directions at once: the kept picture must have its old stored bytes, and
            // the other three must not.
            EXPECT_EQ(e.stored == find(old, name).stored, name == "images/kept.png");
        }
    }
}

TEST_F(ZpFileWriterTest, OldContainerThatCannotBeCopiedFromGivesAFullSave)
{
    const ZpFileData data = sampleDocument();
    const QString good = path("Good.zps");
    ZpFileWriter::write(good, data);
    const QByteArray valid = readFile(good);
    QByteArray badLocalHeader = valid;
    // indexOf returns the first match, which lies in the local header at the start of the file.
    // The directory at the end keeps the right name, so the two disagree.
    badLocalHeader[valid.indexOf("manifest.json")] = 'X'; // the first local name no longer matches the directory
    QByteArray damagedDirectory = valid;
    // The closing record of a zip without a comment is 22 bytes, so cutting 30 removes it and
    // damages the last directory entry as well.
    damagedDirectory.chop(30);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a container", "{\"title\": \"legacy\"}"},
        {"cut short", valid.left(valid.size() / 2)},
        {"damaged directory", damagedDirectory},
        {"local header that disagrees", badLocalHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path("Damaged.zps");
        writeFile(target, c.bytes);
        const ZpFileWriter::Result result = ZpFileWriter::write(target, data);
        // Nothing may be copied, even where the old entry data itself is intact, and the save must
        // still succeed with all 7 entries compressed.
        EXPECT_EQ(result.copied, 0);
        EXPECT_EQ(result.compressed, 7);
        EXPECT_EQ(ZpFileService::readSync(target).images, data.images);
    }
    // A container that is not there any more is simply written.
    const QString gone = path("Gone.zps");
    ZpFileWriter::write(gone, data);
    ASSERT_TRUE(QFile::remove(gone));
    // The same path was written a moment ago, so this also shows that a save goes by what is on
    // disk now.
    EXPECT_EQ(ZpFileWriter::write(gone, data).copied, 0);
    EXPECT_EQ(ZpFileService::readSync(gone).media, data.media);
}

TEST_F(ZpFileWriterTest, FailedWriteWhileCopyingLeavesTheOldDocument)
{
    ZpFileData data(Json{{"v", 1}}, "service");
    // Noise does not shrink, so the container stays above 512 KiB and is sure to hit the 256 KiB
    // limit set below.
    data.images.insert("images/big.jpg", noise(512 * 1024));
    const QString target = path("Keep.zps");
    ZpFileWriter::write(target, data);
    const QByteArray old = readFile(target);

    // The picture is copied, and the copy runs into the file size limit; works as root too.
    data.payload["v"] = 2;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // writer can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString failedPath;
    try {
        ZpFileWriter::write(target, data);
    } catch (const DocumentError& e) {
        failedPath = e.path();
    }
    // Limit and handler belong to the whole process, so they are put back before the checks;
    // otherwise later tests would run under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // The path stays empty if nothing was thrown, so this also proves that the save failed.
    EXPECT_EQ(failedPath, target);
    EXPECT_EQ(readFile(target), old);
    // The document must be the only file left, with no partly written one beside it.
    EXPECT_EQ(folderContents(), QStringList({"Keep.zps"}));
}

} // namespace
} // namespace orbek
