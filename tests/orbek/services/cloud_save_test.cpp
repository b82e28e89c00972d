// Saving a document to the cloud against the PostgreSQL-backed backend double: one program per
// destination, the link recorded in the document, a destination that fails retried by the next
// update, and the link and schedule checks when a document loads.
#include "orbek/services/presentation/cloud_save_controller.h"

#include "common/backend_settings.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "core/supabase_config.h"
#include "keynote_test_session.h"
#include "orbek/services/cloud_state.h"
#include "support/backend_double/backend_double.h"
#include "support/cloud_fixture.h"
#include "support/pg_harness.h"

#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using ::testing::HasSubstr;

namespace {

// Registered while globals are initialised, before the tests run, so its setup happens once ahead
// of all of them. GoogleTest takes ownership of the object, and the variable exists only to make
// the call.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

using test::resultOf;

// The counts matter to the tests: two plan items and one roster role become three item rows in the
// database, and the notes folder is the second keynote folder, holding the single note that is
// edited later.
const char* const kSunday = R"json({
  "title": "Sunday",
  "items": [
    {"id": "item_song_1", "title": "Amazing Grace", "type": "worship", "key": "G"},
    {"id": "item_2", "title": "Welcome", "type": "announcement"}
  ],
  "roster": [{"id": "roster_1", "role": "Sound", "teamName": "Tech"}],
  "keynotes": [
    {"id": "lineup", "name": "Lineup", "isSystem": true, "items": []},
    {"id": "notes", "name": "Notes", "items": [{"id": "note_1", "name": "Welcome", "slides": [{"id": "s", "content": "Hi"}]}]}
  ]
})json";

// Runs each test against a freshly started backend with a logged-in user. A save goes from the
// document through the controller to the database, so the tests compare three places: the session,
// the file on disk and the rows in the backend. The counters and toasts record what the user would
// have been asked or told.
class CloudSaveTest : public ::testing::Test, public test::KeynoteSessionFixture, public test::GraceChapel
{
protected:
    // The order counts: the backend must run before the client connects, and the organisation and
    // its user must exist before the login.
    void SetUp() override
    {
        QString problem;
        ASSERT_TRUE(backend.start(&problem)) << problem.toStdString();
        test::addGraceChapel(backend, *this);
        test::connectClient(backend, prefs, store, settings, client);
        // connectClient() has filled the client pointer by now. It is dereferenced here, so the
        // two steps cannot be swapped.
        cloud = std::make_unique<CloudState>(*client, prefs);
        ASSERT_TRUE(resultOf(cloud->login("ann@example.org", "correct horse")));
        ASSERT_FALSE(cloud->organizations().isEmpty());
    }

    // The document opened with this test's cloud state behind its keynote controllers.
    std::unique_ptr<PresentationSession> openWithCloud(const QString& file, bool notes = false)
    {
        PresentationSession::Environment env = environment();
        // A plain pointer to the fixture's object. The sessions are locals of the test bodies, so
        // they are gone before the cloud state is destroyed.
        env.cloud = cloud.get();
        return open(file, notes, std::move(env));
    }

    // Dialogs that answer at once, and the toasts they were asked to show.
    CloudSaveUi answeringUi(std::vector<CloudDestination> destinations, std::optional<ScheduleResult> schedule)
    {
        // The answers are captured by value, because the callbacks run long after this function
        // has returned. One result can serve several saves, and the counters then show which of
        // them asked anything.
        CloudSaveUi ui;
        ui.chooseDestinations = [this, destinations](bool multi, auto done) {
            ++destinationDialogs;
            lastMulti = multi;
            // Answers before the callback returns, so the controller has to cope with a dialog
            // that finishes within its own call. An empty list stands for a dismissed dialog.
            done(destinations);
        };
        ui.chooseSchedule = [this, schedule](const CloudSaveUi::Destinations&, auto done) {
            ++scheduleDialogs;
            done(schedule);
        };
        ui.notify = [this](bool success, const QString& message) {
            toasts << (success ? "ok: " : "failed: ") + message;
        };
        return ui;
    }

    // Saves and waits for the outcome: (saved, total).
    std::pair<int, int> save(PresentationSession& session, const CloudSaveUi& ui)
    {
        CloudSaveController& controller = session.controller<CloudSaveController>();
        // Attached before the save starts, so that the outcome cannot be missed.
        QSignalSpy finished(&controller, &CloudSaveController::saveFinished);
        controller.saveToCloud(ui);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(finished.wait(20000));
        // The link is also written to the document file, and the queue must finish that before a
        // test reads the file.
        EXPECT_TRUE(test::waitIdle());
        // Without a signal there is no result to read. The pair of -1 matches no expected outcome,
        // so the comparison in the test fails instead of the access to the spy.
        if (finished.isEmpty())
            return {-1, -1};
        return {finished.at(0).at(0).toInt(), finished.at(0).at(1).toInt()};
    }

    // Asks the database directly, without the client under test. Ordering by creation time makes
    // the first row the program made first, which the tests index by.
    Json services()
    {
        return backend.query("select id, title, branch_id, keynotes from public.services order by created_at");
    }

    // Declared before the client and the cloud state, so it is destroyed after them and is still
    // there while they shut down.
    test::BackendDouble backend;
    InMemorySessionStore store;
    std::unique_ptr<BackendSettings> settings;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<CloudState> cloud;
    int destinationDialogs = 0;
    int scheduleDialogs = 0;
    bool lastMulti = false;
    QStringList toasts;
};

TEST_F(CloudSaveTest, AFailedDestinationKeepsTheDocumentUnsavedUntilTheUpdateReachesIt)
{
    const QString file = path("Sunday.zps");
    test::writeDocument(file, Json::parse(kSunday));
    auto session = openWithCloud(file);
    CloudSaveController& controller = session->controller<CloudSaveController>();
    EXPECT_TRUE(controller.showsButton());
    EXPECT_EQ(controller.buttonLabel(), "Save to Cloud");
    EXPECT_TRUE(controller.buttonEnabled());

    const CloudDestination northBranch{grace, north};
    const CloudDestination wholeOrg{grace, std::nullopt};
    // One schedule serves both destinations, so a single schedule dialog is expected for two
    // programs.
    const CloudSaveUi ui = answeringUi({northBranch, wholeOrg}, ScheduleResult{"2025-03-09", "10:00", "11:30"});
    // The first program insert fails inside the backend.
    backend.failDatabaseWrites("services", 0, "INSERT", 1);
    // The north branch comes first and takes the failing insert. The save goes on to the whole
    // organisation, which succeeds: one of two.
    EXPECT_EQ(save(*session, ui), (std::pair<int, int>{1, 2}));
    EXPECT_TRUE(lastMulti); // an admin may choose several
    EXPECT_EQ(scheduleDialogs, 1);
    EXPECT_EQ(session->metadata().scheduledDate, QDate(2025, 3, 9));
    EXPECT_EQ(session->metadata().scheduledEndTime, QTime(11, 30));

    Json rows = services();
    ASSERT_EQ(rows.size(), 1u);
    // The id of the only program that exists so far, the one for the whole organisation. It has no
    // branch, which the null below confirms.
    const std::string wholeId = rows[0]["id"];
    EXPECT_TRUE(rows[0]["branch_id"].is_null());
    EXPECT_EQ(rows[0]["title"], "Sunday");
    // The tree as the tab holds it (the database keeps its keys in an order of its own).
    EXPECT_EQ(nlohmann::json::parse(rows[0]["keynotes"].dump()),
              nlohmann::json::parse(session->buildKeynotesJson().dump()));
    EXPECT_EQ(
        backend.query("select title from public.service_items where service_id = $1", {QString::fromStdString(wholeId)})
            .size(),
        3u); // two plan items and the roster's role

    // The link is recorded, and the document does not count as saved.
    Json payload = test::readDocument(file).payload;
    EXPECT_EQ(payload["cloudProgramId"], wholeId);
    // Both chosen destinations are recorded, including the one that failed. That is how the update
    // can try it again without opening the dialog.
    EXPECT_EQ(payload["cloudSavedDestinations"], CloudSaveController::destinationsToJson({northBranch, wholeOrg}));
    // Keyed by organisation id, a colon and the destination, with __org__ in place of a branch for
    // the whole organisation. The north branch has no entry yet, which tells it apart from a
    // destination that already has a program.
    EXPECT_EQ(payload["cloudProgramIds"], Json({{(grace + ":__org__").toStdString(), wholeId}}));
    EXPECT_EQ(payload["scheduledDate"], "2025-03-09");
    EXPECT_TRUE(session->cloudDirty());
    EXPECT_EQ(controller.buttonLabel(), "Update Cloud");
    EXPECT_TRUE(controller.buttonEnabled());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_THAT(toasts[0].toStdString(), HasSubstr("failed: Saved to 1 of 2 destinations"));

    // The update asks nothing, reaches the missing destination and only then reads "Saved".
    EXPECT_EQ(save(*session, ui), (std::pair<int, int>{2, 2}));
    // Still one from the first save: a linked document reuses its recorded destinations.
    EXPECT_EQ(destinationDialogs, 1);
    rows = services();
    ASSERT_EQ(rows.size(), 2u);
    // The branch's program was made by the update, so it is the second row.
    EXPECT_EQ(rows[1]["branch_id"], north.toStdString());
    payload = test::readDocument(file).payload;
    EXPECT_EQ(payload["cloudProgramId"], wholeId); // the first program made stays the link
    EXPECT_EQ(payload["cloudProgramIds"].size(), 2u);
    EXPECT_FALSE(session->cloudDirty());
    EXPECT_EQ(controller.buttonLabel(), "Saved");
    EXPECT_FALSE(controller.buttonEnabled());
    EXPECT_EQ(toasts.last(), "ok: Cloud service updated");

    // An edit offers the update again; it rewrites both programs and makes no new one.
    session->findItem("note_1")->name = "Greeting";
    // The name above was written straight into the item, so the session has to be told of the
    // edit. The call marks the document as changed for the cloud at once.
    session->triggerAutoSave();
    EXPECT_TRUE(session->cloudDirty());
    EXPECT_EQ(save(*session, ui), (std::pair<int, int>{2, 2}));
    rows = services();
    ASSERT_EQ(rows.size(), 2u);
    // Index 1 is the notes folder and index 0 the only note in it. Both programs must carry the
    // new name, not just the one the document links to.
    EXPECT_EQ(rows[0]["keynotes"][1]["items"][0]["name"], "Greeting");
    EXPECT_EQ(rows[1]["keynotes"][1]["items"][0]["name"], "Greeting");

    // The schedule dialog's month: the organisation-wide program, not the branch's.
    const QList<models::Service> month = resultOf(controller.fetchMonth(QDate(2025, 3, 1), wholeOrg));
    // Both programs are scheduled on the same day, so a fetch that ignored the destination would
    // return two.
    ASSERT_EQ(month.size(), 1);
    EXPECT_EQ(month[0].id.toStdString(), wholeId);
    EXPECT_EQ(resultOf(controller.fetchMonth(QDate(2025, 3, 1), northBranch)).size(), 1);
    EXPECT_TRUE(resultOf(controller.fetchMonth(QDate(2025, 4, 1), wholeOrg)).isEmpty());
}

TEST_F(CloudSaveTest, NothingSavedLeavesTheDocumentAsItWas)
{
    const QString file = path("Sunday.zps");
    test::writeDocument(file, Json::parse(kSunday));
    auto session = openWithCloud(file);
    // The only destination's insert fails, so unlike the partial save above there is no program to
    // link to.
    backend.failDatabaseWrites("services", 0, "INSERT", 1);
    EXPECT_EQ(save(*session, answeringUi({{grace, south}}, ScheduleResult{"2025-03-09", "10:00", "11:00"})),
              (std::pair<int, int>{0, 1}));
    // With no program made, the chosen destinations are not kept either, and the button still
    // offers a first save.
    EXPECT_FALSE(session->cloudLink().isLinked());
    EXPECT_EQ(session->controller<CloudSaveController>().buttonLabel(), "Save to Cloud");
    const Json payload = test::readDocument(file).payload;
    EXPECT_FALSE(payload.contains("cloudProgramId"));
    EXPECT_FALSE(payload.contains("cloudSavedDestinations"));
    EXPECT_THAT(toasts.join('|').toStdString(), HasSubstr("failed:"));

    // A dismissed dialog ends the save before anything is sent.
    CloudSaveUi dismissing = answeringUi({}, std::nullopt);
    // Called directly and not through save(), which insists on a saveFinished signal.
    session->controller<CloudSaveController>().saveToCloud(dismissing);
    ASSERT_TRUE(test::waitIdle());
    EXPECT_FALSE(session->controller<CloudSaveController>().isSaving());
    // Covers both attempts: the failed insert left no row, and the dismissed dialog sent none.
    EXPECT_TRUE(services().empty());
}

TEST_F(CloudSaveTest, KeynotesTheBackendRefusesDoNotCountAsSaved)
{
    const QString file = path("Sunday.zps");
    test::writeDocument(file, Json::parse(kSunday));
    auto session = openWithCloud(file);
    // New programs may be made, but no service row may be changed: the keynotes never land.
    backend.exec("create policy frozen on public.services as restrictive for update to authenticated using (false)");
    // The policy makes no row visible to an update. PostgreSQL then changes zero rows without
    // raising an error, so the controller has to notice that nothing was written and not rely on
    // the request failing.
    EXPECT_EQ(save(*session, answeringUi({{grace, south}}, ScheduleResult{"2025-03-09", "10:00", "11:00"})),
              (std::pair<int, int>{0, 1}));
    const Json rows = services();
    // The program itself was inserted before the keynotes were refused, so its row remains while
    // the save counts as failed.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["keynotes"].is_null());
    EXPECT_EQ(toasts, QStringList{"failed: The service was not saved to the cloud."});
    EXPECT_EQ(session->controller<CloudSaveController>().buttonLabel(), "Save to Cloud");
}

TEST_F(CloudSaveTest, ALinkedProgramDeletedElsewhereIsForgottenAtLoad)
{
    // Made through the cloud state and not by saving, so the document's link can be written by
    // hand below.
    const auto program = resultOf(cloud->createProgramWithDetails("Old", {}, {}, QDate(2025, 3, 9), QTime(10, 0)));
    ASSERT_TRUE(program && program->id);
    Json payload = Json::parse(kSunday);
    payload["cloudProgramId"] = program->id->toStdString();
    payload["cloudSavedDestinations"] = Json::array({Json::object()});
    const QString file = path("Sunday.zps");
    test::writeDocument(file, payload);

    // Still there: the link stays.
    {
        // The inner scope closes this session before the row is deleted, so the next one loads the
        // document anew.
        auto session = openWithCloud(file);
        session->controller<CloudSaveController>();
        // Nothing announces that the load check left the link alone, so the test gives it time to
        // run before looking.
        QTest::qWait(300);
        ASSERT_TRUE(test::waitIdle());
        EXPECT_EQ(session->cloudLink().cloudProgramId, *program->id);
    }
    backend.exec("delete from public.services where id = $1", {*program->id});
    auto session = openWithCloud(file);
    session->controller<CloudSaveController>(); // the checks run once the document is loaded
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->cloudLink().isLinked(); }, 10000));
    ASSERT_TRUE(test::waitIdle());
    // Dropping a dead link is no edit, so it must not leave the document marked as changed.
    EXPECT_FALSE(session->cloudDirty());
    const Json stored = test::readDocument(file).payload;
    EXPECT_FALSE(stored.contains("cloudProgramId"));
    EXPECT_FALSE(stored.contains("cloudSavedDestinations"));
    EXPECT_EQ(stored["items"].size(), 2u); // nothing else lost

    // The next save asks for destinations again.
    EXPECT_EQ(save(*session, answeringUi({{grace, std::nullopt}}, ScheduleResult{"2025-03-09", "12:00", "13:00"})),
              (std::pair<int, int>{1, 1}));
    // The first destination dialog of this test, which shows that the forgotten link no longer
    // supplies the destinations.
    EXPECT_EQ(destinationDialogs, 1);
    EXPECT_EQ(toasts.last(), "ok: Saved to 1 destination");
}

TEST_F(CloudSaveTest, ANotesDocumentKeepsItsLinkSoSavesUpdateTheSamePrograms)
{
    const QString file = path("Retreat.zpn");
    test::writeDocument(file, Json::parse(R"({"keynotes": [{"id": "notes", "name": "Notes", "items": []}]})"));
    auto session = openWithCloud(file, true);
    // A notes tab asks no schedule.
    EXPECT_EQ(save(*session, answeringUi({{grace, std::nullopt}}, std::nullopt)), (std::pair<int, int>{1, 1}));
    // The prepared schedule answer is empty, which would have ended the save had the dialog been
    // opened.
    EXPECT_EQ(scheduleDialogs, 0);
    ASSERT_EQ(services().size(), 1u);

    // Opened again, the link is read back and the next save updates that program.
    session.reset();
    // A new session on the same file has only what was stored there, so a link found now must have
    // come from the document.
    session = openWithCloud(file, true);
    CloudSaveController& controller = session->controller<CloudSaveController>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->cloudLink().isLinked(); }, 10000));
    EXPECT_EQ(controller.buttonLabel(), "Saved");
    session->triggerAutoSave();
    // The dialogs would answer with nothing here, so a successful save proves that the stored
    // destination was used.
    EXPECT_EQ(save(*session, answeringUi({}, std::nullopt)), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(destinationDialogs, 1);
    // Still one row: the reopened document updated its program and did not add a second.
    EXPECT_EQ(services().size(), 1u);
}

TEST_F(CloudSaveTest, AnOverlappingScheduleIsFlaggedAtLoad)
{
    // Counted from today, so the test does not depend on a fixed calendar date.
    const QDate day = QDate::currentDate().addDays(3);
    // Runs from 19:00 to 20:00. The document below is set to 19:30 until 20:30 on the same day, so
    // the two share half an hour.
    ASSERT_TRUE(resultOf(cloud->createProgramWithDetails("Evening", {}, {}, day, QTime(19, 0), QTime(20, 0))));
    Json payload = Json::parse(kSunday);
    payload["scheduledDate"] = day.toString(Qt::ISODate).toStdString();
    payload["scheduledTime"] = "19:30";
    payload["scheduledEndTime"] = "20:30";
    const QString file = path("Sunday.zps");
    test::writeDocument(file, payload);
    auto session = openWithCloud(file);
    // Fetching the controller creates it, and that sets the load checks going. The flag is then
    // read from the session.
    session->controller<CloudSaveController>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->hasScheduleConflict(); }, 10000));
}

TEST_F(CloudSaveTest, ChipsTellWhoseDestinationsTheyAre)
{
    const QString file = path("Sunday.zps");
    test::writeDocument(file, Json::parse(kSunday));
    auto session = openWithCloud(file);
    CloudSaveController& controller = session->controller<CloudSaveController>();
    session->cloudLink().cloudProgramId = QString("linked");
    // Three destinations but two chips: the last has no organisation and is left out. A branch
    // shows its own name, and a destination without a branch shows the organisation's.
    session->cloudLink().destinations = {{grace, north}, {grace, std::nullopt}, {}};
    EXPECT_EQ(controller.chips(), (std::vector<DestinationChip>{{"North", DestinationChip::State::saved},
                                                                {"Grace Chapel", DestinationChip::State::saved}}));
    EXPECT_EQ(controller.buttonLabel(), "Saved");
    EXPECT_FALSE(controller.buttonEnabled());

    // The state belongs to the document as a whole, so one change turns a saved chip into a
    // modified one and enables the button.
    session->setCloudDirty(true);
    EXPECT_EQ(controller.chips()[0].state, DestinationChip::State::modified);
    EXPECT_TRUE(controller.buttonEnabled());

    // An organisation the user does not belong to: its chip says so and nothing can be saved.
    session->cloudLink().destinations.push_back({QString("someone-elses"), std::nullopt});
    EXPECT_EQ(controller.chips().back(), (DestinationChip{"Unknown", DestinationChip::State::notYours}));
    // A single destination outside the user's organisations blocks the save, although the document
    // has changes and the other destinations are allowed.
    EXPECT_FALSE(controller.buttonEnabled());

    // Without a login the button is hidden altogether, whatever link the document still holds.
    resultOf(cloud->logout());
    EXPECT_FALSE(controller.showsButton());
}

} // namespace
