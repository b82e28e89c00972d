// The backend client against the PostgreSQL-backed backend double: a real sign-in, a select with an
// embedded relation decided by the row-level policies, a refused password, and sign-out.
#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/auth_service.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "core/supabase_config.h"
#include "support/backend_double/backend_double.h"
#include "support/pg_harness.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Registering during static initialisation puts the environment's set-up before the first test
// runs. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new test::PgEnvironment);

// Processes events while it waits for up to 20 seconds, which a plain waitForFinished() would not
// do. It does not look at the outcome: a stored error is raised later, by waitForFinished() or
// result() on the returned future.
template <typename T> QFuture<T> finished(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        throw std::runtime_error("the future did not finish in time");
    return future;
}

template <typename T> BackendError errorOf(QFuture<T> future)
{
    try {
        // waitForFinished() rethrows what the future stored. Only a BackendError is caught; the
        // runtime_error of a time-out passes through and fails the test.
        finished(future).waitForFinished();
    } catch (const BackendError& error) {
        return error;
    }
    // The future succeeded. The failure is recorded, and a placeholder error is returned so that
    // the caller's checks can still run.
    ADD_FAILURE() << "expected a BackendError";
    return BackendError(BackendError::Kind::InvalidResponse, 0, {}, {});
}

} // namespace

TEST(BackendDoubleEndToEnd, SignInThenSelectWhatThePoliciesAllow)
{
    test::BackendDouble backend;
    QString problem;
    ASSERT_TRUE(backend.start(&problem)) << problem.toStdString();

    const QString ann = backend.createUser("ann@example.org", "correct horse", {"Ann Example"});
    const QString bob = backend.createUser("bob@example.org", "battery staple", {"Bob Other"});
    const QString grace = backend.createOrganization("Grace Chapel", ann);
    const QString other = backend.createOrganization("Other Church", bob);
    backend.addMember(ann, grace, {{}, "admin", {"Multimedia"}, true});
    backend.addMember(bob, other, {{}, "owner", {}, true});

    // Declared before prefs, so the directory is removed after the object that keeps its file
    // there.
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    prefs.setString(BackendSettings::kUrlKey, backend.baseUrl().toString());
    prefs.setString(BackendSettings::kPublishableKeyKey, backend.publishableKey());
    BackendSettings settings(prefs);
    InMemorySessionStore store;
    BackendClient client(settings, store);
    finished(SupabaseConfig::init(client)).waitForFinished();
    AuthService auth(client);
    EXPECT_FALSE(auth.currentUser());

    const BackendError refused = errorOf(auth.signIn("ann@example.org", "wrong"));
    EXPECT_TRUE(refused.isAuthError());
    EXPECT_FALSE(refused.message().isEmpty());
    // A refused password must leave no session behind in the store.
    EXPECT_FALSE(store.stored());

    const AuthResponse response = finished(auth.signIn("ann@example.org", "correct horse")).result();
    ASSERT_TRUE(response.user);
    EXPECT_EQ(response.user->id, ann);
    EXPECT_EQ(auth.currentUser()->fullName(), "Ann Example");
    EXPECT_TRUE(store.stored());

    // Ann sees her own membership with its organisation embedded, and nothing of the other church.
    const Json rows = finished(client.from("organization_members")
                                   .select("role, ministry_roles, organization:organizations(*)")
                                   .in("organization_id", QStringList{grace, other})
                                   .order("role", true)
                                   .execute())
                          .result();
    // The filter names both organisations, so it is the policies that reduce the answer to one
    // row. The assertion also guards the index access below.
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["role"], "admin");
    EXPECT_EQ(rows[0]["ministry_roles"], Json::array({"Multimedia"}));
    EXPECT_EQ(rows[0]["organization"]["name"], "Grace Chapel");
    EXPECT_EQ(rows[0]["organization"]["id"], grace.toStdString());

    // A hostile value stays one value at the server: no match for text, a type error for a uuid.
    const Json none = finished(client.from("organizations")
                                   .select("id")
                                   .eq("name", "Grace Chapel,x)")
                                   .or_({Condition::eq("name", "Grace Chapel\",id.neq.\"")})
                                   .execute())
                          .result();
    // The or value holds a quote followed by another condition. Unescaped, it would close the
    // value and add a term on id, which would change the request's meaning.
    EXPECT_TRUE(none.is_array() && none.empty()) << none.dump();
    const BackendError typeError =
        errorOf(client.from("organization_members").select("id").eq("user_id", ann + ",x)").execute());
    // PostgreSQL reports 22P02 for text that does not parse as the column's type. Finding the
    // whole value in the message shows that it was not cut at the comma.
    EXPECT_EQ(typeError.code(), "22P02");
    EXPECT_TRUE(typeError.message().contains(ann + ",x)")) << typeError.message().toStdString();

    finished(auth.signOut()).waitForFinished();
    EXPECT_FALSE(auth.currentUser());
    EXPECT_FALSE(store.stored());
    const Json anonymous = finished(client.from("organization_members").select("id").execute()).result();
    // After sign-out the same table still answers, with an empty list instead of an error, because
    // the policies hide the rows.
    EXPECT_TRUE(anonymous.empty());
}
