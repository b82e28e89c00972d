// The presentation tab's session over real documents in a temporary folder: open, edit, auto-save
// and reopen; what a failed or unfinished load never writes; the debounce, the final save and the
// flush at quit; legacy extensions, renames and the shared save queue; the scripture colour
// preference against the document's own; and the lineup resync after the planning tab saved.
#include "orbek/services/presentation/presentation_session.h"

#include "common/prefs.h"
#include "orbek/models/tab_data.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/keynote_document_io.h"
#include "orbek/services/ui_state.h"
#include "presentation_test_docs.h"
#include "support/full_folder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using test::idsOf;
using test::parse;
using test::readDocument;
using test::readFile;
using test::waitIdle;
using test::writeDocument;
using test::writeFile;
using ::testing::HasSubstr;

// Lists the ids in stored order from raw JSON, so a test can check the file without the reader
// under test. The folder must have "items", each with a text id; another type makes get throw.
QStringList storedIds(const Json& folder)
{
    QStringList ids;
    for (const Json& item : folder["items"])
        ids << QString::fromStdString(item["id"].get<std::string>());
    return ids;
}

// A Sunday service as the planning tab leaves it, with the presentation's keynotes: two songs in
// the lineup, a welcome note with a picture, saved verses and data of keys nothing edits.
const char* const kSundayPayload = R"json({
  "title": "Sunday Morning",
  "items": [
    {"id": "item_welcome", "title": "Welcome", "type": "announcement", "duration_seconds": 120},
    {"id": "item_song_1", "title": "Amazing Grace", "type": "worship", "songId": "song-grace", "key": "G"},
    {"id": "item_song_2", "title": "Cornerstone", "type": "worship", "key": "C"}
  ],
  "roster": [{"role": "Sound", "assigneeIds": ["u1"]}],
  "scheduledDate": "2024-03-10T00:00:00.000",
  "scheduledTime": "10:30",
  "scheduledEndTime": "12:00",
  "quickTextScale": 180,
  "defaultFont": "Noto Sans",
  "preRollAutoplay": true,
  "preRollInterval": 8,
  "preRollSlides": [{"id": "roll_1", "content": "Welcome home", "label": "", "elements": []}],
  "keynotes": [
    {"id": "lineup", "name": "Lineup", "isSystem": true, "expanded": true, "items": [
      {"id": "item_song_1", "name": "Amazing Grace", "songId": "song-grace", "type": "song", "serviceKey": "G",
       "rawContent": "[Verse 1]\nAmazing grace how sweet the sound",
       "slides": [{"id": "slide_0", "content": "Amazing grace how sweet the sound", "label": "Verse 1",
                   "color": 4283215696, "slideType": "song", "tagColor": 0, "group": "",
                   "elements": [{"id": "lyric_slide_0", "type": "text", "content": "Amazing grace how sweet the sound",
                                 "textColor": 4294967295}]}]},
      {"id": "item_song_2", "name": "Cornerstone", "songId": null, "type": "note", "slides": []}
    ]},
    {"id": "notes", "name": "Notes", "isSystem": false, "expanded": false, "items": [
      {"id": "n1", "name": "Announcements", "type": "note", "tags": ["Topic"],
       "scriptureData": {"John 3:16": "For God so loved the world"},
       "savedVerses": [{"reference": "John 3:16", "text": "For God so loved the world"}],
       "slides": [{"id": "s1", "content": "Church picnic", "label": "", "color": 4281545523,
                   "slideType": "slide", "tagColor": 4294198070, "group": "Events",
                   "elements": [{"id": "picnic", "type": "image", "imagePath": "PICTURE"}]}]}
    ]}
  ]
})json";

// A notes document as an older version stored it: container type "note", its own config part and
// pre-roll keys (which a notes tab neither reads nor may reset).
const char* const kNotesPayload = R"json({
  "title": "Bible study",
  "preRollAutoplay": true,
  "preRollSlides": [{"id": "kept_roll", "content": "Before we start"}],
  "keynotes": [
    {"id": "notes", "name": "Notes", "items": [
      {"id": "study", "name": "Romans 8", "type": "sermon", "tags": ["Topic", "Verse"], "smartNote": "Walk by the Spirit",
       "sermonTopic": "Life in the Spirit", "sermonKeywords": ["spirit", "life"],
       "savedVerses": [{"reference": "Romans 8:1", "text": "There is therefore now no condemnation"}],
       "slides": [{"id": "bible_rom_8_1", "content": "There is therefore now no condemnation", "label": "Romans 8:1",
                   "slideType": "scriptural", "tagColor": 4288423856, "group": "Scripture",
                   "elements": [{"id": "map", "type": "image", "imagePath": "PICTURE"}]}]}
    ]}
  ]
})json";

// A plan without keynotes: the tab builds the lineup from it and writes nothing at load.
const char* const kPlanOnlyPayload = R"json({
  "title": "Evening",
  "quickTextScale": 1000,
  "defaultFont": "DejaVu Serif",
  "items": [
    {"id": "item_song_9", "title": "amazing grace", "type": "worship"},
    {"id": "item_3", "title": "Offering", "type": "offering"},
    {"id": "item_song_10", "title": "Unknown Song", "type": "specialNumber"}
  ]
})json";

// Sessions made here hold raw pointers to ui and prefs, and callbacks that capture the fixture, so
// they must not outlive it. Tests keep them as local variables, which end before TearDown runs.
class PresentationSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Documents get a folder of their own, apart from the preferences and the picture sources,
        // so that listing it shows exactly the documents a test left.
        docs = QDir(dir.path()).filePath("docs");
        QDir().mkpath(docs);
        prefs = std::make_unique<Prefs>(QDir(dir.path()).filePath("prefs.ini"));
        // The one song in the library. Plan items reach it by songId or by title, and its text
        // supplies the slides of a lineup built from a plan alone.
        models::Song grace;
        grace.id = "song-grace";
        grace.title = "Amazing Grace";
        grace.content = "[Verse 1]\nAmazing grace how sweet the sound\nThat saved a wretch like me";
        sources.cloudSongs = {grace};
    }

    // A session destroyed at the end of a test may still have its last save queued. It has to
    // finish while the temporary folder exists.
    void TearDown() override { EXPECT_TRUE(waitIdle()); }

    QString doc(const QString& name) const { return QDir(docs).filePath(name); }

    // Writes a document whose "PICTURE" references become a picture embedded in it; the picture's
    // own file is gone afterwards, so only the document holds it.
    QString writeWithPicture(const QString& name, const char* payloadText, const QString& type,
                             std::optional<Json> config = std::nullopt)
    {
        const QString picture = QDir(dir.path()).filePath("picture-source/photo.png");
        // The bytes are made from the document's name, so a test can compute them again to compare
        // with the picture that comes out of the document.
        writeFile(picture, test::pictureBytes(name.toUtf8().constData()));
        std::string text = payloadText;
        // Each round replaces the first placeholder left, seven letters long, until find returns
        // npos. The path put in must not contain the placeholder itself, or the loop would not
        // end; its own folder is spelled in small letters.
        for (std::size_t at; (at = text.find("PICTURE")) != std::string::npos;)
            text.replace(at, 7, picture.toStdString());
        writeDocument(doc(name), Json::parse(text), type, std::move(config));
        // This must follow writeDocument, which needs the picture's file in order to embed it.
        QDir(QFileInfo(picture).absolutePath()).removeRecursively();
        return doc(name);
    }

    // The delay is short by default so that tests waiting for an auto-save stay quick. Tests in
    // which the timer must not fire pass a minute instead.
    PresentationSession::Environment environment(int autoSaveDelayMs = 50)
    {
        PresentationSession::Environment env;
        env.uiState = &ui;
        env.prefs = prefs.get();
        env.autoSaveDelayMs = autoSaveDelayMs;
        // The lambda returns a copy of the sources as they are when it is called, not as they were
        // when the environment was made.
        env.lineupSources = [this] { return sources; };
        env.refreshDocumentTree = [this] { ++treeRefreshes; };
        return env;
    }

    // Returns with the load still under way, for tests that act during it or attach a spy before
    // the write-back.
    std::unique_ptr<PresentationSession> open(const QString& path, bool notes = false, int autoSaveDelayMs = 50)
    {
        auto session = std::make_unique<PresentationSession>(PresentationSource{path, std::nullopt, notes},
                                                             environment(autoSaveDelayMs));
        session->init();
        return session;
    }

    // Opened, loaded, and the write-back after loading (if any) done.
    std::unique_ptr<PresentationSession> openLoaded(const QString& path, bool notes = false, int autoSaveDelayMs = 50)
    {
        auto session = open(path, notes, autoSaveDelayMs);
        // The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and
        // cannot stand in a function that returns a session.
        EXPECT_TRUE(waitIdle());
        EXPECT_EQ(session->loadState(), PresentationSession::LoadState::loaded) << session->loadError().toStdString();
        return session;
    }

    // Waits for a pending auto-save to fire and be written.
    static bool waitSaved(PresentationSession& session)
    {
        // Both conditions are needed: once the timer has fired nothing is pending any more, yet
        // the write may still be in the queue.
        return QTest::qWaitFor([&] { return !session.autoSavePending() && !DocumentQueue::anyBusy(); }, 15000);
    }

    // Declared first and so destroyed last: the folder is removed only after the preferences and
    // the other members are gone.
    QTemporaryDir dir;
    QString docs;
    UiState ui;
    std::unique_ptr<Prefs> prefs;
    LineupBuilder::Sources sources;
    int treeRefreshes = 0;
};

// ---- round trips ----------------------------------------------------------------------------

TEST_F(PresentationSessionTest, ServiceDocumentRoundTripsEditsPicturesAndWhatNothingEdits)
{
    // "outputs" is a key the session does not edit; it is there to show that a save keeps the rest
    // of the config part.
    const Json config = parse(R"({"slideColor": 4279060385, "scriptureColor": 4294198070, "outputs": ["ndi"]})");
    const QString path = writeWithPicture("Sunday Morning.zps", kSundayPayload, "service", config);

    auto session = openLoaded(path);
    EXPECT_EQ(session->currentItemId(), "item_song_1");
    EXPECT_EQ(session->theme().slideColor, 4279060385u);
    EXPECT_EQ(session->theme().scriptureColor, 4294198070u);
    EXPECT_EQ(session->metadata().scheduledTime, QTime(10, 30));
    EXPECT_EQ(session->metadata().scheduledDate, QDate(2024, 3, 10));
    EXPECT_EQ(session->metadata().quickTextScale, 180.0);
    ASSERT_EQ(session->metadata().preRollSlides.size(), 1u);
    // Saved verses are keyed by the id of the item they belong to.
    ASSERT_EQ(session->savedVerses().count("n1"), 1u);
    const KeynoteItem* note = session->findItem("n1");
    ASSERT_NE(note, nullptr);
    // In the opened tree a picture's path names a real file extracted from the container, not the
    // reference stored inside it.
    const QString extracted = QString::fromStdString(note->slides[0].elements[0]["imagePath"].get<std::string>());
    EXPECT_EQ(readFile(extracted), test::pictureBytes("Sunday Morning.zps"));

    // Edits in three places, then the auto-save.
    session->findItem("n1")->slides.emplace_back("s2", "Baptism next week", "");
    session->metadata().preRollSlides.emplace_back("roll_2", "Find a seat", "");
    // The theme lives in the config part and not in the payload, yet the same auto-save has to
    // store it along with the keynotes and the metadata.
    session->theme().slideColor = 0xFF004D40;
    session->triggerAutoSave();
    ASSERT_TRUE(waitSaved(*session));
    EXPECT_EQ(readDocument(path).payload["keynotes"][1]["items"][0]["slides"].size(), 2u);

    // Copies, since the session they come from is destroyed before the comparison.
    const std::vector<KeynoteFolder> before = session->folders();
    const SavedVerses versesBefore = session->savedVerses();
    const DocumentMetadata metadataBefore = session->metadata();
    session.reset();
    ASSERT_TRUE(waitIdle());

    // Reopened from the container alone: the extracted copies are gone.
    ASSERT_TRUE(QDir(keynote_document_io::extractionFolder(path)).removeRecursively());
    auto reopened = openLoaded(path);
    EXPECT_EQ(reopened->folders(), before);
    EXPECT_EQ(reopened->savedVerses(), versesBefore);
    EXPECT_EQ(reopened->metadata(), metadataBefore);
    EXPECT_EQ(reopened->theme().slideColor, 0xFF004D40u);
    // The path is the one from the first opening: the same document extracts its picture to the
    // same place again, although the folder was deleted in between.
    EXPECT_EQ(readFile(extracted), test::pictureBytes("Sunday Morning.zps"));

    const ZpFileData stored = readDocument(path);
    EXPECT_EQ(stored.payload["items"].size(), 3u); // the plan as the planning tab left it
    EXPECT_EQ(stored.payload["roster"][0]["role"], "Sound");
    EXPECT_EQ(stored.payload["keynotes"][1]["items"][0]["scriptureData"]["John 3:16"], "For God so loved the world");
    EXPECT_EQ((*stored.config)["outputs"][0], "ndi");
    // Inside the container the path becomes a relative one again. rfind with position 0 matches
    // only at the start, so it tests for the prefix "images/".
    const auto reference =
        stored.payload["keynotes"][1]["items"][0]["slides"][0]["elements"][0]["imagePath"].get<std::string>();
    EXPECT_EQ(reference.rfind("images/", 0), 0u) << reference;
    // The write-back, the auto-save and the save at closing all stored this picture, and the
    // container still holds it once.
    EXPECT_EQ(stored.images.size(), 1u);
}

TEST_F(PresentationSessionTest, NotesDocumentRoundTripsAndStaysANotesDocument)
{
    // A notes tab works with slideColor but not with "artboardTheme" here; the whole part has to
    // come through the save unchanged.
    const Json config = parse(R"({"slideColor": 4278190335, "artboardTheme": {"elements": []}})");
    const QString path = writeWithPicture("Bible study.zpn", kNotesPayload, "note", config);

    auto session = openLoaded(path, true);
    EXPECT_EQ(session->bottomTabs(), QStringList({"Artboard", "Inscription"}));
    EXPECT_EQ(session->currentItemId(), "study");
    EXPECT_EQ(session->metadata().title, "Bible study");
    // A notes document's own pre-roll loop comes back with it.
    ASSERT_EQ(session->metadata().preRollSlides.size(), 1u);
    EXPECT_EQ(session->metadata().preRollSlides[0].id, "kept_roll");
    EXPECT_TRUE(session->metadata().preRollAutoplay);
    // Unlike a service document with keynotes, a notes document keeps its container type until
    // something is edited.
    EXPECT_EQ(readDocument(path).type, "note"); // no write-back at load

    session->findItem("study")->smartNote += " and live";
    session->findItem("study")->slides[0].group = "Key verse";
    session->triggerAutoSave();
    ASSERT_TRUE(waitSaved(*session));
    const std::vector<KeynoteFolder> before = session->folders();
    session.reset();
    ASSERT_TRUE(waitIdle());

    const ZpFileData stored = readDocument(path);
    // The first save stores the container type "service" for notes too, so the type no longer
    // tells the two kinds apart.
    EXPECT_EQ(stored.type, "service");
    EXPECT_EQ(stored.config, config);
    EXPECT_FALSE(stored.payload.contains("themeSettings"));
    // A notes document has no schedule, and saving must not add empty schedule keys to it.
    for (const char* key : {"scheduledDate", "scheduledTime", "scheduledEndTime"})
        EXPECT_FALSE(stored.payload.contains(key)) << key;
    EXPECT_EQ(stored.payload["preRollAutoplay"], true);
    EXPECT_EQ(stored.payload["preRollSlides"][0]["id"], "kept_roll");

    ASSERT_TRUE(QDir(keynote_document_io::extractionFolder(path)).removeRecursively());
    // The notes flag has to be passed again: what makes this a notes tab is the source it is
    // opened with, not the container type just stored.
    auto reopened = openLoaded(path, true);
    EXPECT_EQ(reopened->folders(), before);
    EXPECT_EQ(reopened->findItem("study")->tags, QStringList({"Topic", "Verse"}));
    EXPECT_EQ(reopened->findItem("study")->slides[0].slideType, "scriptural");
    const auto picture = reopened->findItem("study")->slides[0].elements[0]["imagePath"].get<std::string>();
    EXPECT_EQ(readFile(QString::fromStdString(picture)), test::pictureBytes("Bible study.zpn"));
}

TEST_F(PresentationSessionTest, KeynotesAreWrittenBackAtLoadAPlanAloneIsLeftAsItIs)
{
    const QString withKeynotes = doc("Sunday.zps");
    // Written without writeWithPicture, so "PICTURE" stays in it as a path to no file. A missing
    // picture hinders neither the load nor the write-back.
    writeDocument(withKeynotes, parse(kSundayPayload));
    const QString planOnly = doc("Evening.zps");
    writeDocument(planOnly, parse(kPlanOnlyPayload));
    const QByteArray keynotesBytes = readFile(withKeynotes);
    const QByteArray planBytes = readFile(planOnly);

    auto sunday = openLoaded(withKeynotes);
    // Nothing was edited here, so the changed bytes can only come from the write-back after
    // loading.
    EXPECT_NE(readFile(withKeynotes), keynotesBytes);
    EXPECT_EQ(readDocument(withKeynotes).payload["keynotes"], sunday->buildKeynotesJson());

    auto evening = openLoaded(planOnly);
    EXPECT_EQ(readFile(planOnly), planBytes);
    // A document without keynotes gets two folders: the system lineup filled from the plan, and an
    // empty one for notes.
    ASSERT_EQ(evening->folders().size(), 2u);
    EXPECT_EQ(evening->folders()[1].id, "notes");
    EXPECT_TRUE(evening->folders()[1].items.empty());
    const KeynoteFolder& lineup = evening->folders()[0];
    EXPECT_TRUE(lineup.isSystem);
    // Items of type "worship" and "specialNumber" become lineup entries, while the offering
    // between them is left out. The order is the plan's.
    EXPECT_EQ(idsOf(lineup.items), QStringList({"item_song_9", "item_song_10"}));
    EXPECT_EQ(evening->currentItemId(), "item_song_9");
    // Lineup text takes the document's own (clamped) scale and font, read before the lineup is made.
    const Json& element = lineup.items[0].slides[0].elements[0];
    // The document asks for a scale of 1000 and the slide gets 400, the upper bound.
    EXPECT_EQ(element["fontSize"], 400.0);
    EXPECT_EQ(element["fontFamily"], "DejaVu Serif");
    EXPECT_EQ(lineup.items[0].songId, "song-grace"); // found by title, any case
}

// ---- what is never written ------------------------------------------------------------------

TEST_F(PresentationSessionTest, DocumentsThatFailToLoadAreNeverWritten)
{
    QByteArray archive = ZpFileService::encode(ZpFileData(parse(kSundayPayload), "service"));
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // The cases fail at different depths: a wrong type or a missing id in the keynotes, an object
    // where an array belongs, a bad value in the config part or the metadata, half a container,
    // and JSON text that breaks off. The last has the legacy extension, which a successful save
    // would have replaced.
    const Case cases[] = {
        {"Wrong type.zps",
         ZpFileService::encode(
             ZpFileData(parse(R"({"keynotes": [{"id": "lineup", "items": [{"id": "a", "name": 5}]}]})"), "service"))},
        {"Keynotes object.zps", ZpFileService::encode(ZpFileData(parse(R"({"keynotes": {"id": "x"}})"), "service"))},
        {"Item without id.zps",
         ZpFileService::encode(ZpFileData(parse(R"({"keynotes": [{"items": [{"name": "?"}]}]})"), "service"))},
        {"Bad config.zps", ZpFileService::encode(ZpFileData(parse(R"({"keynotes": []})"), "service",
                                                            parse(R"({"slideColor": "blue"})")))},
        {"Bad time.zps", ZpFileService::encode(ZpFileData(parse(R"({"scheduledTime": 1030})"), "service"))},
        {"Cut short.zps", archive.left(archive.size() / 2)},
        {"Broken.zp_service", R"({"title": "Broken", "keynotes": [)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = doc(c.name);
        // The bytes go to disk as they are, because some of them are no valid document.
        writeFile(path, c.bytes);
        auto session = open(path);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(session->loadState(), PresentationSession::LoadState::failed);
        EXPECT_TRUE(session->isReadOnly());
        EXPECT_FALSE(session->loadError().isEmpty());

        // Every way of saving is refused, the final one at closing included.
        session->triggerAutoSave();
        EXPECT_FALSE(session->autoSavePending());
        session->saveLocalKeynotes();
        // A changed title would rename the file if the save were let through, so this covers the
        // rename as well as the content.
        session->metadata().title = "Renamed";
        session->saveServiceMetadata();
        session->flushAutoSave();
        session.reset();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(readFile(path), c.bytes);
    }
    // The files of all cases gather in one folder, so the count at the end covers every pass of
    // the loop.
    EXPECT_EQ(test::filesIn(docs).size(), std::size(cases)); // nothing renamed, migrated or added
}

TEST_F(PresentationSessionTest, ADocumentDeletedWhileOpenIsNotRecreated)
{
    const QString path = doc("Evening.zps");
    writeDocument(path, parse(kPlanOnlyPayload));
    auto session = openLoaded(path);
    QSignalSpy problems(session.get(), &PresentationSession::saveProblem);
    // The file goes only after the load has succeeded, so the session is writable and its saves do
    // reach the queue.
    ASSERT_TRUE(QFile::remove(path));

    session->folders()[1].items.emplace_back("note_1", "Late note");
    session->triggerAutoSave();
    ASSERT_TRUE(waitSaved(*session));
    session->metadata().title = "Evening service";
    session->saveServiceMetadata();
    // The auto-save and the metadata save each report their own problem, which makes the two
    // counted below.
    ASSERT_TRUE(waitIdle());
    // Neither the auto-save nor the metadata save passes for a success.
    EXPECT_EQ(problems.count(), 2);
    // Closing may try a last save as well, and that one must not bring the file back either.
    session.reset();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(test::filesIn(docs).isEmpty());

    // Gone before the tab opened: nothing to show, nothing to save over.
    auto late = open(path);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(late->loadState(), PresentationSession::LoadState::failed);
    EXPECT_TRUE(late->folders().empty());
    late.reset();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(test::filesIn(docs).isEmpty());
}

TEST_F(PresentationSessionTest, DisposeBeforeTheLoadFinishedWritesNothing)
{
    const QString path = doc("Sunday.zps");
    writeDocument(path, parse(kSundayPayload));
    const QByteArray bytes = readFile(path);
    auto session = open(path); // the load is queued, not done
    EXPECT_EQ(session->loadState(), PresentationSession::LoadState::loading);
    // An edit notice during the load must not leave a save behind: the tree is not filled yet, and
    // writing it would replace the stored keynotes with nothing.
    session->triggerAutoSave();
    session.reset();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(readFile(path), bytes); // no write-back either: the tab is gone
}

TEST_F(PresentationSessionTest, ACloudServiceThatIsNotLoadedGivesAnEmptyTreeAndNoSave)
{
    int cloudSaves = 0;
    PresentationSession::Environment env = environment();
    // An empty optional is how the lookup says that no such program is loaded.
    env.findProgram = [](const QString&) { return std::optional<Program>(); };
    env.saveCloudKeynotes = [&](const QString&, const Json&) {
        ++cloudSaves;
        return QtFuture::makeReadyFuture();
    };
    auto session = std::make_unique<PresentationSession>(PresentationSource{std::nullopt, "missing-id", false}, env);
    session->init();
    // Checked straight after init() without waiting: a cloud source is looked up on the spot, not
    // read on a worker.
    EXPECT_TRUE(session->folders().empty());
    EXPECT_EQ(session->loadState(), PresentationSession::LoadState::failed);
    session->triggerAutoSave();
    session->saveLocalKeynotes();
    session.reset();
    ASSERT_TRUE(waitIdle());
    // Read after the session is gone, so a save made at closing would have been counted too.
    EXPECT_EQ(cloudSaves, 0);
}

// ---- auto-save, final save, quit --------------------------------------------------------------

TEST_F(PresentationSessionTest, EditsInABurstMakeOneSaveAfterTheLast)
{
    // The second edit comes 200 ms after the first and must restart the timer. A timer left
    // running would fire at 400 ms, only 200 ms after the last edit, and miss the 360 ms asked for
    // below.
    const int delay = 400;
    const QString path = doc("Evening.zps");
    writeDocument(path, parse(kPlanOnlyPayload));
    auto session = openLoaded(path, false, delay);
    QSignalSpy saves(session.get(), &PresentationSession::saveFinished);

    session->folders()[1].items.emplace_back("note_1", "First");
    session->triggerAutoSave();
    QTest::qWait(delay / 2);
    session->folders()[1].items.emplace_back("note_2", "Second");
    session->triggerAutoSave();
    QElapsedTimer sinceLast;
    sinceLast.start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return saves.count() > 0; }, 10000));
    EXPECT_GE(sinceLast.elapsed(), delay * 9 / 10); // timers may fire a little early
    // Twice the delay leaves room for a second timer to fire, so a save for each edit would be
    // noticed.
    QTest::qWait(2 * delay);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(storedIds(readDocument(path).payload["keynotes"][1]), QStringList({"note_1", "note_2"}));
}

TEST_F(PresentationSessionTest, ClosingOrQuittingWritesThePendingAutoSave)
{
    const QString closed = doc("Closed.zps");
    const QString quitting = doc("Quitting.zps");
    writeDocument(closed, parse(kPlanOnlyPayload));
    writeDocument(quitting, parse(kPlanOnlyPayload));
    // With a minute's delay the timer cannot fire during the test; whatever is in the files was
    // written by the closing or by the flush.
    const int longDelay = 60000;

    auto first = openLoaded(closed, false, longDelay);
    first->folders()[1].items.emplace_back("note_closed", "Written at close");
    first->triggerAutoSave();
    first.reset(); // the tab closes within the delay

    auto second = openLoaded(quitting, false, longDelay);
    second->folders()[1].items.emplace_back("note_quit", "Written at quit");
    second->triggerAutoSave();
    EXPECT_TRUE(second->autoSavePending());
    // The flush moves the pending save into the queue and returns. The file is complete only after
    // waitForAll, which also covers the save of the tab closed before.
    second->flushAutoSave(); // what the main window does on quit, then it waits
    EXPECT_FALSE(second->autoSavePending());
    EXPECT_TRUE(DocumentQueue::waitForAll(10000));

    EXPECT_EQ(storedIds(readDocument(closed).payload["keynotes"][1]), QStringList({"note_closed"}));
    EXPECT_EQ(storedIds(readDocument(quitting).payload["keynotes"][1]), QStringList({"note_quit"}));
}

TEST_F(PresentationSessionTest, LinkedDocumentsTurnCloudDirtyAtTheFirstEdit)
{
    // linkKeys is a piece of JSON put into the payload as it stands; the two flags are the
    // expected state after loading and after the first edit.
    struct Case
    {
        const char* name;
        const char* linkKeys;
        bool dirtyAtLoad;
        bool dirtyAtEdit;
    };
    const Case cases[] = {
        {"Plain.zps", "", false, false},
        {"Linked.zps", R"("cloudProgramId": "p1")", false, true},
        {"Saved.zps", R"("title": "Saved", "cloudSavedDestinations": [{"orgId": "o1", "branchId": null}])", false,
         true},
        // Renamed outside since its last cloud save: the stored title no longer matches the name.
        {"Moved.zps", R"("title": "Old name", "cloudSavedDestinations": [{"orgId": "o1", "branchId": null}])", true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = doc(c.name);
        // The comma is added only when there are keys to follow. "Plain" gives {"items": []}, and
        // "Linked" gives {"items": [], "cloudProgramId": "p1"}.
        const std::string text = std::string(R"({"items": [])") + (*c.linkKeys ? ", " : "") + c.linkKeys + "}";
        writeDocument(path, Json::parse(text));
        const QByteArray bytes = readFile(path);
        // The long delay keeps the edit from being written before the bytes are compared. These
        // payloads have no keynotes, so the load writes nothing either.
        auto session = openLoaded(path, false, 60000);
        EXPECT_EQ(session->cloudDirty(), c.dirtyAtLoad);
        session->triggerAutoSave();
        EXPECT_EQ(session->cloudDirty(), c.dirtyAtEdit); // at once, before anything is written
        EXPECT_EQ(readFile(path), bytes);
        session.reset();
    }
}

// ---- paths, renames, the queue ----------------------------------------------------------------

TEST_F(PresentationSessionTest, LegacyDocumentMovesToTheNewExtensionAndTheTabFollows)
{
    const QString legacy = doc("Old.zp_service");
    writeDocument(legacy, parse(kSundayPayload));
    // The tab's id is made from its path, so a move has to change the id together with the path.
    ui.addTab(TabData{TabData::presentId(legacy), "Old", TabType::presentation, legacy});

    // Opened without waiting, because the move happens in the write-back and the spy has to be
    // attached before it.
    auto session = open(legacy);
    QSignalSpy moved(session.get(), &PresentationSession::filePathChanged);
    ASSERT_TRUE(waitIdle()); // the write-back after loading migrates it
    const QString modern = doc("Old.zps");
    EXPECT_EQ(session->filePath(), modern);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toString(), modern);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    const TabData tab = ui.tabs().back(); // after the welcome tab
    EXPECT_EQ(tab.dataPath, modern);
    EXPECT_EQ(tab.id, TabData::presentId(modern));
    EXPECT_EQ(tab.title, "Old");

    session->folders()[1].items.emplace_back("note_after", "After the move");
    session->triggerAutoSave();
    ASSERT_TRUE(waitSaved(*session));
    // A later save goes to the new path. One that still used the old path would leave a second
    // file here.
    EXPECT_EQ(test::filesIn(docs), QStringList({"Old.zps"}));
    EXPECT_EQ(storedIds(readDocument(modern).payload["keynotes"][1]), QStringList({"n1", "note_after"}));
}

TEST_F(PresentationSessionTest, TitleRenamesTheFileOrSaysWhyNot)
{
    const QString path = doc("Draft.zps");
    writeDocument(path, parse(kPlanOnlyPayload));
    // This file holds the name that the first rename asks for.
    writeDocument(doc("Taken.zps"), parse(R"({"title": "Taken"})"));
    const QByteArray takenBytes = readFile(doc("Taken.zps"));
    ui.addTab(TabData{TabData::presentId(path), "Draft", TabType::presentation, path});

    auto session = openLoaded(path);
    QSignalSpy problems(session.get(), &PresentationSession::saveProblem);
    session->metadata().title = "Taken";
    session->saveServiceMetadata();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(session->filePath(), path);
    // The refusal is reported once and names the title in the way. The tab keeps its path, the
    // other document keeps its bytes, and the document tree is not refreshed.
    ASSERT_EQ(problems.count(), 1);
    EXPECT_THAT(problems.at(0).at(0).toString().toStdString(), HasSubstr("Taken"));
    EXPECT_EQ(readFile(doc("Taken.zps")), takenBytes);
    EXPECT_EQ(treeRefreshes, 0);

    // Blanks around a title are dropped for the file name and the tab, while the stored title
    // keeps them as typed.
    session->metadata().title = " Easter Sunday  ";
    session->saveServiceMetadata();
    ASSERT_TRUE(waitIdle());
    const QString renamed = doc("Easter Sunday.zps");
    EXPECT_EQ(session->filePath(), renamed);
    EXPECT_EQ(readDocument(renamed).payload["title"], " Easter Sunday  ");
    EXPECT_EQ(ui.tabs().back().dataPath, renamed);
    EXPECT_EQ(ui.tabs().back().title, "Easter Sunday");
    EXPECT_EQ(treeRefreshes, 1);
    EXPECT_EQ(test::filesIn(docs), QStringList({"Easter Sunday.zps", "Taken.zps"}));
}

TEST_F(PresentationSessionTest, SavesWaitForTheOneRunningAndFollowARename)
{
    const QString path = doc("Draft.zps");
    writeDocument(path, parse(kPlanOnlyPayload));
    auto session = openLoaded(path);
    const QByteArray bytes = readFile(path);

    // Another tab's save of the same document is still running.
    auto running = std::make_shared<QPromise<void>>();
    running->start();
    DocumentQueue::forKey(path)->enqueue([running] { return running->future(); });

    // Both saves are asked for while the file is still called Draft. The first renames it, so the
    // second has to look up the path when it runs, not when it is queued.
    session->metadata().title = "Final";
    session->saveServiceMetadata();
    session->folders()[1].items.emplace_back("note_1", "Queued");
    session->saveLocalKeynotes();
    // Long enough for a save that did not wait its turn to show in the file.
    QTest::qWait(300);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(session->filePath(), path);

    running->finish();
    ASSERT_TRUE(waitIdle());
    // The keynotes save ran after the rename and wrote to the new name.
    EXPECT_EQ(test::filesIn(docs), QStringList({"Final.zps"}));
    EXPECT_EQ(storedIds(readDocument(doc("Final.zps")).payload["keynotes"][1]), QStringList({"note_1"}));
}

// A document with keynotes is written back right after it opens: on a full disk that write must
// fail loudly and leave the document as it was (a small one used to be replaced by an empty file).
TEST_F(PresentationSessionTest, OpeningASmallDocumentOnAFullDiskKeepsIt)
{
    // Declared before the session and so destroyed after it: the folder is there for as long as
    // the session may write.
    test::FullFolder full;
    const QString path = full.filePath("Sunday.zps");
    writeDocument(path, parse(kSundayPayload));
    const QByteArray bytes = readFile(path);
    // The document must fit into Qt's write buffer. Then a write call itself succeeds, and the
    // full disk shows only when the buffer is flushed.
    ASSERT_LT(bytes.size(), 16 * 1024);

    full.fill();
    auto session = open(path);
    QSignalSpy problems(session.get(), &PresentationSession::saveProblem);
    const bool idle = waitIdle();
    // The space is given back before the wait is asserted, because a failing ASSERT leaves the
    // function at once and would skip the release.
    full.release();
    ASSERT_TRUE(idle);

    // A failed write-back does not undo the load: the tab shows its document and reports the
    // problem apart.
    EXPECT_EQ(session->loadState(), PresentationSession::LoadState::loaded);
    ASSERT_EQ(problems.count(), 1);
    const QString problem = problems.at(0).at(0).toString();
    EXPECT_EQ(problem, "The document could not be saved: " + full.expectedReason() + ".");
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(QDir(full.path()).entryList(QDir::Files), QStringList({"Sunday.zps"})); // no temporary file left
    session.reset();
    ASSERT_TRUE(waitIdle());
}

TEST_F(PresentationSessionTest, ASaveThatCannotBeWrittenLeavesTheDocumentWholeAndSaysSo)
{
    test::FullFolder full;
    const QString path = full.filePath("Sunday.zps");
    writeDocument(path, parse(kSundayPayload));
    // A large picture makes the new container bigger than Qt's write buffer.
    const QString picture = full.filePath("big.bmp");
    // Random bytes hardly compress, so the container stays large too. The fixed seed gives the
    // same picture in every run, and fillRange counts in 32-bit values: 204800 bytes are 51200 of
    // them.
    QByteArray noise(200 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeFile(picture, noise);
    auto session = openLoaded(path);
    SlideData slide("big", "", "");
    slide.elements.push_back(Json{{"id", "bg"}, {"type", "image"}, {"imagePath", picture.toStdString()}});
    session->findItem("n1")->slides.push_back(slide);
    // This first save embeds the picture while there is still space, so the failing save below has
    // a large document to replace.
    session->saveLocalKeynotes();
    ASSERT_TRUE(waitIdle());
    const QByteArray bytes = readFile(path);
    // Above the buffer's size, data reaches the disk during writing, so this save fails at another
    // point than the small document's.
    ASSERT_GT(bytes.size(), 16 * 1024);
    QSignalSpy problems(session.get(), &PresentationSession::saveProblem);

    // The slide is added in memory only; the failing save must neither store it nor lose it.
    session->findItem("n1")->slides.push_back(SlideData("after", "More", ""));
    full.fill();
    session->saveLocalKeynotes();
    const bool idle = waitIdle();
    full.release();
    ASSERT_TRUE(idle);

    ASSERT_EQ(problems.count(), 1);
    EXPECT_EQ(problems.at(0).at(0).toString(), "The document could not be saved: " + full.expectedReason() + ".");
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(QDir(full.path()).entryList(QDir::Files, QDir::Name), QStringList({"Sunday.zps", "big.bmp"}));

    session->saveLocalKeynotes(); // the next save writes the tree as it is now
    ASSERT_TRUE(waitIdle());
    // The three slides are s1 from the document, "big" from the first save, and "after", which the
    // failed save could not store.
    EXPECT_EQ(readDocument(path).payload["keynotes"][1]["items"][0]["slides"].size(), 3u);
    session.reset(); // its last save runs while the folder is still there
    ASSERT_TRUE(waitIdle());
}

// What a user reads about a document that cannot be opened is a plain sentence: the parser's
// words and the path stay in the log.
TEST_F(PresentationSessionTest, ADamagedDocumentIsReportedInPlainWords)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Three different causes, text that breaks off, a name that is a number, and the first 300
    // bytes of a container, have to end in the same sentence.
    const Case cases[] = {
        {"Broken.zp_service", R"({"title": "Broken", "keynotes": [)"},
        {"Wrong type.zps",
         ZpFileService::encode(
             ZpFileData(parse(R"({"keynotes": [{"id": "lineup", "items": [{"id": "a", "name": 5}]}]})"), "service"))},
        {"Cut short.zps", ZpFileService::encode(ZpFileData(parse(kSundayPayload), "service")).left(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = doc(c.name);
        writeFile(path, c.bytes);
        auto session = open(path);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(session->loadState(), PresentationSession::LoadState::failed);
        EXPECT_EQ(session->loadError(), "This file is damaged and can't be opened.");
    }
}

// ---- the scripture colour ---------------------------------------------------------------------

TEST_F(PresentationSessionTest, ScriptureColourPreferenceYieldsToTheDocumentsOwn)
{
    const quint32 preferred = 0xFF00AA00;
    const quint32 documents = 0xFFFF0000;
    struct Case
    {
        const char* name;
        std::optional<QString> preference; // as stored text
        const char* payload;
        std::optional<Json> config;
        QString type;
        bool notes;
        quint32 expected;
    };
    // Colours are kept as signed text here: 0xFF00AA00 is 4278233600 unsigned and becomes
    // "-16733696". The "Unsigned" case stores the other spelling and expects the same colour.
    const QString asInt = QString::number(qint32(preferred));
    // For a service document a colour of its own wins, whether in the config part or in the older
    // "themeSettings". A notes document takes the preference even though its config names a
    // colour, and a preference that is no number falls back to the default.
    const Case cases[] = {
        {"NoConfig.zps", asInt, "{}", std::nullopt, "service", false, preferred},
        {"Config.zps", asInt, "{}", parse(R"({"scriptureColor": 4294901760})"), "service", false, documents},
        // A config part without the key gives the default, not the preference.
        {"ConfigWithoutKey.zps", asInt, "{}", parse(R"({"slideColor": 4278190335})"), "service", false,
         DocumentTheme::defaultScriptureColor},
        {"Legacy.zps", asInt, R"({"themeSettings": {"scriptureColor": 4294901760}})", std::nullopt, "service", false,
         documents},
        {"Notes.zpn", asInt, "{}", parse(R"({"scriptureColor": 4294901760})"), "note", true, preferred},
        {"Unsigned.zps", QString::number(preferred), "{}", std::nullopt, "service", false, preferred},
        {"Unreadable.zps", QString("purple"), "{}", std::nullopt, "service", false,
         DocumentTheme::defaultScriptureColor},
        {"Nothing.zps", std::nullopt, "{}", std::nullopt, "service", false, DocumentTheme::defaultScriptureColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences are shared by all passes, so a case without one has to remove what the
        // case before it stored.
        if (c.preference)
            prefs->setString(PresentationSession::scriptureTagColorKey, *c.preference);
        else
            prefs->remove(PresentationSession::scriptureTagColorKey);
        writeDocument(doc(c.name), parse(c.payload), c.type, c.config);
        auto session = openLoaded(doc(c.name), c.notes);
        EXPECT_EQ(session->theme().scriptureColor, c.expected);
        // Without a config part the slide colour is the default, whatever the scripture colour was
        // taken from.
        if (!c.config) {
            EXPECT_EQ(session->theme().slideColor, DocumentTheme::defaultSlideColor);
        }
        session.reset();
    }

    // The colour chosen in the tag bar becomes the preference of the next tab.
    auto chooser = openLoaded(doc("NoConfig.zps"));
    // The last case removed the preference, so the colour expected at the end can only come from
    // this session.
    chooser->theme().scriptureColor = 0xFF123456;
    // This stores the colour in the preferences as well as in the document; changing the theme
    // alone reaches no other tab.
    chooser->saveKeynoteSettings();
    chooser.reset();
    writeDocument(doc("Fresh.zps"), parse("{}")); // the documents above have a config part by now
    auto next = openLoaded(doc("Fresh.zps"));
    EXPECT_EQ(next->theme().scriptureColor, 0xFF123456u);
}

// ---- the lineup follows the planning tab --------------------------------------------------------

TEST_F(PresentationSessionTest, ResyncFollowsThePlanAndKeepsWhatIsNotASongItem)
{
    const QString path = doc("Sunday.zps");
    Json payload = parse(kSundayPayload);
    // A lineup entry the user made by hand (not an "item_song_" id) and not in the plan.
    payload["keynotes"][0]["items"].push_back(parse(R"({"id": "extra_1", "name": "Video", "slides": []})"));
    writeDocument(path, payload);
    auto session = openLoaded(path);
    // The slide belongs to the song that the plan is about to drop, so the resync has to clear the
    // selection along with the open item.
    session->setSelectedSlideId(QString("slide_0"));
    ASSERT_EQ(session->currentItemId(), "item_song_1");

    // The planning tab drops the open song, adds one at the front and saves the document.
    ZpFileData planned = readDocument(path);
    planned.payload["items"] = parse(R"([
        {"id": "item_song_new", "title": "Amazing Grace", "type": "worship"},
        {"id": "item_welcome", "title": "Welcome", "type": "announcement"},
        {"id": "item_song_2", "title": "Cornerstone", "type": "worship"}])");
    ZpFileService::writeSync(path, planned);
    // The notice raises the revision, which is what makes the session read the plan again.
    ui.notifyServiceChanged();
    ASSERT_TRUE(waitIdle());

    // Songs take the plan's order and "extra_1" stays behind them. item_song_1 goes, because an
    // "item_song_" entry missing from the plan is dropped.
    EXPECT_EQ(idsOf(session->folders()[0].items), QStringList({"item_song_new", "item_song_2", "extra_1"}));
    // The removed item is closed and no neighbour is opened in its place.
    EXPECT_FALSE(session->currentItemId());
    EXPECT_FALSE(session->selectedSlideId());
    const KeynoteItem* added = session->findItem("item_song_new");
    ASSERT_NE(added, nullptr);
    // A song new to the lineup starts with a title slide, whose id is "songtitle_" followed by the
    // item's id.
    EXPECT_EQ(added->slides.front().id, "songtitle_item_song_new");
    const ZpFileData stored = readDocument(path);
    EXPECT_EQ(storedIds(stored.payload["keynotes"][0]), QStringList({"item_song_new", "item_song_2", "extra_1"}));
    // Saving the resynced lineup writes keynotes only and leaves the plan just as the planning tab
    // stored it.
    EXPECT_EQ(stored.payload["items"], planned.payload["items"]);

    // A change notice without a new revision does nothing.
    const QByteArray bytes = readFile(path);
    // The signal is sent by hand, without notifyServiceChanged(), so the revision is still the one
    // already handled.
    emit ui.changed();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(readFile(path), bytes);
}

TEST_F(PresentationSessionTest, APlanChangeAnnouncedDuringTheLoadIsNotLost)
{
    const QString path = doc("Evening.zps");
    writeDocument(path, parse(kPlanOnlyPayload));
    auto session = open(path);
    // No event loop has run since open(), so the notice arrives while the tree is still empty and
    // has to be remembered until the load is done.
    ui.notifyServiceChanged(); // before the load has finished
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(session->loadState(), PresentationSession::LoadState::loaded);
    // The resync ran on the loaded tree and saved it (a plan-only load writes nothing by itself).
    EXPECT_EQ(readDocument(path).payload["keynotes"], session->buildKeynotesJson());
}

} // namespace
} // namespace orbek
