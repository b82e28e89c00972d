// CloudState against the PostgreSQL-backed backend double: sign-in with its access rule and branch
// choice, the session restored at start, sign-out, the member list, the per-organisation rights and
// the small queries and folders.
#include "orbek/services/cloud_state.h"

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "core/supabase_config.h"
#include "support/backend_double/backend_double.h"
#include "support/cloud_fixture.h"
#include "support/pg_harness.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include <time.h>

using namespace orbek;

namespace {

// The initialiser runs while static objects are being set up, so the environment is registered
// before gtest starts and its SetUp comes before the first test. gtest takes ownership of the
// object, so it must not be deleted here. Nothing reads the pointer afterwards, hence
// maybe_unused.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

// Tail of the refusal text, compared letter by letter. The tests put "Your role (" and a role in
// front of it, so a role of "Manager" gives "Your role (Manager) does not have access to Orbek.
// ...". A change of wording in CloudState has to be made here as well.
const char* const kDenied = ") does not have access to Orbek. Contact your church admin to assign you the "
                            "Multimedia ministry role.";

using test::finished;
using test::resultOf;

// Keeps the order of the list, unlike the overload for users, so a comparison with more than one
// branch also checks the order.
QStringList namesOf(const QList<models::Branch>& branches)
{
    QStringList out;
    for (const auto& branch : branches)
        out << branch.name;
    return out;
}

QStringList namesOf(const QList<CloudUser>& users)
{
    QStringList out;
    for (const auto& user : users)
        out << user.fullName;
    // Sorted by name, so the tests compare who is in the list and do not depend on the order in
    // which the backend returns the members.
    out.sort();
    return out;
}

// One backend with Grace Chapel (branches North and South) and its people; each test signs in
// through a client and a cloud state of its own.
class CloudStateTest : public ::testing::Test, public test::CloudFixture, public test::GraceChapel
{
protected:
    void SetUp() override
    {
        QString problem;
        // A fatal failure in SetUp makes gtest skip the test body, so a backend that does not
        // start shows up once, with its own problem text, and not as a row of failed sign-ins.
        ASSERT_TRUE(backend.start(&problem)) << problem.toStdString();
        test::addGraceChapel(backend, *this);
        // Several tests count on exactly these two songs and on their alphabetical order: "Amazing
        // Grace" comes first and "Be Thou My Vision" second. Another song here would break the
        // size checks and the ranked lists.
        backend.exec("insert into public.songs (title) values ('Amazing Grace'), ('Be Thou My Vision')");
        connectCloud();
    }

    // A second start of the program: a new client over the same stored session.
    std::unique_ptr<CloudState> restart()
    {
        // Settings and session store are the ones the first client used, which is what carries the
        // session over. The client is kept in the fixture so that it outlives this call and a test
        // can still ask it for its current user.
        restartedClient = std::make_unique<BackendClient>(*settings, store);
        // The client's own start is waited for before the state exists, so init() below meets a
        // client that has already dealt with the stored session.
        finished(SupabaseConfig::init(*restartedClient)).waitForFinished();
        auto restarted = std::make_unique<CloudState>(*restartedClient, *prefs);
        finished(restarted->init()).waitForFinished();
        return restarted;
    }

    // A user with one membership row in Grace Chapel.
    QString addPerson(const QString& email, const QString& name, const test::BackendDouble::Membership& membership)
    {
        // The password is the same for everyone added here, so tests sign these people in with
        // "pass word". The returned id is the user's, not that of the membership row; tests that
        // need the row's id query it.
        const QString id = backend.createUser(email, "pass word", {name});
        backend.addMember(id, grace, membership);
        return id;
    }

    std::unique_ptr<BackendClient> restartedClient;
};

} // namespace

TEST_F(CloudStateTest, LoginLetsAnAdminInWithBranchMembersAndRights)
{
    // A membership is written as branch, role, ministry roles and upload flag. Bea is a plain
    // member in North, there to be listed beside Ann, whose own branch is South.
    const QString bea = addPerson("bea@example.org", "Bea North", {north, "member", {}, false});
    const QString other = backend.createOrganization("Hope Church", bea);
    // Ann's second organisation differs from the first in every right under test: she is a member
    // there and not an admin, bound to East, with the upload flag set. West exists so that the
    // usable branches have something to leave out.
    const QString hopeEast = backend.createBranch(other, "East");
    backend.createBranch(other, "West");
    backend.addMember(ann, other, {hopeEast, "member", {"multimedia (local)"}, true});

    // The spy is attached before the sign-in so that it hears the whole of it. The check asks for
    // at least three signals and leaves the exact number free, since that depends on how many
    // loads the sign-in makes.
    QSignalSpy changes(state.get(), &CloudState::changed);
    EXPECT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    EXPECT_GT(changes.count(), 2);
    EXPECT_FALSE(state->isLoading());
    EXPECT_FALSE(state->loginError());
    EXPECT_FALSE(state->accessDeniedMessage());

    ASSERT_TRUE(state->currentUser());
    // The last field, the membership id, stays empty for the signed-in user, while the entries of
    // the member list further down must carry one. The two kinds of CloudUser are therefore not
    // equal even for the same person.
    EXPECT_EQ(*state->currentUser(), (CloudUser{ann, "ann@example.org", "Ann Admin", std::nullopt}));
    ASSERT_TRUE(state->organization());
    EXPECT_EQ(state->organization()->id, grace);
    EXPECT_EQ(state->role(), "admin");
    EXPECT_TRUE(state->isMultimedia());
    EXPECT_EQ(state->multimediaScope(), "global");
    EXPECT_EQ(state->memberBranchId(), south);
    ASSERT_TRUE(state->currentBranch());
    EXPECT_EQ(state->currentBranch()->name, "South"); // the membership row's branch, not the first
    // Just the number is checked because the backend's order of North and South is not part of
    // what this test promises.
    EXPECT_EQ(namesOf(state->branches()).size(), 2);

    // An admin sees every member of the organisation, named from their profiles.
    EXPECT_EQ(namesOf(state->users()), (QStringList{"Ann Admin", "Bea North"}));
    for (const CloudUser& user : state->users()) {
        EXPECT_TRUE(user.email.isEmpty());
        EXPECT_TRUE(user.memberId);
    }

    // Every organisation of the user with its usable branches and upload right.
    EXPECT_EQ(state->organizations().size(), 2);
    EXPECT_EQ(state->orgRoles().value(grace), "admin");
    EXPECT_EQ(state->orgRoles().value(other), "member");
    EXPECT_EQ(namesOf(state->allowedBranchesByOrg().value(grace)).size(), 2);
    EXPECT_EQ(namesOf(state->allowedBranchesByOrg().value(other)), QStringList{"East"});
    EXPECT_TRUE(state->canUploadToOrg(grace)); // admin, although the row's flag is false
    EXPECT_TRUE(state->canUploadToOrg(other)); // the row's flag
    // Unknown ids are answered without an error, but differently: no right to upload, the word
    // "Unknown" for an organisation's name, and an empty optional for a branch name.
    EXPECT_FALSE(state->canUploadToOrg("no-such-org"));
    EXPECT_EQ(state->getOrgName(other), "Hope Church");
    EXPECT_EQ(state->getOrgName("no-such-org"), "Unknown");
    EXPECT_EQ(state->getBranchName(other, hopeEast), "East");
    EXPECT_EQ(state->getBranchName(grace, std::nullopt), std::nullopt);
    EXPECT_EQ(state->getBranchName(other, north), std::nullopt); // not a usable branch there

    // The library lists come with the sign-in.
    ASSERT_EQ(state->songs().size(), 2);
    EXPECT_EQ(state->songs().front().title, "Amazing Grace");
}

TEST_F(CloudStateTest, LoginFailuresSetTheirMessagesAndLeaveTheUserSignedOut)
{
    // A wrong password is an answer from the service, so its text is passed on to the user. The
    // comparison with kConnectionFailed keeps this case apart from the next one, where no answer
    // arrives at all.
    EXPECT_FALSE(resultOf(state->login("ann@example.org", "wrong")));
    ASSERT_TRUE(state->loginError());
    EXPECT_FALSE(state->loginError()->isEmpty()); // the service's own text
    EXPECT_NE(*state->loginError(), CloudState::kConnectionFailed);
    EXPECT_FALSE(state->currentUser());
    EXPECT_FALSE(state->isLoading());

    // The password is right this time and the connections to the token endpoint are cut, so the
    // failure can come from the transport alone. The state then shows its fixed text, and neither
    // it nor the client may hold a user.
    backend.dropNextConnections(2, "/auth/v1/token");
    EXPECT_FALSE(resultOf(state->login("ann@example.org", "correct horse")));
    EXPECT_EQ(state->loginError(), CloudState::kConnectionFailed);
    EXPECT_FALSE(state->currentUser());
    EXPECT_FALSE(client->currentUser());

    // A later success clears the error.
    EXPECT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    EXPECT_FALSE(state->loginError());
}

// Every refusal has to undo the sign-in on both sides: the password was accepted, so the client
// had a session before the access rule was looked at. The table holds the memberships on either
// side of that rule.
TEST_F(CloudStateTest, AccessRuleRefusesAndSignsOut)
{
    struct Case
    {
        const char* name;
        test::BackendDouble::Membership membership;
        bool allowed;
        // Empty stands for "no scope". It is compared for admitted users alone, where a manager
        // without a ministry role is let in and has none.
        QString scope;
    };
    // The role is matched exactly and the ministry names without regard to case: "manager" passes
    // and "Manager" does not, while "MULTIMEDIA" and "Multimedia (Local)" both pass. The blank
    // before the bracket counts, and the upload flag, true in the first row, does not open the
    // door by itself.
    const QList<Case> cases{
        {"plain member", {north, "member", {}, true}, false, {}},
        {"Manager with a capital", {north, "Manager", {}, false}, false, {}},
        {"multimedia without the blank", {north, "member", {"Multimedia(local)"}, false}, false, {}},
        {"MULTIMEDIA", {north, "member", {"Worship", "MULTIMEDIA"}, false}, true, "global"},
        {"Multimedia (Local)", {north, "member", {"Multimedia (Local)"}, false}, true, "local"},
        {"manager", {north, "manager", {}, false}, true, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = QString("user%1@example.org").arg(++n);
        addPerson(email, c.name, c.membership);
        // A new state for each case keeps the messages of one case out of the next. The client is
        // shared, so it has to be signed out again before the loop goes on: a refusal does that
        // itself, an admitted user needs the logout below.
        CloudState fresh(*client, *prefs);
        EXPECT_EQ(resultOf(fresh.login(email, "pass word")), c.allowed);
        EXPECT_EQ(fresh.currentUser().has_value(), c.allowed);
        EXPECT_EQ(client->currentUser().has_value(), c.allowed);
        if (c.allowed) {
            EXPECT_EQ(fresh.multimediaScope().value_or(QString()), c.scope);
            EXPECT_FALSE(fresh.accessDeniedMessage());
            finished(fresh.logout()).waitForFinished();
        } else {
            // The role is quoted as it is stored, capital included, so the user can tell the
            // administrator what the membership row really says. A refusal is not a login error;
            // the two messages are kept in separate fields.
            EXPECT_EQ(fresh.accessDeniedMessage(), "Your role (" + c.membership.role + kDenied);
            EXPECT_FALSE(fresh.organization());
            EXPECT_FALSE(fresh.loginError());
            EXPECT_FALSE(fresh.isLoading());
        }
    }
}

TEST_F(CloudStateTest, AFailedAccessQueryRefusesAsForAMember)
{
    // Ann is an admin, so the refusal can come from nothing but the failed query. With no answer
    // the state falls back to the role "member", which is why the message names a role she does
    // not have. One failure is armed, so the second sign-in goes through.
    backend.failNextRequests(1, "can_upload_service");
    EXPECT_FALSE(resultOf(state->login("ann@example.org", "correct horse")));
    EXPECT_EQ(state->accessDeniedMessage(), QString("Your role (member") + kDenied);
    EXPECT_FALSE(client->currentUser());

    // The message stays until a sign-in succeeds.
    EXPECT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    EXPECT_FALSE(state->accessDeniedMessage());
}

TEST_F(CloudStateTest, ABranchMemberSeesTheBranchAndANullBranchPicksTheFirst)
{
    const QString lena = backend.createUser("lena@example.org", "pass word");
    backend.addMember(lena, grace, {north, "member", {"Multimedia (local)"}, false});
    addPerson("bea@example.org", "Bea North", {north, "member", {}, false});
    // Sam in South is the counterpart to Bea in North: he has to be hidden from Lena, who is bound
    // to North, and visible to Max, who has no branch.
    addPerson("sam@example.org", "Sam South", {south, "member", {}, false});

    EXPECT_TRUE(resultOf(state->login("lena@example.org", "pass word")));
    EXPECT_EQ(state->currentUser()->fullName, "lena"); // no full name: the e-mail before the "@"
    EXPECT_EQ(state->memberBranchId(), north);
    EXPECT_EQ(state->currentBranch()->name, "North");
    // A local multimedia member sees the members of her branch only.
    const QStringList members = namesOf(state->users());
    EXPECT_TRUE(members.contains("Bea North"));
    EXPECT_FALSE(members.contains("Sam South"));
    EXPECT_FALSE(members.contains("Ann Admin"));
    // The same state and client are used for the next person, so Lena's branch and member list
    // must be gone before Max signs in.
    finished(state->logout()).waitForFinished();

    // An organisation-wide manager row: no branch, so the first branch the backend lists.
    addPerson("max@example.org", "Max Manager", {{}, "manager", {}, false});
    EXPECT_TRUE(resultOf(state->login("max@example.org", "pass word")));
    ASSERT_TRUE(state->currentBranch());
    // Compared with the front of the loaded list and not with a name, because which branch the
    // backend lists first is not fixed here. memberBranchId stays empty all the same: the choice
    // is a default for the display and not a fact about the membership.
    EXPECT_EQ(state->currentBranch()->id, state->branches().front().id);
    EXPECT_FALSE(state->memberBranchId());
    // Without a branch of their own, a manager sees every member (the fallback).
    EXPECT_TRUE(namesOf(state->users()).contains("Sam South"));
    // "manager" counts as branch-bound for the usable branches: no branch rows, none usable.
    EXPECT_TRUE(state->allowedBranchesByOrg().value(grace).isEmpty());
    // Being let in and being allowed to upload are separate questions. Max passes the access rule
    // as a manager but may not upload with a flag of false, where Ann as an admin may with the
    // same flag.
    EXPECT_FALSE(state->canUploadToOrg(grace));
}

TEST_F(CloudStateTest, InitRestoresTheSessionOrSignsARefusedUserOut)
{
    // Signed out: only the public library lists.
    CloudState signedOut(*client, *prefs);
    finished(signedOut.init()).waitForFinished();
    EXPECT_FALSE(signedOut.currentUser());
    EXPECT_EQ(signedOut.songs().size(), 2);

    // This sign-in fills the shared session store; restart() then builds a client and a state that
    // know nothing but what is stored there and what the backend answers.
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    auto restarted = restart();
    ASSERT_TRUE(restarted->currentUser());
    EXPECT_EQ(*restarted->currentUser(), (CloudUser{ann, "ann@example.org", "Ann Admin", std::nullopt}));
    EXPECT_EQ(restarted->organization()->id, grace);
    EXPECT_EQ(restarted->currentBranch()->name, "South");
    EXPECT_EQ(restarted->role(), "admin");
    // Nobody but Ann has been added in this test, so an admin's view of all members comes down to
    // her own row.
    EXPECT_EQ(namesOf(restarted->users()), QStringList{"Ann Admin"});
    EXPECT_EQ(restarted->organizations().size(), 1);
    EXPECT_EQ(restarted->songs().size(), 2);

    // Demoted meanwhile: the next start signs Ann out and loads nothing more.
    backend.exec("update public.organization_members set role = 'member', ministry_roles = '{}' where id = $1",
                 {annMember});
    // Without a ministry role the membership is now that of a plain member, which the access rule
    // refuses. The stored session alone is therefore not enough at a start; the rights are asked
    // for again. The empty song list marks the difference from a signed-out start, which does load
    // the library.
    auto refused = restart();
    EXPECT_FALSE(refused->currentUser());
    EXPECT_FALSE(refused->organization());
    EXPECT_FALSE(restartedClient->currentUser());
    EXPECT_FALSE(store.stored());
    EXPECT_TRUE(refused->songs().isEmpty());
}

TEST_F(CloudStateTest, InitSurvivesAFailedSessionLoad)
{
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    // The failure hits the first membership query of the restart. A failure must not be treated as
    // a refusal: a refused user loses the stored session, whereas here it has to survive so that
    // the next start can try again. The library lists are loaded regardless.
    backend.failNextRequests(1, "organization_members");
    auto restarted = restart();
    EXPECT_FALSE(restarted->currentUser()); // failed before the user was set; the session stays stored
    EXPECT_TRUE(store.stored());
    EXPECT_EQ(restarted->songs().size(), 2);
}

TEST_F(CloudStateTest, LogoutClearsTheUserButKeepsLibraryAndBranches)
{
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    // The second argument is the login error. It is planted to show that logout leaves the message
    // alone, so a text set just before a sign-out can still be read after it.
    state->setLoginMessagesForTest(std::nullopt, QString("kept"));
    finished(state->logout()).waitForFinished();
    EXPECT_FALSE(state->currentUser());
    EXPECT_FALSE(state->organization());
    EXPECT_FALSE(state->currentBranch());
    EXPECT_FALSE(state->role());
    EXPECT_FALSE(state->isMultimedia());
    EXPECT_FALSE(state->multimediaScope());
    EXPECT_FALSE(state->memberBranchId());
    EXPECT_TRUE(state->users().isEmpty());
    EXPECT_TRUE(state->organizations().isEmpty());
    EXPECT_TRUE(state->orgRoles().isEmpty());
    EXPECT_TRUE(state->allowedBranchesByOrg().isEmpty());
    EXPECT_FALSE(state->canUploadToOrg(grace));
    // Branches and songs are the lists that outlive the user. Everything tied to the person, from
    // the role to the rights per organisation, has been emptied above.
    EXPECT_EQ(state->branches().size(), 2);
    EXPECT_EQ(state->songs().size(), 2);
    EXPECT_EQ(state->loginError(), "kept");
    EXPECT_FALSE(store.stored());
}

TEST_F(CloudStateTest, AFailedMemberLoadKeepsTheOldMembers)
{
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    // A copy taken before the failure, so the comparison covers every field of the members and not
    // just their number. The loading flag has to drop on the failed path too, or a waiting display
    // would never end.
    const QList<CloudUser> before = state->users();
    ASSERT_FALSE(before.isEmpty());
    backend.failNextRequests(1, "organization_members");
    finished(state->fetchUsers()).waitForFinished();
    EXPECT_EQ(state->users(), before);
    EXPECT_FALSE(state->isLoadingUsers());

    // fetchAllOrganizations reads the same table, so it needs a failure of its own; the first was
    // used up by fetchUsers. Both the organisations and the roles derived from them must stay.
    backend.failNextRequests(1, "organization_members");
    finished(state->fetchAllOrganizations()).waitForFinished();
    EXPECT_EQ(state->organizations().size(), 1);
    EXPECT_EQ(state->orgRoles().value(grace), "admin");
}

namespace {

// The topic signals and changed() of one state, as heard during a step.
struct TopicSpy
{
    // Each spy starts counting when it is built, so a new TopicSpy right before a step hears that
    // step and nothing from the ones before.
    explicit TopicSpy(CloudState& state)
        : session(&state, &CloudState::sessionChanged), organization(&state, &CloudState::organizationChanged),
          library(&state, &CloudState::libraryChanged), setlists(&state, &CloudState::setlistsChanged),
          programs(&state, &CloudState::programsChanged), changed(&state, &CloudState::changed)
    {
    }

    // The topics that fired, in declaration order.
    QStringList fired() const
    {
        // The spies are held by pointer because a QSignalSpy cannot be copied. The order of this
        // array decides the order of the result, whatever order the signals came in, so expected
        // lists must name their topics in the same order.
        const std::pair<const char*, const QSignalSpy*> topics[] = {{"session", &session},
                                                                    {"organization", &organization},
                                                                    {"library", &library},
                                                                    {"setlists", &setlists},
                                                                    {"programs", &programs}};
        QStringList out;
        for (const auto& [name, spy] : topics) {
            if (spy->count() > 0)
                out << name;
        }
        return out;
    }

    // changed has a spy here but no place in fired(): it is expected with every step, and naming
    // it in each list would say nothing.
    QSignalSpy session, organization, library, setlists, programs, changed;
};

} // namespace

// The steps run in order on one state: refused, signed in, each load and change, signed out.
TEST_F(CloudStateTest, EachStepTellsTheListenersOfItsOwnTopicsAndChangedAlways)
{
    const QDate day = QDate::currentDate().addDays(3);
    // The lambdas are stored now and called later in the loop, working on the one shared state.
    // The list is thus a script and not a set of independent cases: a step moved or inserted can
    // change what the later ones find.
    struct Case
    {
        const char* name;
        std::function<void()> step;
        QStringList topics;
    };
    // Two rows show what the topics leave out. The failed album load expects no topic at all,
    // though changed() must still come. The sign-out does not name the library, in keeping with
    // the rule that logout keeps the songs.
    const QList<Case> cases{
        {"a refused sign-in", [&] { resultOf(state->login("ann@example.org", "wrong")); }, {"session"}},
        {"a sign-in",
         [&] { resultOf(state->login("ann@example.org", "correct horse")); },
         {"session", "organization", "library", "setlists", "programs"}},
        {"songs", [&] { resultOf(state->fetchSongs()); }, {"library"}},
        {"artists", [&] { resultOf(state->fetchArtists()); }, {"library"}},
        {"popular songs", [&] { resultOf(state->fetchPopularSongs()); }, {"library"}},
        {"a failed album load",
         [&] {
             // Armed inside the step, so the failure is set immediately before the album load it
             // is meant for. Set up outside, it could be used up by an album request of an earlier
             // step.
             backend.failNextRequests(1, "albums");
             resultOf(state->fetchAlbums());
         },
         {}},
        {"members", [&] { resultOf(state->fetchUsers()); }, {"organization"}},
        {"organisations and rights", [&] { resultOf(state->fetchAllOrganizations()); }, {"session", "organization"}},
        {"setlists", [&] { resultOf(state->fetchSetlists()); }, {"setlists"}},
        {"a new setlist",
         [&] { ASSERT_TRUE(resultOf(state->createSetlist("Sunday", std::nullopt, "public"))); },
         {"setlists"}},
        {"programs", [&] { resultOf(state->fetchPrograms()); }, {"programs"}},
        {"a new program",
         [&] { ASSERT_TRUE(resultOf(state->createProgramWithDetails("Sunday", {}, {}, day, QTime(9, 0)))); },
         {"programs"}},
        {"a sign-out", [&] { resultOf(state->logout()); }, {"session", "organization", "setlists", "programs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must stand before c.step(): a spy built after it would count nothing and every expected
        // list with a topic in it would fail.
        const TopicSpy spy(*state);
        c.step();
        EXPECT_EQ(spy.fired(), c.topics);
        EXPECT_GT(spy.changed.count(), 0);
    }
}

// memberFromRow is static and works on the parsed row alone, so this needs neither the backend nor
// the fixture.
TEST(CloudStateMembers, MemberRowsBecomeCloudUsers)
{
    struct Case
    {
        const char* row;
        const char* name;
    };
    // The name falls back in steps: full name, then user name, then "Unknown". A missing profile
    // and a full name that is a number end at the last step as well, without an exception.
    const Case cases[] = {
        {R"json({"id":"m1","user_id":"u1","profile":{"username":"ann","full_name":"Ann Admin"}})json", "Ann Admin"},
        {R"json({"id":"m1","user_id":"u1","profile":{"username":"ann","full_name":null}})json", "ann"},
        {R"json({"id":"m1","user_id":"u1","profile":{"username":null,"full_name":null}})json", "Unknown"},
        {R"json({"id":"m1","user_id":"u1","profile":null})json", "Unknown"},
        {R"json({"id":"m1","user_id":"u1","profile":{"full_name":42}})json", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const CloudUser user = CloudState::memberFromRow(Json::parse(c.row));
        // The user's id comes from user_id and the row's own id becomes the membership id;
        // swapping them would break assignments, which need both. The e-mail stays empty in each
        // case.
        EXPECT_EQ(user, (CloudUser{"u1", "", c.name, QString("m1")}));
    }
}

TEST_F(CloudStateTest, FoldersAndAdministrators)
{
    prefs->setString(CloudState::kFoldersKey, R"json(["Sunday","Youth"])json");
    prefs->setString(CloudState::kFolderAssignmentsKey, R"json({"p1":"Sunday"})json");
    state->loadFolders();
    EXPECT_EQ(state->folders(), (QStringList{"Sunday", "Youth"}));
    EXPECT_EQ(state->folderAssignments().value("p1"), "Sunday");

    const QDateTime now = QDateTime::currentDateTime();
    // The times do not matter here. The program's id is what the folder assignment refers to, so
    // it serves as the title as well.
    auto program = [&](const QString& id) {
        return Program(id, id, now, now, now, QTime(10, 0), std::nullopt, {}, {}, std::nullopt, false);
    };
    // Planted directly, with nobody signed in, because folders live in the local preferences. "p1"
    // has an assignment and "p2" has none, so each falls into exactly one of the two queries
    // below.
    state->setProgramsForTest({program("p1"), program("p2")});
    ASSERT_EQ(state->getProgramsInFolder("Sunday").size(), 1);
    EXPECT_EQ(state->getProgramsInFolder("Sunday").front().id, "p1");
    ASSERT_EQ(state->unfolderedPrograms().size(), 1);
    EXPECT_EQ(state->unfolderedPrograms().front().id, "p2");

    // A stored value of the wrong form ends init with its error and changes nothing.
    prefs->setString(CloudState::kFolderAssignmentsKey, R"json({"p1":["Sunday"]})json");
    EXPECT_THROW(finished(state->init()).waitForFinished(), std::exception);
    // The folder names are still the ones loaded at the start, so the bad assignment did not empty
    // them on its way out.
    EXPECT_EQ(state->folders(), (QStringList{"Sunday", "Youth"}));
    // This time the text cannot be parsed at all, where the value before was valid JSON of the
    // wrong shape. The broken value stays in the preferences during the sign-in that follows,
    // which must still succeed.
    prefs->setString(CloudState::kFolderAssignmentsKey, "not json");
    EXPECT_THROW(state->loadFolders(), std::exception);

    // Library administrators: none unless configured; matched without regard to case.
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    EXPECT_FALSE(state->isSuperAdmin());
    // The setting is a comma-separated list in which blanks around an entry do not count. No
    // reload is called before the next check, so isSuperAdmin() has to look at the preferences
    // when it is asked.
    prefs->setString(CloudState::kAdminEmailsKey, "lead@example.org, ANN@example.org");
    EXPECT_TRUE(state->isSuperAdmin());
    finished(state->logout()).waitForFinished();
    // The list still names Ann, but with nobody signed in there is no address to match.
    EXPECT_FALSE(state->isSuperAdmin());
}

namespace {

// Keeps the order of the list, which the tests for setlists and rankings rely on.
QStringList titlesOf(const QList<models::Song>& songs)
{
    QStringList out;
    for (const auto& song : songs)
        out << song.title;
    return out;
}

} // namespace

TEST_F(CloudStateTest, SetlistsAreCreatedChangedAndDeleted)
{
    // Signed out: nothing is written.
    EXPECT_FALSE(resultOf(state->createSetlist("Sunday", std::nullopt, "public")));
    EXPECT_TRUE(backend.query("select id from public.setlists").empty());

    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    // Written straight into the database, so the state learns of it through fetchSetlists and not
    // through its own create. QString copies the characters within this statement, before the
    // temporary std::string behind c_str() is gone.
    const QString older = backend
                              .queryOne("insert into public.setlists (name, user_id, organization_id) "
                                        "values ('Older', $1, $2) returning id",
                                        {ann, grace})["id"]
                              .get<std::string>()
                              .c_str();
    finished(state->fetchSetlists()).waitForFinished();
    ASSERT_EQ(state->setlists().size(), 1);

    // Owner and organisation are not passed in: the state fills them from the signed-in user and
    // the current organisation. The new setlist goes to the front of the list, ahead of "Older",
    // and later checks depend on that position.
    const auto created = resultOf(state->createSetlist("Sunday", QString("Morning"), "public"));
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->id.isEmpty());
    EXPECT_EQ(created->userId, ann);
    EXPECT_EQ(created->organizationId, grace);
    ASSERT_EQ(state->setlists().size(), 2);
    EXPECT_EQ(state->setlists().front().id, created->id);

    const Json songIds = backend.query("select id from public.songs order by title");
    // The query sorts by title, so index 0 is "Amazing Grace" and index 1 "Be Thou My Vision". The
    // name grace1 keeps the song's id apart from grace, the organisation's id in the fixture.
    const QString grace1 = songIds[0]["id"].get<std::string>().c_str();
    const QString vision = songIds[1]["id"].get<std::string>().c_str();
    finished(state->addSongToSetlist(created->id, grace1, 0)).waitForFinished();
    finished(state->addSongToSetlist(created->id, vision, 1)).waitForFinished();
    EXPECT_EQ(titlesOf(resultOf(state->getSetlistSongs(created->id))),
              (QStringList{"Amazing Grace", "Be Thou My Vision"}));
    // The ids are given in the complete new order, and the check reads the songs back through the
    // backend, so it covers the stored positions and not a list in memory.
    finished(state->reorderSetlistSongs(created->id, {vision, grace1})).waitForFinished();
    EXPECT_EQ(titlesOf(resultOf(state->getSetlistSongs(created->id))),
              (QStringList{"Be Thou My Vision", "Amazing Grace"}));
    finished(state->removeSongFromSetlist(created->id, vision)).waitForFinished();
    EXPECT_EQ(titlesOf(resultOf(state->getSetlistSongs(created->id))), QStringList{"Amazing Grace"});
    // A failed read gives an empty list and no exception, so a caller cannot tell it from a
    // setlist without songs.
    backend.failNextRequests(1, "setlist_songs");
    EXPECT_TRUE(resultOf(state->getSetlistSongs(created->id)).isEmpty());

    // An update of a setlist outside the list still writes it and adds nothing.
    const models::Setlist outside = state->setlists().back();
    // back() above was "Older", since the created one sits in front. Keeping just the front drops
    // it from the state while its row stays in the database, which is the situation the update has
    // to cope with.
    state->setSetlistsForTest({state->setlists().front()});
    finished(state->updateSetlist(outside.copyWith("Renamed", "private"))).waitForFinished();
    EXPECT_EQ(state->setlists().size(), 1);
    EXPECT_EQ(backend.queryOne("select name from public.setlists where id = $1", {older})["name"], "Renamed");

    finished(state->updateSetlist(created->copyWith("Sunday AM", "public"))).waitForFinished();
    EXPECT_EQ(state->setlists().front().name, "Sunday AM");
    // The setlist still holds "Amazing Grace" at this point, so the delete is also tried on one
    // that is not empty. State and database must both lose it.
    finished(state->deleteSetlist(created->id)).waitForFinished();
    EXPECT_TRUE(state->setlists().isEmpty());
    EXPECT_TRUE(backend.query("select id from public.setlists where id = $1", {created->id}).empty());
}

// The backend answers a change its access rules refuse with success and no row: the state must keep
// what the backend keeps, and the change must not pass for done.
TEST_F(CloudStateTest, ChangesTheBackendRefusesLeaveTheStateAsItWas)
{
    // Bea's setlist is public, so Ann can load it although it is not hers. This is what allows her
    // to attempt a change that the access rules turn down.
    const QString bea = addPerson("bea@example.org", "Bea North", {north, "member", {}, false});
    const QString beas = backend
                             .queryOne("insert into public.setlists (name, user_id, organization_id, visibility) "
                                       "values ('Bea''s', $1, $2, 'public') returning id",
                                       {bea, grace})["id"]
                             .get<std::string>()
                             .c_str();
    const QString song = backend.queryOne("select id from public.songs limit 1")["id"].get<std::string>().c_str();
    backend.exec("insert into public.setlist_songs (setlist_id, song_id) values ($1, $2)", {beas, song});
    const QString artist = backend.queryOne("insert into public.artists (name) values ('Hillside') returning id")["id"]
                               .get<std::string>()
                               .c_str();
    const QString album =
        backend.queryOne("insert into public.albums (name, artist_id) values ('Live', $1) returning id", {artist})["id"]
            .get<std::string>()
            .c_str();
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse"))); // not a library administrator
    finished(state->fetchSetlists()).waitForFinished();
    finished(state->fetchAlbums()).waitForFinished();
    finished(state->fetchArtists()).waitForFinished();
    ASSERT_EQ(state->setlists().size(), 1);
    const models::Setlist shown = state->setlists().front();

    // Attached after the loads, so both counters start at zero and any signal heard from here on
    // would announce a change that did not take place.
    QSignalSpy setlistNews(state.get(), &CloudState::setlistsChanged);
    QSignalSpy libraryNews(state.get(), &CloudState::libraryChanged);
    // These five calls must finish without an exception even though nothing was changed; one
    // thrown by the wait would end the test. saveCloudKeynotes below is held to a stricter rule
    // and has to fail aloud.
    finished(state->updateSetlist(shown.copyWith("Taken over", "private"))).waitForFinished();
    finished(state->deleteSetlist(beas)).waitForFinished();
    finished(state->removeSongFromSetlist(beas, song)).waitForFinished();
    finished(state->deleteAlbum(album)).waitForFinished();
    finished(state->deleteArtist(artist)).waitForFinished();

    ASSERT_EQ(state->setlists().size(), 1);
    EXPECT_EQ(state->setlists().front().name, "Bea's");
    EXPECT_EQ(state->albums().size(), 1);
    EXPECT_EQ(state->artists().size(), 1);
    EXPECT_EQ(setlistNews.count(), 0);
    EXPECT_EQ(libraryNews.count(), 0);
    // Name and visibility are read together: the refused update tried to change both, so a partial
    // write would show as well.
    EXPECT_EQ(backend.queryOne("select name, visibility from public.setlists where id = $1", {beas}),
              Json::parse(R"({"name":"Bea's","visibility":"public"})"));
    EXPECT_EQ(backend.query("select song_id from public.setlist_songs where setlist_id = $1", {beas}).size(), 1u);
    EXPECT_EQ(backend.query("select id from public.albums").size(), 1u);

    // Keynotes of a service whose row the rules keep from changing: the save fails, nothing is stored.
    const auto created = resultOf(state->createProgramWithDetails("Sunday", {}, {}, QDate::currentDate(), QTime(9, 0)));
    ASSERT_TRUE(created && created->id);
    // PostgreSQL combines a restrictive policy with the permissive ones by AND, so using (false)
    // leaves no row for an update to match. Such an update ends without an error and with zero
    // rows, while reading stays possible. It is created after the program, so the insert is not
    // disturbed.
    backend.exec("create policy frozen on public.services as restrictive for update to authenticated using (false)");
    const Json keynotes = Json::parse(R"json([{"id":"folder_1","name":"Songs","items":[]}])json");
    EXPECT_THROW(finished(state->saveCloudKeynotes(*created->id, keynotes)).waitForFinished(), BackendError);
    EXPECT_TRUE(
        backend.queryOne("select keynotes from public.services where id = $1", {*created->id})["keynotes"].is_null());
    // The copy in the state must not run ahead of the database, or the keynotes would look saved
    // until the next load.
    EXPECT_NE(state->programs().front().keynotes, keynotes);
}

TEST_F(CloudStateTest, RankedListsUseLoadedBaseSongsOrFallBack)
{
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    // Fewer than 15 base songs and nothing ranked: all of them, the popular ones backwards.
    finished(state->fetchPopularSongs()).waitForFinished();
    finished(state->fetchTrendingSongs()).waitForFinished();
    // The base songs are in title order, so backwards means "Be Thou My Vision" first. The
    // trending list is checked by size alone because its order is random.
    EXPECT_EQ(titlesOf(state->popularSongs()), (QStringList{"Be Thou My Vision", "Amazing Grace"}));
    EXPECT_EQ(state->trendingSongs().size(), 2);

    // Adds 20 songs from "Song A" to "Song T", 22 with the first two, which is more than the 15 a
    // ranked list holds. fetchSongs must follow, because the fallbacks draw from the loaded list
    // and not from the database.
    for (char c = 'A'; c <= 'T'; ++c)
        backend.exec("insert into public.songs (title) values ($1)", {QString("Song %1").arg(c)});
    finished(state->fetchSongs()).waitForFinished();
    finished(state->fetchPopularSongs()).waitForFinished();
    finished(state->fetchTrendingSongs()).waitForFinished();
    QStringList expected;
    // From T back to F makes 15 titles: T is the 20th letter, F the 6th, and 20 - 6 + 1 = 15. The
    // two first songs sort before "Song A" and so drop out along with A to E.
    for (char c = 'T'; c >= 'F'; --c)
        expected << QString("Song %1").arg(c);
    EXPECT_EQ(titlesOf(state->popularSongs()), expected);
    QStringList trending = titlesOf(state->trendingSongs());
    EXPECT_EQ(trending.size(), 15);
    // Random choice leaves no fixed order to compare. If 15 titles remain after duplicates are
    // removed, no song was drawn twice.
    trending.removeDuplicates();
    EXPECT_EQ(trending.size(), 15);

    // Ranked: C, a version of C and a song added after the list was loaded; only C is kept.
    const QString c =
        backend.queryOne("select id from public.songs where title = 'Song C'")["id"].get<std::string>().c_str();
    const QString version = backend
                                .queryOne("insert into public.songs (title, parent_song_id) values ('Song C live', $1) "
                                          "returning id",
                                          {c})["id"]
                                .get<std::string>()
                                .c_str();
    // The place of this load matters: the version is already in the table and gets loaded, while
    // "Late" is inserted afterwards and stays unknown to the state. The two are thus left out of
    // the ranking for different reasons.
    finished(state->fetchSongs()).waitForFinished();
    const QString late = backend.queryOne("insert into public.songs (title) values ('Late') returning id")["id"]
                             .get<std::string>()
                             .c_str();
    const QString setlist = backend
                                .queryOne("insert into public.setlists (name, user_id, organization_id) "
                                          "values ('Uses', $1, $2) returning id",
                                          {ann, grace})["id"]
                                .get<std::string>()
                                .c_str();
    // One use in a setlist is what gets a song ranked. As soon as one ranked song is left after
    // filtering, the list is not filled up: the result is "Song C" alone and not 15 songs.
    for (const QString& id : {c, version, late})
        backend.exec("insert into public.setlist_songs (setlist_id, song_id) values ($1, $2)", {setlist, id});
    finished(state->fetchPopularSongs()).waitForFinished();
    EXPECT_EQ(titlesOf(state->popularSongs()), QStringList{"Song C"});

    // A failed ranking counts as none ranked: the random fallback, base songs only.
    backend.failNextRequests(1, "get_popular_songs");
    finished(state->fetchTrendingSongs()).waitForFinished();
    // 22 base songs are loaded at this point, so 15 can be drawn without the version, which is in
    // the loaded list too but has a parent.
    EXPECT_EQ(state->trendingSongs().size(), 15);
    EXPECT_FALSE(titlesOf(state->trendingSongs()).contains("Song C live"));
}

TEST_F(CloudStateTest, DeletingAnAlbumOrArtistThatFailsKeepsTheList)
{
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    // As a library administrator Ann has the right to delete, so the first attempt below fails
    // because of the request itself. The case where the access rules refuse is covered by the test
    // of refused changes.
    backend.addLibraryAdmin("ann@example.org");
    const QString artist = backend.queryOne("insert into public.artists (name) values ('Hillside') returning id")["id"]
                               .get<std::string>()
                               .c_str();
    const QString album =
        backend.queryOne("insert into public.albums (name, artist_id) values ('Live', $1) returning id", {artist})["id"]
            .get<std::string>()
            .c_str();
    finished(state->fetchArtists()).waitForFinished();
    finished(state->fetchAlbums()).waitForFinished();
    ASSERT_EQ(state->albums().size(), 1);

    backend.failNextRequests(1, "albums");
    finished(state->deleteAlbum(album)).waitForFinished();
    EXPECT_EQ(state->albums().size(), 1);
    // The same call again, with the armed failure used up. It shows that the failed attempt left
    // the state fit for a retry. The album goes before the artist because its row refers to the
    // artist.
    finished(state->deleteAlbum(album)).waitForFinished();
    EXPECT_TRUE(state->albums().isEmpty());
    finished(state->deleteArtist(artist)).waitForFinished();
    EXPECT_TRUE(state->artists().isEmpty());
    EXPECT_TRUE(backend.query("select id from public.artists").empty());
}

namespace {

// The values are chosen to be recognised after the round trip: a duration of 4 minutes is stored
// as 240 seconds, and the song id is built from the title, "song-opening" for "Opening".
ServiceItem planItem(const QString& title, ServiceItemType type, QStringList assignees = {})
{
    ServiceItem item;
    item.id = "item_" + title;
    item.title = title;
    item.type = type;
    item.assigneeIds = assignees;
    item.duration = 4;
    item.key = QString("G");
    item.songId = "song-" + title.toLower();
    return item;
}

// The leader flag picks the service's worship leader from this role's assignees when the program
// is saved; it does not come back on the role itself.
RosterItem role(const QString& name, QStringList assignees, bool leader = false)
{
    RosterItem out;
    out.id = "roster_" + name;
    out.role = name;
    out.teamName = "Band";
    out.isWorshipLeader = leader;
    out.assigneeIds = assignees;
    return out;
}

} // namespace

TEST_F(CloudStateTest, ProgramsRoundTripThroughTheBackend)
{
    const QString bea = addPerson("bea@example.org", "Bea North", {north, "member", {}, false});
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    const QDate day = QDate::currentDate().addDays(2);
    // One item with an assignee who is a member and one whose assignee nobody knows, to see which
    // of them is written. The kinds matter too: worship survives the round trip, a special number
    // does not.
    const QList<ServiceItem> items{planItem("Opening", ServiceItemType::worship, {bea}),
                                   planItem("Choir", ServiceItemType::specialNumber, {"not-a-member"})};
    // One role with two people and one with none, because the two are stored in different tables.
    // Bea comes first in the leader role and is therefore the expected worship leader.
    const QList<RosterItem> roster{role("Vocals", {bea, ann}, true), role("Sound", {})};

    const auto created =
        resultOf(state->createProgramWithDetails("Sunday", items, roster, day, QTime(10, 0), QTime(11, 30)));
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->id);
    const QString id = *created->id;
    const Json service =
        backend.queryOne("select worship_leader_id, branch_id from public.services where id = $1", {id});
    // The leader role's first assignee, as a membership row.
    const Json beaMember = backend.queryOne("select id from public.organization_members where user_id = $1", {bea});
    EXPECT_EQ(service["worship_leader_id"], beaMember["id"]);
    EXPECT_EQ(service["branch_id"], south.toStdString()); // the current branch
    // Roster rows carry the order index -1, so they sort ahead of the items, which keep the order
    // of the plan.
    const Json itemRows = backend.query("select title, type, order_index, assigned_to, duration_seconds from "
                                        "public.service_items where service_id = $1 "
                                        "order by order_index, title",
                                        {id});
    // Three rows for two items: a role without assignees has nobody to make an assignment for, so
    // "Sound" is kept as an item row of type roster. "Vocals" is not among them; it becomes one
    // assignment for Bea and one for Ann, the two counted below.
    ASSERT_EQ(itemRows.size(), 3u) << itemRows.dump();
    EXPECT_EQ(itemRows[0]["title"], "Sound");
    EXPECT_EQ(itemRows[0]["type"], "roster");
    EXPECT_EQ(itemRows[0]["order_index"], -1);
    EXPECT_EQ(itemRows[1]["type"], "song");
    EXPECT_FALSE(itemRows[1]["assigned_to"].is_null());
    EXPECT_EQ(itemRows[1]["duration_seconds"], 240); // minutes × 60, on create too
    EXPECT_EQ(itemRows[2]["type"], "generic");
    EXPECT_TRUE(itemRows[2]["assigned_to"].is_null()); // not a loaded member
    EXPECT_EQ(backend.query("select id from public.service_assignments where service_id = $1", {id}).size(), 2u);

    // Back as a program: roster kinds out of the items, a role's assignees together again, no
    // leader mark.
    ASSERT_EQ(created->items.size(), 2);
    EXPECT_EQ(created->items[0].type, ServiceItemType::worship);
    EXPECT_EQ(created->items[0].assigneeIds, QStringList{bea});
    // The way back is lossy for this kind: a special number is written as "generic", and "generic"
    // is read as other.
    EXPECT_EQ(created->items[1].type, ServiceItemType::other);
    EXPECT_EQ(created->items[0].duration, 4);
    EXPECT_EQ(created->items[0].songId, "song-opening");
    ASSERT_EQ(created->roster.size(), 2);
    for (const RosterItem& r : created->roster)
        EXPECT_FALSE(r.isWorshipLeader);
    EXPECT_EQ(created->roster[0].role, "Vocals");
    EXPECT_EQ(created->roster[0].assigneeIds, (QStringList{bea, ann}));
    EXPECT_EQ(created->roster[1].role, "Sound");
    EXPECT_EQ(created->roster[1].teamName, "Band");
    // A membership id, whereas the assignees of items and roles are user ids. The leader is
    // therefore not lost with the mark on the role, but comparing it needs the membership row.
    EXPECT_EQ(created->worshipLeaderMemberId, json::toQString(beaMember["id"].get<std::string>()));
    EXPECT_EQ(created->date.date(), day);
    EXPECT_EQ(created->startTime, QTime(10, 0));
    EXPECT_EQ(created->endTime, QTime(11, 30));
    EXPECT_EQ(state->programs().size(), 1);

    finished(state->fetchPrograms()).waitForFinished();
    ASSERT_EQ(state->programs().size(), 1);
    EXPECT_EQ(state->programs().front().items, created->items);
    EXPECT_EQ(state->programs().front().roster.size(), 2);
    // The assignments are just one part of a program load. If that part fails the whole load is
    // dropped, so no program appears with an empty roster.
    backend.failNextRequests(1, "service_assignments");
    finished(state->fetchPrograms()).waitForFinished();
    EXPECT_EQ(state->programs().size(), 1); // a failed load keeps the list

    // An update that fails halfway leaves the stored plan as it was.
    backend.failDatabaseWrites("service_items", 1, "INSERT");
    const QList<ServiceItem> changed{planItem("Reading", ServiceItemType::scripture),
                                     planItem("Word", ServiceItemType::sermon)};
    EXPECT_THROW(
        finished(state->updateProgramWithDetails(id, "Sunday late", changed, {}, day, QTime(18, 0))).waitForFinished(),
        std::exception);
    // The write fails when the new items are inserted, after the update has begun. The three old
    // rows and the old title must both still be there: title, items and roster change together or
    // not at all.
    EXPECT_EQ(backend.query("select id from public.service_items where service_id = $1", {id}).size(), 3u);
    EXPECT_EQ(backend.queryOne("select title from public.services where id = $1", {id})["title"], "Sunday");

    // The second argument makes the program the selected one. The state keeps that as a separate
    // value, so the update has to reach both the list and the selection.
    state->setProgramsForTest(state->programs(), state->programs().front());
    finished(state->updateProgramWithDetails(id, "Sunday late", changed, {}, day, QTime(18, 0))).waitForFinished();
    EXPECT_EQ(state->programs().front().title, "Sunday late");
    EXPECT_EQ(state->selectedProgram()->title, "Sunday late");
    EXPECT_EQ(state->programs().front().startTime, QTime(18, 0));
    // The update passed an empty roster, which must clear the assignments and also the item row
    // that stood for "Sound".
    EXPECT_EQ(state->programs().front().roster.size(), 0);
    EXPECT_EQ(backend.queryOne("select duration_seconds from public.service_items where service_id = $1 and title = "
                               "'Word'",
                               {id})["duration_seconds"],
              240);

    // Keynotes go to the row; a program id without a row changes nothing and says so.
    const Json keynotes = Json::parse(R"json([{"id":"folder_1","name":"Songs","items":[]}])json");
    finished(state->saveCloudKeynotes(id, keynotes)).waitForFinished();
    EXPECT_EQ(backend.queryOne("select keynotes from public.services where id = $1", {id})["keynotes"], keynotes);
    EXPECT_EQ(state->programs().front().keynotes, keynotes);
    EXPECT_THROW(finished(state->saveCloudKeynotes("00000000-0000-0000-0000-000000000000", keynotes)).waitForFinished(),
                 BackendError);

    // A service that cannot be read is not taken for gone: nothing is created, the update fails.
    backend.failNextRequests(1, "services", 503);
    EXPECT_THROW(finished(state->updateProgramWithDetails(id, "Lost", changed, {}, day, QTime(8, 0))).waitForFinished(),
                 std::exception);
    EXPECT_EQ(state->programs().size(), 1);
    EXPECT_TRUE(backend.query("select id from public.services where title = 'Lost'").empty());

    // Updating a service that the backend reports as not existing creates a new one.
    finished(
        state->updateProgramWithDetails("00000000-0000-0000-0000-000000000000", "Fresh", changed, {}, day, QTime(8, 0)))
        .waitForFinished();
    EXPECT_EQ(state->programs().size(), 2);
    EXPECT_EQ(backend.query("select id from public.services where title = 'Fresh'").size(), 1u);

    // With an explicit branch choice and no branch: the whole organisation.
    const auto wide = resultOf(state->createProgramWithDetails("All", {}, {}, day, QTime(12, 0), std::nullopt,
                                                               std::nullopt, std::nullopt, true));
    // The final argument of the call above, true, says that the empty branch is meant. Without it
    // an empty branch falls back to the current one, as with the first program of this test, which
    // was stored under South.
    ASSERT_TRUE(wide);
    EXPECT_TRUE(
        backend.queryOne("select branch_id from public.services where id = $1", {*wide->id})["branch_id"].is_null());
}

// The state is built by hand from local parts and nobody signs in. hasScheduleConflict works on
// the programs held in memory, so no backend is needed.
TEST(CloudStateSchedule, ConflictsNeedAStrictOverlap)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    BackendSettings settings(prefs);
    InMemorySessionStore store;
    BackendClient client(settings, store);
    CloudState state(client, prefs);
    const QDate day(2024, 3, 10);
    EXPECT_FALSE(state.hasScheduleConflict(day, QTime(19, 0), QTime(20, 0))); // nothing loaded
    // Serves as created, updated and service date of the first program. The second is dated one
    // day later, so each has a day to itself.
    const QDateTime at = QDateTime(day, QTime(19, 0));
    state.setProgramsForTest(
        {Program("a", "Evening", at, at, at, QTime(19, 0), QTime(20, 0), {}, {}, std::nullopt, false),
         Program("b", "Late", at, at, at.addDays(1), QTime(19, 0), std::nullopt, {}, {}, std::nullopt, false)});
    struct Case
    {
        QDate day;
        QTime start, end;
        bool conflict;
    };
    // "Evening" runs 19:00 to 20:00, so a start at 20:00 merely touches it, while 19:30 to 20:30
    // shares half an hour. "Late" counts as 19:00 to 21:00: 20:59 still meets its last minute and
    // 21:00 does not. The first row also shows that days are kept apart, since "Late" would
    // overlap it at those hours.
    const Case cases[] = {
        {day, QTime(20, 0), QTime(21, 0), false},
        {day, QTime(19, 30), QTime(20, 30), true},
        {day.addDays(1), QTime(20, 59), QTime(21, 30), true}, // no end: two hours
        {day.addDays(1), QTime(21, 0), QTime(21, 30), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.hasScheduleConflict(c.day, c.start, c.end), c.conflict) << c.start.toString().toStdString();
}

TEST_F(CloudStateTest, ServiceTimesAreWrittenInUtcAndReadBackLocal)
{
    ASSERT_TRUE(resultOf(state->login("ann@example.org", "correct horse")));
    // A null result means the variable was not set, which is different from set but empty; the
    // restore below depends on telling them apart.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "UTC-8"); // POSIX form of eight hours east of UTC
    // Makes the C library read TZ again, so the new zone is in force before the program is
    // created.
    tzset();
    const auto program =
        resultOf(state->createProgramWithDetails("Early", {}, {}, QDate(2024, 3, 10), QTime(7, 0), QTime(8, 15)));
    // The database formats both times in UTC itself, so the text does not depend on the zone of
    // the connection or of this process.
    const Json row = backend.queryOne("select to_char(date at time zone 'UTC', 'YYYY-MM-DD HH24:MI') as d, "
                                      "to_char(end_time at time zone 'UTC', 'YYYY-MM-DD HH24:MI') as e "
                                      "from public.services where title = 'Early'");
    // The zone is put back before the first assertion: a failed ASSERT leaves the function at once
    // and would pass the changed zone on to the tests that follow.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    ASSERT_TRUE(program);
    // 07:00 on 10 March, eight hours ahead of UTC, is 23:00 on 9 March, and 08:15 is 00:15 on 10
    // March. In UTC the service crosses midnight, so taking the end's day from the UTC start would
    // put the end almost a day too early.
    EXPECT_EQ(row["d"], "2024-03-09 23:00");
    EXPECT_EQ(row["e"], "2024-03-10 00:15"); // the end keeps the start's local day
    EXPECT_EQ(program->date.date(), QDate(2024, 3, 10));
    EXPECT_EQ(program->startTime, QTime(7, 0));
    EXPECT_EQ(program->endTime, QTime(8, 15));
}
