// A cloud service opened in the presentation tab against the PostgreSQL-backed backend double: the
// lineup comes from the stored plan and the cloud song library, and the tab's saves land in the
// service row's keynotes, from which the next tab reads them back.
#include "orbek/services/presentation/presentation_session.h"

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "core/supabase_config.h"
#include "orbek/services/cloud_state.h"
#include "presentation_test_docs.h"
#include "support/backend_double/backend_double.h"
#include "support/cloud_fixture.h"
#include "support/pg_harness.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orbek {
namespace {

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

using test::resultOf;

// Each test gets a running backend with one user, one organization with a branch, and one library
// song, and is logged in. Tests open tabs through open() and wait for idle before they look at the
// database, because saves finish asynchronously.
class PresentationCloudTest : public ::testing::Test, public test::CloudFixture
{
protected:
    void SetUp() override
    {
        QString problem;
        // A fatal failure here ends SetUp and GoogleTest skips the test body, so no test runs
        // against a backend that did not start.
        ASSERT_TRUE(backend.start(&problem)) << problem.toStdString();
        const QString ann = backend.createUser("ann@example.org", "correct horse", {"Ann Admin"});
        const QString grace = backend.createOrganization("Grace Chapel", ann);
        const QString south = backend.createBranch(grace, "South");
        backend.addMember(ann, grace, {south, "admin", {"Multimedia"}, false});
        // The title equals that of the service item created in the first test. That item is given
        // no song id, so the title is what ties it to this row. The single verse accounts for one
        // lyric slide.
        backend.exec("insert into public.songs (title, content) values ($1, $2)",
                     {"Amazing Grace", "[Verse 1]\nAmazing grace how sweet the sound\nThat saved a wretch like me"});

        connectCloud();
        ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    }

    // The program's own wiring, over this test's cloud state.
    std::unique_ptr<PresentationSession> open(const QString& programId)
    {
        // The callbacks capture the fixture, so a session must be gone before the fixture is. That
        // is why the tests reset their sessions and wait before they end.
        PresentationSession::Environment env;
        env.prefs = prefs.get();
        env.lineupSources = [this] {
            LineupBuilder::Sources sources;
            sources.cloudSongs = state->songs();
            return sources;
        };
        // Returns a copy of the program as the cloud state holds it now, or nothing for an unknown
        // id. A reopened tab therefore sees the keynotes only if the state was updated by the
        // save.
        env.findProgram = [this](const QString& id) -> std::optional<Program> {
            for (const Program& program : state->programs()) {
                if (program.id == id)
                    return program;
            }
            return std::nullopt;
        };
        env.saveCloudKeynotes = [this](const QString& id, const Json& keynotes) {
            return state->saveCloudKeynotes(id, keynotes);
        };
        auto session = std::make_unique<PresentationSession>(PresentationSource{std::nullopt, programId, false}, env);
        // Loading is complete when init returns, so callers can check the load state straight
        // away.
        session->init();
        return session;
    }
};

TEST_F(PresentationCloudTest, KeynotesOfACloudServiceAreSavedToItsRowAndReadBack)
{
    ServiceItem song;
    song.id = "item_song_1";
    song.title = "Amazing Grace";
    song.type = ServiceItemType::worship;
    ServiceItem prayer;
    prayer.id = "item_2";
    prayer.title = "Prayer";
    prayer.type = ServiceItemType::prayer;
    const auto created = resultOf(
        state->createProgramWithDetails("Sunday", {song, prayer}, {}, QDate::currentDate().addDays(3), QTime(10, 0)));
    // Both levels are checked before use: the call may give no result, and a result may carry no
    // id.
    ASSERT_TRUE(created && created->id);
    const QString id = *created->id;

    auto session = open(id);
    ASSERT_EQ(session->loadState(), PresentationSession::LoadState::loaded);
    ASSERT_EQ(session->folders().size(), 2u);
    ASSERT_EQ(session->folders()[0].items.size(), 1u); // the prayer makes no lineup item
    const KeynoteItem lineupSong = session->folders()[0].items[0];
    EXPECT_EQ(lineupSong.name, "Amazing Grace");
    ASSERT_TRUE(lineupSong.songId);
    EXPECT_EQ(lineupSong.slides.size(), 2u); // title slide and one lyric slide
    // Opening the tab builds the lineup in memory only. The row stays null until the first save.
    EXPECT_TRUE(backend.queryOne("select keynotes from public.services where id = $1", {id})["keynotes"].is_null());

    // A note cannot be rebuilt from the plan or the song library. Finding it in the reopened tab
    // proves that the folders came from the saved keynotes and were not built afresh.
    session->folders()[1].items.emplace_back("note_1", "Prayer requests");
    session->folders()[1].items.back().slides.emplace_back("s1", "Pray for the youth camp", "");
    session->saveLocalKeynotes();
    ASSERT_TRUE(test::waitIdle(20000));
    const Json expected = session->buildKeynotesJson();
    // The row keeps it as jsonb, which orders keys its own way.
    const Json stored = backend.queryOne("select keynotes from public.services where id = $1", {id})["keynotes"];
    // Parsing both sides again into the default nlohmann type sorts the object keys, so only the
    // content is compared. The order of array elements still counts.
    EXPECT_EQ(nlohmann::json::parse(stored.dump()), nlohmann::json::parse(expected.dump()));
    // The state's own program must carry the new keynotes too, since findProgram hands that copy
    // to the next tab.
    EXPECT_EQ(state->programs().front().keynotes, expected);

    const std::vector<KeynoteFolder> before = session->folders();
    // Closing the tab saves once more. Waiting for that save keeps it from overlapping with the
    // tab opened next.
    session.reset();
    ASSERT_TRUE(test::waitIdle(20000));
    auto reopened = open(id);
    EXPECT_EQ(reopened->folders(), before);
    EXPECT_EQ(reopened->currentItemId(), lineupSong.id);
    EXPECT_TRUE(test::filesIn(dir.path()).filter(".zp").isEmpty()); // a cloud tab writes no document
    reopened.reset(); // its final save must reach the backend before the cloud state goes
    ASSERT_TRUE(test::waitIdle(20000));
}

TEST_F(PresentationCloudTest, AKeynoteSaveTheBackendRefusesIsReportedNotPassedOffAsSaved)
{
    const auto created =
        resultOf(state->createProgramWithDetails("Sunday", {}, {}, QDate::currentDate(), QTime(10, 0)));
    ASSERT_TRUE(created && created->id);
    auto session = open(*created->id);
    ASSERT_EQ(session->loadState(), PresentationSession::LoadState::loaded);
    // Lets work begun by the opening finish before updates are blocked, so the one problem counted
    // below belongs to the explicit save.
    ASSERT_TRUE(test::waitIdle(20000));
    // A restrictive policy is combined with the others by AND, so no row qualifies for an update.
    // PostgreSQL then reports zero changed rows and not an error, and the save has to recognise
    // that as a failure.
    backend.exec("create policy frozen on public.services as restrictive for update to authenticated using (false)");

    // The spy must be connected before the save, or the signal could be missed.
    QSignalSpy problems(session.get(), &PresentationSession::saveProblem);
    session->saveLocalKeynotes();
    ASSERT_TRUE(test::waitIdle(20000));
    ASSERT_EQ(problems.count(), 1);
    EXPECT_EQ(problems.at(0).at(0).toString(),
              "The service could not be saved to the cloud. Nothing was changed: the record no longer exists or you "
              "may not change it.");
    EXPECT_TRUE(
        backend.queryOne("select keynotes from public.services where id = $1", {*created->id})["keynotes"].is_null());
    // Closing triggers the final save while the policy is still in place. It has to finish before
    // the fixture takes the cloud state down.
    session.reset();
    ASSERT_TRUE(test::waitIdle(20000));
}

} // namespace
} // namespace orbek
