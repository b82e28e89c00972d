// The planning session end to end: against plan documents on disk, and against the backend double
// over real PostgreSQL.
#include "orbek/services/planning/planning_session.h"

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/planning/plan_edits.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "support/backend_double/backend_double.h"
#include "support/cloud_fixture.h"
#include "support/pg_harness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orbek;

namespace {

// Registers the PostgreSQL environment while statics are initialised, before the tests run. gtest
// takes ownership of the object, and the variable is there just to have the call made.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

using test::finished;
using test::resultOf;

// A file that cannot be opened reads as empty, the same as an empty file, so a comparison alone
// does not prove that the file exists.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Documents are written through a queue, so a file can be compared only after this. The event loop
// then gets a turn, to handle what the finished work has posted to this thread. A timeout fails
// the test but leaves just this function, not the calling test.
void waitForQueues()
{
    ASSERT_TRUE(DocumentQueue::waitForAll(20000));
    QCoreApplication::processEvents();
}

// A service document holding a plan beside keynotes, settings, a configuration part, a picture
// and a video.
class PlanDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name differs from the stored "Old title" so that tests can tell which of the two a
        // session shows.
        path = dir.filePath("Easter Sunday.zps");
        payload = Json::parse(R"json({
          "title": "Old title",
          "keynotes": [{"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
             {"id": "k1", "title": "Kept", "slides": [{"id": "slide_0", "content": "Hallelujah"}]}]}],
          "presentationSettings": {"autoLive": false},
          "items": [
            {"id": "item_1", "title": "Welcome", "type": "announcement", "duration_seconds": 300},
            {"id": "item_song_2", "title": "Amazing Grace", "type": "worship", "songId": "local_a",
             "key": "G", "sequence": "Verse 1|Chorus", "duration_seconds": 300, "description": "Newton"},
            {"id": "item_3", "title": "Sermon", "type": "sermon", "duration_seconds": 1800}],
          "roster": [{"id": "roster_1", "role": "Usher", "teamName": "Ushering", "assigneeIds": []}],
          "scheduledDate": "2026-04-05T10:30:00.000",
          "scheduledTime": "10:30",
          "scheduledEndTime": "12:30"
        })json");
        // The configuration, the picture and the video are not part of the plan; they are here so
        // a save can be checked for leaving them alone.
        ZpFileData data(payload, "service", Json::parse(R"({"theme": {"bg": 4278190080}})"));
        data.images.insert("images/0123456789ab.png", QByteArray("\x89PNG fake picture", 17));
        data.media.insert("media/ba9876543210.mp4", QByteArray(200000, 'v'));
        ZpFileService::writeSync(path, data);
    }

    PlanningSession::Environment env()
    {
        PlanningSession::Environment e;
        e.cloud = &cloud;
        e.ui = &ui;
        e.autoSaveIntervalMs = 60000; // ticks are driven by hand
        return e;
    }

    // start returns before the document is read, so the fields are meaningless until isLoading is
    // false. The check is EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<PlanningSession> open(const QString& file)
    {
        auto session = std::make_unique<PlanningSession>("edit_" + file, file, env());
        session->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isLoading(); }, 20000));
        return session;
    }

    QTemporaryDir dir;
    QString path;
    Json payload;
    // The order of these members matters: the address below is stored in prefs before settings,
    // client and cloud are built on it.
    Prefs prefs{dir.filePath("prefs.ini")};
    // A backend address that answers nothing at once: these tests reach no network.
    bool offline = (prefs.setString(BackendSettings::kUrlKey, "http://127.0.0.1:9"), true);
    BackendSettings settings{prefs};
    InMemorySessionStore store;
    BackendClient client{settings, store};
    CloudState cloud{client, prefs};
    UiState ui;
};

TEST_F(PlanDocumentTest, EditsAreSavedAndEverythingElseStaysByteForByte)
{
    // Read from disk before the session opens, as the measure for what a save must not change.
    const ZpFileData before = ZpFileService::readSync(path);
    auto session = open(path);
    ASSERT_FALSE(session->isReadOnly()) << session->readOnlyMessage().value_or("").toStdString();
    EXPECT_EQ(session->kind(), PlanningSession::Kind::document);
    EXPECT_EQ(session->fields().title, "Easter Sunday"); // the file name, not the stored title
    ASSERT_EQ(session->items().size(), 3);
    // 1800 stored seconds are shown as 30 minutes.
    EXPECT_EQ(session->items()[2].duration, 30);
    EXPECT_EQ(session->fields().startTime, PlanTime(10, 30));
    EXPECT_EQ(session->saveButtonText(), "Save Changes");
    EXPECT_TRUE(session->isAutoSaveArmed());
    EXPECT_FALSE(session->offersTeamActions());

    // The plans column holds Welcome and Sermon, and gap 2 is its end. The song belongs to the
    // other column, so the list becomes song, sermon, welcome.
    session->moveItem(false, 0, 2); // Welcome after the sermon
    session->addItem();
    session->addRole();
    // The new item goes to the end, and its generated id is noted to find it in the file.
    const QString added = session->items().back().id;
    QSignalSpy revisions(&ui, &UiState::changed);
    // Waits for the future of the save first and then for the queue, so both the session's flags
    // and the file are settled when they are checked.
    resultOf(session->save());
    waitForQueues();
    EXPECT_FALSE(session->isSaving());
    EXPECT_FALSE(ui.isTabSaving(session->progressKey()));
    EXPECT_FALSE(session->hasUnsavedChanges());

    const ZpFileData after = ZpFileService::readSync(path);
    EXPECT_EQ(after.payload["keynotes"], before.payload["keynotes"]);
    EXPECT_EQ(after.payload["presentationSettings"], before.payload["presentationSettings"]);
    EXPECT_EQ(after.config, before.config);
    EXPECT_EQ(after.images, before.images);
    EXPECT_EQ(after.media, before.media);
    EXPECT_EQ(after.payload["title"], "Easter Sunday");
    ASSERT_EQ(after.payload["items"].size(), 4u);
    EXPECT_EQ(after.payload["items"][0]["title"], "Amazing Grace");
    EXPECT_EQ(after.payload["items"][2]["title"], "Welcome");
    // The id given when the item was added is the id stored; a save does not hand out new ones.
    EXPECT_EQ(after.payload["items"][3]["id"], added.toStdString());
    EXPECT_EQ(after.payload["items"][3]["duration_seconds"], 300); // no minutes: 5
    EXPECT_EQ(after.payload["roster"].size(), 2u);
    EXPECT_EQ(after.payload["scheduledTime"], "10:30");

    // Opened again, the same plan comes back; the item without minutes now has the 5 it was saved with.
    PlanFields saved = session->fields();
    saved.items[3].duration = 5;
    session.reset();
    auto reopened = open(path);
    EXPECT_EQ(plan_document::snapshot(reopened->fields()), plan_document::snapshot(saved));
}

TEST_F(PlanDocumentTest, AutoSaveWritesChangesOnlyAndClosingFlushes)
{
    auto session = open(path);
    // Taken once the session is open, as the state that a tick without changes has to leave byte
    // for byte.
    const QByteArray original = bytesOf(path);
    session->autoSaveTick(); // nothing changed: nothing written
    waitForQueues();
    EXPECT_EQ(bytesOf(path), original);

    // Puts Sermon, row 1 of the plans column, above Welcome, which makes it the first item of the
    // whole list.
    session->moveItem(false, 1, 0);
    session->autoSaveTick();
    waitForQueues();
    EXPECT_NE(bytesOf(path), original);
    EXPECT_EQ(ZpFileService::readSync(path).payload["items"][0]["title"], "Sermon");
    // The first tick has saved the change, so a second one finds no difference and must not write
    // the file again.
    const QByteArray afterTick = bytesOf(path);
    session->autoSaveTick();
    waitForQueues();
    EXPECT_EQ(bytesOf(path), afterTick);

    // Closing the tab saves what the next tick would have saved.
    session->deleteRole(0);
    // Destroying the session stands for closing the tab. The session is gone after this line, so
    // the test waits for the queue and not for the session.
    session.reset();
    waitForQueues();
    EXPECT_TRUE(ZpFileService::readSync(path).payload["roster"].empty());
    // The mark for a tab being saved must not outlive the session that set it.
    EXPECT_TRUE(ui.savingTabs().isEmpty());
}

TEST_F(PlanDocumentTest, DeletingAnItemSavesAtOnceAndTakesOnlyThatItem)
{
    Json twins = payload;
    twins["items"].push_back(twins["items"][0]); // an old document with a repeated id
    ZpFileService::writeSync(path, ZpFileData(twins, "service"));
    auto session = open(path);
    ASSERT_EQ(session->items().size(), 4);
    // Loading gives the repeated item an id of its own, which is what lets a deletion by id take
    // just one of the two.
    EXPECT_NE(session->items()[3].id, session->items()[0].id);
    // There is no call to save here: the future of the deletion covers the write as well.
    resultOf(session->deleteItem(session->items()[0].id));
    waitForQueues();
    const Json items = ZpFileService::readSync(path).payload["items"];
    ASSERT_EQ(items.size(), 3u);
    // Left are the song, the sermon and the copy appended at the end; the first Welcome is the one
    // that went.
    EXPECT_EQ(items[2]["title"], "Welcome");
}

TEST_F(PlanDocumentTest, AnUnreadablePlanIsReadOnlyAndNeverSavedOver)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const QList<Case> cases{
        {"a broken container",
         [](const QString& file) {
             QFile out(file);
             out.open(QIODevice::WriteOnly);
             // The bytes begin with the signature of a zip archive but hold no archive. The file
             // is closed when `out` goes out of scope, before the session opens it.
             out.write("PK\x03\x04 this is not a zip archive");
         }},
        {"an item of the wrong shape",
         [this](const QString& file) {
             Json bad = payload;
             // The container is sound here; reading the plan fails because the assignees are a
             // text where a list is needed.
             bad["roster"] = Json::parse(R"([{"id": "r", "assigneeIds": "not a list"}])");
             ZpFileService::writeSync(file, ZpFileData(bad, "service"));
         }},
        {"a start time that is no time",
         [this](const QString& file) {
             Json bad = payload;
             // Two parts of which one is no number make the time parser throw, where a text with a
             // single part would leave the default.
             bad["scheduledTime"] = "x:05";
             ZpFileService::writeSync(file, ZpFileData(bad, "service"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name, so no case finds the file of another.
        const QString file = dir.filePath(QString(c.name).replace(' ', '_') + ".zps");
        c.make(file);
        const QByteArray stored = bytesOf(file);
        auto session = open(file);
        EXPECT_TRUE(session->isReadOnly());
        EXPECT_FALSE(session->isAutoSaveArmed());
        EXPECT_FALSE(session->canSave());
        // An edit, an explicit save, a flush and closing the tab are tried in turn, and none of
        // them may touch the file. The calls are allowed on a plan that is read-only; they just
        // have no effect on disk.
        session->addItem();
        resultOf(session->save());
        session->flush();
        session.reset();
        waitForQueues();
        EXPECT_EQ(bytesOf(file), stored);
    }
    // A file that is not there is treated like a broken one: the tab is read-only, and opening it
    // must not create the file.
    auto missing = open(dir.filePath("gone.zps"));
    EXPECT_TRUE(missing->isReadOnly());
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.zps")));
}

TEST_F(PlanDocumentTest, AFailedSaveSaysSoAndLeavesTheDocument)
{
    auto session = open(path);
    QSignalSpy failed(session.get(), &PlanningSession::saveFailed);
    // The document turns unreadable behind the tab's back: it is not replaced by a new one.
    QFile out(path);
    // Opening for writing empties the file, so the session now holds a good plan while the disk
    // holds a broken one. The file is closed below before it is read back.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("PK\x03\x04 broken");
    out.close();
    const QByteArray broken = bytesOf(path);
    session->addItem();
    // The future ends normally although the write fails; the failure is told through saveFailed,
    // so a caller that needs to know has to listen to that signal.
    resultOf(session->save());
    waitForQueues();
    EXPECT_EQ(failed.size(), 1);
    // A failed save clears the busy flags too; otherwise the tab would stay locked.
    EXPECT_FALSE(session->isSaving());
    EXPECT_FALSE(ui.isTabSaving(session->progressKey()));
    EXPECT_EQ(bytesOf(path), broken);
    EXPECT_TRUE(session->hasUnsavedChanges()); // the snapshot moves only after a successful save

    // An auto-save of the same state does not try again (and report again) every tick.
    session->autoSaveTick();
    waitForQueues();
    session->autoSaveTick();
    waitForQueues();
    EXPECT_EQ(failed.size(), 2);
    // Closing with unsaved changes must not replace the broken file either.
    session.reset();
    waitForQueues();
    EXPECT_EQ(bytesOf(path), broken);
}

TEST_F(PlanDocumentTest, ThePresentationTabBuildsItsLineupFromThePlanSongs)
{
    // A plan document without keynotes yet: the presentation tab makes its lineup from the plan.
    Json plan = payload;
    plan.erase("keynotes");
    ZpFileService::writeSync(path, ZpFileData(plan, "service"));
    auto session = open(path);
    models::Song oceans;
    oceans.id = "song-oceans";
    oceans.title = "Oceans";
    oceans.artist = "Hillsong";
    oceans.content = "[Verse 1]\nYou call me out upon the waters\n[Chorus]\nAnd I will call upon Your name";
    // No save is called by hand. The song has to be in the file by the time the session is closed
    // and the queue has run dry, since the presentation reads it from there.
    session->addSong(oceans, "D", "Verse 1|Chorus");
    waitForQueues();
    // The song was added at the end; its id is the link between the plan item and the lineup item
    // looked for below.
    const QString songItem = session->items().back().id;
    session.reset();
    waitForQueues();

    PresentationSession::Environment presentationEnv;
    // The lineup gets its songs from this function and not from a backend. The song is captured by
    // value, so the function keeps a copy of its own.
    presentationEnv.lineupSources = [oceans] {
        LineupBuilder::Sources sources;
        // The plan's other song, local_a, is not supplied here, and its item is expected in the
        // lineup all the same.
        sources.cloudSongs = {oceans};
        return sources;
    };
    PresentationSession presentation(PresentationSource{path, std::nullopt, false}, presentationEnv);
    presentation.init();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return presentation.loadState() != PresentationSession::LoadState::loading; }, 20000));
    ASSERT_EQ(presentation.loadState(), PresentationSession::LoadState::loaded)
        << presentation.loadError().toStdString();
    // An empty list would make the access to the first folder below invalid, so the test stops
    // here in that case.
    ASSERT_FALSE(presentation.folders().empty());
    QStringList lineup;
    for (const KeynoteItem& item : presentation.folders()[0].items)
        lineup << item.id;
    EXPECT_TRUE(lineup.contains("item_song_2")) << lineup.join(", ").toStdString();
    EXPECT_TRUE(lineup.contains(songItem)) << lineup.join(", ").toStdString();
    EXPECT_FALSE(lineup.contains("item_3")); // a sermon is no lineup item
}

// ---- cloud plans

class CloudPlanTest : public ::testing::Test, public test::CloudFixture, public test::GraceChapel
{
protected:
    // The order counts: the backend runs first, then the organisation and its members are added,
    // and only then does the client connect and sign in. ASSERT in SetUp keeps the test body from
    // running when the backend does not start.
    void SetUp() override
    {
        QString problem;
        ASSERT_TRUE(backend.start(&problem)) << problem.toStdString();
        test::addGraceChapel(backend, *this);
        bea = backend.createUser("bea@example.org", "pass word", {"Bea Singer"});
        // A user and the user's membership have separate ids. The plan's assignees are user ids,
        // while the backend stores the worship leader by membership id, so the tests need both.
        beaMember = backend.addMember(bea, grace, {south, "member", {}, false});
        connectCloud();
        ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
        resultOf(state->fetchUsers());
    }

    PlanningSession::Environment env()
    {
        PlanningSession::Environment e;
        e.cloud = state.get();
        e.ui = &ui;
        e.client = client.get();
        // A start at 23:10 puts the default end, two hours later, past midnight, so the tests
        // cover a plan that runs into the next day.
        e.now = [] { return QDateTime(QDate::currentDate().addDays(3), QTime(23, 10)); };
        return e;
    }

    QString bea, beaMember;
    UiState ui;
};

TEST_F(CloudPlanTest, ANewPlanIsCreatedAndComesBackTheSame)
{
    TabData tab;
    // The session below gets the same id, which is how it finds its tab to mark it while saving
    // and to close it afterwards.
    tab.id = "new_service_1";
    tab.title = "New Service";
    tab.type = TabType::newProgram;
    ui.addTab(tab);
    // No document and no service id: the session starts a new plan.
    auto session = std::make_unique<PlanningSession>(tab.id, std::nullopt, env());
    session->start();
    EXPECT_EQ(session->fields().endTime, PlanTime(25, 10)); // two hours after 23:10
    EXPECT_EQ(session->saveButtonText(), "Save & Create");
    session->setTitle("Night of Worship");
    session->addRole();
    // Stars the role and assigns it in one update; copyWith changes the named fields and keeps the
    // star.
    session->updateRole(
        0, plan_edits::toggledWorshipLeader(session->roster()[0]).copyWith({.assigneeIds = QStringList{bea}}));
    session->addRole();
    session->updateRole(1, session->roster()[1].copyWith({.role = "Keys", .assigneeIds = QStringList{bea, ann}}));
    session->addItem();
    session->updateItem(session->items()[0].copyWith(
        {.title = "Prayer", .type = ServiceItemType::prayer, .assigneeIds = QStringList{ann, bea}, .duration = 7}));
    // The roster names the leader by user id, and the session turns this into the membership id
    // the backend wants.
    EXPECT_EQ(session->worshipLeaderMemberId(), beaMember);
    models::Song song;
    song.id = "local_abc";
    song.title = "Still";
    song.artist = "Hillsong";
    session->addSong(song, "Db", "Verse 1|Chorus");
    ASSERT_EQ(session->items().size(), 2);
    EXPECT_EQ(session->items()[1].assigneeIds, QStringList{bea}); // the worship leader

    // While the explicit save runs the tab is marked and nothing can be changed.
    QFuture<void> saving = session->save();
    EXPECT_TRUE(session->isSaving());
    EXPECT_TRUE(ui.isTabSaving(tab.id));
    EXPECT_EQ(session->saveButtonText(), "Saving...");
    // An edit during the save is dropped, not queued for later: the count is still 2.
    session->addItem();
    EXPECT_EQ(session->items().size(), 2);
    resultOf(saving);
    EXPECT_FALSE(session->isSaving());
    EXPECT_FALSE(ui.isTabSaving(tab.id));
    for (const TabData& open : ui.tabs())
        EXPECT_NE(open.id, tab.id); // closed after the save
    ASSERT_EQ(state->programs().size(), 1);
    // The id is given out when the service is created, so it is taken from the program list that
    // the save has updated.
    const QString id = *state->programs().front().id;
    const Json row = backend.queryOne("select worship_leader_id, date, end_time from services where id = $1", {id});
    EXPECT_EQ(row["worship_leader_id"], beaMember.toStdString());

    // Opened as a cloud plan, the same values come back.
    const PlanFields saved = session->fields();
    session.reset();
    // Fetched again so that the comparison is with what the database returns and not with what the
    // save left in memory.
    resultOf(state->fetchPrograms());
    auto cloudPlan = std::make_unique<PlanningSession>("edit_" + id, id, env());
    cloudPlan->start();
    ASSERT_FALSE(cloudPlan->isReadOnly());
    const PlanFields loaded = cloudPlan->fields();
    EXPECT_EQ(loaded.title, saved.title);
    EXPECT_EQ(loaded.scheduledDate->date(), saved.scheduledDate->date());
    EXPECT_EQ(loaded.startTime, saved.startTime);
    EXPECT_EQ(loaded.endTime, PlanTime(25, 10));
    ASSERT_EQ(loaded.items.size(), 2);
    // Compared field by field and by position; the item ids are left out of the comparison.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.items[i].title, saved.items[i].title);
        EXPECT_EQ(loaded.items[i].type, saved.items[i].type);
        EXPECT_EQ(loaded.items[i].duration, saved.items[i].duration);
        EXPECT_EQ(loaded.items[i].songId, saved.items[i].songId);
        EXPECT_EQ(loaded.items[i].key, saved.items[i].key);
        EXPECT_EQ(loaded.items[i].sequence, saved.items[i].sequence);
        EXPECT_EQ(loaded.items[i].assigneeIds, saved.items[i].assigneeIds);
    }
    ASSERT_EQ(loaded.roster.size(), 2);
    EXPECT_EQ(loaded.roster[0].assigneeIds, QStringList{bea});
    EXPECT_EQ(loaded.roster[1].role, "Keys");
    EXPECT_EQ(loaded.roster[1].assigneeIds, (QStringList{bea, ann}));
    EXPECT_TRUE(cloudPlan->offersTeamActions());

    // Saved again without a starred role, the stored leader is kept.
    cloudPlan->setTitle("Night of Worship II");
    resultOf(cloudPlan->save());
    EXPECT_EQ(backend.queryOne("select worship_leader_id from services where id = $1", {id})["worship_leader_id"],
              beaMember.toStdString());

    // Notifications use the stored service; Bea has a role and a song, Ann a role and an item.
    auto notifier = std::make_unique<PlanningSession>("edit_" + id, id, env());
    notifier->start();
    // The result counts people, not assignments: both have several assignments and count once
    // each.
    EXPECT_EQ(resultOf(notifier->notifyTeam()), 2);
    EXPECT_EQ(resultOf(notifier->sendReminder("Rehearsal at 6")), 2);
    // One row per assignment and per item assignee: Bea twice in roles, once for the song and once
    // for the prayer, Ann once in a role and once for the prayer.
    EXPECT_EQ(backend.query("select id from notifications where type = 'reminder'").size(), 6u);
}

TEST_F(CloudPlanTest, ACloudPlanNotLoadedYetIsReadOnlyUntilItArrives)
{
    const auto created = resultOf(state->createProgramWithDetails("Later", {}, {}, QDate::currentDate(), QTime(9, 0)));
    ASSERT_TRUE(created);
    // Empties the list held by the client while the row stays in the database, so the session
    // starts with an id it cannot look up yet.
    state->setProgramsForTest({});
    auto session = std::make_unique<PlanningSession>("edit_x", *created->id, env());
    session->start(); // also refreshes the programs
    // Checked before the wait below lets the event loop run and the fetched programs arrive.
    EXPECT_TRUE(session->isReadOnly());
    EXPECT_FALSE(session->canSave());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isReadOnly(); }, 20000));
    EXPECT_EQ(session->fields().title, "Later");

    // A service that cannot be read is not replaced by a new one.
    session->setTitle("Changed");
    QSignalSpy failed(session.get(), &PlanningSession::saveFailed);
    // Makes the next request on the services table fail once with status 503, so the save cannot
    // read the service it is about to change.
    backend.failNextRequests(1, "services", 503);
    resultOf(session->save());
    EXPECT_EQ(failed.size(), 1);
    // Still the one row: the failed save has not added a second service beside it.
    EXPECT_EQ(backend.query("select id from services").size(), 1u);
}

TEST_F(CloudPlanTest, TheBackendRefusesAssigneesFromAnotherOrganisation)
{
    const auto created = resultOf(state->createProgramWithDetails("Sunday", {}, {}, QDate::currentDate(), QTime(9, 0)));
    ASSERT_TRUE(created);
    const QString stranger = backend.createUser("sam@example.org", "pass word", {"Sam Elsewhere"});
    const QString hope = backend.createOrganization("Hope Church", stranger);
    const QString samMember = backend.addMember(stranger, hope, {QString(), "member", {}, false});
    // Calls the database function directly, past the planning session, so a refusal comes from the
    // backend's own check and not from the client.
    auto attempt = [&](const QString& extra) {
        Json item = Json::object();
        item["title"] = "Prayer";
        // This assignee is valid in both calls, so the extra one is all that differs between the
        // refused call and the accepted one.
        item["assigned_to"] = beaMember.toStdString();
        item["extra_assignees"] = Json::array({extra.toStdString()});
        Json args = Json::object();
        args["p_service_id"] = created->id->toStdString();
        args["p_service"] = Json::object();
        args["p_items"] = Json::array({item});
        return client->rpc("update_service_program", args);
    };
    EXPECT_ANY_THROW(resultOf(attempt(samMember)));
    // The refused call leaves no item behind, although its main assignee was fine: it takes effect
    // as a whole or not at all.
    EXPECT_TRUE(backend.query("select id from service_items where service_id = $1", {*created->id}).empty());
    // The same call with a member of the right organisation goes through, which shows that the
    // rest of the arguments was in order.
    resultOf(attempt(annMember));
    EXPECT_EQ(backend.queryOne("select extra_assignees from service_items where service_id = $1",
                               {*created->id})["extra_assignees"],
              Json::array({annMember.toStdString()}));
}

TEST_F(CloudPlanTest, AMemberAddedInTheDatabaseReachesTheUsersPanel)
{
    auto session = std::make_unique<PlanningSession>("new_service_2", std::nullopt, env());
    session->start();
    // Waits for the live connection and for the user list to finish loading; a count taken earlier
    // could grow by users who were there before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.realtimeClients() > 0 && !state->isLoadingUsers(); }, 20000));
    QTest::qWait(200); // the join reaches the server
    const qsizetype before = state->users().size();
    const QString cy = backend.createUser("cy@example.org", "pass word", {"Cy Drummer"});
    backend.addMember(cy, grace, {QString(), "member", {}, false});
    // Passes the changes made in the database on to the connected clients. The users are not
    // fetched by hand after this, so the new member has to arrive through the live connection.
    backend.deliverRealtimeChanges();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->users().size() == before + 1; }, 20000));
}

} // namespace
