// The file side of the presentation tab: the metadata and theme keys of a service document, the
// keynotes and metadata saves (what they keep, where they write, renames), the extraction of
// embedded pictures and the per-document queue.
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/document_settings.h"
#include "orbek/services/presentation/keynote_document_io.h"
#include "presentation_test_docs.h"

#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using test::parse;
using test::readDocument;
using test::readFile;
using test::writeDocument;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Returns the keys in the order the object holds them, which lets a test check the order of
// writing as well as the set of keys.
QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (const auto& [key, value] : object.items())
        keys << QString::fromStdString(key);
    return keys;
}

// ---- metadata keys --------------------------------------------------------------------------

TEST(DocumentMetadataTest, ScheduleTimesFollowTheLoadRules)
{
    // Each text is stored as both start and end time. The parsing is the same for the two, but the
    // fallback hour differs: 19 for the start and 20 for the end. So "xx:15" gives 19:15 and
    // 20:15.
    struct Case
    {
        const char* stored;
        QTime start; // expected, starting from 07:30
        QTime end;   // expected for the same text as end time, starting from 08:45
    };
    const Case cases[] = {
        {"9:5", QTime(9, 5), QTime(9, 5)},
        {"a:b", QTime(19, 0), QTime(20, 0)},   // neither part a number: the fallback hour, minute 0
        {"10:xx", QTime(10, 0), QTime(10, 0)}, // only the minute is bad
        {"xx:15", QTime(19, 15), QTime(20, 15)},
        {"19:00:00", QTime(7, 30), QTime(8, 45)}, // three parts: left as it was
        {"7", QTime(7, 30), QTime(8, 45)},
        {"", QTime(7, 30), QTime(8, 45)},
        {"25:70", QTime(19, 0), QTime(20, 0)}, // numbers, but no time of day
    };
    DocumentMetadata current;
    // Neither current time equals a fallback, so a result of 07:30 can only mean "left as it was"
    // and 19:00 can only mean "fell back".
    current.scheduledTime = QTime(7, 30);
    current.scheduledEndTime = QTime(8, 45);
    for (const Case& c : cases) {
        Json payload = Json::object();
        payload["scheduledTime"] = c.stored;
        payload["scheduledEndTime"] = c.stored;
        const DocumentMetadata read = DocumentMetadata::read(payload, "Doc", current);
        EXPECT_EQ(read.scheduledTime, c.start) << c.stored;
        EXPECT_EQ(read.scheduledEndTime, c.end) << c.stored;
        // QTime accepts out-of-range numbers but yields an invalid time, as 25:70 would. The
        // reader must replace such a time and not pass it on.
        EXPECT_TRUE(read.scheduledTime.isValid()) << c.stored;
    }
}

TEST(DocumentMetadataTest, ScaleDateAndTitleFollowTheLoadRules)
{
    const DocumentMetadata defaults;
    // The second argument stands for the file's base name. It is not empty by default, so the
    // stored title matters only where a test passes an empty name.
    const auto read = [&](const char* payload, const QString& base = QStringLiteral("Sunday")) {
        return DocumentMetadata::read(parse(payload), base, defaults);
    };
    // Numbers are clamped to 100 through 400, so 50 becomes 100 and 1000 becomes 400. A null is
    // treated like a missing key and gives the default of 160.
    EXPECT_EQ(read(R"({"quickTextScale": 50})").quickTextScale, 100.0);
    EXPECT_EQ(read(R"({"quickTextScale": 1000})").quickTextScale, 400.0);
    EXPECT_EQ(read(R"({"quickTextScale": 212.5})").quickTextScale, 212.5);
    EXPECT_EQ(read(R"({"quickTextScale": null})").quickTextScale, 160.0);

    // Only the day is kept from a full timestamp. Text that is no date gives no date, and the read
    // still succeeds.
    EXPECT_EQ(read(R"({"scheduledDate": "2024-03-10T00:00:00.000"})").scheduledDate, QDate(2024, 3, 10));
    EXPECT_EQ(read(R"({"scheduledDate": "2024-03-10"})").scheduledDate, QDate(2024, 3, 10));
    EXPECT_FALSE(read(R"({"scheduledDate": "next Sunday"})").scheduledDate);

    // The file name wins over the stored title; the stored one only stands in for an empty name.
    EXPECT_EQ(read(R"({"title": "Old title"})").title, "Sunday");
    EXPECT_EQ(read(R"({"title": "Old title"})", QString()).title, "Old title");

    const DocumentMetadata roll = read(R"({"preRollAutoplay": true, "preRollInterval": 7.5,
        "preRollSlides": [{"content": "Welcome", "elements": [{"id": "e1", "type": "text"}]}]})");
    EXPECT_TRUE(roll.preRollAutoplay);
    EXPECT_EQ(roll.preRollInterval, 7.5);
    // The loop never runs faster than once a second: smaller intervals are refused.
    for (const char* fast : {R"({"preRollInterval": 0.5})", R"({"preRollInterval": 0})", R"({"preRollInterval": -3})"})
        EXPECT_EQ(read(fast).preRollInterval, 5.0) << fast;
    // The limit itself is allowed: exactly 1 is kept, while 0.5 above fell back to 5.
    EXPECT_EQ(read(R"({"preRollInterval": 1})").preRollInterval, 1.0);
    ASSERT_EQ(roll.preRollSlides.size(), 1u);
    // The stored slide has no id, so the reader makes one up. The prefix matches that of ids made
    // for duplicated cards.
    EXPECT_TRUE(roll.preRollSlides[0].id.startsWith("preroll_"));
    EXPECT_EQ(roll.preRollSlides[0].content, "Welcome");
    EXPECT_EQ(roll.preRollSlides[0].elements.size(), 1u);

    // A value of the wrong type fails the whole read instead of being guessed at.
    for (const char* bad : {R"({"quickTextScale": "large"})", R"({"scheduledTime": 1900})", R"({"title": 7})",
                            R"({"preRollSlides": [1]})"})
        EXPECT_ANY_THROW(read(bad)) << bad;
}

TEST(DocumentMetadataTest, NotesLeaveScheduleKeysAsStoredAndWriteTheirPreRoll)
{
    DocumentMetadata meta;
    meta.title = "  Easter  ";
    meta.scheduledDate = QDate(2024, 3, 31);
    meta.scheduledTime = QTime(9, 5);
    meta.quickTextScale = 180;
    meta.defaultFont = "Noto Sans";
    // One slide with a fixed id, so that the comparison after writing and reading back is not
    // upset by a generated one.
    meta.preRollSlides.emplace_back("roll_1", "Welcome", "");

    Json service = parse(R"({"items": [], "roster": []})");
    // The second argument tells whether the document is a notes document. With false, the schedule
    // keys are written too.
    meta.writeTo(service, false);
    // Keys already present stay in front and new ones follow in a fixed order, so saving does not
    // shuffle the document.
    EXPECT_THAT(keysOf(service),
                ElementsAre("items", "roster", "title", "scheduledDate", "scheduledTime", "scheduledEndTime",
                            "quickTextScale", "defaultFont", "preRollAutoplay", "preRollInterval", "preRollSlides"));
    EXPECT_EQ(service["title"], "  Easter  "); // as typed
    EXPECT_EQ(service["scheduledDate"], "2024-03-31");
    EXPECT_EQ(service["scheduledTime"], "09:05");
    // Read with an empty file name, because any other name would replace the stored title and the
    // two could not be equal.
    EXPECT_EQ(DocumentMetadata::read(service, "", DocumentMetadata{}), meta);

    // A notes document keeps what it stored under the keys a notes tab never reads; its pre-roll
    // loop is its own, read and written like a service's.
    Json notes = parse(R"({"scheduledTime": "08:00", "preRollInterval": 9, "preRollSlides": [{"id": "kept"}]})");
    const Json before = notes;
    DocumentMetadata notesMeta = meta;
    // Only the pre-roll values are taken from the document. The rest of notesMeta still comes from
    // the service above, including a start time of 09:05, so the "08:00" found after writing shows
    // that the schedule key was not touched.
    DocumentMetadata::readPreRoll(notes, notesMeta);
    EXPECT_EQ(notesMeta.preRollInterval, 9.0);
    ASSERT_EQ(notesMeta.preRollSlides.size(), 1u);
    EXPECT_EQ(notesMeta.preRollSlides[0].id, "kept");
    notesMeta.writeTo(notes, true);
    EXPECT_EQ(notes["scheduledTime"], before["scheduledTime"]);
    EXPECT_EQ(notes["preRollInterval"], before["preRollInterval"]);
    // The stored slide had an id only. It is written back in full form, with empty text, label and
    // elements.
    EXPECT_EQ(notes["preRollSlides"], parse(R"([{"id": "kept", "content": "", "label": "", "elements": []}])"));
    EXPECT_FALSE(notes.contains("scheduledDate"));
    EXPECT_EQ(notes["preRollAutoplay"], false);
    EXPECT_EQ(notes["title"], "  Easter  ");
    // The text scale is no schedule key, so notes documents get it as well, unlike the date
    // checked above.
    EXPECT_EQ(notes["quickTextScale"], 180.0);
}

TEST(DocumentSettingsTest, ThemeAndCloudLinkReadWithDefaultsAndRefuseWrongTypes)
{
    DocumentTheme current;
    // Set to something other than the default, so the checks below can tell a missing colour that
    // falls back to the default from one that keeps the current value.
    current.scriptureColor = 0xFF112233; // from the preference
    current.artboardTheme.elements.append(ArtboardThemeElement{"frame", "/pics/frame.png"});

    const DocumentTheme partial = DocumentTheme::read(parse(R"({"slideColor": 4278190335})"), current);
    // Colours are stored as decimal ARGB numbers: 4278190335 is 0xFF0000FF, opaque blue.
    EXPECT_EQ(partial.slideColor, 0xFF0000FFu);
    EXPECT_EQ(partial.scriptureColor, DocumentTheme::defaultScriptureColor); // missing: the default
    EXPECT_EQ(partial.artboardTheme, current.artboardTheme);                 // missing: unchanged
    // An empty list is a value and clears the elements, whereas a missing key keeps them. Mixing
    // up the two would either bring back a removed frame or lose one.
    const DocumentTheme cleared = DocumentTheme::read(parse(R"({"artboardTheme": {"elements": []}})"), current);
    EXPECT_TRUE(cleared.artboardTheme.elements.isEmpty());
    EXPECT_ANY_THROW(DocumentTheme::read(parse(R"({"slideColor": "blue"})"), current));
    EXPECT_ANY_THROW(DocumentTheme::read(parse(R"([])"), current));

    // Writing keeps the config part's other keys and mirrors the three into "themeSettings".
    ZpFileData data(Json::object(), "service", parse(R"({"outputs": [1, 2]})"));
    partial.writeTo(data);
    EXPECT_EQ((*data.config)["outputs"], parse("[1, 2]"));
    // The colour is written twice, to the config part and to the payload's "themeSettings", and
    // the two must agree.
    EXPECT_EQ((*data.config)["slideColor"], 0xFF0000FFu);
    EXPECT_EQ(data.payload["themeSettings"], partial.toJson());

    // The program ids are keyed by organization and branch joined with a colon. "__org__" takes
    // the place of the branch where a destination has none, as for o1 here.
    const CloudLink link = CloudLink::read(parse(R"({"cloudProgramId": "p9",
        "cloudSavedDestinations": [{"orgId": "o1", "branchId": null}, {"orgId": "o2", "branchId": "b2"}],
        "cloudProgramIds": {"o1:__org__": "p9", "o2:b2": "p10"}})"));
    EXPECT_TRUE(link.isLinked());
    EXPECT_EQ(link.cloudProgramId, "p9");
    ASSERT_EQ(link.destinations.size(), 2u);
    EXPECT_FALSE(link.destinations[0].branchId);
    EXPECT_EQ(link.programIds.at("o2:b2"), "p10");
    EXPECT_FALSE(CloudLink::read(Json::object()).isLinked());
    // As with the metadata, one wrong type inside the map or the list fails the whole read, so a
    // damaged link is not half accepted.
    EXPECT_ANY_THROW(CloudLink::read(parse(R"({"cloudProgramIds": {"o1:b1": 5}})")));
    EXPECT_ANY_THROW(CloudLink::read(parse(R"({"cloudSavedDestinations": ["o1"]})")));
}

// ---- saves ----------------------------------------------------------------------------------

class KeynoteDocumentIoTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // A picture outside the document, referenced by a slide element and by the artboard theme.
    QString picture(const QString& name, const char* label)
    {
        // All originals go into one subfolder, so a test can delete that folder and leave the
        // document as the only holder of the pictures.
        const QString file = path("pictures/" + name);
        writeFile(file, test::pictureBytes(label));
        return file;
    }

    static Json keynotesWithPicture(const QString& picturePath)
    {
        Json keynotes = parse(R"json([{"id": "notes", "name": "Notes", "items": [{"id": "n1", "name": "Welcome",
            "slides": [{"id": "s1", "content": "", "elements": [{"id": "img", "type": "image"}]}]}]}])json");
        // The path is set on the parsed tree and not pasted into the text, so characters that JSON
        // would need escaped cannot break it.
        keynotes[0]["items"][0]["slides"][0]["elements"][0]["imagePath"] = picturePath.toStdString();
        return keynotes;
    }

    static Json themeWithPicture(const QString& picturePath)
    {
        Json config = parse(R"json({"slideColor": 4279060385, "artboardTheme": {"elements": [{"id": "frame"}]}})json");
        config["artboardTheme"]["elements"][0]["imagePath"] = picturePath.toStdString();
        return config;
    }

    // Follows the fixed path that keynotesWithPicture builds. Reading a key of a const Json with
    // the index operator requires that the key exists, so use this only on trees of that shape.
    static std::string elementPicture(const Json& payload)
    {
        return payload["keynotes"][0]["items"][0]["slides"][0]["elements"][0]["imagePath"].get<std::string>();
    }

    static std::string themePicture(const Json& config)
    {
        return config["artboardTheme"]["elements"][0]["imagePath"].get<std::string>();
    }

    // Each test has its own directory, which is removed with the fixture. Tests can therefore list
    // everything in it and compare the result exactly.
    QTemporaryDir dir;
};

TEST_F(KeynoteDocumentIoTest, SaveKeepsWhatItDoesNotWriteAndTurnsTheContainerIntoAService)
{
    const QString doc = path("Sunday.zps");
    // An entry the program has no reader for. It must come through the save byte for byte, as must
    // the unknown "futureKey" in the payload.
    EntryMap other;
    other.insert("extras/newer-part.bin", "kept as it is");
    writeDocument(doc, parse(R"json({"title": "Sunday", "items": [{"id": "item_song_1", "title": "Holy"}],
        "roster": [{"role": "Sound"}], "cloudProgramId": "p1", "futureKey": {"a": 1}, "keynotes": []})json"),
                  "service", parse(R"({"slideColor": 1, "outputs": ["ndi"]})"), other);

    keynote_document_io::KeynotesSave save;
    save.keynotes = parse(R"([{"id": "lineup", "name": "Lineup", "items": []}])");
    save.theme.slideColor = 0xFF00FF00;
    save.metadata.title = "Sunday";
    const auto result = keynote_document_io::saveKeynotes(doc, save);
    EXPECT_TRUE(result.written);
    // The document already has the current extension, so nothing moves and no new path is
    // reported.
    EXPECT_FALSE(result.newPath);
    EXPECT_FALSE(result.problem);

    const ZpFileData saved = readDocument(doc);
    EXPECT_EQ(saved.type, "service");
    EXPECT_EQ(saved.payload["keynotes"], save.keynotes);
    EXPECT_EQ(saved.payload["items"][0]["id"], "item_song_1");
    EXPECT_EQ(saved.payload["roster"][0]["role"], "Sound");
    // The save structure holds neither the items, the roster nor the cloud link. They can only be
    // here if the save read the document first and replaced just its own keys.
    EXPECT_EQ(saved.payload["cloudProgramId"], "p1");
    EXPECT_EQ(saved.payload["futureKey"]["a"], 1);
    EXPECT_EQ(saved.payload["themeSettings"], save.theme.toJson());
    EXPECT_EQ((*saved.config)["slideColor"], 0xFF00FF00u);
    EXPECT_EQ((*saved.config)["outputs"][0], "ndi");
    ASSERT_NE(saved.otherEntries.find("extras/newer-part.bin"), nullptr);
    EXPECT_EQ(*saved.otherEntries.find("extras/newer-part.bin"), "kept as it is");
}

TEST_F(KeynoteDocumentIoTest, NotesSaveIsAServiceContainerThatKeepsItsConfigAndPreRoll)
{
    const QString doc = path("Bible study.zpn");
    const Json config = parse(R"({"slideColor": 4278190335, "scriptureColor": 4294901760})");
    writeDocument(doc, parse(R"({"keynotes": [], "preRollAutoplay": true, "preRollSlides": [{"id": "r1"}],
        "themeSettings": {"slideColor": 4278190335}})"),
                  "note", config);

    // The theme is left at its defaults on purpose. If a notes save wrote it, the config and
    // "themeSettings" compared below would change.
    keynote_document_io::KeynotesSave save;
    save.keynotes = parse(R"([{"id": "notes", "name": "Notes", "items": []}])");
    save.metadata.title = "Bible study";
    // Without this step the save would carry an empty pre-roll and overwrite the stored slide,
    // since notes saves do write the loop.
    DocumentMetadata::readPreRoll(readDocument(doc).payload, save.metadata); // as the notes tab read it
    save.notes = true;
    ASSERT_TRUE(keynote_document_io::saveKeynotes(doc, save).written);

    const ZpFileData saved = readDocument(doc);
    // The container type changes from "note" to "service", so it no longer tells the two apart.
    // The file is still recognised as notes.
    EXPECT_EQ(saved.type, "service");
    EXPECT_TRUE(ZpFileService::isNotesFile(doc));
    EXPECT_EQ(saved.config, config);
    EXPECT_EQ(saved.payload["themeSettings"], parse(R"({"slideColor": 4278190335})"));
    EXPECT_EQ(saved.payload["preRollAutoplay"], true);
    EXPECT_EQ(saved.payload["preRollSlides"], parse(R"([{"id": "r1", "content": "", "label": "", "elements": []}])"));
    EXPECT_FALSE(saved.payload.contains("scheduledTime"));
    EXPECT_FALSE(saved.payload.contains("scheduledEndTime"));
    EXPECT_EQ(saved.payload["keynotes"], save.keynotes);
}

TEST_F(KeynoteDocumentIoTest, MissingDocumentsAreNeverRecreated)
{
    const QString doc = path("Gone.zps");
    keynote_document_io::KeynotesSave save;
    save.keynotes = Json::array();
    // A missing document shows itself in three ways: the keynotes save reports that nothing was
    // written, the metadata save throws, and the load returns nothing. Callers must handle each
    // one.
    EXPECT_FALSE(keynote_document_io::saveKeynotes(doc, save).written);
    EXPECT_ANY_THROW(keynote_document_io::saveMetadata(doc, {Json::array(), DocumentMetadata{}, false}));
    EXPECT_FALSE(keynote_document_io::load(doc));
    // The empty directory also rules out leftovers such as a temporary file or an extraction
    // folder with files in it.
    EXPECT_TRUE(test::filesIn(dir.path()).isEmpty());
}

TEST_F(KeynoteDocumentIoTest, EmbeddedPicturesSurviveSavesEvenWhenTheExtractionFolderIsGone)
{
    const QString slidePicture = picture("cross.png", "cross");
    const QString framePicture = picture("frame.jpg", "frame");
    const QString doc = path("Easter.zps");
    Json payload = parse(R"({"title": "Easter"})");
    payload["keynotes"] = keynotesWithPicture(slidePicture);
    writeDocument(doc, payload, "service", themeWithPicture(framePicture));
    QDir(path("pictures")).removeRecursively(); // only the document holds them now

    // Loading points the references at extracted copies beside the document.
    const std::optional<ZpFileData> loaded = keynote_document_io::load(doc);
    ASSERT_TRUE(loaded);
    const QString extracted = QString::fromStdString(elementPicture(loaded->payload));
    EXPECT_TRUE(extracted.startsWith(keynote_document_io::extractionFolder(doc) + "/")) << extracted.toStdString();
    EXPECT_EQ(readFile(extracted), test::pictureBytes("cross"));
    EXPECT_EQ(readFile(QString::fromStdString(themePicture(*loaded->config))), test::pictureBytes("frame"));

    // The tab saves what it loaded; the extraction folder was cleaned up in the meantime.
    ASSERT_TRUE(QDir(keynote_document_io::extractionFolder(doc)).removeRecursively());
    keynote_document_io::KeynotesSave save;
    save.keynotes = loaded->payload["keynotes"];
    // The theme is read from the loaded config, so its frame also carries an extracted path and
    // goes through the same mapping as the slide's picture.
    save.theme = DocumentTheme::read(*loaded->config, DocumentTheme{});
    save.metadata.title = "Easter";
    ASSERT_TRUE(keynote_document_io::saveKeynotes(doc, save).written);

    const ZpFileData saved = readDocument(doc);
    const QString entry = QString::fromStdString(elementPicture(saved.payload));
    // Inside the document a picture is referred to by its entry name and not by a path on this
    // machine, so the document can be moved.
    EXPECT_TRUE(entry.startsWith("images/")) << entry.toStdString();
    ASSERT_NE(saved.images.find(entry), nullptr);
    EXPECT_EQ(*saved.images.find(entry), test::pictureBytes("cross"));
    const QString themeEntry = QString::fromStdString(themePicture(*saved.config));
    ASSERT_NE(saved.images.find(themeEntry), nullptr);
    // One entry for the slide and one for the frame: saving again must neither add second copies
    // nor drop one.
    EXPECT_EQ(saved.images.size(), 2u);

    // A metadata save writes the tree as the tab holds it (extracted paths): the document still
    // refers to its own entries, not to the extraction folder.
    const std::optional<ZpFileData> again = keynote_document_io::load(doc);
    ASSERT_TRUE(again);
    // The title equals the file's base name, so no rename happens and the document can be read
    // again under the same path.
    ASSERT_FALSE(keynote_document_io::saveMetadata(doc, {again->payload["keynotes"], save.metadata, false}).renamedTo);
    EXPECT_EQ(elementPicture(readDocument(doc).payload), entry.toStdString());
}

TEST_F(KeynoteDocumentIoTest, LegacyExtensionMovesUnlessTheNewNameIsTaken)
{
    const QString legacy = path("Old.zp_service");
    writeDocument(legacy, parse(R"({"title": "Old"})"));
    keynote_document_io::KeynotesSave save;
    save.keynotes = parse(R"([{"id": "notes", "name": "Notes", "items": []}])");
    save.metadata.title = "Old";

    const auto moved = keynote_document_io::saveKeynotes(legacy, save);
    // The caller has to go on with the returned path, because the old file no longer exists after
    // the move.
    EXPECT_EQ(moved.newPath, path("Old.zps"));
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_EQ(readDocument(path("Old.zps")).payload["keynotes"], save.keynotes);

    // Another document already has the new name: this one is written under its old name.
    const QString second = path("Other.zp_service");
    writeDocument(second, parse(R"({"title": "Other"})"));
    writeDocument(path("Other.zps"), parse(R"({"title": "Someone else's"})"));
    // The raw bytes are compared later, so even a rewrite with equal content would be noticed.
    const QByteArray otherBytes = readFile(path("Other.zps"));
    const auto kept = keynote_document_io::saveKeynotes(second, save);
    EXPECT_TRUE(kept.written);
    EXPECT_FALSE(kept.newPath);
    // The save counts as written and still reports a problem, so a caller that looks only at the
    // written flag would miss why the name stayed old.
    ASSERT_TRUE(kept.problem);
    EXPECT_THAT(kept.problem->toStdString(), HasSubstr("Other.zps"));
    EXPECT_EQ(readFile(path("Other.zps")), otherBytes);
    EXPECT_EQ(readDocument(second).payload["keynotes"], save.keynotes);
}

TEST_F(KeynoteDocumentIoTest, MetadataSaveRenamesToTheTrimmedTitleOnlyOntoAFreeName)
{
    const QString doc = path("Draft.zps");
    writeDocument(doc, parse(R"({"title": "Draft", "items": []})"), "service", parse(R"({"slideColor": 5})"));
    writeDocument(path("Taken.zps"), parse(R"({"title": "Taken"})"));
    const QByteArray takenBytes = readFile(path("Taken.zps"));

    DocumentMetadata meta;
    // Saves at the given path and passes the title exactly as typed. Refused renames leave the
    // file where it is, so the same path can be used again and again until the rename that
    // succeeds.
    const auto save = [&](const QString& at, const QString& title) {
        meta.title = title;
        return keynote_document_io::saveMetadata(at, {parse("[]"), meta, false});
    };

    const auto refused = save(doc, "Taken");
    EXPECT_FALSE(refused.renamedTo);
    ASSERT_TRUE(refused.renameRefused);
    EXPECT_THAT(refused.renameRefused->toStdString(), HasSubstr("Taken"));
    EXPECT_EQ(readFile(path("Taken.zps")), takenBytes);
    // Writing and renaming are separate outcomes. The title inside the document can therefore
    // differ from the file name after a refusal.
    EXPECT_EQ(readDocument(doc).payload["title"], "Taken"); // the metadata is saved all the same

    // None of these can serve as a plain file name: one holds a path separator, one is the parent
    // directory, one starts with a dot and one contains a line break.
    for (const char* unusable : {"Week 3/4", "..", ".hidden", "Line\nbreak"}) {
        const auto result = save(doc, unusable);
        EXPECT_FALSE(result.renamedTo) << unusable;
        EXPECT_TRUE(result.renameRefused) << unusable;
    }
    // Trimming comes before the comparison, so "  Draft " counts as the present name. Neither this
    // title nor a blank one is a failed rename, and nothing is reported.
    EXPECT_FALSE(save(doc, "  Draft ").renameRefused); // already its name
    EXPECT_FALSE(save(doc, "   ").renameRefused);      // no name to take

    const auto renamed = save(doc, "  Easter Sunday  ");
    // Only the file name is trimmed. The stored title keeps its spaces, as the check below shows.
    ASSERT_EQ(renamed.renamedTo, path("Easter Sunday.zps"));
    EXPECT_FALSE(QFileInfo::exists(doc));
    const ZpFileData saved = readDocument(path("Easter Sunday.zps"));
    EXPECT_EQ(saved.payload["title"], "  Easter Sunday  ");
    EXPECT_EQ(saved.type, "service");
    EXPECT_EQ((*saved.config)["slideColor"], 5); // the config part as it was
    // The full listing shows that the old name is gone, the taken one is still there and no
    // temporary file stayed behind.
    EXPECT_EQ(test::filesIn(dir.path()), QStringList({"Easter Sunday.zps", "Taken.zps"}));
}

// ---- the queue ------------------------------------------------------------------------------

TEST(DocumentQueueTest, JobsRunOneAtATimeInOrderAndWaitForAllWaits)
{
    // The same key gives the same queue, so everyone who saves to one document lines up behind the
    // others.
    auto queue = DocumentQueue::forKey("/tmp/queue-order.zps");
    EXPECT_EQ(DocumentQueue::forKey("/tmp/queue-order.zps"), queue);

    QStringList log;
    // The promise keeps the first job unfinished after its function has returned, so the test
    // decides when the next may start. It is held by a shared pointer because a QPromise cannot be
    // copied, while both the job and the test need it.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    queue->enqueue([&log, gate] {
        log << "first starts";
        return gate->future();
    });
    queue->enqueue([&log, queue] {
        log << "second";
        // A job queued from inside a running job runs after it, not inside it.
        queue->enqueue([&log] {
            log << "third";
            // A default-constructed QFuture is already finished, though cancelled. The queue must
            // accept that as the end of the job and not wait for it.
            return QFuture<void>();
        });
        return QtFuture::makeReadyFuture();
    });
    // This job throws before there is a future to wait for. The queue has to treat it as done, or
    // the jobs behind it would never run.
    queue->enqueue([]() -> QFuture<void> { throw std::runtime_error("could not start"); });
    queue->enqueue([&log] {
        log << "after the failed start";
        return QtFuture::makeReadyFuture();
    });

    EXPECT_TRUE(DocumentQueue::anyBusy());
    EXPECT_FALSE(DocumentQueue::waitForAll(200)); // the first job holds everything behind it
    EXPECT_EQ(log, QStringList({"first starts"}));
    // Finishing the promise completes the first job's future, which releases the rest. The wait
    // that follows lets them all run to the end.
    gate->finish();
    EXPECT_TRUE(DocumentQueue::waitForAll(5000));
    EXPECT_EQ(log, QStringList({"first starts", "second", "after the failed start", "third"}));
    EXPECT_FALSE(queue->isBusy());

    // After a renamed document the same queue has to answer to the new path, so later saves still
    // line up behind earlier ones. The old key then yields a different queue.
    queue->rekey("/tmp/queue-renamed.zps");
    EXPECT_EQ(DocumentQueue::forKey("/tmp/queue-renamed.zps"), queue);
    EXPECT_NE(DocumentQueue::forKey("/tmp/queue-order.zps"), queue);
}

} // namespace
} // namespace orbek
