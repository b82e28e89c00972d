/*
 * Checks that saving, loading, embedding and extracting keep a document's bytes, entry names and
 * references, and that a failed operation leaves the old files as they were. The helpers build and
 * list archives with libzip directly, so a mistake shared by the service's reader and writer
 * cannot hide itself. Small Json builders put picture references where the service looks for them,
 * and the fixture gives each test its own folder. The full cycle is embed, write, read, extract,
 * resolve, where each step works on what the one before it produced.
 */
#include "orbek/services/zp_file_service.h"

#include "support/full_folder.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <stdexcept>

namespace orbek {
namespace {

using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// --- archive helpers (independent of the code under test) ------------------------------------

void require(bool ok, const char* what)
{
    // Throws rather than using a fatal gtest assertion, because those only compile in functions
    // that return void and the helpers below return values. GoogleTest reports the exception as a
    // failure of the running test.
    if (!ok)
        throw std::runtime_error(what);
}

// The tests fill this by position as {name, bytes, stored}, so the order of the fields matters.
struct NewEntry
{
    QString name; // ending in "/" makes a directory entry
    QByteArray bytes;
    // Keeps the bytes uncompressed, so that a test can find and change them inside the finished
    // archive. When false, libzip picks the method.
    bool stored = false;
};

// Builds the archive in memory: libzip writes it into a buffer source when the archive is closed,
// and the buffer is then read back piece by piece.
QByteArray makeZip(const std::vector<NewEntry>& wanted)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    require(za != nullptr, "zip_open_from_source");
    // Closing the archive gives up its reference to the buffer. This extra reference keeps the
    // buffer alive for the reading below, and zip_source_free releases it at the end.
    zip_source_keep(buffer);
    for (const NewEntry& e : wanted) {
        const QByteArray name = e.name.toUtf8();
        // A directory entry has no data, so bytes given with such a name are ignored.
        if (e.name.endsWith('/')) {
            require(zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8) >= 0, "zip_dir_add");
            continue;
        }
        // The final 0 tells libzip not to free the bytes. It reads them only in zip_close, so they
        // have to stay alive until then; they belong to `wanted`, which outlives the call.
        zip_source_t* src = zip_source_buffer(za, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
        require(index >= 0, "zip_file_add");
        if (e.stored)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    require(zip_close(za) == 0, "zip_close");
    // The finished archive now sits in the buffer, which must be opened as a source before it can
    // be read.
    require(zip_source_open(buffer) == 0, "zip_source_open");
    QByteArray out;
    char chunk[4096];
    zip_int64_t n = 0;
    // Only n bytes are appended, since the last piece is usually short: an archive of 5000 bytes
    // arrives as 4096 and then 904.
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        out.append(chunk, n);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

// What listZip learns about one entry. Name and bytes are copies, so they stay valid after the
// archive is discarded.
struct EntryInfo
{
    QString name;
    // libzip's number for the compression method, compared with ZIP_CM_DEFLATE in the layout test.
    int method;
    time_t mtime;
    QByteArray bytes;
};

// Returns the entries in the order the archive lists them, so callers can check the layout as well
// as the contents. It throws if the bytes do not open as an archive.
std::vector<EntryInfo> listZip(const QByteArray& archive)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source refers to the caller's bytes without copying them, so `archive` must live until
    // zip_discard.
    zip_source_t* src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    // ZIP_CHECKCONS asks libzip for stricter consistency checks on opening, so a test that lists a
    // saved document checks its structure too.
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    require(za != nullptr, "not a valid archive");
    std::vector<EntryInfo> result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        require(zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0, "zip_stat_index");
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* file = zip_fopen_index(za, zip_uint64_t(i), 0);
        require(file != nullptr, "zip_fopen_index");
        // The buffer has the size the archive states, and a read that returns fewer bytes throws
        // instead of leaving zeros at the end.
        require(zip_fread(file, bytes.data(), st.size) == zip_int64_t(st.size), "zip_fread");
        zip_fclose(file);
        result.push_back({QString::fromUtf8(st.name), st.comp_method, st.mtime, bytes});
    }
    // Closes without writing anything and releases the source along with the archive.
    zip_discard(za);
    return result;
}

// Keeps the archive's order, so comparing the result with a list also checks the order of the
// entries.
QStringList entryNames(const QByteArray& archive)
{
    QStringList names;
    for (const EntryInfo& e : listZip(archive))
        names << e.name;
    return names;
}

// Returns the first entry with this name. A missing one throws, because an empty result would look
// like an entry without bytes.
QByteArray entry(const QByteArray& archive, const QString& name)
{
    for (const EntryInfo& e : listZip(archive)) {
        if (e.name == name)
            return e.bytes;
    }
    throw std::runtime_error("no entry " + name.toStdString());
}

// Works out the expected key apart from the service: the prefix, the first 12 hex digits of the
// MD5 of the bytes, then the extension. With "images/" and ".png" that makes 7 + 12 + 4 = 23
// characters.
QString keyOf(const QString& prefix, const QByteArray& bytes, const QString& ext)
{
    return prefix + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(12) + ext;
}

// Bytes that deflate cannot shrink.
QByteArray noise(qsizetype size)
{
    // Joins SHA-512 digests of the texts "0", "1", "2" and so on, 64 bytes at a time, then cuts to
    // size; 4096 bytes take exactly 64 digests. Nothing here is random, so the same size gives the
    // same bytes in every run.
    QByteArray out;
    for (int i = 0; out.size() < size; ++i)
        out += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha512);
    return out.left(size);
}

std::string str(const QString& s)
{
    return s.toStdString();
}

// A payload with one folder, one item and the given slides.
Json deck(Json slides, Json itemBackground = nullptr)
{
    // backgroundPath is written even when it is null. Tests that leave the argument out therefore
    // also check that a null reference is passed over and not refused as a wrong type.
    Json item = {{"title", "Item"}, {"backgroundPath", itemBackground}, {"slides", std::move(slides)}};
    // Json::array is spelled out because a bare brace list may be taken for an object or for a
    // single wrapped value.
    return Json{{"keynotes", Json::array({Json{{"name", "Folder"}, {"items", Json::array({item})}}})}};
}

// Makes a slide with one image element. Unlike deck, it leaves backgroundPath out when it is null,
// so slides without that key are covered as well.
Json slide(Json imagePath, Json background = nullptr)
{
    Json s = {{"elements", Json::array({Json{{"type", "image"}, {"imagePath", std::move(imagePath)}}})}};
    if (!background.is_null())
        s["backgroundPath"] = std::move(background);
    return s;
}

// Reaches into the one folder and one item that deck builds, and returns a live reference into the
// payload. Use it only on payloads of that shape and with i below the number of slides: indexing a
// Json that is not const can add members instead of failing.
Json& slideAt(Json& payload, int i)
{
    return payload["keynotes"][0]["items"][0]["slides"][i];
}

// The shape of a theme with one picture. It serves as the configuration part and also as the
// payload of a configuration document.
Json theme(Json imagePath)
{
    return Json{{"artboardTheme", {{"elements", Json::array({Json{{"imagePath", std::move(imagePath)}}})}}}};
}

// GoogleTest makes a new fixture object for each test, so every test starts with an empty folder
// that is removed afterwards. Several tests compare whole folder listings and depend on that.
class ZpFileServiceTest : public ::testing::Test
{
protected:
    // Only builds the name; nothing is created on disk.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes a file under the temporary folder and returns its path.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString p = path(name);
        writeFile(p, bytes);
        return p;
    }

    QStringList folderContents(const QString& folder) const
    {
        // Hidden and System bring in dot files and dangling links, so a leftover temporary file
        // cannot go unnoticed. Sorting by name lets the result be compared with a fixed list.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    QTemporaryDir dir;
};

// --- round trip ------------------------------------------------------------------------------

TEST_F(ZpFileServiceTest, WriteThenReadKeepsEveryPart)
{
    // The payload mixes keys out of alphabetical order, an integer beside a floating-point number,
    // and non-ASCII text, which are the things a careless JSON round trip changes.
    ZpFileData data(Json::parse(R"({"zeta":1,"alpha":28,"beta":28.0,"text":"Grüße ✝","list":[{"b":1,"a":2}]})"),
                    "service", Json{{"theme", "dark"}, {"size", 12.5}});
    data.images.insert("images/aaaaaaaaaaaa.png", "png bytes");
    data.images.insert("images/000000000000.jpg", "jpg bytes");
    data.media.insert("media/bbbbbbbbbbbb.mp4", QByteArray(5000, 'v'));
    // A name under neither images/ nor media/ must survive as well, or saving would drop parts
    // written by another program.
    data.otherEntries.insert("extras/future.json", "{\"later\":true}");

    const QString target = path("Sunday.zps");
    ZpFileService::writeSync(target, data);
    const ZpFileData back = ZpFileService::readSync(target);

    EXPECT_EQ(back.type, "service");
    // Byte-exact text: key order and 28 vs 28.0 both survive.
    EXPECT_EQ(back.payload.dump(), data.payload.dump());
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(back.config.has_value());
    EXPECT_EQ(back.config->dump(), data.config->dump());
    EXPECT_EQ(back.images, data.images);
    EXPECT_EQ(back.media, data.media);
    EXPECT_EQ(back.otherEntries, data.otherEntries);
}

// Pins the text of the manifest and the payload down to the character, since other readers of the
// format see these entries as they are.
TEST_F(ZpFileServiceTest, TextEntriesHaveTheirExactForm)
{
    const ZpFileData data(Json{{"title", "Grüße"}, {"n", 28.0}, {"empty", Json::object()}}, "note");
    const QByteArray archive = ZpFileService::encode(data);

    const QString manifest = QString::fromUtf8(entry(archive, "manifest.json"));
    // The raw string needs the `re` delimiter because the pattern itself contains a closing
    // bracket followed by a quote. The ^ and $ make sure that no further manifest fields slip in.
    const QRegularExpression form(
        R"re(^\{"type":"note","version":2,"createdAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})","app":"Zephane Orbek"\}$)re");
    const auto match = form.match(manifest);
    ASSERT_TRUE(match.hasMatch()) << manifest.toStdString();
    // The text carries no zone, so it is parsed as local time and compared with the local clock.
    // Five seconds either way leave room for a slow run.
    const QDateTime createdAt = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
    EXPECT_LE(qAbs(createdAt.secsTo(QDateTime::currentDateTime())), 5);

    // Two-space indentation, a blank after colons, non-ASCII as is.
    EXPECT_EQ(entry(archive, "note.json"), "{\n  \"title\": \"Grüße\",\n  \"n\": 28.0,\n  \"empty\": {}\n}");
}

TEST_F(ZpFileServiceTest, EntryLayoutIsStableAcrossSaves)
{
    // An archive from elsewhere: scrambled order, directory entries and a part this version does not know.
    const QByteArray random = noise(4096);
    // The random part does not shrink under deflate, which matters for the check of the
    // compression method below.
    const QByteArray original = makeZip({
        {"images/", {}},
        {"media/clip.mp4", "clip"},
        {"extras/", {}},
        {"extras/data.bin", random},
        {"service.json", R"({"b":1,"a":2.0})"},
        {"images/pic.png", "pic"},
        {"manifest.json", R"({"type":"service"})"},
        {"config.json", R"({"c":true})"},
    });
    const QString target = file("Imported.zps", original);

    const QDateTime before = QDateTime::currentDateTime();
    // The first save brings the foreign archive into the service's own layout, and the second
    // starts from that layout. Both must give the same order, or the entries would move about from
    // one save to the next.
    ZpFileService::writeSync(target, ZpFileService::readSync(target));
    const QByteArray first = readFile(target);
    ZpFileService::writeSync(target, ZpFileService::readSync(target));
    const QByteArray second = readFile(target);
    const QDateTime after = QDateTime::currentDateTime();

    // Manifest, payload and configuration come first, then pictures, media and unknown parts. The
    // directory entries images/ and extras/ are gone.
    const QStringList expected = {"manifest.json",  "service.json",   "config.json",
                                  "images/pic.png", "media/clip.mp4", "extras/data.bin"};
    EXPECT_EQ(entryNames(first), expected);
    EXPECT_EQ(entryNames(second), expected);
    // The method is checked on extras/data.bin too, so an entry that gains nothing from deflate is
    // still written deflated.
    for (const EntryInfo& e : listZip(second)) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
        // DOS times have a two-second grain.
        EXPECT_GE(e.mtime, before.toSecsSinceEpoch() - 2);
        // The entries carry the time of the save, not the time of the archive they were read from.
        EXPECT_LE(e.mtime, after.toSecsSinceEpoch() + 2);
    }
    EXPECT_EQ(entry(second, "extras/data.bin"), random);
    // The compact source text comes back indented, with b still before a and 2.0 still a
    // floating-point number.
    EXPECT_EQ(entry(second, "service.json"), "{\n  \"b\": 1,\n  \"a\": 2.0\n}");
}

// The type picks the name of the payload entry. A type the service does not know falls back to
// service.json, while its own name is kept in the manifest and comes back on reading.
TEST_F(ZpFileServiceTest, PayloadEntryFollowsType)
{
    struct Case
    {
        QString type;
        QStringList entries;
    };
    const Case cases[] = {
        {"service", {"manifest.json", "service.json", "config.json"}},
        {"note", {"manifest.json", "note.json", "config.json"}},
        // A configuration document passes the same object as payload and config: written once.
        {"config", {"manifest.json", "config.json"}},
        {"future-kind", {"manifest.json", "service.json", "config.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.type));
        const Json body = {{"artboardTheme", {{"name", "Plain"}}}};
        // The extension is .zpc in each case, so the type read back can only come from the
        // manifest.
        const QString target = path("doc-" + c.type + ".zpc");
        ZpFileService::writeSync(target, ZpFileData(body, c.type, body));

        EXPECT_EQ(entryNames(readFile(target)), c.entries);
        const ZpFileData back = ZpFileService::readSync(target);
        EXPECT_EQ(back.type, c.type);
        EXPECT_EQ(back.payload, body);
        // A configuration document's config.json is its payload, not read a second time.
        EXPECT_EQ(back.config.has_value(), c.type != "config");
    }
}

// For an archive the manifest's type decides which entry is the payload, while isNotesFile answers
// from the extension. Both documents therefore count as notes files although their types differ.
TEST_F(ZpFileServiceTest, NotesDocumentReadsTheSameUnderEitherType)
{
    const Json payload = {{"notes", "Welcome"}};
    const QString asNote = file("a.zpn", makeZip({{"manifest.json", R"({"type":"note"})"},
                                                  {"note.json", QByteArray::fromStdString(payload.dump())}}));
    const QString asService = file("b.zpn", makeZip({{"manifest.json", R"({"type":"service"})"},
                                                     {"service.json", QByteArray::fromStdString(payload.dump())}}));
    EXPECT_EQ(ZpFileService::readSync(asNote).payload, payload);
    EXPECT_EQ(ZpFileService::readSync(asService).payload, payload);
    EXPECT_TRUE(ZpFileService::isNotesFile(asNote));
    EXPECT_TRUE(ZpFileService::isNotesFile(asService));
}

// A missing manifest is not an error: the type defaults to service, so service.json is read as the
// payload.
TEST_F(ZpFileServiceTest, ContainerWithoutManifestIsAService)
{
    const QString target = file("bare.zps", makeZip({{"service.json", R"({"x":1})"}}));
    const ZpFileData data = ZpFileService::readSync(target);
    EXPECT_EQ(data.type, "service");
    EXPECT_EQ(data.payload, (Json{{"x", 1}}));
    EXPECT_FALSE(data.config.has_value());

    // A null type counts as absent.
    const QString nullType =
        file("null.zps", makeZip({{"manifest.json", R"({"type":null})"}, {"service.json", R"({"x":2})"}}));
    EXPECT_EQ(ZpFileService::readSync(nullType).type, "service");
}

TEST_F(ZpFileServiceTest, CarriedEntryNeverShadowsThePayload)
{
    // A service document that also holds an old note.json keeps it as an unknown part ...
    const QString target = file("x.zpn", makeZip({{"manifest.json", R"({"type":"service"})"},
                                                  {"service.json", R"({"current":true})"},
                                                  {"note.json", R"({"stale":true})"}}));
    // With type service the payload is service.json, which leaves note.json without a role, so it
    // lands in otherEntries.
    ZpFileData data = ZpFileService::readSync(target);
    EXPECT_EQ(data.otherEntries.names(), QStringList({"note.json"}));

    // ... but once saved as a note, the payload is what lands in note.json.
    data.type = "note";
    ZpFileService::writeSync(target, data);
    EXPECT_EQ(entryNames(readFile(target)), QStringList({"manifest.json", "note.json"}));
    // Only one note.json was written and it holds the current payload; the stale carried entry
    // gives way to it.
    EXPECT_EQ(ZpFileService::readSync(target).payload, (Json{{"current", true}}));
}

// --- read failures ---------------------------------------------------------------------------

TEST_F(ZpFileServiceTest, MissingFileIsNotFound)
{
    const QString missing = path("nowhere.zps");
    try {
        ZpFileService::readSync(missing);
        FAIL() << "expected DocumentError";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.message(), "File not found");
        EXPECT_EQ(e.path(), missing);
        EXPECT_EQ(e.userMessage(), "This file doesn't exist.");
    }
    // Opening for reading must not create the file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(ZpFileServiceTest, UnreadableDocumentsFailWithAReason)
{
    const QByteArray good = makeZip({{"manifest.json", R"({"type":"service"})"}, {"service.json", R"({"a":1})"}});
    // Stored uncompressed, so the digits stand in the archive as plain text and the replacement
    // below finds them.
    QByteArray badCrc = makeZip({{"service.json", R"({"value": 12345})", true}});
    // Both texts have five characters, so sizes and offsets stay right and only the checksum no
    // longer matches.
    badCrc.replace("12345", "54321");

    struct Case
    {
        const char* name;
        QString fileName;
        QByteArray bytes;
        const char* message;
    };
    // The first two bytes choose the reader, not the extension. A file holding just "PK" is
    // treated as an archive and fails as damaged, while a lone "P" goes the legacy way and fails
    // as JSON.
    const Case cases[] = {
        {"two bytes PK", "a.zps", "PK", "Damaged document archive"},
        {"garbage after PK", "a.zps", "PK\x03\x04 this is no archive at all", "Damaged document archive"},
        {"truncated", "a.zps", good.left(good.size() / 2), "Damaged document archive"},
        {"checksum mismatch", "a.zps", badCrc, "Damaged document archive"},
        {"payload not an object", "a.zps", makeZip({{"service.json", "[1,2]"}}),
         "service.json does not hold a JSON object"},
        {"payload not JSON", "a.zps", makeZip({{"service.json", "{oops"}}), "Invalid JSON in service.json"},
        {"payload not UTF-8", "a.zps", makeZip({{"service.json", "{\"a\":\"\xff\xfe\"}"}}),
         "Invalid JSON in service.json"},
        {"payload entry missing", "a.zpn", makeZip({{"manifest.json", R"({"type":"note"})"}, {"service.json", "{}"}}),
         "Document has no note.json"},
        {"no entries at all", "a.zps", makeZip({{"images/", {}}}), "Document has no service.json"},
        {"manifest type not text", "a.zps", makeZip({{"manifest.json", R"({"type":2})"}, {"service.json", "{}"}}),
         "not text"},
        {"manifest not JSON", "a.zps", makeZip({{"manifest.json", "type=service"}, {"service.json", "{}"}}),
         "Invalid JSON in manifest.json"},
        {"config part not an object", "a.zps", makeZip({{"service.json", "{}"}, {"config.json", "\"dark\""}}),
         "config.json does not hold a JSON object"},
        {"legacy empty file", "a.zp_service", "", "Invalid JSON"},
        {"legacy one byte", "a.zp_service", "P", "Invalid JSON"},
        {"legacy not UTF-8", "a.zp_service", "{\"a\":\"\xc3\x28\"}", "Invalid JSON"},
        {"legacy not JSON", "a.zp_notes", "title: Sunday", "Invalid JSON"},
        {"legacy not an object", "a.zp_service", "[{\"a\":1}]", "does not hold a JSON object"},
        {"legacy themeSettings not an object", "a.zp_service", R"({"themeSettings":[1]})",
         "themeSettings in a.zp_service is not a JSON object"},
        {"legacy themeSettings null", "a.zp_service", R"({"themeSettings":null})", "themeSettings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the listing at the end can hold nothing but the document
        // itself.
        QTemporaryDir folder;
        const QString target = folder.filePath(c.fileName);
        writeFile(target, c.bytes);
        try {
            ZpFileService::readSync(target);
            ADD_FAILURE() << "expected DocumentError";
        } catch (const DocumentError& e) {
            // Only a part of the message is compared, because the service may add the parser's own
            // words to it.
            EXPECT_THAT(e.message().toStdString(), HasSubstr(c.message));
            EXPECT_EQ(e.path(), target);
            // The parser's words and the path are for the log; the user reads a plain sentence.
            EXPECT_EQ(e.userMessage(), "This file is damaged and can't be opened.");
        }
        // A failed read leaves no unpacked or temporary file beside the document.
        EXPECT_EQ(folderContents(folder.path()), QStringList({c.fileName}));
    }
}

// --- legacy documents ------------------------------------------------------------------------

TEST_F(ZpFileServiceTest, LegacyFileBecomesThePayload)
{
    const QByteArray text = R"({"title":"Easter","themeSettings":{"font":"Serif","size":28.0},"keynotes":[]})";
    const ZpFileData data = ZpFileService::readSync(file("Easter.zp_service", text));

    EXPECT_EQ(data.type, "service");
    // themeSettings is copied into the configuration, not moved: the payload still equals the
    // whole legacy text.
    EXPECT_EQ(data.payload.dump(), Json::parse(text).dump());
    ASSERT_TRUE(data.config.has_value());
    EXPECT_EQ(data.config->dump(), R"({"font":"Serif","size":28.0})");
    EXPECT_TRUE(data.images.isEmpty());
    EXPECT_TRUE(data.media.isEmpty());

    // Without themeSettings there is no configuration part.
    EXPECT_FALSE(ZpFileService::readSync(file("Plain.zp_service", R"({"a":1})")).config.has_value());
}

// The content "{}" does not begin with PK, so each file is read as a legacy document, even h.zps.
// The extension then gives the type regardless of case, and anything that is neither notes nor
// configuration, such as f.json or the bare name g, becomes a service.
TEST_F(ZpFileServiceTest, LegacyTypeFollowsExtension)
{
    const std::pair<QString, QString> cases[] = {
        {"a.zp_service", "service"}, {"b.zp_notes", "note"}, {"c.ZP_NOTES", "note"}, {"d.zpn", "note"},
        {"e.zpc", "config"},         {"f.json", "service"},  {"g", "service"},       {"h.zps", "service"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(str(name));
        EXPECT_EQ(ZpFileService::readSync(file(name, "{}")).type, type);
    }
}

// --- write failures --------------------------------------------------------------------------

TEST_F(ZpFileServiceTest, FailedEncodingLeavesTheOldDocument)
{
    const QString target = path("Keep.zps");
    ZpFileService::writeSync(target, ZpFileData(Json{{"v", 1}}, "service"));
    // Kept to compare bytes later; comparing parsed documents would miss a rewrite with the same
    // content.
    const QByteArray old = readFile(target);

    // Text that is not UTF-8 cannot be written as JSON.
    EXPECT_THROW(ZpFileService::writeSync(target, ZpFileData(Json{{"v", "\xff"}}, "service")), DocumentError);
    // Neither can a payload that would not read back as a document.
    EXPECT_THROW(ZpFileService::writeSync(target, ZpFileData(Json::array({1}), "service")), DocumentError);
    // The same rule holds for the configuration part: 3 is valid JSON but not an object.
    EXPECT_THROW(ZpFileService::writeSync(target, ZpFileData(Json::object(), "service", Json(3))), DocumentError);

    EXPECT_EQ(readFile(target), old);
    // No half-written temporary file stays behind either.
    EXPECT_EQ(folderContents(dir.path()), QStringList({"Keep.zps"}));
}

// On a full disk a save fails with the system's reason and the old document stays byte for byte:
// a small document (under the 16 KiB write buffer) as much as a large one.
TEST_F(ZpFileServiceTest, FullDiskLeavesTheOldDocumentAndSaysWhy)
{
    for (const int pictureBytes : {0, 300 * 1024}) {
        SCOPED_TRACE(pictureBytes);
        // A new folder for each size, so the second round starts with free space again.
        test::FullFolder full;
        const QString target = full.filePath("Keep.zps");
        ZpFileData old(Json{{"title", "Sunday"}, {"v", 1}}, "service");
        // Noise keeps its size in the archive. A picture of repeated bytes would shrink and put
        // the large case below the buffer size.
        if (pictureBytes > 0)
            old.images.insert("images/old.bmp", noise(pictureBytes));
        ZpFileService::writeSync(target, old);
        const QByteArray oldBytes = readFile(target);
        // Makes sure each round tests the size it is meant to: without a picture the document is
        // under 16 KiB, with 300 KiB of noise it is above.
        ASSERT_EQ(oldBytes.size() < 16 * 1024, pictureBytes == 0);

        ZpFileData next = old;
        next.payload["v"] = 2;
        next.payload["notes"] = std::string(2000, 'n');
        // The folder is filled only now, because the first save needs room to create the old
        // document.
        full.fill();
        try {
            ZpFileService::writeSync(target, next);
            ADD_FAILURE() << "the save passed for a success";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.path(), target);
            EXPECT_THAT(e.message().toStdString(), HasSubstr(full.expectedReason().toStdString()));
            // Here the user is told the system's reason as a sentence, since freeing space is
            // something they can do; damaged files get a fixed text instead.
            EXPECT_EQ(e.userMessage(), full.expectedReason() + ".");
        }
        full.release();

        EXPECT_EQ(readFile(target), oldBytes);
        EXPECT_EQ(folderContents(full.path()), QStringList({"Keep.zps"}));
    }
}

// An existing target is kept on extraction, so an empty or cut-off file left by a failed attempt
// would be taken for the picture from then on.
TEST_F(ZpFileServiceTest, PicturesAreNotExtractedEmptyOnAFullDisk)
{
    test::FullFolder full;
    const QByteArray picture = noise(8 * 1024);
    full.fill();
    try {
        ZpFileService::extractImageToTemp("images/a.png", picture, full.path());
        ADD_FAILURE() << "the extraction passed for a success";
    } catch (const DocumentError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr(full.expectedReason().toStdString()));
    }
    full.release();
    // Nothing is left that a later load would take for the extracted picture.
    EXPECT_FALSE(QFileInfo::exists(full.filePath("images_a.png")));
    // The same call works once there is room, which also shows that the failed attempt did not
    // block the name.
    EXPECT_EQ(ZpFileService::extractImageToTemp("images/a.png", picture, full.path()), full.filePath("images_a.png"));
    EXPECT_EQ(readFile(full.filePath("images_a.png")), picture);
}

TEST_F(ZpFileServiceTest, WriteFailsWhereNoFileCanBe)
{
    const ZpFileData data(Json::object(), "service");
    const QString notAFolder = file("plain.txt", "text");
    const QString folder = path("folder.zps");
    ASSERT_TRUE(QDir().mkpath(folder));

    // Three different obstacles: the parent folder is missing, the parent is a plain file, and the
    // target itself is a folder.
    const QString targets[] = {path("missing/Doc.zps"), notAFolder + "/Doc.zps", folder};
    for (const QString& target : targets) {
        SCOPED_TRACE(str(target));
        try {
            ZpFileService::writeSync(target, data);
            ADD_FAILURE() << "expected DocumentError";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.path(), target);
        }
    }
    // Saving does not create missing parent folders, and the obstacles below keep their kind and
    // content.
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_EQ(readFile(notAFolder), "text");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(folderContents(folder), QStringList());
}

// --- embedding -------------------------------------------------------------------------------

TEST_F(ZpFileServiceTest, PictureUsedInManyPlacesIsStoredOnce)
{
    const QByteArray pic = "\x89PNG picture";
    const QString picPath = file("pictures/cross.png", pic);
    const QString key = keyOf("images/", pic, ".png");

    // The same file is named in five places: a slide element, a slide background, the item
    // background, a pre-roll slide and the theme of the configuration. All five must end up with
    // one key.
    Json payload = deck(Json::array({slide(str(picPath)), slide(nullptr, str(picPath))}), str(picPath));
    payload["preRollSlides"] = Json::array({slide(str(picPath))});
    ZpFileData data(payload, "service", theme(str(picPath)));
    ZpFileService::embedAllImages(data);

    // Keys come from the content, so the five references add a single entry.
    EXPECT_EQ(data.images.names(), QStringList({key}));
    EXPECT_EQ(*data.images.find(key), pic);
    EXPECT_TRUE(data.media.isEmpty());
    EXPECT_EQ(slideAt(data.payload, 0)["elements"][0]["imagePath"], str(key));
    EXPECT_EQ(slideAt(data.payload, 1)["backgroundPath"], str(key));
    EXPECT_EQ((*data.config)["artboardTheme"]["elements"][0]["imagePath"], str(key));
    // The item's own background and the pre-roll slides travel with the document too.
    EXPECT_EQ(data.payload["keynotes"][0]["items"][0]["backgroundPath"], str(key));
    EXPECT_EQ(data.payload["preRollSlides"][0]["elements"][0]["imagePath"], str(key));
}

TEST_F(ZpFileServiceTest, ItemBackgroundVideoIsEmbeddedAsMedia)
{
    const QByteArray clip = "not really a video";
    const QString clipPath = file("media/loop.MP4", clip);
    const QString notMedia = file("notes/readme.txt", "text");
    ZpFileData data(deck(Json::array({slide(nullptr)}), str(clipPath)), "service");
    // A copy, not a reference: push_back below may move the array's storage while the new item is
    // being added.
    Json second = data.payload["keynotes"][0]["items"][0];
    second["backgroundPath"] = str(notMedia);
    data.payload["keynotes"][0]["items"].push_back(second);
    ZpFileService::embedAllImages(data);

    // The key has .mp4 although the file is called loop.MP4, because the extension is lowered
    // first.
    const QString key = keyOf("media/", clip, ".mp4");
    EXPECT_EQ(data.media.names(), QStringList({key}));
    EXPECT_EQ(data.payload["keynotes"][0]["items"][0]["backgroundPath"], str(key));
    // Only picture and media files are embedded; anything else keeps its path.
    EXPECT_EQ(data.payload["keynotes"][0]["items"][1]["backgroundPath"], str(notMedia));
}

TEST_F(ZpFileServiceTest, KeyComesFromBytesAndLowerCaseExtension)
{
    const QByteArray bytes = "same bytes";
    const QByteArray clip = "video bytes";
    const QByteArray song = "audio bytes";
    // UPPER.PNG and lower.png hold the same bytes and share one key once the extension is lowered.
    // other.jpg holds them too, but its extension makes a second key, so three files give two
    // pictures.
    const Json slides = Json::array({
        slide(str(file("UPPER.PNG", bytes)), str(file("lower.png", bytes))),
        slide(str(file("other.jpg", bytes))),
        slide(str(file("Clip.MP4", clip)), str(file("song.mp3", song))),
    });
    ZpFileData data(deck(slides), "service");
    ZpFileService::embedAllImages(data);

    const QString png = keyOf("images/", bytes, ".png");
    const QString jpg = keyOf("images/", bytes, ".jpg");
    const QString mp4 = keyOf("media/", clip, ".mp4");
    const QString mp3 = keyOf("media/", song, ".mp3");
    EXPECT_EQ(data.images.names(), QStringList({png, jpg}));
    EXPECT_EQ(data.media.names(), QStringList({mp4, mp3}));
    EXPECT_EQ(slideAt(data.payload, 0)["elements"][0]["imagePath"], str(png));
    EXPECT_EQ(slideAt(data.payload, 0)["backgroundPath"], str(png));
    EXPECT_EQ(slideAt(data.payload, 1)["elements"][0]["imagePath"], str(jpg));
    EXPECT_EQ(slideAt(data.payload, 2)["elements"][0]["imagePath"], str(mp4));
    // The sort of file picks the folder, not the place that refers to it: a sound used as a
    // background goes under media/.
    EXPECT_EQ(slideAt(data.payload, 2)["backgroundPath"], str(mp3));
}

TEST_F(ZpFileServiceTest, ThemePicturesAlwaysGoUnderImages)
{
    const QByteArray clip = "theme video";
    const QString clipPath = file("loop.MOV", clip);
    const Json payloadTheme = theme(str(clipPath));

    // A configuration document's own theme is walked too; other kinds leave the payload's theme alone.
    for (const QString type : {"config", "service"}) {
        SCOPED_TRACE(str(type));
        ZpFileData data(payloadTheme, type, theme(str(clipPath)));
        ZpFileService::embedAllImages(data);

        // From a slide, a video goes under media/. A reference in a theme puts it under images/
        // whatever its extension.
        const QString key = keyOf("images/", clip, ".mov");
        EXPECT_EQ(data.images.names(), QStringList({key}));
        EXPECT_TRUE(data.media.isEmpty());
        EXPECT_EQ((*data.config)["artboardTheme"]["elements"][0]["imagePath"], str(key));
        // In the config round both the payload and the configuration name the clip and share the
        // one key. In the service round the payload's theme keeps its file path.
        EXPECT_EQ(data.payload["artboardTheme"]["elements"][0]["imagePath"], str(type == "config" ? key : clipPath));
    }
}

TEST_F(ZpFileServiceTest, ReferencesThatAreNotEmbeddableStayAsTheyAre)
{
    // A folder with a picture's extension, to show that the extension alone is not enough.
    ASSERT_TRUE(QDir().mkpath(path("folder.png")));
    const QString values[] = {
        "",
        "images/abcdef012345.png",    // already embedded
        "media/abcdef012345.mp4",     // already embedded
        path("missing.png"),          // no file there
        path("folder.png"),           // not a regular file
        file("notes.txt", "text"),    // neither picture nor media
        file("passwd", "root:x:0:0"), // no extension at all
        file(".png", "hidden"),       // a hidden name has no extension
        file("trailing.", "dot"),
        "relative/picture.png",
    };
    for (const QString& value : values) {
        SCOPED_TRACE(str(value));
        // Each value is placed as slide picture, slide background and theme picture, so one pass
        // tries the three kinds of reference.
        ZpFileData data(deck(Json::array({slide(str(value), str(value))})), "service", theme(str(value)));
        const Json before = data.payload;
        const Json configBefore = *data.config;
        ZpFileService::embedAllImages(data);
        EXPECT_EQ(data.payload, before);
        EXPECT_EQ(*data.config, configBefore);
        EXPECT_TRUE(data.images.isEmpty());
        EXPECT_TRUE(data.media.isEmpty());
        // embedFile hands back the reference it was given when it stores nothing, so a caller can
        // assign the result without checking.
        EXPECT_EQ(ZpFileService::embedFile(data, value), value);
        EXPECT_TRUE(data.images.isEmpty());
    }
}

// A list of the wrong shape is not an error. The walk passes over it and leaves the payload as it
// is, unlike a reference of the wrong type, which fails the embedding.
TEST_F(ZpFileServiceTest, MalformedListsAreSkipped)
{
    const QString pic = file("p.png", "pic");
    const Json payloads[] = {
        Json{{"keynotes", nullptr}},
        Json{{"keynotes", "not a list"}},
        Json{{"keynotes", Json::array({1, "x", Json{{"items", nullptr}}})}},
        Json{{"keynotes", Json::array({Json{{"items", Json::array({Json{{"slides", Json::array({7})}}})}}})}},
        deck(Json::array({Json{{"elements", Json::array({"x", nullptr})}}, Json{{"elements", 3}}})),
        Json{{"artboardTheme", "plain"}},
    };
    for (const Json& payload : payloads) {
        SCOPED_TRACE(payload.dump());
        // The type is config so that the payload's own artboardTheme is walked as well; the last
        // payload needs that.
        ZpFileData data(payload, "config", Json{{"artboardTheme", {{"elements", nullptr}}}});
        ZpFileService::embedAllImages(data);
        EXPECT_EQ(data.payload, payload);
        EXPECT_TRUE(data.images.isEmpty());
    }
    // A list member that is not an object does not stop the walk over the others.
    ZpFileData mixed(deck(Json::array({5, slide(str(pic))})), "service");
    ZpFileService::embedAllImages(mixed);
    // The picture behind the number 5 was still found.
    EXPECT_EQ(mixed.images.size(), 1u);
}

TEST_F(ZpFileServiceTest, ReferenceOfAnotherTypeFailsTheWholeEmbedding)
{
    const QString pic = file("first.png", "first picture");
    // Null is not among these, because it counts as having no reference.
    const Json bad[] = {5, true, Json::array({"x"}), Json{{"path", "x"}}};
    for (const Json& value : bad) {
        SCOPED_TRACE(value.dump());
        // The good reference comes first: the failure must not leave it half done.
        ZpFileData data(deck(Json::array({slide(str(pic)), slide(value)})), "service");
        // Taken after construction and before the call, to prove that the payload does not change
        // when embedding throws.
        const Json before = data.payload;
        EXPECT_THROW(ZpFileService::embedAllImages(data), DocumentError);
        // The first slide must still hold its file path and not a key whose picture was never
        // kept.
        EXPECT_EQ(data.payload, before);
        EXPECT_TRUE(data.images.isEmpty());

        // A slide background follows the same rule as an element's picture.
        ZpFileData background(deck(Json::array({slide(nullptr, value)})), "service");
        EXPECT_THROW(ZpFileService::embedAllImages(background), DocumentError);
    }
}

TEST_F(ZpFileServiceTest, FirstStoredBytesStayUnderTheirKey)
{
    const QByteArray bytes = "picture";
    const QString key = keyOf("images/", bytes, ".png");
    ZpFileData data(Json::object(), "service");
    // Bytes that do not match the key, which makes it visible whether embedding overwrites an
    // entry that is already there.
    data.images.insert(key, "kept");
    // The key is returned even though nothing new was stored, so the reference can still be
    // replaced.
    EXPECT_EQ(ZpFileService::embedImage(data, file("p.png", bytes)), key);
    EXPECT_EQ(data.images.size(), 1u);
    EXPECT_EQ(*data.images.find(key), "kept");
}

// --- extraction and resolution ---------------------------------------------------------------

TEST_F(ZpFileServiceTest, ExtractsEntriesAsFlatFiles)
{
    ZpFileData data(Json::object(), "service");
    data.images.insert("images/abc.png", "png");
    data.media.insert("media/def.mp4", "mp4");
    const QString folder = path("docs/.zp_temp"); // does not exist yet

    // Pictures and media share one folder. The slash in an entry name becomes an underscore, so
    // images/abc.png turns into images_abc.png and the prefix keeps the two kinds apart.
    const auto images = ZpFileService::extractAllImages(data, folder);
    const auto media = ZpFileService::extractAllMedia(data, folder);

    EXPECT_EQ(images, (ZpFileService::PathMap{{"images/abc.png", folder + "/images_abc.png"}}));
    EXPECT_EQ(media, (ZpFileService::PathMap{{"media/def.mp4", folder + "/media_def.mp4"}}));
    EXPECT_EQ(readFile(folder + "/images_abc.png"), "png");
    EXPECT_EQ(readFile(folder + "/media_def.mp4"), "mp4");
    EXPECT_EQ(folderContents(folder), QStringList({"images_abc.png", "media_def.mp4"}));
}

TEST_F(ZpFileServiceTest, HostileEntryNamesStayInsideTheFolder)
{
    const QString folder = path("a/b/.zp_temp");
    // Slashes and backslashes both become underscores and the dots stay, so a name has no
    // separator left to climb with: "images/../../evil.png" is one plain file called
    // "images_.._.._evil.png".
    const std::pair<QString, QString> cases[] = {
        {"images/../../evil.png", "images_.._.._evil.png"},
        {"images\\..\\..\\evil.png", "images_.._.._evil.png"},
        {"../evil.png", ".._evil.png"},
        {"/etc/evil.png", "_etc_evil.png"},
        {"..\\", ".._"},
        {"images/", "images_"},
    };
    for (const auto& [name, fileName] : cases) {
        SCOPED_TRACE(str(name));
        const QString target = ZpFileService::extractImageToTemp(name, "x", folder);
        EXPECT_EQ(target, folder + "/" + fileName);
        // The direct parent has to be the extraction folder itself, not some folder below or above
        // it.
        EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(folder).absoluteFilePath());
    }

    // Replacing separators does not help these. An empty name and "." mean the folder itself, ".."
    // means its parent, and a null character would cut the name short in a system call. It is
    // added as a QChar because a literal would end there.
    const QString refused[] = {"", ".", "..", QString("images/a") + QChar(0) + ".png"};
    for (const QString& name : refused) {
        SCOPED_TRACE(str(name));
        EXPECT_THROW(ZpFileService::extractImageToTemp(name, "x", folder), DocumentError);
    }
    // Without a folder the target would be a path at the root or in the working directory, so this
    // is refused too.
    EXPECT_THROW(ZpFileService::extractImageToTemp("images/a.png", "x", ""), DocumentError);

    // Nothing landed anywhere but the extraction folder.
    EXPECT_EQ(folderContents(path("a/b")), QStringList({".zp_temp"}));
    EXPECT_EQ(folderContents(path("a")), QStringList({"b"}));
    EXPECT_EQ(folderContents(dir.path()), QStringList({"a"}));
}

TEST_F(ZpFileServiceTest, ExistingTargetIsKeptAndStillMapped)
{
    const QString folder = path(".zp_temp");
    // Placed before the extraction under the very name that images/abc.png maps to.
    const QString existing = file(".zp_temp/images_abc.png", "older bytes");
    ZpFileData data(Json::object(), "service");
    data.images.insert("images/abc.png", "new bytes");
    data.images.insert("images/link.png", "through a link");
    // A planted link must not be followed to write outside the folder.
    ASSERT_TRUE(QFile::link(path("outside.png"), folder + "/images_link.png"));

    const auto paths = ZpFileService::extractAllImages(data, folder);

    // The entry appears in the map even though nothing was written, because references to it still
    // have to be resolved.
    EXPECT_EQ(paths.value("images/abc.png"), existing);
    EXPECT_EQ(readFile(existing), "older bytes");
    // The link points to a file that does not exist, so a check that follows links would call the
    // name free. The link itself has to count as an existing target.
    EXPECT_EQ(paths.value("images/link.png"), folder + "/images_link.png");
    EXPECT_FALSE(QFileInfo::exists(path("outside.png")));
}

TEST_F(ZpFileServiceTest, ExtractionWriteErrorsAreReported)
{
    // A plain file where a folder is needed: first as the parent of the extraction folder, then as
    // the extraction folder itself.
    const QString notAFolder = file("blocker", "file");
    EXPECT_THROW(ZpFileService::extractImageToTemp("images/a.png", "x", notAFolder + "/.zp_temp"), DocumentError);
    EXPECT_THROW(ZpFileService::extractImageToTemp("images/a.png", "x", notAFolder), DocumentError);
    EXPECT_EQ(readFile(notAFolder), "file");
}

TEST_F(ZpFileServiceTest, ResolutionReplacesOnlyMapKeys)
{
    // Resolution is a plain lookup, so made-up paths are enough and no files are needed.
    const ZpFileService::PathMap paths = {
        {"images/aaa.png", "/tmp/x/images_aaa.png"},
        {"media/bbb.mp4", "/tmp/x/media_bbb.mp4"},
    };
    // The first slide has two known keys. The second has an unknown key and an outside path, and
    // the third a number and an array; these stay as they are, without the error that embedding
    // raises for wrong types.
    const Json slides = Json::array({
        slide("images/aaa.png", "media/bbb.mp4"),
        slide("images/unknown.png", "/home/me/outside.png"),
        slide(42, Json::array({"images/aaa.png"})),
    });
    for (const QString type : {"service", "config"}) {
        SCOPED_TRACE(str(type));
        Json payload = deck(slides, "images/aaa.png");
        // Adds the theme beside the keynotes at the top of the payload, so one document holds
        // every place to be checked.
        payload.update(theme("images/aaa.png"));
        ZpFileData data(payload, type, theme("images/aaa.png"));
        ZpFileService::resolveImagePaths(data, paths);

        EXPECT_EQ(slideAt(data.payload, 0)["elements"][0]["imagePath"], "/tmp/x/images_aaa.png");
        EXPECT_EQ(slideAt(data.payload, 0)["backgroundPath"], "/tmp/x/media_bbb.mp4");
        EXPECT_EQ(slideAt(data.payload, 1), slides[1]);
        EXPECT_EQ(slideAt(data.payload, 2), slides[2]);
        EXPECT_EQ(data.payload["keynotes"][0]["items"][0]["backgroundPath"], "/tmp/x/images_aaa.png");
        EXPECT_EQ((*data.config)["artboardTheme"]["elements"][0]["imagePath"], "/tmp/x/images_aaa.png");
        // The same rule as in embedding: the payload's own theme is touched only in a
        // configuration document.
        EXPECT_EQ(data.payload["artboardTheme"]["elements"][0]["imagePath"],
                  type == "config" ? "/tmp/x/images_aaa.png" : "images/aaa.png");
    }
}

TEST_F(ZpFileServiceTest, SaveLoadSaveKeepsTheSameKeys)
{
    const QString picPath = file("in/photo.JPG", "photo");
    const QString clipPath = file("in/intro.webm", "intro");
    // Never created, so its reference has to pass through the whole cycle as an ordinary path.
    const QString missing = path("in/gone.png");
    ZpFileData data(deck(Json::array({slide(str(picPath), str(clipPath)), slide(str(missing))})), "service",
                    theme(str(picPath)));
    const QString doc = path("out/Service.zps");
    ASSERT_TRUE(QDir().mkpath(path("out")));

    // Save.
    ZpFileService::embedAllImages(data);
    ZpFileService::writeSync(doc, data);
    const QByteArray firstArchive = readFile(doc);

    // Load: extract into the document's folder and point the payload at the extracted files.
    ZpFileData loaded = ZpFileService::readSync(doc);
    const QString temp = path("out/.zp_temp");
    auto paths = ZpFileService::extractAllImages(loaded, temp);
    // Joined into one map, because a slide may refer to a picture and to media, as the first one
    // does here.
    paths.insert(ZpFileService::extractAllMedia(loaded, temp));
    ZpFileService::resolveImagePaths(loaded, paths);
    // The prefix is empty because the flat file name already carries it as "images_".
    EXPECT_EQ(slideAt(loaded.payload, 0)["elements"][0]["imagePath"],
              str(temp + "/images_" + keyOf("", "photo", ".jpg")));
    EXPECT_EQ(slideAt(loaded.payload, 1)["elements"][0]["imagePath"], str(missing));

    // Save again: the extracted files hash back to the keys they came from.
    ZpFileService::embedAllImages(loaded);
    // The extracted files hold the same bytes and a lower-case extension, so embedding finds the
    // same keys again. Without that, each load and save would rename the entries.
    EXPECT_EQ(loaded.payload, data.payload);
    EXPECT_EQ(loaded.config, data.config);
    ZpFileService::writeSync(doc, loaded);
    // Names are compared and not whole archives, since createdAt and the entry times differ
    // between two saves.
    EXPECT_EQ(entryNames(readFile(doc)), entryNames(firstArchive));
    EXPECT_EQ(entryNames(firstArchive),
              QStringList({"manifest.json", "service.json", "config.json", keyOf("images/", "photo", ".jpg"),
                           keyOf("media/", "intro", ".webm")}));
}

// --- file kinds ------------------------------------------------------------------------------

TEST(ZpFileKindsTest, ExtensionTests)
{
    struct Case
    {
        QString path;
        // The path with the new extension for a legacy document; empty where there is nothing to
        // migrate, including files that already have a new extension.
        std::optional<QString> migrated;
        // The expected answers of the three tests on the extension. A .zpc file is a Zephane file
        // but neither notes nor service.
        bool zephane, notes, service;
    };
    const Case cases[] = {
        {"/docs/Sunday.ZP_SERVICE", "/docs/Sunday.zps", true, false, true},
        {"/docs/Sunday.zp_service", "/docs/Sunday.zps", true, false, true},
        {"Retreat.v2.Zp_Notes", "Retreat.v2.zpn", true, true, false},
        {"/docs/Sunday.zps", std::nullopt, true, false, true},
        {"/docs/Sunday.ZPN", std::nullopt, true, true, false},
        {"/docs/Setup.zpc", std::nullopt, true, false, false},
        {"/docs/.zp_service", std::nullopt, false, false, false},       // hidden name, no extension
        {"/docs.zp_service/readme", std::nullopt, false, false, false}, // the folder's extension does not count
        {"/docs/Sunday.zps.bak", std::nullopt, false, false, false},
        {"/docs/zps", std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Only the last extension is exchanged, in any case: "Retreat.v2.Zp_Notes" becomes
        // "Retreat.v2.zpn".
        EXPECT_EQ(ZpFileService::migrateExtension(c.path), c.migrated);
        EXPECT_EQ(ZpFileService::isZephaneFile(c.path), c.zephane);
        EXPECT_EQ(ZpFileService::isNotesFile(c.path), c.notes);
        EXPECT_EQ(ZpFileService::isServiceFile(c.path), c.service);
    }
}

// --- asynchronous forms ----------------------------------------------------------------------

TEST_F(ZpFileServiceTest, FuturesCarryResultsAndErrors)
{
    const QString target = path("Async.zps");
    const ZpFileData data(Json{{"a", 1}}, "note", Json{{"c", 2}});
    // The read below opens the same file, so the write has to be complete first.
    ZpFileService::write(target, data).waitForFinished();

    const ZpFileData back = ZpFileService::read(target).result();
    EXPECT_EQ(back.type, "note");
    EXPECT_EQ(back.payload, data.payload);
    EXPECT_EQ(back.config, data.config);

    // Starting the read does not throw. The error is kept in the future and raised again when the
    // caller waits, with its DocumentError type intact.
    auto missing = ZpFileService::read(path("missing.zps"));
    EXPECT_THROW(missing.waitForFinished(), DocumentError);
    auto badWrite = ZpFileService::write(path("no/such/folder/x.zps"), data);
    EXPECT_THROW(badWrite.waitForFinished(), DocumentError);
}

} // namespace
} // namespace orbek
