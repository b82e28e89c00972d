// The repositories against the PostgreSQL-backed backend double: rows come back typed, orderings,
// embeds and filters reach the backend as meant, and the backend's access rules hold through them.
#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/repositories/album_repository.h"
#include "core/repositories/artist_repository.h"
#include "core/repositories/notification_repository.h"
#include "core/repositories/organization_repository.h"
#include "core/repositories/service_repository.h"
#include "core/repositories/setlist_repository.h"
#include "core/repositories/song_repository.h"
#include "core/session_store.h"
#include "support/backend_double/backend_double.h"
#include "support/pg_harness.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orbek;
using models::Album;
using models::Artist;
using models::Service;
using models::ServiceAssignment;
using models::ServiceItem;
using models::Setlist;
using models::Song;

namespace {

// Registering during static initialisation puts the environment in place before the tests run.
// GoogleTest owns the object; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

// Waits by running the event loop, which the client's network replies need. The limit of 20
// seconds lies above the client's transfer timeout of 15, so a stalled request can report its own
// error first. The exception thrown here is not a BackendError, so errorOf() does not mistake a
// hang for an expected failure.
template <typename T> QFuture<T> finished(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        throw std::runtime_error("the future did not finish in time");
    return future;
}

// result() rethrows an exception stored in the future, so a failed call ends the test here instead
// of yielding a default value.
template <typename T> T valueOf(QFuture<T> future)
{
    return finished(future).result();
}

// A void future has no result to fetch; waitForFinished() is what rethrows its stored exception.
void done(QFuture<void> future)
{
    finished(future).waitForFinished();
}

// Turns an expected failure into a value the tests can inspect. Exceptions of other types pass
// through and fail the test.
template <typename T> BackendError errorOf(QFuture<T> future)
{
    try {
        finished(future).waitForFinished();
    } catch (const BackendError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a BackendError";
    // Only fills the return type after a call that wrongly succeeded. Its kind could match a test
    // that expects InvalidResponse, but the failure recorded above still fails that test.
    return BackendError(BackendError::Kind::InvalidResponse, 0, {}, {});
}

// Null and other non-string values give a null QString, so a missing column shows up as a failed
// comparison and not as an exception.
QString str(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The trailing Z makes the parsed time UTC, whatever zone the machine is in.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Keeps the order of the records, so comparing the result with a list checks the ordering as well
// as the content.
template <typename T, typename F> QStringList names(const QList<T>& records, F field)
{
    QStringList out;
    for (const T& record : records)
        out << field(record);
    return out;
}

// Values that are not strings are written as JSON, so the number 0 becomes "0" and an order column
// can be compared as text.
QStringList column(const Json& rows, const char* key)
{
    QStringList out;
    for (const Json& row : rows)
        out << (row[key].is_string() ? str(row[key]) : QString::fromStdString(row[key].dump()));
    return out;
}

// An id in the hyphenated form without braces. The tests use it for new songs and for lookups that
// must find nothing.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Two organisations of Ann (an administrator of Grace, a plain member of Faith), Bob in Grace's
// North branch, Carl owning Hope, and a library administrator.
class RepositoriesTest : public ::testing::Test
{
protected:
    // The backend has to run before its address and key can be stored, and both are stored before
    // the client is created. A failed start ends the test before its body runs.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(backend.start(&error)) << error.toStdString();
        prefs.setString(BackendSettings::kUrlKey, backend.baseUrl().toString());
        prefs.setString(BackendSettings::kPublishableKeyKey, backend.publishableKey());
        client = std::make_unique<BackendClient>(settings, store);
        // Kept below the 20 seconds that finished() waits.
        client->setTransferTimeout(15000);

        admin = backend.createUser("lib@example.org", "pw-lib");
        ann = backend.createUser("ann@example.org", "pw-ann", {"Ann Lee", true, Json::object()});
        bob = backend.createUser("bob@example.org", "pw-bob", {"Bob Ray", true, Json::object()});
        carl = backend.createUser("carl@example.org", "pw-carl");
        // Library rights hang on this entry and not on a membership: this user belongs to no
        // organisation here.
        backend.addLibraryAdmin("lib@example.org");

        grace = backend.createOrganization("Grace Church", ann);
        faith = backend.createOrganization("Faith Church", bob);
        hope = backend.createOrganization("Hope Church", carl);
        north = backend.createBranch(grace, "North");
        south = backend.createBranch(grace, "South");
        annAdmin = backend.addMember(ann, grace, {{}, "admin", {}, true});
        // Ann's second row in Grace. Lists of organisations must name Grace once in spite of it,
        // while lists of members show Ann twice.
        annNorth = backend.addMember(ann, grace, {north, "member", {}, false});
        backend.addMember(ann, faith, {{}, "member", {}, false});
        bobNorth = backend.addMember(bob, grace, {north, "member", {"Usher"}, false});
        backend.addMember(carl, hope, {{}, "owner", {}, true});
    }

    // Ends a running session first, so a test can switch users on the same client and the same
    // repository objects. A failed sign-in throws and ends the test.
    void signIn(const QString& email, const QString& password)
    {
        if (client->currentSession())
            done(client->signOut());
        valueOf(client->signInWithPassword(email, password));
    }

    // Writes straight to the database, past the access rules, so a test can prepare rows for
    // organisations its signed-in user cannot reach. A missing branch or leader is passed as a
    // null QString, which is stored as NULL.
    QString insertService(const QString& title, const QString& date, const QString& organization,
                          const QString& branch = {}, const QString& leader = {})
    {
        return str(backend.queryOne("insert into services (title, date, organization_id, branch_id, "
                                    "worship_leader_id) values ($1, $2, $3, $4, $5) returning id",
                                    {title, date, organization, branch.isEmpty() ? QString() : branch,
                                     leader.isEmpty() ? QString() : leader})["id"]);
    }

    // Also written directly, since through the repository only a library administrator may add
    // songs.
    QString insertSong(const QString& title)
    {
        return str(backend.queryOne("insert into songs (title) values ($1) returning id", {title})["id"]);
    }

    // The order matters: prefs needs the directory, settings needs prefs, and the client is built
    // on settings and store. Destruction runs the other way, so the client goes first.
    test::BackendDouble backend;
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    BackendSettings settings{prefs};
    InMemorySessionStore store;
    std::unique_ptr<BackendClient> client;
    // The names of people hold user ids, whereas annAdmin, annNorth and bobNorth hold ids of
    // membership rows. Leaders, assignees and team members of a service are given as membership
    // ids, owners of setlists as user ids.
    QString admin, ann, bob, carl, grace, faith, hope, north, south, annAdmin, annNorth, bobNorth;
};

} // namespace

// ---- organisations

TEST_F(RepositoriesTest, OrganizationsOfTheUserOnly)
{
    OrganizationRepository repository(*client);
    // Without a session the calls answer with nothing instead of failing.
    EXPECT_FALSE(valueOf(repository.getUserOrganization()));
    EXPECT_TRUE(valueOf(repository.getUserOrganizations()).isEmpty());
    EXPECT_FALSE(valueOf(repository.getOrbekAccessInfo(grace)));
    EXPECT_TRUE(backend.requests().isEmpty()) << "signed out, nothing is asked";

    signIn("ann@example.org", "pw-ann");
    const auto organizations = valueOf(repository.getUserOrganizations());
    QStringList orgNames = names(organizations, [](const auto& o) { return o.name; });
    orgNames.sort();
    EXPECT_EQ(orgNames, QStringList({"Faith Church", "Grace Church"})) << "Grace once despite two rows; Hope unseen";
    const auto first = valueOf(repository.getUserOrganization());
    ASSERT_TRUE(first);
    // Either organisation will do, because Ann belongs to both and no order is promised.
    EXPECT_TRUE(first->id == grace || first->id == faith);

    QStringList branchNames = names(valueOf(repository.getBranches(grace)), [](const auto& b) { return b.name; });
    branchNames.sort();
    EXPECT_EQ(branchNames, QStringList({"North", "South"}));
    // Rows hidden by the access rules read as an empty list, not as an error.
    EXPECT_TRUE(valueOf(repository.getBranches(hope)).isEmpty());

    const QList<Json> branchData = valueOf(repository.getUserBranchData(grace));
    // One row for each of Ann's two memberships in Grace, cut down to three columns.
    ASSERT_EQ(branchData.size(), 2);
    for (const Json& row : branchData) {
        EXPECT_EQ(row.size(), 3u) << row.dump();
        EXPECT_TRUE(row.contains("ministry_roles"));
    }

    const auto graceAccess = valueOf(repository.getOrbekAccessInfo(grace));
    ASSERT_TRUE(graceAccess);
    EXPECT_EQ((*graceAccess)["allowed"], true);
    EXPECT_EQ((*graceAccess)["role"], "admin");
    EXPECT_EQ((*graceAccess)["can_upload_service"], true);
    // Three answers are told apart: Grace allows, Faith has a membership that does not qualify and
    // so gives information with allowed false, and Hope has no membership of Ann's and gives
    // nothing at all.
    const auto faithAccess = valueOf(repository.getOrbekAccessInfo(faith));
    ASSERT_TRUE(faithAccess);
    EXPECT_EQ((*faithAccess)["allowed"], false);
    EXPECT_FALSE(valueOf(repository.getOrbekAccessInfo(hope)));

    const QList<Json> members = valueOf(repository.getOrganizationMembersHelper(grace));
    // Rows are memberships, not people: two of Ann's and one of Bob's make three. In North there
    // are two, one for each of them.
    ASSERT_EQ(members.size(), 3);
    QStringList fullNames;
    for (const Json& m : members)
        fullNames << str(m["profile"]["full_name"]);
    fullNames.sort();
    EXPECT_EQ(fullNames, QStringList({"Ann Lee", "Ann Lee", "Bob Ray"}));
    EXPECT_TRUE(valueOf(repository.getOrganizationMembersHelper(hope)).isEmpty());
    EXPECT_EQ(valueOf(repository.getBranchMembersHelper(north)).size(), 2);

    // The repository treats failures differently by call: the access check turns a failed request
    // into no access, while the branch list passes the status 500 on to its caller.
    backend.failNextRequests(1, "organization_members");
    EXPECT_FALSE(valueOf(repository.getOrbekAccessInfo(grace))) << "a failure reads as no access";
    backend.failNextRequests(1, "branches");
    EXPECT_EQ(errorOf(repository.getBranches(grace)).status(), 500);

    // A row the record reader rejects fails the call with a BackendError, the type callers catch.
    backend.exec("alter table organizations drop constraint organizations_social_media_links_check");
    backend.exec("update organizations set social_media_links = '[1]' where id = $1", {faith});
    // Faith is only one of Ann's two organisations, yet its bad row fails the whole list; it is
    // not skipped.
    EXPECT_EQ(errorOf(repository.getUserOrganizations()).kind(), BackendError::Kind::InvalidResponse);
}

// Runs the rule on plain JSON rows without a backend. A qualifying row supplies all the fields:
// with a member row in b1 followed by a manager row in b2, the answer names manager and b2. If no
// row qualifies, the first one supplies them and allowed is false.
TEST(OrganizationAccessRule, DecidesOverTheRowsInOrder)
{
    struct Case
    {
        const char* name;
        const char* rows;
        const char* expected; // null for none
    };
    // The cases fix the finer points. The ministry name matches in any case, and "(Local)" turns
    // the scope from global to local. A null role becomes empty text on a row that qualifies and
    // stays null on one that does not. A null upload right reads as false, and an upload right
    // alone does not qualify a row.
    const Case cases[] = {
        {"no rows", "[]", nullptr},
        {"manager role",
         R"j([{"role":"member","ministry_roles":null,"can_upload_service":null,"branch_id":"b1"},
             {"role":"manager","ministry_roles":["Multimedia (Local)"],"can_upload_service":true,"branch_id":"b2"}])j",
         R"j({"role":"manager","is_multimedia":true,"multimedia_scope":"local","can_upload_service":true,"branch_id":"b2","allowed":true})j"},
        {"ministry in any case",
         R"j([{"role":null,"ministry_roles":["MULTIMEDIA"],"can_upload_service":false,"branch_id":null}])j",
         R"j({"role":"","is_multimedia":true,"multimedia_scope":"global","can_upload_service":false,"branch_id":null,"allowed":true})j"},
        {"role spelling is exact",
         R"j([{"role":"Admin","ministry_roles":["usher"],"can_upload_service":null,"branch_id":"b1"}])j",
         R"j({"role":"Admin","is_multimedia":false,"multimedia_scope":null,"can_upload_service":false,"branch_id":"b1","allowed":false})j"},
        {"first row when none qualifies",
         R"j([{"role":null,"ministry_roles":[],"can_upload_service":true,"branch_id":"b1"},
             {"role":"member","ministry_roles":[],"can_upload_service":false,"branch_id":"b2"}])j",
         R"j({"role":null,"is_multimedia":false,"multimedia_scope":null,"can_upload_service":true,"branch_id":"b1","allowed":false})j"},
    };
    for (const Case& c : cases) {
        const auto info = OrganizationRepository::accessInfoFromRows(Json::parse(c.rows));
        if (!c.expected) {
            EXPECT_FALSE(info) << c.name;
            continue;
        }
        // Stops the test when there is no answer, because the next line dereferences it.
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(*info, Json::parse(c.expected)) << c.name << ": " << info->dump();
    }
}

// ---- services

TEST_F(RepositoriesTest, ServicesFilteredByWindowOrganisationAndBranch)
{
    // The dates are inserted out of order, so the expected lists below cannot come from insertion
    // order.
    insertService("Org wide", "2024-03-10T10:00:00Z", grace);
    insertService("North", "2024-03-12T10:00:00Z", grace, north);
    insertService("South", "2024-03-11T10:00:00Z", grace, south);
    insertService("Later", "2024-06-01T10:00:00Z", grace);
    insertService("Hope's", "2024-03-10T10:00:00Z", hope);
    signIn("ann@example.org", "pw-ann");
    ServiceRepository repository(*client);
    const QDateTime from = utc("2024-03-01T00:00:00Z");
    const QDateTime to = utc("2024-03-31T00:00:00Z");
    const auto titles = [](const QList<Service>& list) {
        return names(list, [](const Service& s) { return s.title; });
    };

    // Newest first: 12, 11 and 10 March. "Later" falls outside the window, and the service of Hope
    // lies inside it but is hidden from Ann.
    EXPECT_EQ(titles(valueOf(repository.getServices(from, to))), QStringList({"North", "South", "Org wide"}));
    // A branch filter leaves out services of the whole organisation too.
    EXPECT_EQ(titles(valueOf(repository.getServices(from, to, north))), QStringList({"North"}));
    // The last argument keeps only services without a branch.
    EXPECT_EQ(titles(valueOf(repository.getServices(from, to, std::nullopt, {}, true))), QStringList({"Org wide"}));
    EXPECT_EQ(titles(valueOf(repository.getServices(from, to, std::nullopt, {hope}))), QStringList());
    // Naming an organisation narrows the result but cannot widen it: asking for Grace and Hope
    // still gives just the three of Grace.
    EXPECT_EQ(valueOf(repository.getServices(from, to, std::nullopt, {grace, hope})).size(), 3);
    const auto list = valueOf(repository.getServices(from, to, north));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].date, utc("2024-03-12T10:00:00Z"));
    EXPECT_EQ(list[0].branchId, north);
    // An unknown id gives an empty optional, not an error.
    EXPECT_FALSE(valueOf(repository.getService(newId())));
}

TEST_F(RepositoriesTest, ServiceRowsWrittenAndReadBack)
{
    signIn("ann@example.org", "pw-ann");
    ServiceRepository repository(*client);
    const QDateTime start = utc("2024-03-10T18:00:00Z").toLocalTime(); // sent as UTC text whatever the zone
    const Service created =
        valueOf(repository.createService("Evening", start, start.addSecs(3600), annNorth, grace, north));
    EXPECT_FALSE(created.id.isEmpty());
    // Times are compared as instants, because the value sent is in local time and the one read
    // back may be in another zone.
    EXPECT_EQ(created.date.toMSecsSinceEpoch(), start.toMSecsSinceEpoch());
    EXPECT_EQ(created.endTime->toMSecsSinceEpoch(), start.addSecs(3600).toMSecsSinceEpoch());
    EXPECT_EQ(created.branchId, north);
    EXPECT_FALSE(created.isNote);
    // Looks at the request itself: 18:00 UTC, converted to local time above, must leave as 18:00
    // with a Z again.
    EXPECT_TRUE(backend.requests().last().body.contains(R"("date":"2024-03-10T18:00:00.000Z")"))
        << backend.requests().last().body.toStdString();

    for (int i = 0; i < 3; ++i) {
        ServiceItem item;
        item.serviceId = created.id;
        item.title = QStringLiteral("Item %1").arg(i);
        item.type = "song";
        item.orderIndex = i;
        // Not a UUID: an item may refer to a song by such a local id, and the text must come back
        // unchanged.
        item.songId = "local_abc";
        item.assignedTo = bobNorth;
        item.key = "G";
        done(repository.createServiceItem(item));
    }
    ServiceAssignment assignment;
    assignment.serviceId = created.id;
    assignment.memberId = bobNorth;
    assignment.roleName = "Keys";
    assignment.teamName = "Band";
    done(repository.createServiceAssignment(assignment));

    const auto items = valueOf(repository.getServiceItems(created.id));
    // Items return in the reverse of orderIndex, 2 before 1 before 0, so items[0] below is the
    // last one created.
    EXPECT_EQ(names(items, [](const ServiceItem& i) { return i.title; }), QStringList({"Item 2", "Item 1", "Item 0"}));
    EXPECT_EQ(items[0].assignedTo, bobNorth);
    EXPECT_EQ(items[0].songId, "local_abc");
    const auto assignments = valueOf(repository.getServiceAssignments(created.id));
    ASSERT_EQ(assignments.size(), 1);
    EXPECT_EQ(assignments[0].roleName, "Keys");
    EXPECT_EQ(assignments[0].teamName, "Band");

    // Without keynotes the stored ones stay; with them they are written.
    backend.exec("update services set keynotes = '[{\"id\":\"k1\"}]' where id = $1", {created.id});
    // The copy comes from before the keynotes were stored, so it knows nothing of k1. Saving its
    // new title must not wipe them.
    Service changed = created;
    changed.title = "Evening Praise";
    done(repository.updateService(changed));
    auto stored = valueOf(repository.getService(created.id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "Evening Praise");
    EXPECT_EQ(stored->keynotes, Json::parse(R"([{"id":"k1"}])"));
    changed.keynotes = Json::parse(R"([{"id":"k2"}])");
    done(repository.updateService(changed));
    EXPECT_EQ(valueOf(repository.getService(created.id))->keynotes, Json::parse(R"([{"id":"k2"}])"));

    done(repository.deleteServiceItem(items[0].id));
    done(repository.deleteServiceAssignment(assignments[0].id));
    // One of the three items was deleted, so two remain; the only assignment is gone.
    EXPECT_EQ(valueOf(repository.getServiceItems(created.id)).size(), 2);
    EXPECT_TRUE(valueOf(repository.getServiceAssignments(created.id)).isEmpty());

    // Another organisation's user sees none of it and cannot write it.
    signIn("carl@example.org", "pw-carl");
    // The rules show in two ways: reading gives nothing without an error, while inserting into a
    // foreign organisation is refused with one.
    EXPECT_FALSE(valueOf(repository.getService(created.id)));
    EXPECT_TRUE(valueOf(repository.getServiceItems(created.id)).isEmpty());
    EXPECT_FALSE(errorOf(repository.createService("Intruder", start, std::nullopt, std::nullopt, grace, std::nullopt))
                     .message()
                     .isEmpty());
}

// The update replaces the service's title, items and assignments in one step. The test first makes
// an insert fail midway and checks that everything old is still there, then repeats the same call
// without the fault.
TEST_F(RepositoriesTest, ServiceProgramUpdateIsAllOrNothing)
{
    signIn("ann@example.org", "pw-ann");
    ServiceRepository repository(*client);
    const Service service = valueOf(repository.createService("Sunday", utc("2024-03-10T09:00:00Z"), std::nullopt,
                                                             std::nullopt, grace, std::nullopt));
    ServiceItem item;
    item.serviceId = service.id;
    item.title = "Old item";
    done(repository.createServiceItem(item));
    ServiceAssignment assignment;
    assignment.serviceId = service.id;
    assignment.memberId = bobNorth;
    assignment.roleName = "Old role";
    done(repository.createServiceAssignment(assignment));
    // Stores an empty list so that it can be told from absent keynotes: the update sends none, and
    // the empty list must come back.
    backend.exec("update services set keynotes = '[]' where id = $1", {service.id});

    Service changed = valueOf(repository.getService(service.id)).value();
    changed.title = "Sunday (new)";
    changed.keynotes.reset(); // keeps the stored keynotes
    QList<ServiceItem> items;
    for (int i = 0; i < 3; ++i) {
        ServiceItem next;
        // The id is not taken over; stored items get ids of their own. The service id is left
        // unset as well, and the items still end up under the service being updated.
        next.id = "ignored";
        next.title = QStringLiteral("New %1").arg(i);
        next.orderIndex = i;
        next.durationSeconds = 300;
        next.assignedTo = annNorth;
        items << next;
    }
    ServiceAssignment newAssignment;
    newAssignment.memberId = annNorth;
    newAssignment.roleName = "Vocals";
    newAssignment.teamName = "Band";

    // Makes the next insert into service_items fail inside the database. By their checks, the
    // title, the old item and the old assignment must all survive, so a failure may not leave a
    // half-written program.
    backend.failDatabaseWrites("service_items", 1, "INSERT");
    EXPECT_FALSE(errorOf(repository.updateServiceProgram(changed, items, {newAssignment})).message().isEmpty());
    EXPECT_EQ(valueOf(repository.getService(service.id))->title, "Sunday");
    EXPECT_EQ(names(valueOf(repository.getServiceItems(service.id)), [](const ServiceItem& i) { return i.title; }),
              QStringList({"Old item"}));
    EXPECT_EQ(names(valueOf(repository.getServiceAssignments(service.id)),
                    [](const ServiceAssignment& a) { return a.roleName; }),
              QStringList({"Old role"}));

    // Removes any fault left over, so the second attempt depends on nothing but the call itself.
    backend.clearFaults();
    const Service written = valueOf(repository.updateServiceProgram(changed, items, {newAssignment}));
    EXPECT_EQ(written.title, "Sunday (new)");
    EXPECT_EQ(written.keynotes, Json::array());
    const auto storedItems = valueOf(repository.getServiceItems(service.id));
    // Only new items are listed: the old one was replaced, not added to. The reverse order is that
    // of getServiceItems().
    EXPECT_EQ(names(storedItems, [](const ServiceItem& i) { return i.title; }),
              QStringList({"New 2", "New 1", "New 0"}));
    EXPECT_EQ(storedItems[0].durationSeconds, 300);
    EXPECT_NE(storedItems[0].id, "ignored");
    const auto storedAssignments = valueOf(repository.getServiceAssignments(service.id));
    ASSERT_EQ(storedAssignments.size(), 1);
    EXPECT_EQ(storedAssignments[0].roleName, "Vocals");

    // A member without the right to change services changes nothing.
    signIn("bob@example.org", "pw-bob");
    changed.title = "Bob was here";
    // P0001 is PostgreSQL's code for an exception raised by database code. The refusal is an
    // explicit error here, unlike the plain updates elsewhere that merely reach no row. The empty
    // lists would have cleared the program had the call gone through.
    EXPECT_EQ(errorOf(repository.updateServiceProgram(changed, {}, {})).code(), "P0001");
    // Read directly from the database, so the check does not depend on what Bob may see.
    EXPECT_EQ(str(backend.queryOne("select title from services where id = $1", {service.id})["title"]), "Sunday (new)");
}

TEST_F(RepositoriesTest, SongUsageHistoryNewestFirstOnePerKeyAndSequence)
{
    const QString song = insertSong("Amazing Grace");
    // Each use gets a service of its own, because the date and the leader belong to the service
    // while key and sequence belong to the item.
    auto use = [&](const QString& date, const QString& leader, const QString& key, const QString& sequence) {
        const QString service = insertService("S " + date, date, grace, {}, leader);
        backend.exec(
            "insert into service_items (service_id, title, song_id, key, sequence) values ($1, 'x', $2, $3, $4)",
            {service, song, key, sequence});
    };
    // The leader is a membership row, as the planning tab stores it.
    // Twenty old uses first, so an ordering that does not reach the top-level rows keeps only these.
    for (int i = 0; i < 20; ++i)
        use(QStringLiteral("2023-01-%1T10:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')), annAdmin, "E", QString());
    // Two uses with the same key and sequence, a week apart: they must merge into one entry that
    // carries the later date.
    use("2024-03-13T10:00:00Z", annAdmin, "G", "V1 C");
    use("2024-03-06T10:00:00Z", annAdmin, "G", "V1 C");
    use("2024-03-27T10:00:00Z", QString(), "C", QString()); // another leader: not counted
    use("2024-03-28T10:00:00Z", annAdmin, QString(), "V1"); // no key: skipped
    use("2024-03-20T10:00:00Z", annAdmin, "A", QString());
    signIn("ann@example.org", "pw-ann");
    ServiceRepository repository(*client);

    const QList<Json> history = valueOf(repository.getSongUsageHistory(song, annAdmin));
    // Of 25 uses three entries remain: A of 20 March, G with "V1 C" of 13 March, and a single E
    // for the twenty old ones. The uses of 27 and 28 March drop out for lack of the leader and of
    // a key.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0]["key"], "A");
    // A use without a sequence is kept, and its sequence is null; only a missing key drops a use.
    EXPECT_TRUE(history[0]["sequence"].is_null());
    EXPECT_TRUE(str(history[0]["date"]).startsWith("2024-03-20")) << history[0].dump();
    EXPECT_EQ(history[1]["key"], "G");
    EXPECT_EQ(history[1]["sequence"], "V1 C");
    EXPECT_TRUE(str(history[1]["date"]).startsWith("2024-03-13")) << history[1].dump();
    EXPECT_EQ(history[2]["key"], "E");

    // A history needs both a song and a leader; without either one the answer is empty.
    EXPECT_TRUE(valueOf(repository.getSongUsageHistory(QString(), annAdmin)).isEmpty());
    EXPECT_TRUE(valueOf(repository.getSongUsageHistory(song, QString())).isEmpty());
    // A failed request also reads as an empty history, so callers cannot tell it from a song never
    // used.
    backend.failNextRequests(1, "service_items");
    EXPECT_TRUE(valueOf(repository.getSongUsageHistory(song, annAdmin)).isEmpty());
}

// ---- songs, albums, artists

TEST_F(RepositoriesTest, LibrarySongsForEveryoneWrittenByAdministratorsOnly)
{
    SongRepository repository(*client);
    Song song;
    song.id = newId();
    song.title = "Cornerstone";
    song.artist = "Hillsong";
    song.key = "C";
    song.bpm = 72;

    signIn("ann@example.org", "pw-ann");
    const BackendError refused = errorOf(repository.createSong(song));
    // 42501 is PostgreSQL's code for insufficient privilege. A refused insert raises it, while a
    // refused update or delete further down just finds no row and is reported as NothingChanged.
    EXPECT_EQ(refused.code(), "42501") << refused.toString().toStdString();
    EXPECT_TRUE(backend.query("select id from songs").empty());
    // The refusal covers file storage as well as the table, and no object may be left behind.
    EXPECT_FALSE(errorOf(repository.uploadSongImage("png", "1_x.png")).message().isEmpty());
    EXPECT_FALSE(backend.objectBytes("songs", "1_x.png"));

    signIn("lib@example.org", "pw-lib");
    done(repository.createSong(song));
    // From here on the name means this song and hides the fixture's organisation id.
    Song grace = song;
    grace.id = newId();
    grace.title = "Amazing Grace";
    done(repository.createSong(grace));
    // Stored with Live first, so the expected order of versions, Acoustic before Live, must come
    // from sorting by version name.
    for (const char* version : {"Live", "Acoustic"}) {
        Song v = grace;
        v.id = newId();
        v.title = "Amazing Grace";
        v.parentSongId = grace.id;
        v.versionName = QString::fromLatin1(version);
        done(repository.createSong(v));
    }
    // Versions are listed beside the songs they belong to: the original and its two versions share
    // a title and stand before "Cornerstone".
    EXPECT_EQ(names(valueOf(repository.getAllSongs()), [](const Song& s) { return s.title; }),
              QStringList({"Amazing Grace", "Amazing Grace", "Amazing Grace", "Cornerstone"}));
    EXPECT_EQ(names(valueOf(repository.getSongVersions(grace.id)), [](const Song& s) { return *s.versionName; }),
              QStringList({"Acoustic", "Live"}));
    // Compares the whole record, so a field lost or altered on the way to the database and back
    // would show.
    EXPECT_EQ(valueOf(repository.getSongById(song.id)), song);
    EXPECT_FALSE(valueOf(repository.getSongById(newId())));

    song.key = "D";
    done(repository.updateSong(song));
    EXPECT_EQ(valueOf(repository.getSongById(song.id))->key, "D");
    const QUrl url = valueOf(repository.uploadSongImage("png-bytes", "1700000000000_cover.png"));
    // The upload answers with the public address of the stored object, the same one the client
    // builds from bucket and name.
    EXPECT_EQ(url, client->publicObjectUrl("songs", "1700000000000_cover.png"));
    EXPECT_EQ(backend.objectBytes("songs", "1700000000000_cover.png"), QByteArray("png-bytes"));

    // A non-administrator's change and delete are refused.
    signIn("ann@example.org", "pw-ann");
    song.key = "E";
    EXPECT_EQ(errorOf(repository.updateSong(song)).kind(), BackendError::Kind::NothingChanged);
    EXPECT_EQ(errorOf(repository.deleteSong(song.id)).kind(), BackendError::Kind::NothingChanged);
    // The earlier change to D stands, so neither refused call touched the row.
    EXPECT_EQ(str(backend.queryOne("select key from songs where id = $1", {song.id})["key"]), "D");
    backend.failNextRequests(1, "songs");
    // A backend failure keeps its status and is not confused with a refusal, which would be
    // NothingChanged.
    EXPECT_EQ(errorOf(repository.updateSong(song)).status(), 500) << "logged and passed on";

    signIn("lib@example.org", "pw-lib");
    done(repository.deleteSong(song.id));
    EXPECT_FALSE(valueOf(repository.getSongById(song.id)));
}

TEST_F(RepositoriesTest, PopularSongIdsInRankOrderAndEmptyOnFailure)
{
    const QString a = insertSong("A song");
    const QString b = insertSong("B song");
    const QString service = insertService("S", "2024-03-10T10:00:00Z", grace);
    // The second song is used twice and the first once, so ranking by use reverses the order in
    // which they were inserted.
    for (const QString& id : {b, a, b})
        backend.exec("insert into service_items (service_id, title, song_id) values ($1, 'x', $2)", {service, id});
    signIn("ann@example.org", "pw-ann");
    SongRepository repository(*client);
    EXPECT_EQ(valueOf(repository.getPopularSongIds()), QStringList({b, a}));
    // With no argument given the repository asks for 30 songs.
    EXPECT_EQ(backend.requests().last().body, R"({"p_limit":30})");
    valueOf(repository.getTrendingSongIds()); // answers; its window is the backend's

    // Rankings are optional to their callers: a failed request gives an empty list, and so does a
    // function that no longer exists in the database.
    backend.failNextRequests(1, "get_popular_songs");
    EXPECT_TRUE(valueOf(repository.getPopularSongIds()).isEmpty());
    backend.exec("drop function get_trending_songs(integer)");
    EXPECT_TRUE(valueOf(repository.getTrendingSongIds()).isEmpty());
}

TEST_F(RepositoriesTest, AlbumsAndArtistsGetTheirIdsFromTheBackend)
{
    ArtistRepository artists(*client);
    AlbumRepository albums(*client);
    Artist artist;
    artist.name = "Zeta Band";
    artist.type = "Band";

    signIn("ann@example.org", "pw-ann");
    EXPECT_EQ(errorOf(artists.createArtist(artist)).code(), "42501");

    signIn("lib@example.org", "pw-lib");
    // The artist is sent without an id; the returned record carries the id and the creation time
    // the backend gave it, and later calls need that id.
    const Artist zeta = valueOf(artists.createArtist(artist));
    EXPECT_FALSE(zeta.id.isEmpty());
    EXPECT_TRUE(zeta.createdAt);
    artist.name = "Alpha";
    const Artist alpha = valueOf(artists.createArtist(artist));
    // Zeta was created first, so the list is sorted by name. The albums below are checked the same
    // way, "Second" being created before "First".
    EXPECT_EQ(names(valueOf(artists.getArtists()), [](const Artist& x) { return x.name; }),
              QStringList({"Alpha", "Zeta Band"}));

    Album album;
    album.name = "Second";
    album.artistId = zeta.id;
    album.releaseYear = 2020;
    const Album second = valueOf(albums.createAlbum(album));
    EXPECT_FALSE(second.id.isEmpty());
    EXPECT_EQ(second.releaseYear, 2020);
    album.name = "First";
    const Album first = valueOf(albums.createAlbum(album));
    EXPECT_EQ(names(valueOf(albums.getAlbums()), [](const Album& x) { return x.name; }),
              QStringList({"First", "Second"}));

    Album renamed = first;
    renamed.name = "Third";
    done(albums.updateAlbum(renamed));
    // The renamed album moves behind "Second", which shows that the new name was stored and the
    // list sorted by it.
    EXPECT_EQ(names(valueOf(albums.getAlbums()), [](const Album& x) { return x.name; }),
              QStringList({"Second", "Third"}));
    // Both albums name zeta as their artist, so they are deleted before that artist is.
    done(albums.deleteAlbum(second.id));
    done(albums.deleteAlbum(first.id));
    Artist renamedArtist = alpha;
    renamedArtist.biography = "Since 1999";
    done(artists.updateArtist(renamedArtist));
    done(artists.deleteArtist(zeta.id));
    const auto left = valueOf(artists.getArtists());
    // Only Alpha is left, and its new biography shows that the update reached that row.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].biography, "Since 1999");

    // Each repository writes to a bucket of its own, albums or artists, and returns the public
    // address there.
    EXPECT_EQ(valueOf(albums.uploadAlbumCover("jpg", "1_cover.jpg")), client->publicObjectUrl("albums", "1_cover.jpg"));
    EXPECT_EQ(valueOf(artists.uploadArtistImage("jpg", "avatar_1.jpg")),
              client->publicObjectUrl("artists", "avatar_1.jpg"));
    EXPECT_EQ(backend.objectBytes("artists", "avatar_1.jpg"), QByteArray("jpg"));
}

// ---- setlists

TEST_F(RepositoriesTest, SetlistsVisibleToOwnerOrOrganisationAndChangedByOwnerOnly)
{
    SetlistRepository repository(*client);
    // Creates the setlist through the repository, so the access rules apply: the owner passed in
    // must be the user signed in at that moment.
    auto make = [&](const QString& name, const QString& owner, const QString& org, const QString& visibility) {
        Setlist s;
        s.name = name;
        s.userId = owner;
        s.organizationId = org;
        s.visibility = visibility;
        return valueOf(repository.createSetlist(s));
    };
    signIn("bob@example.org", "pw-bob");
    make("Bob private", bob, grace, "private");
    const Setlist bobPublic = make("Bob public", bob, grace, "public");
    signIn("carl@example.org", "pw-carl");
    make("Hope public", carl, hope, "public");
    signIn("ann@example.org", "pw-ann");
    const Setlist mine = make("Mine", ann, grace, "private");
    const Setlist shared = make("Shared", ann, grace, "public");
    EXPECT_EQ(mine.userId, ann);
    EXPECT_TRUE(mine.createdAt);

    const auto listNames = [&](const QString& org) {
        return names(valueOf(repository.getSetlists(org)), [](const Setlist& s) { return s.name; });
    };
    // Bob's private setlist is missing although he is in the same organisation. The rest runs from
    // newest to oldest.
    EXPECT_EQ(listNames(grace), QStringList({"Shared", "Mine", "Bob public"}));
    // Checks the filter that was sent: owned by the user or public, with both values quoted.
    EXPECT_TRUE(backend.requests().last().query.contains(
        {QStringLiteral("or"), QStringLiteral("(user_id.eq.\"%1\",visibility.eq.\"public\")").arg(ann)}))
        << backend.requests().last().rawQuery.toStdString();
    // A public setlist is visible within its organisation only, and Ann is not a member of Hope.
    EXPECT_TRUE(listNames(hope).isEmpty());
    done(repository.updateSetlist(mine.copyWith("Mine (renamed)", "private")));
    // Renaming moves the setlist to the front, so the order follows the last change and not the
    // creation.
    EXPECT_EQ(listNames(grace), QStringList({"Mine (renamed)", "Shared", "Bob public"}));

    const QString s1 = insertSong("One");
    const QString s2 = insertSong("Two");
    const QString s3 = insertSong("Three");
    done(repository.addSongToSetlist(shared.id, s1, 0));
    done(repository.addSongToSetlist(shared.id, s2, 1));
    done(repository.addSongToSetlist(shared.id, s3, 2));
    const auto titles = [&] {
        return names(valueOf(repository.getSetlistSongs(shared.id)), [](const Song& s) { return s.title; });
    };
    EXPECT_EQ(titles(), QStringList({"One", "Two", "Three"}));
    // The list gives the songs in their new order. Positions are numbered anew from 0, as the
    // query below shows, so Three moves from 2 to 0.
    done(repository.reorderSetlistSongs(shared.id, {s3, s1, s2}));
    EXPECT_EQ(titles(), QStringList({"Three", "One", "Two"}));
    EXPECT_EQ(column(backend.query("select \"order\" from setlist_songs where setlist_id = $1 order by \"order\"",
                                   {shared.id}),
                     "order"),
              QStringList({"0", "1", "2"}));
    done(repository.removeSongFromSetlist(shared.id, s1));
    // Removing the middle song leaves the other two in their order.
    EXPECT_EQ(titles(), QStringList({"Three", "Two"}));

    // Bob sees Ann's public setlist but changes nothing of it.
    signIn("bob@example.org", "pw-bob");
    // Ann's public setlist appears in Bob's list, her private one does not, and his own private
    // one now does.
    EXPECT_EQ(listNames(grace), QStringList({"Shared", "Bob public", "Bob private"}));
    EXPECT_EQ(errorOf(repository.updateSetlist(shared.copyWith("Taken over", "private"))).kind(),
              BackendError::Kind::NothingChanged);
    EXPECT_EQ(errorOf(repository.deleteSetlist(shared.id)).kind(), BackendError::Kind::NothingChanged);
    // Adding a song is an insert, so the rules answer with an error of their own; the other three
    // calls change existing rows and fail with NothingChanged.
    EXPECT_FALSE(errorOf(repository.addSongToSetlist(shared.id, s1, 5)).message().isEmpty());
    EXPECT_EQ(errorOf(repository.reorderSetlistSongs(shared.id, {s2, s3})).kind(), BackendError::Kind::NothingChanged);
    EXPECT_EQ(str(backend.queryOne("select name from setlists where id = $1", {shared.id})["name"]), "Shared");
    // Bob is still signed in, so this also shows that he can read the songs of a public setlist he
    // may not change.
    EXPECT_EQ(titles(), QStringList({"Three", "Two"}));
    // A setlist in another's name is refused.
    Setlist forged;
    forged.name = "Forged";
    forged.userId = ann;
    forged.organizationId = grace;
    EXPECT_FALSE(errorOf(repository.createSetlist(forged)).message().isEmpty());
    // Bob may delete his own setlist, so the refusals above came from ownership and not from his
    // role.
    done(repository.deleteSetlist(bobPublic.id));
    EXPECT_EQ(listNames(grace), QStringList({"Shared", "Bob private"}));
}

TEST_F(RepositoriesTest, SetlistWithAMissingSongFailsWhole)
{
    const QString song = insertSong("Gone soon");
    signIn("ann@example.org", "pw-ann");
    SetlistRepository repository(*client);
    Setlist s;
    s.name = "Mine";
    s.userId = ann;
    s.organizationId = grace;
    const Setlist mine = valueOf(repository.createSetlist(s));
    done(repository.addSongToSetlist(mine.id, song, 0));
    EXPECT_EQ(valueOf(repository.getSetlistSongs(mine.id)).size(), 1);
    // The entry's song can no longer be read: its embed comes back null.
    backend.exec("create policy hide on songs as restrictive for select using (false)");
    const BackendError error = errorOf(repository.getSetlistSongs(mine.id));
    // The call fails as a whole; a shorter list would hide the gap from the caller.
    EXPECT_EQ(error.kind(), BackendError::Kind::InvalidResponse) << error.toString().toStdString();
}

// ---- changes the access rules refuse

// The backend answers a refused update or delete with success and no row; every repository call that
// changes rows must fail then, leave the row as it was, and still succeed for whoever may change it.
TEST_F(RepositoriesTest, RefusedUpdatesAndDeletesFailAndLeaveTheRowAsItWas)
{
    // Runs a statement directly on the database and returns the id column of its row, so the
    // preparation is not subject to the rules being tested.
    const auto idOf = [&](const QString& sql, const QStringList& params = {}) {
        return str(backend.queryOne(sql, params)["id"]);
    };
    const QString keptArtist = idOf("insert into artists (name) values ('Kept') returning id");
    const QString goneArtist = idOf("insert into artists (name) values ('Gone') returning id");
    const QString keptAlbum =
        idOf("insert into albums (name, artist_id) values ('Kept', $1) returning id", {keptArtist});
    // Filed under the artist that is kept, so deleting the other artist later does not involve an
    // album.
    const QString goneAlbum =
        idOf("insert into albums (name, artist_id) values ('Gone', $1) returning id", {keptArtist});
    const QString keptSong = insertSong("Kept");
    const QString goneSong = insertSong("Gone");
    const QString s1 = insertSong("One");
    const QString s2 = insertSong("Two");
    const QString s3 = insertSong("Three");
    const auto setlistOf = [&](const QString& name) {
        return idOf("insert into setlists (name, user_id, organization_id, visibility) values ($1, $2, $3, 'public') "
                    "returning id",
                    {name, ann, grace});
    };
    const QString keptSetlist = setlistOf("Kept");
    const QString goneSetlist = setlistOf("Gone");
    for (const auto& [entry, order] : {std::pair(s1, 0), std::pair(s2, 1), std::pair(s3, 2)})
        backend.exec("insert into setlist_songs (setlist_id, song_id, \"order\") values ($1, $2, $3)",
                     {keptSetlist, entry, QString::number(order)});
    const QString service = insertService("Sunday", "2024-03-10T09:00:00Z", grace, north);
    const QString item =
        idOf("insert into service_items (service_id, title) values ($1, 'Welcome') returning id", {service});
    const QString assignment = idOf("insert into service_assignments (service_id, member_id, role_name) "
                                    "values ($1, $2, 'Keys') returning id",
                                    {service, bobNorth});

    SongRepository songs(*client);
    AlbumRepository albums(*client);
    ArtistRepository artists(*client);
    SetlistRepository setlists(*client);
    ServiceRepository services(*client);
    // Reads through the repository as whoever is signed in at the time of the call, and throws if
    // that user cannot see the song.
    const auto song = [&](const QString& id) { return valueOf(songs.getSongById(id)).value(); };
    Album album;
    album.id = keptAlbum;
    album.name = "Renamed";
    album.artistId = keptArtist;
    Artist artist;
    artist.id = keptArtist;
    artist.name = "Renamed";
    Setlist setlist;
    setlist.id = keptSetlist;
    setlist.name = "Renamed";
    setlist.userId = ann;
    setlist.organizationId = grace;
    setlist.visibility = "public";

    // One change to try, first as Bob and then as a user who may make it. The call is stored as a
    // function because it runs twice, and a third time for deletions, each time needing a new
    // future.
    struct Case
    {
        const char* name;
        const char* allowedEmail;
        const char* allowedPassword;
        std::function<QFuture<void>()> call;
        QString state; // a query whose answer shows the row's state
        QStringList params;
        bool removes;
    };
    const char* lib[] = {"lib@example.org", "pw-lib"};
    const char* owner[] = {"ann@example.org", "pw-ann"};
    // Updates work on the kept rows and deletions of whole records on separate ones, so no case
    // takes away a row another one needs. Reordering comes before s3 is removed from the same
    // setlist.
    const QList<Case> cases{
        {"update song",
         lib[0],
         lib[1],
         [&] {
             // Starts from the stored song, so only the title differs. The record is read anew on
             // each run, under the user then signed in.
             Song changed = song(keptSong);
             changed.title = "Renamed";
             return songs.updateSong(changed);
         },
         "select title from songs where id = $1",
         {keptSong},
         false},
        {"delete song",
         lib[0],
         lib[1],
         [&] { return songs.deleteSong(goneSong); },
         "select id from songs where id = $1",
         {goneSong},
         true},
        {"update album",
         lib[0],
         lib[1],
         [&] { return albums.updateAlbum(album); },
         "select name from albums where id = $1",
         {keptAlbum},
         false},
        {"delete album",
         lib[0],
         lib[1],
         [&] { return albums.deleteAlbum(goneAlbum); },
         "select id from albums where id = $1",
         {goneAlbum},
         true},
        {"update artist",
         lib[0],
         lib[1],
         [&] { return artists.updateArtist(artist); },
         "select name from artists where id = $1",
         {keptArtist},
         false},
        {"delete artist",
         lib[0],
         lib[1],
         [&] { return artists.deleteArtist(goneArtist); },
         "select id from artists where id = $1",
         {goneArtist},
         true},
        {"update setlist",
         owner[0],
         owner[1],
         [&] { return setlists.updateSetlist(setlist); },
         "select name from setlists where id = $1",
         {keptSetlist},
         false},
        {"delete setlist",
         owner[0],
         owner[1],
         [&] { return setlists.deleteSetlist(goneSetlist); },
         "select id from setlists where id = $1",
         {goneSetlist},
         true},
        {"reorder setlist songs",
         owner[0],
         owner[1],
         [&] {
             // The entries start as s1 at 0 and s2 at 1, so this swaps them. The state query sorts
             // by song id, which keeps the rows in place and leaves the position as the only thing
             // that can differ.
             return setlists.reorderSetlistSongs(keptSetlist, {s2, s1});
         },
         "select song_id, \"order\" from setlist_songs where setlist_id = $1 order by song_id",
         {keptSetlist},
         false},
        {"remove song from setlist",
         owner[0],
         owner[1],
         [&] { return setlists.removeSongFromSetlist(keptSetlist, s3); },
         "select song_id from setlist_songs where setlist_id = $1 and song_id = $2",
         {keptSetlist, s3},
         true},
        {"update service",
         owner[0],
         owner[1],
         [&] {
             // Bob must be able to read this service, or value() would throw before the update is
             // tried. That is why the service lies in North, his own branch.
             Service changed = valueOf(services.getService(service)).value();
             changed.title = "Renamed";
             return services.updateService(changed);
         },
         "select title from services where id = $1",
         {service},
         false},
        {"delete service item",
         owner[0],
         owner[1],
         [&] { return services.deleteServiceItem(item); },
         "select id from service_items where id = $1",
         {item},
         true},
        {"delete service assignment",
         owner[0],
         owner[1],
         [&] { return services.deleteServiceAssignment(assignment); },
         "select id from service_assignments where id = $1",
         {assignment},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json before = backend.query(c.state, c.params);
        // Without a row at the start, an unchanged state would prove nothing.
        ASSERT_FALSE(before.empty());

        signIn("bob@example.org", "pw-bob"); // reads all of these rows, may change none
        const BackendError refused = errorOf(c.call());
        // The repository has to tell apart a success with no row from a real one, and the message
        // must give the missing permission as a possible cause.
        EXPECT_EQ(refused.kind(), BackendError::Kind::NothingChanged) << refused.toString().toStdString();
        EXPECT_TRUE(refused.message().contains("you may not")) << refused.message().toStdString();
        EXPECT_EQ(backend.query(c.state, c.params), before);

        signIn(c.allowedEmail, c.allowedPassword);
        // The same call now succeeds for a permitted user, so the refusal came from Bob's rights
        // and not from a faulty request.
        done(c.call());
        const Json after = backend.query(c.state, c.params);
        EXPECT_NE(after, before);
        if (c.removes) {
            EXPECT_TRUE(after.empty()) << after.dump();
            // Gone now: deleting it again reaches no row either.
            EXPECT_EQ(errorOf(c.call()).kind(), BackendError::Kind::NothingChanged);
        }
    }
}

// ---- notifications

TEST_F(RepositoriesTest, NotifyTeamOneRowPerAssignmentAndDutyCountingMembersOnce)
{
    const QString service = insertService("Sunday", "2024-03-10T18:00:00Z", grace);
    // Bob gets both a role and, below, a duty in the same service: two notifications, but one
    // member.
    backend.exec("insert into service_assignments (service_id, member_id, role_name, team_name) "
                 "values ($1, $2, 'Keys', 'Band')",
                 {service, bobNorth});
    backend.exec("insert into service_items (service_id, title, assigned_to) values ($1, 'Offering', $2)",
                 {service, bobNorth});
    // An item assigned to nobody must not produce a notification.
    backend.exec("insert into service_items (service_id, title) values ($1, 'Nobody')", {service});
    const QString empty = insertService("Empty", "2024-03-11T18:00:00Z", grace);
    const QDateTime date = utc("2024-03-10T18:00:00Z");

    // Month names and the AM/PM form depend on the default locale, so it is fixed before any text
    // is compared. The last line of the test sets it to the C locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(NotificationRepository::dateText(QDateTime(QDate(2024, 3, 10), QTime(19, 0))), "Mar 10, 7:00 PM");

    signIn("ann@example.org", "pw-ann");
    NotificationRepository repository(*client);
    // The result counts members, not rows: Bob counts once although two rows are written for him.
    EXPECT_EQ(valueOf(repository.notifyTeam(service, "Sunday", date)), 1);
    // Sorting by title puts the assignment before the duty, so the rows can be checked by index.
    const Json rows = backend.query(
        "select user_id, title, body, type, related_id, is_read, created_by from notifications order by title");
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    // The format was fixed above with a literal; here the same function supplies the date, so only
    // the wording around it is compared.
    const QString when = NotificationRepository::dateText(date);
    EXPECT_EQ(str(rows[0]["title"]), "New Service Assignment");
    EXPECT_EQ(str(rows[0]["body"]), "You have been assigned as Keys (Band) for Sunday on " + when + ".");
    EXPECT_EQ(str(rows[1]["title"]), "New Service Duty");
    EXPECT_EQ(str(rows[1]["body"]), "You have been assigned to \"Offering\" for Sunday on " + when + ".");
    for (const Json& row : rows) {
        // The team is stored by membership row, yet the notification must be addressed to the user
        // behind it. The creator is the signed-in user, Ann.
        EXPECT_EQ(str(row["user_id"]), bob);
        EXPECT_EQ(str(row["type"]), "assignment");
        EXPECT_EQ(str(row["related_id"]), service);
        EXPECT_EQ(row["is_read"], false);
        EXPECT_EQ(str(row["created_by"]), ann);
    }

    backend.exec("delete from notifications");
    // A service without a team is no error: nobody is notified and nothing is written.
    EXPECT_EQ(valueOf(repository.notifyTeam(empty, "Empty", date)), 0);
    EXPECT_TRUE(backend.query("select id from notifications").empty());

    backend.exec("delete from notifications");
    EXPECT_EQ(valueOf(repository.sendReminder(service, "Sunday", "Rehearsal at 5")), 1);
    const Json reminders = backend.query("select title, body, type from notifications");
    // Reminders follow the same pattern, one row for the role and one for the duty with a result
    // of 1, but both rows carry the same text, so no order is needed.
    ASSERT_EQ(reminders.size(), 2u);
    for (const Json& row : reminders) {
        EXPECT_EQ(str(row["title"]), QString(QChar(0x23F0)) + " Sunday");
        EXPECT_EQ(str(row["body"]), "Rehearsal at 5");
        EXPECT_EQ(str(row["type"]), "reminder");
    }

    // A member who may not change the service cannot notify others about it: the backend refuses
    // the call before any row is written, for notifications and reminders alike.
    backend.exec("delete from notifications");
    // Puts Ann on the team too, so Bob's calls would have someone other than himself to notify.
    backend.exec("insert into service_assignments (service_id, member_id, role_name) values ($1, $2, 'Vocals')",
                 {service, annNorth});
    signIn("bob@example.org", "pw-bob");
    const BackendError refused = errorOf(repository.notifyTeam(service, "Sunday", date));
    EXPECT_TRUE(refused.message().contains("may not notify")) << refused.toString().toStdString();
    EXPECT_FALSE(errorOf(repository.sendReminder(service, "Sunday", "Soon")).message().isEmpty());
    // Checked directly in the database, since rows addressed to others might not be visible to
    // Bob.
    EXPECT_TRUE(backend.query("select id from notifications").empty());
    QLocale::setDefault(QLocale::c());
}
