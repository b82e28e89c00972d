// Notes documents and cloud notes dropped onto a tab: their folders join the tree with fresh ids,
// named after the source, and their pictures stay with the slides.
#include "common/backend_settings.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "keynote_test_session.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/presentation/notes_import.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using test::folderNames;
using test::itemNames;
using ::testing::ElementsAre;

namespace {

// Two folders with notes (one showing a picture), one empty folder.
const char* const kEaster = R"json({"keynotes": [
  {"id": "notes", "name": "Notes", "items": [
    {"id": "n1", "name": "Welcome", "tags": ["Custom"], "sermonTopic": "Hope", "rawContent": "la",
     "slides": [{"id": "s1", "content": "He is risen", "tagColor": 5,
                 "elements": [{"id": "pic", "type": "image", "imagePath": "PICTURE"}]}]},
    {"id": "n2", "name": "Prayer", "slides": [{"id": "bible_1", "content": "John 3:16"}]}
  ]},
  {"id": "empty", "name": "Nothing here", "items": []},
  {"id": "intro", "name": "Intro", "items": [{"name": "Opening", "slides": [{"content": "Good morning"}]}]}
]})json";

// Starts every test from an open session on a document that holds one empty "Notes" folder, and
// drives the import controller belonging to that session. The importer pointer is borrowed from
// the session, so it has to be fetched again when a test replaces the session.
class NotesImportTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    void SetUp() override
    {
        service = path("Sunday.zps");
        // The document has to be on disk before open() reads it. Its own folder keeps index 0,
        // which is why the tests look for imported folders from index 1 on.
        test::writeDocument(service, Json::parse(R"({"keynotes": [{"id": "notes", "name": "Notes", "items": []}]})"));
        session = open(service);
        importer = &session->controller<NotesImportController>();
    }

    // Writes a notes document and returns its path. The test directory is known only at run time,
    // so the picture's real path takes the place of the PICTURE marker in the JSON; a text without
    // the marker is written as it stands.
    QString writeNotes(const QString& name, const char* text)
    {
        // Written again on every call, because the previous call removed it.
        const QString picture = path("pictures/cross.png");
        test::writeFile(picture, test::pictureBytes("cross"));
        std::string json = text;
        // 7 is the length of the marker, and just its first occurrence is replaced.
        if (const auto at = json.find("PICTURE"); at != std::string::npos)
            json.replace(at, 7, picture.toStdString());
        const QString file = path(name);
        test::writeDocument(file, Json::parse(json), "service"); // the picture is embedded
        QFile::remove(picture);                                  // only the copy inside the notes document is left
        return file;
    }

    // wait() counts signals that arrive after it starts, so this suits file imports, which finish
    // from the event loop. An import that finished inside importDropped() would run into the 5 s
    // limit and return false. waitIdle() then lets the save that follows the import finish.
    bool importAndWait(const QString& file)
    {
        QSignalSpy done(importer, &NotesImportController::imported);
        importer->importDropped(file);
        return done.wait(5000) && test::waitIdle();
    }

    QString service;
    std::unique_ptr<PresentationSession> session;
    NotesImportController* importer = nullptr;
};

TEST_F(NotesImportTest, FoldersJoinTheTreeUnderTheDocumentsName)
{
    const QString easter = writeNotes("Easter.zpn", kEaster);
    ASSERT_TRUE(importAndWait(easter));

    const auto& folders = session->folders();
    // Both folders with items get the file's base name in front. "Nothing here" has no items and
    // is left out.
    EXPECT_THAT(folderNames(folders), ElementsAre("Notes", "Easter / Notes", "Easter / Intro"));
    const KeynoteFolder& notes = folders[1];
    const KeynoteFolder& intro = folders[2];
    EXPECT_THAT(itemNames(notes), ElementsAre("Welcome", "Prayer"));
    EXPECT_TRUE(notes.id.startsWith("imported_")) << notes.id.toStdString();
    EXPECT_TRUE(notes.id.endsWith("_0"));
    EXPECT_TRUE(intro.id.endsWith("_2")); // the position in the dropped list, empty folders counted
    // Item and slide ids are the new folder id plus the stored id, so a folder id that is unique
    // per import makes them unique too.
    EXPECT_EQ(notes.items[0].id, notes.id + "_n1");
    EXPECT_EQ(intro.items[0].id, intro.id + "_"); // no stored id
    EXPECT_TRUE(notes.expanded);
    EXPECT_FALSE(notes.isSystem);

    // Imported notes start fresh: default tags, no sermon details, no song text.
    const KeynoteItem& welcome = notes.items[0];
    EXPECT_EQ(welcome.tags, KeynoteItem::defaultTags());
    EXPECT_EQ(welcome.sermonTopic, "");
    EXPECT_EQ(welcome.rawContent, "");
    EXPECT_EQ(welcome.slides[0].id, notes.id + "_s1");
    // The slide keeps its stored colour, although the item around it loses its own tags.
    EXPECT_EQ(welcome.slides[0].tagColor, 5u);
    // The source gives this slide no type; stored under the id bible_1, it is expected to come out
    // as scriptural, like bible_x in the cloud test.
    EXPECT_EQ(notes.items[1].slides[0].slideType, "scriptural");

    // The picture came along: a copy beside this document, embedded by its save.
    const QString copy = QString::fromStdString(welcome.slides[0].elements[0]["imagePath"].get<std::string>());
    EXPECT_TRUE(copy.startsWith(QFileInfo(service).absolutePath() + "/.zp_temp/")) << copy.toStdString();
    // writeNotes() removed the original picture, so these bytes must have come out of the notes
    // document.
    EXPECT_EQ(test::readFile(copy), test::pictureBytes("cross"));
    const ZpFileData saved = test::readDocument(service);
    ASSERT_EQ(saved.images.size(), 1u);
    // In memory imagePath is a file path, while in the saved document it is the name of the
    // embedded image. Index 1 is "Easter / Notes", behind the document's own folder.
    EXPECT_EQ(saved.payload["keynotes"][1]["items"][0]["slides"][0]["elements"][0]["imagePath"],
              saved.images.names().first().toStdString());

    // The same document again: new ids, nothing repeated.
    ASSERT_TRUE(importAndWait(easter));
    // One own folder plus two imports of two folders makes 5. Index 3 is the second copy of the
    // folder at index 1, so those two are compared.
    ASSERT_EQ(session->folders().size(), 5u);
    EXPECT_NE(session->folders()[3].id, notes.id);
    EXPECT_NE(session->folders()[3].items[0].id, session->folders()[1].items[0].id);
}

TEST_F(NotesImportTest, ASingleFolderTakesTheDocumentsName)
{
    const QString one =
        writeNotes("Retreat.zp_notes", R"({"keynotes": [{"name": "Day 1", "items": [{"id": "x", "name": "Talk"}]}]})");
    ASSERT_TRUE(importAndWait(one));
    // With a single folder to import, its own name "Day 1" is dropped instead of giving "Retreat /
    // Day 1".
    EXPECT_THAT(folderNames(session->folders()), ElementsAre("Notes", "Retreat"));
    // Extensions are stripped repeatedly, in either kind and regardless of case: Week.zpn.zpn
    // loses two endings and becomes Week.
    EXPECT_EQ(NotesImportController::notesBaseName("/a/Week.zpn.zpn"), "Week");
    EXPECT_EQ(NotesImportController::notesBaseName("/a/Week.ZPN"), "Week");
    EXPECT_EQ(NotesImportController::notesBaseName("/a/Plan.zp_notes.zpn"), "Plan");
}

TEST_F(NotesImportTest, NothingToImportChangesNothing)
{
    const QString empty = writeNotes("Empty.zpn", R"({"keynotes": [{"id": "a", "name": "A", "items": []}]})");
    const QString none = writeNotes("None.zpn", R"({"title": "x"})");
    const QString broken = path("Broken.zpn");
    // Written as plain text, since the numeric id is the point: the reader expects a string there
    // and has to reject the file.
    test::writeFile(broken, R"({"keynotes": [{"id": "a", "items": [{"id": 7}]}]})");

    QSignalSpy saves(session.get(), &PresentationSession::saveFinished);
    QSignalSpy failures(importer, &NotesImportController::importFailed);
    importer->importDropped(empty);
    importer->importDropped(none);
    importer->importDropped(service); // its own file
    importer->importDropped(path("Missing.zpn"));
    importer->importDropped(broken);
    // The drops are made back to back without waiting. This returns at the first failure, and
    // waitIdle() lets the remaining work end, so that the count of exactly 1 also covers the four
    // quiet drops.
    ASSERT_TRUE(failures.wait(5000));
    ASSERT_TRUE(test::waitIdle());
    ASSERT_EQ(failures.count(), 1);
    // The reader's words (a key of the wrong type, the path) go to the log only.
    EXPECT_EQ(failures.at(0).at(0).toString(),
              "The notes could not be imported: This file is damaged and can't be opened.");
    EXPECT_EQ(saves.count(), 0);
    EXPECT_THAT(folderNames(session->folders()), ElementsAre("Notes"));
}

TEST_F(NotesImportTest, CloudNotesComeFromTheLoadedPrograms)
{
    BackendSettings settings(prefs);
    InMemorySessionStore store;
    BackendClient client(settings, store);
    CloudState cloud(client, prefs);
    const QDateTime now = QDateTime::currentDateTime();
    // The programs are put in place directly, so no backend has to answer. svc-1 carries two
    // folders with items, svc-2 has no keynotes value.
    cloud.setProgramsForTest(
        {Program(QString("svc-1"), "Youth night", now, now, now, QTime(19, 0), std::nullopt, {}, {},
                 Json::parse(R"([{"id": "f", "name": "Talks", "items": [
                     {"id": "t1", "name": "Talk", "slides": [{"id": "bible_x", "content": "Ps 23"}]}]},
                     {"id": "g", "name": "Games", "items": [{"id": "g1", "name": "Quiz"}]}])"),
                 true),
         Program(QString("svc-2"), "Empty", now, now, now, QTime(19, 0), std::nullopt, {}, {}, std::nullopt, true)});
    PresentationSession::Environment env = environment();
    env.cloud = &cloud;
    // SetUp() opened a session without a cloud. This one replaces it, and the importer is fetched
    // anew because the old pointer belonged to the replaced session.
    session = open(service, false, std::move(env));
    importer = &session->controller<NotesImportController>();

    QSignalSpy failures(importer, &NotesImportController::importFailed);
    // The id ends at the second colon and the rest is the name, further colons included: svc-1 and
    // "Youth: week 1". The folders take that name, not the program's own "Youth night". No wait is
    // needed before the checks, since a cloud import completes within the call.
    importer->importDropped("cloudnote:svc-1:Youth: week 1");
    EXPECT_THAT(folderNames(session->folders()),
                ElementsAre("Notes", "Youth: week 1 / Talks", "Youth: week 1 / Games"));
    EXPECT_TRUE(session->folders()[1].id.startsWith("cloud_"));
    EXPECT_EQ(session->folders()[1].items[0].slides[0].slideType, "scriptural");

    importer->importDropped("cloudnote:svc-1");   // too few parts
    importer->importDropped("cloudnote:svc-2:x"); // no keynotes
    // Failures are reported within the call as well, so the count can be read at once: the two
    // drops above stay silent, the next one reports.
    EXPECT_EQ(failures.count(), 0);
    importer->importDropped("cloudnote:gone:Name"); // not loaded
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(),
              "The cloud note could not be imported: The note is not among the loaded cloud services.");
    EXPECT_EQ(session->folders().size(), 3u);
    ASSERT_TRUE(test::waitIdle());
    EXPECT_EQ(test::readDocument(service).payload["keynotes"].size(), 3u);
}

} // namespace
