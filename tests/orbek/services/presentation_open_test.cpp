// Opening a document converts its keynotes on a worker: the tab ends up with the model a
// conversion on the spot gives, and a tab closed meanwhile is left alone.
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/lineup_builder.h"
#include "orbek/services/presentation/presentation_session.h"
#include "presentation_test_docs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The lineup is stored as item_song_2, item_song_1, note_7, the reverse of the plan's song order,
// so the order after opening shows whether a sync with the plan took place. The sermon in the
// second folder carries a saved verse, which a read returns apart from the folders. Later tests
// address item_song_1 by position, as items[1] of folder 0.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
    {"id": "item_song_2", "name": "How Great", "type": "song", "slides": [
      {"id": "h1", "content": "O Lord my God", "label": "Verse 1", "slideType": "song", "color": 4281545523,
       "elements": [{"id": "t", "type": "text", "content": "O Lord my God", "px": 10, "py": 20, "sw": 1800,
                     "sh": 900, "fontSize": 120, "textColor": 4280427042}]}]},
    {"id": "item_song_1", "name": "Amazing Grace", "type": "song", "tags": ["Verse"], "slides": [
      {"id": "g1", "content": "Amazing grace", "label": "Verse 1", "slideType": "song", "group": "Verse",
       "elements": []},
      {"id": "g2", "content": "How sweet", "label": "Verse 1", "slideType": "song", "elements": []}]},
    {"id": "note_7", "name": "Welcome", "type": "note", "slides": [
      {"id": "w1", "content": "Welcome!", "label": "Blank", "elements": []}]}
  ]},
  {"id": "notes", "name": "Notes", "items": [
    {"id": "sermon_1", "name": "Sermon", "type": "sermon", "slides": [
      {"id": "v1", "content": "John 3:16", "label": "John 3:16", "slideType": "scriptural", "elements": []}],
     "savedVerses": [{"reference": "John 3:16", "text": "For God so loved the world"}]}
  ]}
])json";

// The plan lists the songs the other way round: the lineup follows the plan's order.
const char* kPlan = R"json([
  {"id": "item_song_1", "title": "Amazing Grace", "type": "worship"},
  {"id": "item_song_2", "title": "How Great", "type": "worship"}
])json";

class PresentationOpenTest : public ::testing::Test
{
protected:
    // Returns the session before init(), so a test can attach its spies first and choose when the
    // load starts.
    std::unique_ptr<PresentationSession> session(const QString& path, bool notes = false)
    {
        PresentationSession::Environment env;
        // A minute is longer than a test runs, so no debounced auto-save can add a write of its
        // own to the ones under test.
        env.autoSaveDelayMs = 60000;
        return std::make_unique<PresentationSession>(PresentationSource{path, std::nullopt, notes}, env);
    }

    // The plan goes into notes documents too, which lets the first test show that a notes tab does
    // not reorder its items by it.
    QString write(const QString& name, const Json& keynotes)
    {
        Json payload = Json::object();
        payload["title"] = "Sunday";
        payload["keynotes"] = keynotes;
        payload["items"] = Json::parse(kPlan);
        const QString path = QDir(root.path()).filePath(name);
        test::writeDocument(path, payload);
        return path;
    }

    test::TestRoot root;
};

// The expected model is made on this thread by the same reader, then compared with what the worker
// delivered, once for each kind of document.
TEST_F(PresentationOpenTest, TheOpenedModelIsTheOneAConversionOnTheSpotGives)
{
    const Json keynotes = Json::parse(kKeynotes);
    for (const bool notes : {false, true}) {
        SCOPED_TRACE(notes ? "notes document" : "service document");
        const QString path = write(notes ? "Notes.zpn" : "Service.zps", keynotes);
        KeynotesReadResult expected =
            KeynotesJson::read(keynotes, notes ? KeynoteSource::notesDocument : KeynoteSource::serviceDocument);
        // Only a service document is synced with its plan. The sync turns song_2, song_1, note_7
        // into song_1, song_2, note_7: the note is not in the plan and stays behind the songs.
        if (!notes)
            LineupBuilder({}, {}).syncLineup(expected.folders, Json::parse(kPlan));

        auto opened = session(path, notes);
        opened->init();
        // init() returns while the load is still running. qWaitFor keeps the event loop turning,
        // without which the worker's result could not be delivered to this thread.
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened->loadState() != PresentationSession::LoadState::loading; }));
        ASSERT_EQ(opened->loadState(), PresentationSession::LoadState::loaded) << opened->loadError().toStdString();
        EXPECT_EQ(opened->folders(), expected.folders);
        // Saved verses are held outside the folders, so comparing folders alone would miss them;
        // the built JSON covers both.
        EXPECT_EQ(KeynotesJson::build(opened->folders(), opened->savedVerses()),
                  KeynotesJson::build(expected.folders, expected.savedVerses));
        // The order is also spelled out, since a mistake shared by the expected and the opened
        // model would pass the comparisons above.
        EXPECT_EQ(test::idsOf(opened->folders().front().items),
                  notes ? QStringList({"item_song_2", "item_song_1", "note_7"})
                        : QStringList({"item_song_1", "item_song_2", "note_7"}));
        EXPECT_EQ(opened->currentItemId(), opened->folders().front().items.front().id);
        // The tab is closed and its remaining work awaited before the next pass starts.
        opened.reset();
        ASSERT_TRUE(test::waitIdle());
    }
}

// The write-back after opening stores the opened model: built on the worker when the plan left the
// lineup as stored, built afresh when the plan changed it.
TEST_F(PresentationOpenTest, TheWriteBackAfterOpeningStoresTheOpenedModel)
{
    const Json keynotes = Json::parse(kKeynotes);
    const Json storedOrder = Json::parse(R"json([
      {"id": "item_song_2", "title": "How Great", "type": "worship"},
      {"id": "item_song_1", "title": "Amazing Grace", "type": "worship"}])json");
    // The first plan swaps the stored songs and the second repeats their order, so the two passes
    // take the two ways of building named above.
    for (const Json& plan : {Json::parse(kPlan), storedOrder}) {
        SCOPED_TRACE(plan.dump());
        Json payload = Json::object();
        payload["title"] = "Sunday";
        payload["keynotes"] = keynotes;
        payload["items"] = plan;
        // Both passes use the same file, so the first session must be gone and the queue idle
        // before the second document is written over it.
        const QString path = QDir(root.path()).filePath("Write back.zps");
        test::writeDocument(path, payload);

        auto opened = session(path);
        opened->init();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened->loadState() != PresentationSession::LoadState::loading; }));
        // The loaded state is reached before the write-back has finished, so the file may be read
        // only once the queue is idle.
        ASSERT_TRUE(test::waitIdle());
        const Json stored = test::readDocument(path).payload["keynotes"];
        EXPECT_EQ(stored, KeynotesJson::build(opened->folders(), opened->savedVerses()));
        EXPECT_EQ(test::idsOf(KeynotesJson::read(stored, KeynoteSource::serviceDocument).folders.front().items),
                  plan == storedOrder ? QStringList({"item_song_2", "item_song_1", "note_7"})
                                      : QStringList({"item_song_1", "item_song_2", "note_7"}));
        opened.reset();
        ASSERT_TRUE(test::waitIdle());
    }
}

TEST_F(PresentationOpenTest, KeynotesOfTheWrongFormFailTheOpenAsBefore)
{
    Json keynotes = Json::parse(kKeynotes);
    // This reaches slide g1 of item_song_1, which has no colour, and adds one as text where a
    // number is expected. One bad value deep in the tree fails the whole open: no folder is shown,
    // not even the intact ones.
    keynotes[0]["items"][1]["slides"][0]["color"] = "red";
    auto opened = session(write("Broken.zps", keynotes));
    opened->init();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->loadState() != PresentationSession::LoadState::loading; }));
    EXPECT_EQ(opened->loadState(), PresentationSession::LoadState::failed);
    EXPECT_TRUE(opened->isReadOnly());
    EXPECT_TRUE(opened->folders().empty());
}

TEST_F(PresentationOpenTest, ATabClosedWhileItsDocumentIsConvertedIsLeftAlone)
{
    // Large enough that the conversion is still running when the tab goes.
    Json keynotes = Json::parse(kKeynotes);
    // A reference into keynotes, so the slides added below land in the document that is written.
    Json& slides = keynotes[0]["items"][1]["slides"];
    for (int i = 0; i < 3000; ++i) {
        // A copy, not a reference: the new id must not change the slide copied from, and push_back
        // may move the array's elements. The item ends with 3002 slides, the two it had and
        // extra_0 to extra_2999.
        Json slide = slides[1];
        slide["id"] = "extra_" + std::to_string(i);
        slides.push_back(slide);
    }
    const QString path = write("Large.zps", keynotes);
    // The bytes are taken before a session touches the file and serve as the reference for both
    // halves of the test.
    const QByteArray stored = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // Disposed: nothing is applied, nothing announced, nothing written.
    auto disposed = session(path);
    QSignalSpy changed(disposed.get(), &PresentationSession::changed);
    QSignalSpy loaded(disposed.get(), &PresentationSession::loadFinished);
    disposed->init();
    // No event loop runs between init() and dispose(), so a result queued for this thread cannot
    // have been applied yet.
    disposed->dispose();
    ASSERT_TRUE(test::waitIdle());
    // Disposal does not count as a failed load: the state stays where it was.
    EXPECT_EQ(disposed->loadState(), PresentationSession::LoadState::loading);
    EXPECT_TRUE(disposed->folders().empty());
    EXPECT_EQ(loaded.count(), 0);
    // Announcements made up to this point, such as those of init(), are allowed. The wait that
    // follows turns the event loop, so a late delivery would raise the count.
    const int changesAtDispose = changed.count();
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), changesAtDispose);

    // Deleted: the worker's result finds no tab, and nothing crashes.
    auto deleted = session(path);
    deleted->init();
    deleted.reset();
    ASSERT_TRUE(test::waitIdle());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
}

} // namespace
