// Sign-in, the session's life (restore, renewal before expiry and after a 401, end) and sign-out,
// through AuthService / SupabaseConfig on a client talking to a fake authentication service.
#include "core/auth_service.h"
#include "core/backend_test_env.h"
#include "core/supabase_config.h"

#include <QSignalSpy>

using namespace orbek;
using namespace orbek::test;

namespace {

// Everything logged while it lives, to prove no secret is ever printed.
class LogCapture
{
public:
    // Starts from an empty list, because the lines are static and would otherwise carry over from
    // an earlier capture.
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::handle); }
    // Puts the earlier handler back, so messages are no longer swallowed once the capture ends.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString all() const { return s_lines.join('\n'); }

private:
    // Qt takes a plain function pointer without a context argument, so the handler and its lines
    // are static. Only one capture may therefore live at a time.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines << message; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Gives a null Json when nothing is stored, so a lookup in it fails the comparison that follows
// instead of reading a missing optional.
Json storedJson(const InMemorySessionStore& store)
{
    return store.stored() ? Json::parse(store.stored()->toStdString()) : Json();
}

// Runs a client against a scripted service. The handler reads the answer members at each request,
// so a test can change the service's behaviour midway by assigning to them.
class AuthTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.server.setHandler([this](const HttpRequest& request) {
            if (request.target() == "/auth/v1/token?grant_type=refresh_token") {
                // Counted before the answer is chosen, so refused and dropped renewals count as
                // well.
                ++refreshes;
                if (refreshAnswer)
                    return *refreshAnswer;
                // Tokens are numbered from the count: the first renewal hands out access-2 and
                // refresh-2, following the access-1 and refresh-1 of a sign-in.
                const QByteArray next = QByteArray::number(refreshes + 1);
                return HttpResponse::json(200, tokenAnswer("access-" + next, "refresh-" + next));
            }
            if (request.path == "/rest/v1/songs") {
                if (restAnswer)
                    return restAnswer(request);
                return HttpResponse::json(200, R"([{"id":"s-1"}])");
            }
            if (request.target() == "/auth/v1/token?grant_type=password")
                return signInAnswer;
            if (request.path == "/auth/v1/logout")
                return logoutAnswer;
            // An address the tests do not expect gets a 404, so a wrong URL shows up as an error.
            return HttpResponse::json(404, "{}");
        });
        client = env.makeClient();
    }

    // Method and full target of each request in order of arrival, such as "GET
    // /rest/v1/songs?select=*", to check which requests were made and in what order.
    QList<QByteArray> targets() const
    {
        QList<QByteArray> out;
        for (const HttpRequest& r : env.server.requests())
            out << r.method + ' ' + r.target();
        return out;
    }

    // Declared before `client` so that it is destroyed after it: the client uses the server, store
    // and preferences held here.
    BackendEnv env;
    std::unique_ptr<BackendClient> client;
    int refreshes = 0;
    // While this is empty each renewal succeeds with the next numbered tokens.
    std::optional<HttpResponse> refreshAnswer;
    std::function<HttpResponse(const HttpRequest&)> restAnswer;
    HttpResponse signInAnswer = HttpResponse::json(200, tokenAnswer("access-1", "refresh-1"));
    HttpResponse logoutAnswer = HttpResponse::empty(204);
};

} // namespace

TEST_F(AuthTest, SignInMakesTheSessionCurrentAndStoresIt)
{
    AuthService auth(*client);
    QSignalSpy events(client.get(), &BackendClient::authStateChanged);
    const AuthResponse response = await(auth.signIn("Anna@Example.org", "pa\"ss,word"));

    ASSERT_EQ(env.server.requests().size(), 1);
    const HttpRequest& request = env.server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target(), "/auth/v1/token?grant_type=password");
    // The address goes out as typed and the quote in the password is escaped. The lower-case
    // address checked further down comes from the service's answer.
    EXPECT_EQ(request.body, R"({"email":"Anna@Example.org","password":"pa\"ss,word"})");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("apikey"), kTestKey);
    // Nobody is signed in yet, so the public key also serves as the bearer token.
    EXPECT_EQ(request.header("authorization"), QByteArray("Bearer ") + kTestKey);

    ASSERT_TRUE(response.user);
    EXPECT_EQ(response.user->id, "5f0c3a52-8d1e-4b7a-9a61-2c1f0e7d9b10");
    const auto user = auth.currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, "anna@example.org");
    EXPECT_EQ(user->fullName(), "Anna Berg");
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events[0][0].value<BackendClient::AuthEvent>(), BackendClient::AuthEvent::SignedIn);

    const Json stored = storedJson(env.store);
    // The backend's address is stored beside the session; restoring compares it, so a session made
    // for another backend is not used.
    EXPECT_EQ(stored["url"], env.server.baseUrl().toStdString());
    EXPECT_EQ(stored["session"]["refresh_token"], "refresh-1");

    // From now on requests carry the user's token; the key stays the project's identifier.
    await(client->from("songs").select().execute());
    EXPECT_EQ(env.server.requests().last().header("authorization"), "Bearer access-1");
    EXPECT_EQ(env.server.requests().last().header("apikey"), kTestKey);
}

TEST_F(AuthTest, RefusedSignInsRaiseTheServicesTextAndStoreNothing)
{
    // An empty `message` means that the text is not compared, as for network failures, whose
    // wording does not come from the service.
    struct Case
    {
        const char* name;
        HttpResponse answer;
        BackendError::Kind kind;
        QString message;
    };
    const QList<Case> cases{
        {"wrong password",
         HttpResponse::json(400,
                            R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})"),
         BackendError::Kind::Auth, "Invalid login credentials"},
        {"unconfirmed address, older error shape",
         HttpResponse::json(400, R"({"error":"invalid_grant","error_description":"Email not confirmed"})"),
         BackendError::Kind::Auth, "Email not confirmed"},
        {"wrong key", HttpResponse::json(401, R"({"message":"Invalid API key","hint":"Double check your key"})"),
         BackendError::Kind::Auth, "Invalid API key"},
        {"connection dropped", HttpResponse::dropped(), BackendError::Kind::Network, {}},
        {"not JSON",
         HttpResponse::text(200, "<html>captive portal</html>", "text/html"),
         BackendError::Kind::InvalidResponse,
         {}},
    };
    AuthService auth(*client);
    // The same service object is used for all cases, so a refusal must leave nothing behind that
    // disturbs the next attempt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInAnswer = c.answer;
        const BackendError error = awaitError(auth.signIn("anna@example.org", "wrong"));
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.isAuthError(), c.kind == BackendError::Kind::Auth);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_FALSE(auth.currentUser());
        // Counts saves instead of looking at the content, so a session stored and then removed
        // again would be noticed too.
        EXPECT_EQ(env.store.saveCount(), 0);
    }

    // An answer without tokens or user is no sign-in either.
    signInAnswer = HttpResponse::json(200, R"({"user":null})");
    EXPECT_FALSE(await(auth.signIn("anna@example.org", "x")).user);
    EXPECT_FALSE(auth.currentUser());
    EXPECT_EQ(env.store.saveCount(), 0);

    // No service is expected on port 1, so this attempt fails on connecting, unlike the dropped
    // case, where the request arrives first. The client must pick up the changed address without
    // being rebuilt.
    env.prefs.setString(BackendSettings::kUrlKey, "http://127.0.0.1:1");
    EXPECT_EQ(awaitError(auth.signIn("anna@example.org", "x")).kind(), BackendError::Kind::Network);
}

TEST_F(AuthTest, AStoredSessionIsRestoredWithoutARequest)
{
    // First run: nothing stored.
    await(SupabaseConfig::init(*client));
    EXPECT_FALSE(AuthService(*client).currentUser());

    // 3000 seconds is well outside the renewal margin, so restoring has no reason to contact the
    // service.
    env.storeSession("access-stored", "refresh-stored", QDateTime::currentDateTimeUtc().addSecs(3000));
    // A second client on the same store stands for the next start of the application.
    auto restarted = env.makeClient();
    await(SupabaseConfig::init(*restarted));
    const auto user = AuthService(*restarted).currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->fullName(), "Anna Berg");
    // Lets the event loop run, so that a request started in the background would have reached the
    // server by the check.
    QTest::qWait(50);
    EXPECT_TRUE(env.server.requests().isEmpty());

    await(restarted->from("songs").select().execute());
    EXPECT_EQ(targets(), (QList<QByteArray>{"GET /rest/v1/songs?select=*"}));
    EXPECT_EQ(env.server.requests().last().header("authorization"), "Bearer access-stored");
}

TEST_F(AuthTest, AForeignOrBrokenStoredSessionIsIgnored)
{
    // The tokens and expiry are fine here; the address of another backend is the only reason to
    // refuse them.
    env.storeSession("access-x", "refresh-x", QDateTime::currentDateTimeUtc().addSecs(3000),
                     "https://someone-else.supabase.co");
    auto other = env.makeClient();
    await(other->restoreSession());
    EXPECT_FALSE(other->currentUser()); // its token is never sent to this backend

    // Three depths of damage: not JSON at all, an address of the wrong type, and a matching
    // address with a token that is a number. The X becomes the server's real address, so the last
    // one gets past the address check and must fail on the session itself.
    for (const QByteArray& broken : {QByteArray("not json"), QByteArray(R"({"url":5})"),
                                     QByteArray(R"({"url":"X","session":{"access_token":1}})")}) {
        await(env.store.save(QByteArray(broken).replace("X", env.server.baseUrl().toUtf8())));
        auto restarted = env.makeClient();
        await(restarted->restoreSession());
        EXPECT_FALSE(restarted->currentUser());
    }
}

TEST_F(AuthTest, ATokenAboutToExpireIsRenewedOnceBeforeTheRequest)
{
    // 30 seconds left is inside the renewal margin, so the token must be replaced before it is
    // used.
    env.storeSession("access-1", "refresh-1", QDateTime::currentDateTimeUtc().addSecs(30));
    client = env.makeClient();
    await(client->restoreSession());
    QSignalSpy events(client.get(), &BackendClient::authStateChanged);

    // Two requests at once share one renewal.
    auto first = client->from("songs").select().execute();
    // Started before the first is awaited, so both find the token due for renewal at the same
    // time.
    auto second = client->from("songs").select().eq("id", "s-1").execute();
    await(first);
    await(second);

    EXPECT_EQ(refreshes, 1);
    const auto& requests = env.server.requests();
    // One renewal and two queries; a renewal for each query would make four.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].target(), "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(requests[0].body, R"({"refresh_token":"refresh-1"})");
    // The renewal identifies itself with the key, not with the token it is about to replace.
    EXPECT_EQ(requests[0].header("authorization"), QByteArray("Bearer ") + kTestKey);
    EXPECT_EQ(requests[1].header("authorization"), "Bearer access-2");
    EXPECT_EQ(requests[2].header("authorization"), "Bearer access-2");
    // The new refresh token must reach the store as well, or the next start would restore the one
    // already used.
    EXPECT_EQ(storedJson(env.store)["session"]["refresh_token"], "refresh-2");
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events[0][0].value<BackendClient::AuthEvent>(), BackendClient::AuthEvent::TokenRefreshed);
}

TEST_F(AuthTest, TheTokenIsRenewedAheadOfTimeWithoutARequest)
{
    // Expiry lies one second beyond the margin, so nothing is due at restore and the planned
    // renewal falls about a second later.
    env.storeSession("access-1", "refresh-1",
                     QDateTime::currentDateTimeUtc().addSecs(BackendClient::kRefreshMarginSeconds + 1));
    client = env.makeClient();
    await(client->restoreSession());
    EXPECT_EQ(refreshes, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, 5000));
    // A separate wait, because the server counts the renewal before the client has received and
    // applied the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->currentSession()->accessToken == "access-2"; }, 5000));
    // The next renewal is planned for the new expiry, an hour away.
    QTest::qWait(200);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(AuthTest, A401IsRetriedOnceAfterRenewingTheToken)
{
    env.storeSession("access-1", "refresh-1", QDateTime::currentDateTimeUtc().addSecs(3000));
    client = env.makeClient();
    await(client->restoreSession());

    // The server has revoked the token before its time.
    restAnswer = [](const HttpRequest& request) {
        // Only the old token is refused, so the query can succeed only if the retry carries the
        // renewed one.
        if (request.header("authorization") == "Bearer access-1")
            return HttpResponse::json(401, R"({"code":"PGRST301","details":null,"hint":null,"message":"JWT expired"})");
        return HttpResponse::json(200, R"([{"id":"s-1"}])");
    };
    EXPECT_EQ(await(client->from("songs").select().execute())[0]["id"], "s-1");
    EXPECT_EQ(targets(),
              (QList<QByteArray>{"GET /rest/v1/songs?select=*", "POST /auth/v1/token?grant_type=refresh_token",
                                 "GET /rest/v1/songs?select=*"}));

    // A server that keeps refusing gets one renewal and one retry, then the caller sees its error.
    env.server.clearRequests();
    // The counter is reset so that it measures this second part alone.
    refreshes = 0;
    restAnswer = [](const HttpRequest&) {
        return HttpResponse::json(
            401, R"({"code":"42501","details":null,"hint":null,"message":"permission denied for table songs"})");
    };
    const BackendError error = awaitError(client->from("songs").select().execute());
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.message(), "permission denied for table songs");
    EXPECT_EQ(refreshes, 1);
    // The query, the renewal and the single retry; a client that kept trying would exceed three.
    EXPECT_EQ(env.server.requests().size(), 3);
}

TEST_F(AuthTest, ARejectedRenewalEndsTheSessionWithoutLoggingSecrets)
{
    // Installed before the session is restored, so messages from restoring are captured too.
    LogCapture log;
    // Far from expiry, so the renewal is set off by the 401 and not by the margin.
    env.storeSession("access-1", "refresh-1", QDateTime::currentDateTimeUtc().addSecs(3000));
    client = env.makeClient();
    await(client->restoreSession());
    QSignalSpy events(client.get(), &BackendClient::authStateChanged);

    restAnswer = [](const HttpRequest&) {
        return HttpResponse::json(401, R"({"code":"PGRST301","details":null,"hint":null,"message":"JWT expired"})");
    };
    refreshAnswer = HttpResponse::json(
        400,
        R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})");
    const BackendError error = awaitError(client->from("songs").select().execute());
    // The caller gets the error of its own query, not the text of the failed renewal.
    EXPECT_EQ(error.message(), "JWT expired");
    EXPECT_FALSE(client->currentUser());
    // The stored copy must go too, or the next start would bring back a session the service has
    // rejected.
    EXPECT_FALSE(env.store.stored());
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events[0][0].value<BackendClient::AuthEvent>(), BackendClient::AuthEvent::SignedOut);

    // Signed out now: the next request goes as nobody, with the key.
    restAnswer = nullptr;
    await(client->from("songs").select().execute());
    EXPECT_EQ(env.server.requests().last().header("authorization"), QByteArray("Bearer ") + kTestKey);

    // Something must have been logged, otherwise the search for secrets below would pass without
    // proving anything.
    EXPECT_FALSE(log.all().isEmpty());
    for (const char* secret : {"access-1", "refresh-1", "Anna@", kTestKey})
        EXPECT_FALSE(log.all().contains(secret)) << secret;
}

TEST_F(AuthTest, ARenewalThatCannotReachTheServiceKeepsTheSession)
{
    // Inside the margin, so a renewal is tried before the query is sent.
    env.storeSession("access-1", "refresh-1", QDateTime::currentDateTimeUtc().addSecs(30));
    client = env.makeClient();
    await(client->restoreSession());
    // A dropped connection says nothing about the session, unlike the 400 of the previous test, so
    // it must not sign the user out.
    refreshAnswer = HttpResponse::dropped();

    // The old token is still valid for a while: the request goes out with it.
    await(client->from("songs").select().execute());
    EXPECT_EQ(env.server.requests().last().header("authorization"), "Bearer access-1");
    ASSERT_TRUE(client->currentUser());
    EXPECT_TRUE(env.store.stored());
}

TEST_F(AuthTest, SignOutForgetsTheSessionHereAndAtTheService)
{
    AuthService auth(*client);
    await(auth.signIn("anna@example.org", "right"));
    ASSERT_TRUE(env.store.stored());

    await(auth.signOut());
    const HttpRequest& logout = env.server.requests().last();
    EXPECT_EQ(logout.method, "POST");
    EXPECT_EQ(logout.target(), "/auth/v1/logout?scope=local");
    // The logout request still carries the user's token, so the session may be forgotten only once
    // that token has been put into the request.
    EXPECT_EQ(logout.header("authorization"), "Bearer access-1");
    EXPECT_EQ(logout.header("apikey"), kTestKey);
    EXPECT_FALSE(auth.currentUser());
    EXPECT_FALSE(env.store.stored());

    // Also after a restart.
    auto restarted = env.makeClient();
    await(SupabaseConfig::init(*restarted));
    EXPECT_FALSE(restarted->currentUser());

    // A session the service has already ended signs out cleanly.
    await(auth.signIn("anna@example.org", "right"));
    // The service answers with an error status, but the session is already gone there, which is
    // what signing out is for, so no error reaches the caller.
    logoutAnswer = HttpResponse::json(
        403,
        R"({"code":403,"error_code":"session_not_found","msg":"Session from session_id claim in JWT does not exist"})");
    await(auth.signOut());
    EXPECT_FALSE(auth.currentUser());

    // When the service cannot be told, the caller learns it, but this computer is signed out anyway.
    await(auth.signIn("anna@example.org", "right"));
    // Here it is unknown whether the service ended the session. The error is passed on, but the
    // local session and the stored copy are removed all the same.
    logoutAnswer = HttpResponse::text(500, "oops");
    EXPECT_EQ(awaitError(auth.signOut()).status(), 500);
    EXPECT_FALSE(auth.currentUser());
    EXPECT_FALSE(env.store.stored());

    // Signing out while signed out asks nothing.
    env.server.clearRequests();
    await(auth.signOut());
    EXPECT_TRUE(env.server.requests().isEmpty());
}
