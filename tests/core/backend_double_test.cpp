// The hosted backend's stand-in, exercised over raw HTTP and WebSocket the way the program's client
// reaches it: the wire format it accepts and answers, the migrations' access rules, the
// transactional service update, storage, realtime and fault injection.
#include "support/backend_double/backend_double.h"
#include "support/backend_double/pg_connection.h"
#include "support/pg_harness.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace orbek;
using namespace orbek::test;

namespace {

// Registered during static initialisation, so the environment is set up before the first test's
// backend starts. GoogleTest owns the object.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

// What send() read from a finished reply, copied out so that the reply itself can be released
// before the test looks at the result.
struct Answer
{
    // Stays 0 when no HTTP response arrived, for example after a dropped connection.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names

    // Throws when the body is empty or not JSON, which fails the test, so check the status first
    // where that can happen.
    Json json() const { return Json::parse(body.toStdString()); }
};

// Percent-encodes a query value the way a careful client does.
QByteArray enc(const QString& value)
{
    // Letters, digits and "-", ".", "_" and "~" stay as they are; commas, parentheses and quotes
    // are encoded too. Syntax that the server must see as syntax therefore has to be written
    // outside the call.
    return QUrl::toPercentEncoding(value);
}

// Joins one text column with commas, so that a single comparison covers the rows, their number and
// their order; two rows a and b give "a,b", and no rows give an empty text. A missing key or a
// value that is not text throws.
std::string ids(const Json& rows, const char* key = "id")
{
    std::string out;
    for (const Json& r : rows)
        out += (out.empty() ? "" : ",") + r.at(key).get<std::string>();
    return out;
}

// Each test starts a backend of its own, so users, rows and armed faults do not carry over from
// one test to the next.
class BackendDoubleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // The assertion leaves only this function. A derived SetUp has to ask HasFatalFailure()
        // before it goes on.
        ASSERT_TRUE(backend.start(&error)) << error.toStdString();
    }

    // One request; headers: pairs of name and value. The publishable key goes along unless withKey is
    // false; a token makes it a signed-in request.
    Answer send(const QByteArray& method, const QByteArray& pathAndQuery, const QByteArray& body = {},
                const QString& token = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {},
                bool withKey = true)
    {
        // The path is taken as already encoded, so a %2F or %20 written by a test reaches the
        // server as it stands.
        QNetworkRequest request(QUrl::fromEncoded(backend.baseUrl().toEncoded() + pathAndQuery));
        if (withKey)
            request.setRawHeader("apikey", backend.publishableKey().toLatin1());
        // Without a token the publishable key serves as the bearer too, which makes the request an
        // anonymous one. withKey does not touch this header; it governs apikey alone.
        request.setRawHeader("Authorization",
                             "Bearer " + (token.isEmpty() ? backend.publishableKey() : token).toLatin1());
        // A request without a body gets no content type from here.
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Applied last, because setRawHeader replaces an earlier value. That is how a test sends a
        // wrong apikey or another Content-Type.
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // sendCustomRequest() takes the method as text, so one path serves GET, POST, PATCH and
        // DELETE, with or without a body.
        QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
        // EXPECT and not ASSERT, since the fatal form can be used only in functions that return
        // void. The wait processes events, without which the reply could not finish.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
        Answer a;
        // Without an HTTP response the attribute is an invalid QVariant, and toInt() makes 0 of
        // it.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt also sets an error for HTTP statuses such as 404, so an error alone does not mean
        // that the connection failed; status 0 tells the two apart.
        a.error = reply->error();
        a.body = reply->readAll();
        // Header names are case-insensitive, so they are lowered once here and looked up in lower
        // case. Of two headers with the same name the later one is kept.
        for (const auto& [name, value] : reply->rawHeaderPairs())
            a.headers.insert(name.toLower(), value);
        reply->deleteLater();
        return a;
    }

    Answer get(const QByteArray& pathAndQuery, const QString& token = {},
               const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        return send("GET", pathAndQuery, {}, token, headers);
    }

    // Asks for the four keys of a PostgREST error to be present, even where their value is null,
    // and then for the exact code. The ASSERT ends only this helper; the calling test goes on.
    static void expectPostgrestError(const Answer& a, int status, const std::string& code)
    {
        EXPECT_EQ(a.status, status) << a.body.toStdString();
        const Json j = a.json();
        ASSERT_TRUE(j.is_object()) << a.body.toStdString();
        for (const char* key : {"code", "details", "hint", "message"})
            EXPECT_TRUE(j.contains(key)) << key << " missing in " << a.body.toStdString();
        EXPECT_EQ(j.value("code", std::string()), code) << a.body.toStdString();
    }

    // Declared before nam, so the network manager is destroyed before the backend it talks to.
    BackendDouble backend;
    QNetworkAccessManager nam;
};

// Two organisations with their people, a service and some library rows.
class WorldTest : public BackendDoubleTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls just the most derived SetUp, so the base version that starts the
        // backend has to be called by hand.
        BackendDoubleTest::SetUp();
        // A failed start only returned from the base SetUp. Without this check the set-up would go
        // on to create users in a backend that is not running.
        if (HasFatalFailure())
            return;
        // The address is registered with capitals here and entered as a library administrator in
        // lower case below, so the administrator tests also show that letter case does not matter.
        admin = backend.createUser(QStringLiteral("Lib.Admin@example.org"), QStringLiteral("pw-admin"));
        // Ann is the one user with a full name. Bob and Carl get none, which a later test reads as
        // null in their profiles.
        ann = backend.createUser(QStringLiteral("ann@example.org"), QStringLiteral("pw-ann"),
                                 {QStringLiteral("Ann Lee"), true, Json::object()});
        bob = backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("pw-bob"));
        carl = backend.createUser(QStringLiteral("carl@example.org"), QStringLiteral("pw-carl"));
        backend.addLibraryAdmin(QStringLiteral("lib.admin@example.org"));

        orgA = backend.createOrganization(QStringLiteral("Grace Church"), ann);
        orgB = backend.createOrganization(QStringLiteral("Hope Church"), carl);
        branchA1 = backend.createBranch(orgA, QStringLiteral("North"));
        branchA2 = backend.createBranch(orgA, QStringLiteral("South"));
        // Ann's ministry role is written in mixed case on purpose: the rule on writing services
        // has to recognise it all the same. Bob gets a role that gives no such right, so the two
        // differ in what they may do within one branch.
        annMember =
            backend.addMember(ann, orgA, {branchA1, QStringLiteral("member"), {QStringLiteral("MultiMedia")}, false});
        bobMember =
            backend.addMember(bob, orgA, {branchA1, QStringLiteral("member"), {QStringLiteral("Usher")}, false});
        // Carl belongs to the second organisation alone and, with an empty branch id, to no
        // branch. He is the outsider in the tests on separation.
        carlMember = backend.addMember(carl, orgB, {QString(), QStringLiteral("owner"), {}, false});

        // The date in 2024 keeps this service outside the 30 days that the trending procedure
        // looks at, and the keynotes are there to show that a program update leaves them alone.
        // c_str() points into a temporary that lives until the end of the statement, after the
        // QString has been made.
        serviceA = backend
                       .queryOne(QStringLiteral("insert into services (date, title, organization_id, branch_id, "
                                                "worship_leader_id, keynotes) values ('2024-03-09T23:00:00Z', "
                                                "'Sunday', $1, $2, $3, '[{\"id\":\"k1\"}]') returning id"),
                                 {orgA, branchA1, annMember})["id"]
                       .get<std::string>()
                       .c_str();
        // Two items with the indexes 0 and 1. Other tests count on this number and on these
        // titles.
        backend.exec(QStringLiteral("insert into service_items (service_id, title, type, order_index, assigned_to) "
                                    "values ($1, 'Welcome', 'generic', 0, null), ($1, 'Song', 'song', 1, $2)"),
                     {serviceA, bobMember});
        // This assignment is what allows Ann to notify Bob about the service.
        backend.exec(QStringLiteral("insert into service_assignments (service_id, member_id, role_name, team_name) "
                                    "values ($1, $2, 'Keys', 'Band')"),
                     {serviceA, bobMember});
        serviceB = backend
                       .queryOne(QStringLiteral("insert into services (date, title, organization_id) values "
                                                "('2024-03-10T10:00:00Z', 'Hope Sunday', $1) returning id"),
                                 {orgB})["id"]
                       .get<std::string>()
                       .c_str();
        // The tokens come straight from the backend, so these tests do not depend on the sign-in
        // endpoint.
        annToken = backend.accessTokenFor(ann);
        bobToken = backend.accessTokenFor(bob);
        carlToken = backend.accessTokenFor(carl);
        adminToken = backend.accessTokenFor(admin);
    }

    // User ids, as user_id columns take them. They are not the membership ids below.
    QString admin, ann, bob, carl;
    QString orgA, orgB, branchA1, branchA2;
    // Ids of the membership rows. worship_leader_id, assigned_to and member_id refer to these, so
    // passing a user id there would name the wrong thing.
    QString annMember, bobMember, carlMember;
    QString serviceA, serviceB;
    QString annToken, bobToken, carlToken, adminToken;
};

// ---- Sign-in, refresh, sign-out

TEST_F(BackendDoubleTest, PasswordSignInAnswersWithGoTrueSessionAndUser)
{
    // Created with capitals and signed in without them: the address matches in any letter case,
    // and the answer gives it back as it was registered.
    const QString id = backend.createUser(QStringLiteral("Anna@Example.org"), QStringLiteral("s3cret"),
                                          {QStringLiteral("Anna Berg"), true, Json::object()});
    const Answer a =
        send("POST", "/auth/v1/token?grant_type=password", R"({"email":"anna@example.org","password":"s3cret"})");
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const Json j = a.json();
    EXPECT_EQ(j["token_type"], "bearer");
    EXPECT_EQ(j["expires_in"], 3600);
    EXPECT_TRUE(j["expires_at"].is_number_integer());
    EXPECT_EQ(j["access_token"].get<std::string>().find("eyJ"), 0u) << "a JWT";
    EXPECT_FALSE(j["refresh_token"].get<std::string>().empty());
    EXPECT_EQ(j["user"]["id"], id.toStdString());
    EXPECT_EQ(j["user"]["email"], "Anna@Example.org");
    EXPECT_EQ(j["user"]["user_metadata"]["full_name"], "Anna Berg");

    // The token identifies the user to the REST layer: her own profile is visible.
    const Answer profile = get("/rest/v1/profiles?select=id,full_name", QString::fromStdString(j["access_token"]));
    ASSERT_EQ(profile.status, 200);
    // The whole array is compared, so an extra row or column would fail as well.
    EXPECT_EQ(profile.json(), Json::parse(R"([{"id":")" + id.toStdString() + R"(","full_name":"Anna Berg"}])"));

    // The same token also works at the auth endpoint, so both layers agree on who the user is.
    const Answer user = get("/auth/v1/user", QString::fromStdString(j["access_token"]));
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(user.json()["id"], id.toStdString());
}

TEST_F(BackendDoubleTest, RefusedSignInsUseGoTrueErrorsInBothStyles)
{
    backend.createUser(QStringLiteral("ann@example.org"), QStringLiteral("right"));
    // This user is created as not confirmed. The right password is used for it below, so the
    // refusal comes from the missing confirmation.
    backend.createUser(QStringLiteral("new@example.org"), QStringLiteral("pw"), {QString(), false, Json::object()});
    // A wrong password and an unknown address must give the same code and message, so the answer
    // does not tell whether an account exists.
    struct Case
    {
        QByteArray body;
        const char* errorCode;
        const char* message;
    } cases[] = {
        {R"({"email":"ann@example.org","password":"wrong"})", "invalid_credentials", "Invalid login credentials"},
        {R"({"email":"nobody@example.org","password":"right"})", "invalid_credentials", "Invalid login credentials"},
        {R"({"email":"new@example.org","password":"pw"})", "email_not_confirmed", "Email not confirmed"},
    };
    for (const Case& c : cases) {
        const Answer a = send("POST", "/auth/v1/token?grant_type=password", c.body);
        EXPECT_EQ(a.status, 400) << c.body.toStdString();
        // Comparing the whole object also fails on extra keys, such as the fields of the older
        // style.
        EXPECT_EQ(a.json(), (Json{{"code", 400}, {"error_code", c.errorCode}, {"msg", c.message}}));
    }
    // Switches the form of the error, not the decision: the first case is refused again, now with
    // error and error_description instead of code, error_code and msg.
    backend.setLegacyAuthErrors(true);
    const Answer legacy = send("POST", "/auth/v1/token?grant_type=password", cases[0].body);
    EXPECT_EQ(legacy.json(), (Json{{"error", "invalid_grant"}, {"error_description", "Invalid login credentials"}}));
}

TEST_F(BackendDoubleTest, RefreshRotatesTheTokenAndSignOutEndsTheSession)
{
    const QString id = backend.createUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    // The session is made directly in the backend; the HTTP calls begin with the refresh.
    const Json first = backend.signIn(id);
    const QByteArray oldRefresh = QByteArray::fromStdString(first["refresh_token"]);

    const Answer refreshed =
        send("POST", "/auth/v1/token?grant_type=refresh_token", R"({"refresh_token":")" + oldRefresh + R"("})");
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
    const Json second = refreshed.json();
    // A refresh hands out a new refresh token, and the client has to keep that one, because the
    // old one is now used up.
    EXPECT_NE(second["refresh_token"], first["refresh_token"]);
    EXPECT_EQ(second["user"]["id"], id.toStdString());

    // Sending the first token again is refused as already used. That is a different code from the
    // one after sign-out, so a caller can tell a stale token from an ended session.
    const Answer reused =
        send("POST", "/auth/v1/token?grant_type=refresh_token", R"({"refresh_token":")" + oldRefresh + R"("})");
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.json()["error_code"], "refresh_token_already_used");

    // The access token from the refresh still works after the refused reuse, so that refusal did
    // not end the session.
    const QString access = QString::fromStdString(second["access_token"]);
    EXPECT_EQ(send("POST", "/auth/v1/logout", {}, access).status, 204);
    const Answer afterLogout =
        send("POST", "/auth/v1/token?grant_type=refresh_token",
             R"({"refresh_token":")" + QByteArray::fromStdString(second["refresh_token"]) + R"("})");
    EXPECT_EQ(afterLogout.status, 400);
    EXPECT_EQ(afterLogout.json()["error_code"], "refresh_token_not_found");
    // The access token was issued moments ago, but its session is gone, and the auth endpoint
    // looks at the session and not just at the token.
    EXPECT_EQ(get("/auth/v1/user", access).json()["error_code"], "session_not_found");
}

TEST_F(BackendDoubleTest, KeyAndTokenAreChecked)
{
    // The last argument leaves out the apikey header. The bearer still goes along and is not
    // enough by itself.
    const Answer noKey = send("GET", "/rest/v1/songs", {}, {}, {}, false);
    EXPECT_EQ(noKey.status, 401);
    // The extra header replaces the right key that send() had set before.
    EXPECT_EQ(send("GET", "/rest/v1/songs", {}, {}, {{"apikey", "sb_publishable_wrong"}}).status, 401);

    const QString id = backend.createUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    // A negative lifetime makes tokens that have expired by the time they are issued, so the test
    // need not wait. The setting stays in force until the test ends.
    backend.setAccessTokenLifetime(-10);
    const Answer expired = get("/rest/v1/songs", backend.accessTokenFor(id));
    expectPostgrestError(expired, 401, "PGRST301");
    EXPECT_EQ(expired.json()["message"], "JWT expired");

    QString forged = backend.accessTokenFor(id);
    // The last character of unpadded base64url text can carry bits that decoding ignores, so the
    // one before it is changed. The choice between A and B makes sure that the character really
    // becomes another one.
    forged[forged.size() - 2] = forged[forged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    expectPostgrestError(get("/rest/v1/songs", forged), 401, "PGRST301");
}

// ---- Reading: select lists, embeds, filters, orderings, ranges

TEST_F(WorldTest, SelectsWithEmbedsFiltersOrderAndLimit)
{
    // Library rows the reads below look at.
    backend.exec(QStringLiteral("insert into songs (id, title, artist, key) values "
                                "('00000000-0000-0000-0000-0000000000a1', 'Amazing Grace', 'Trad', 'G'), "
                                "('00000000-0000-0000-0000-0000000000b2', 'Be Thou My Vision', 'Trad', 'D'), "
                                "('00000000-0000-0000-0000-0000000000c3', 'Cornerstone', 'Hillsong', 'C')"));
    // Ann reads this setlist as its owner.
    const QString setlist = QString::fromStdString(
        backend.queryOne(QStringLiteral("insert into setlists (name, user_id, organization_id, visibility) values "
                                        "('Easter', $1, $2, 'public') returning id"),
                         {ann, orgA})["id"]);
    // The order runs against the alphabet: Cornerstone has 0 and Amazing Grace has 1. Rows that
    // came back by title would fail the checks below. The column name is quoted because order is
    // an SQL keyword.
    backend.exec(QStringLiteral("insert into setlist_songs (setlist_id, song_id, \"order\") values "
                                "($1, '00000000-0000-0000-0000-0000000000c3', 0), "
                                "($1, '00000000-0000-0000-0000-0000000000a1', 1)"),
                 {setlist});

    // The setlist's songs, embedded under an alias and in their order.
    Answer a = get("/rest/v1/setlist_songs?select=*,song:songs(*)&setlist_id=eq." + enc(setlist) + "&order=order.asc",
                   annToken);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    Json rows = a.json();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["song"]["title"], "Cornerstone");
    EXPECT_EQ(rows[1]["song"]["title"], "Amazing Grace");
    EXPECT_EQ(rows[0]["order"], 0);
    // Rows 0 to 1 were returned; the star says that no total was counted, since the request did
    // not ask for one.
    EXPECT_EQ(a.headers.value("content-range"), "0-1/*");

    // Column lists with blanks, as the program writes them.
    a = get("/rest/v1/songs?select=title,%20key&order=title.desc&limit=2", annToken);
    // Sorted by title downwards the songs are Cornerstone, Be Thou My Vision, Amazing Grace; the
    // limit of 2 drops the last.
    EXPECT_EQ(a.json(), Json::parse(R"([{"title":"Cornerstone","key":"C"},{"title":"Be Thou My Vision","key":"D"}])"));

    // The star stands for any text in a pattern, so *GRACE without regard to case finds Amazing
    // Grace, and not.like.A* leaves the two others. With offset=2 on the descending titles just
    // the third, Amazing Grace, remains. Quotes are encoded inside the list, and its parentheses
    // are written plainly.
    struct Case
    {
        const char* what;
        QByteArray query;
        std::string expectedTitles;
    } cases[] = {
        {"in list", "title=in.(" + enc("\"Cornerstone\",\"Amazing Grace\"") + ")&order=title",
         "Amazing Grace,Cornerstone"},
        {"neq", "artist=neq.Trad", "Cornerstone"},
        {"ilike with *", "title=ilike.*" + enc("GRACE"), "Amazing Grace"},
        {"or group", "or=(key.eq.D,artist.eq.Hillsong)&order=title.asc", "Be Thou My Vision,Cornerstone"},
        {"not", "title=not.like.A*&order=title", "Be Thou My Vision,Cornerstone"},
        {"is null", "parent_song_id=is.null&order=title.desc&offset=2", "Amazing Grace"},
        {"empty in", "title=in.()", ""},
        {"hostile value", "title=eq." + enc("x' or '1'='1"), ""},
    };
    for (const Case& c : cases) {
        const Answer r = get("/rest/v1/songs?select=title&" + c.query, annToken);
        // A failed request answers with an object instead of rows, so the status is asserted
        // before ids() walks through the body.
        ASSERT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
        EXPECT_EQ(ids(r.json(), "title"), c.expectedTitles) << c.what;
    }

    // A to-one embed with a single-object answer: the organisation of the user's membership.
    a = get("/rest/v1/organization_members?select=organization:organizations(*)&user_id=eq." + enc(ann) + "&limit=1",
            annToken, {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    // The requested media type makes the answer a single object, so it is indexed by key without a
    // row number.
    EXPECT_EQ(a.json()["organization"]["name"], "Grace Church");
    EXPECT_EQ(a.headers.value("content-type"), "application/vnd.pgrst.object+json; charset=utf-8");

    // The member list with the fellow members' profiles.
    a = get("/rest/v1/organization_members?select=id,user_id,role,ministry_roles,tags,notes,profile:profiles(username,"
            "full_name,avatar_url,birthday,contact_number,address)&organization_id=eq." +
                enc(orgA) + "&order=role,user_id",
            bobToken);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    rows = a.json();
    // Ann and Bob are the two members of the first organisation. Bob asks, so this also shows that
    // he may read a fellow member's row and profile.
    ASSERT_EQ(rows.size(), 2u);
    for (const Json& row : rows) {
        ASSERT_TRUE(row["profile"].is_object()) << row.dump();
        // Only Ann was created with a name. For Bob the profile is still an object, and the null
        // is inside it; a null profile would mean that the policy hid the row.
        EXPECT_EQ(row["profile"]["full_name"], row["user_id"] == ann.toStdString() ? Json("Ann Lee") : Json(nullptr));
    }
    EXPECT_EQ(rows[0]["ministry_roles"].size(), 1u);

    // The exact count on request.
    a = get("/rest/v1/songs?select=id&limit=2", annToken, {{"Prefer", "count=exact"}});
    // Three songs exist and the limit returns two, so the total behind the slash counts the
    // matches and not the rows sent.
    EXPECT_EQ(a.headers.value("content-range"), "0-1/3");

    // No row for a single object: PostgREST's 406.
    expectPostgrestError(get("/rest/v1/songs?id=eq.00000000-0000-0000-0000-000000000000", annToken,
                             {{"Accept", "application/vnd.pgrst.object+json"}}),
                         406, "PGRST116");
}

TEST_F(WorldTest, InnerEmbedFiltersTheRowsByTheEmbeddedTable)
{
    // No song with this id is stored in this test. service_items takes the id as text without
    // needing a matching row, as the value local_1234 in a later test also shows.
    const QString song = QStringLiteral("00000000-0000-0000-0000-0000000000a1");
    // A second service in the same branch, led by Bob, so that the filter on the leader has
    // something to leave out.
    const QString other = QString::fromStdString(backend.queryOne(
        QStringLiteral("insert into services (date, title, organization_id, branch_id, worship_leader_id) "
                       "values ('2024-04-01T10:00:00Z', 'Later', $1, $2, $3) returning id"),
        {orgA, branchA1, bobMember})["id"]);
    // Both items use the same song, with key G in Ann's service and key A in Bob's. The filter on
    // song_id alone would return both.
    backend.exec(QStringLiteral("insert into service_items (service_id, title, type, song_id, key, sequence) values "
                                "($1, 'A', 'song', $3, 'G', 'V1 C'), ($2, 'A', 'song', $3, 'A', null)"),
                 {serviceA, other, song});

    const Answer a = get(
        "/rest/v1/service_items?select=key,sequence,services!inner(date,worship_leader_id)&song_id=eq." + enc(song) +
            "&services.worship_leader_id=eq." + enc(annMember) + "&services.order=date.desc.nullslast&limit=20",
        annToken);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    // With !inner the filter on the embedded service also removes the outer row: the item with key
    // A is gone, and just G is left.
    EXPECT_EQ(a.json(), Json::parse(R"([{"key":"G","sequence":"V1 C","services":{"date":"2024-03-09T23:00:00+00:00",)"
                                    R"("worship_leader_id":")" +
                                    annMember.toStdString() + R"("}}])"));

    // Without !inner the row stays and its embed is null.
    const Answer outer = get("/rest/v1/service_items?select=key,services(title)&song_id=eq." + enc(song) +
                                 "&services.worship_leader_id=eq." + enc(annMember) + "&order=key",
                             annToken);
    // Without it the same filter empties the embed alone, so the item of Bob's service stays, with
    // null in place of its service.
    EXPECT_EQ(outer.json(), Json::parse(R"([{"key":"A","services":null},{"key":"G","services":{"title":"Sunday"}}])"));

    // A to-many embed: a service with its items, ordered and limited inside the embed.
    const Answer many = get("/rest/v1/services?select=title,service_items(title)&id=eq." + enc(serviceA) +
                                "&service_items.order=order_index.desc,title.asc&service_items.limit=2",
                            annToken);
    // Song has the index 1 and comes first in descending order. A precedes Welcome, and the limit
    // of 2, which counts inside the embed, cuts Welcome off.
    EXPECT_EQ(many.json(), Json::parse(R"([{"title":"Sunday","service_items":[{"title":"Song"},{"title":"A"}]}])"));
}

TEST_F(WorldTest, MalformedRequestsFailWithPostgrestErrors)
{
    // Two families of codes are expected. Requests that cannot be parsed or resolved get PGRST
    // codes, while an unknown column or a value of the wrong type gets the five-character SQLSTATE
    // of PostgreSQL.
    struct Case
    {
        const char* what;
        QByteArray pathAndQuery;
        int status;
        const char* code;
    } cases[] = {
        {"unknown operator", "/rest/v1/songs?title=equals.x", 400, "PGRST100"},
        {"filter without operator", "/rest/v1/songs?title=x", 400, "PGRST100"},
        {"unclosed embed", "/rest/v1/setlist_songs?select=*,song:songs(*", 400, "PGRST100"},
        {"bad order", "/rest/v1/songs?order=title.up", 400, "PGRST100"},
        {"bad limit", "/rest/v1/songs?limit=ten", 400, "PGRST100"},
        {"bad is", "/rest/v1/songs?bpm=is.zero", 400, "PGRST100"},
        {"unknown column", "/rest/v1/songs?select=titel", 400, "42703"},
        {"unknown filter column", "/rest/v1/songs?titel=eq.x", 400, "42703"},
        {"unknown table", "/rest/v1/song", 404, "PGRST205"},
        {"unknown relation", "/rest/v1/songs?select=*,setlists(*)", 400, "PGRST200"},
        {"filter on a missing embed", "/rest/v1/songs?albums.name=eq.x", 400, "PGRST108"},
        {"JSON path", "/rest/v1/services?select=keynotes->0", 400, "PGRST100"},
        {"wrong value type", "/rest/v1/songs?id=eq.not-a-uuid", 400, "22P02"},
        {"unknown function", "/rest/v1/rpc/get_song_ranks", 404, "PGRST202"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Procedures are called with POST and a body; the other cases are plain reads.
        const bool rpc = c.pathAndQuery.contains("/rpc/");
        const Answer a =
            rpc ? send("POST", c.pathAndQuery, R"({"p_limit":30})", annToken) : get(c.pathAndQuery, annToken);
        expectPostgrestError(a, c.status, c.code);
    }

    // Writes: bodies and missing filters.
    expectPostgrestError(send("POST", "/rest/v1/setlists", "{not json", annToken), 400, "PGRST102");
    // The rows of one batch must have the same keys. These two differ, so the batch is refused as
    // a body error.
    expectPostgrestError(send("POST", "/rest/v1/setlists", R"([{"name":"a"},{"title":"b"}])", annToken), 400,
                         "PGRST102");
    expectPostgrestError(send("POST", "/rest/v1/setlists", R"({"nam":"a"})", annToken), 400, "PGRST204");
    // This table holds no rows here, so the refusal is about the missing filter and not about what
    // would have been changed.
    expectPostgrestError(send("DELETE", "/rest/v1/setlists", {}, annToken), 400, "21000");
    expectPostgrestError(send("PATCH", "/rest/v1/setlists", R"({"name":"x"})", annToken), 400, "21000");
    // The explicit header replaces the JSON type that send() sets for a request with a body, and
    // the same JSON text is then refused for its type.
    const Answer form = send("POST", "/rest/v1/setlists", R"({"name":"a"})", annToken,
                             {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(form.status, 415);
}

// ---- Writing

TEST_F(WorldTest, InsertsReturnTheStoredRowWhenAsked)
{
    // Nullable columns are sent as explicit nulls. user_id has to be Ann's own id, because the
    // policies refuse a setlist made in another user's name.
    const QByteArray body = R"({"name":"Youth Night","description":null,"user_id":")" + ann.toUtf8() +
                            R"(","organization_id":")" + orgA.toUtf8() +
                            R"(","visibility":"private","cover_url":null})";
    // return=representation makes the server send the stored row back, and the Accept value turns
    // the one-row array into an object.
    Answer a = send("POST", "/rest/v1/setlists?select=*", body, annToken,
                    {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    Json row = a.json();
    EXPECT_EQ(row["name"], "Youth Night");
    // The body has no id. Thirty-six characters is the length of a UUID written as text with its
    // hyphens.
    EXPECT_EQ(row["id"].get<std::string>().size(), 36u) << "the database assigns the id";
    EXPECT_TRUE(row["created_at"].is_string());

    // Minimal by default: no body.
    a = send("POST", "/rest/v1/setlists", body, annToken);
    // The same body is accepted a second time and makes a second row; a setlist's name need not be
    // unique.
    EXPECT_EQ(a.status, 201);
    EXPECT_TRUE(a.body.isEmpty());

    // Several rows in one request, with representation of chosen columns.
    a = send("POST", "/rest/v1/notifications?select=title,is_read",
             R"([{"user_id":")" + ann.toUtf8() +
                 R"(","title":"One","body":"b","type":"info","related_id":null,"is_read":false},)"
                 R"({"user_id":")" +
                 ann.toUtf8() + R"(","title":"Two","body":"b","type":"info","related_id":null,"is_read":false}])",
             annToken, {{"Prefer", "return=representation"}});
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    // The select list chooses the returned columns, and the rows come back in the order in which
    // they were sent.
    EXPECT_EQ(a.json(), Json::parse(R"([{"title":"One","is_read":false},{"title":"Two","is_read":false}])"));

    // Updates and deletes by filter; no matching row is no error.
    const std::string id = row["id"];
    // The earlier insert left two setlists with the same name, so the row is addressed by its id.
    a = send("PATCH", "/rest/v1/setlists?id=eq." + QByteArray::fromStdString(id), R"({"name":"Youth Night 2"})",
             annToken, {{"Prefer", "return=representation"}});
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    EXPECT_EQ(a.json()[0]["name"], "Youth Night 2");
    // The first delete removes the row and the second finds none. Both answer 204, so the status
    // alone cannot tell whether anything was deleted.
    EXPECT_EQ(send("DELETE", "/rest/v1/setlists?id=eq." + QByteArray::fromStdString(id), {}, annToken).status, 204);
    EXPECT_EQ(send("DELETE", "/rest/v1/setlists?id=eq." + QByteArray::fromStdString(id), {}, annToken).status, 204);
    // Asked directly in the database: a read through the API could also come back empty because a
    // policy hides the row.
    EXPECT_EQ(
        backend.query(QStringLiteral("select 1 from setlists where id = $1"), {QString::fromStdString(id)}).size(), 0u);
}

// ---- The access rules of the migrations

TEST_F(WorldTest, EveryPublicTableHasRowLevelSecurity)
{
    // The list comes from the catalogue, so a table that a later migration adds is checked without
    // changing this test. On failure the output names the tables.
    const Json open = backend.query(
        QStringLiteral("select tablename from pg_tables where schemaname = 'public' and not rowsecurity"));
    EXPECT_TRUE(open.empty()) << open.dump();
}

// TRUNCATE passes by every row-level policy, so the API roles must not hold it on any table, also
// on one that a later migration adds.
TEST_F(WorldTest, ClientRolesMayNotTruncateAnyTable)
{
    // Made after the migrations have run, this table has just the privileges that new tables get
    // by default.
    backend.exec(QStringLiteral("create table public.added_later (id integer primary key)"));
    // Runs one TRUNCATE under the given role and returns its SQLSTATE, or "allowed" when it went
    // through.
    const auto truncateAs = [&](const QString& role, const QString& table) -> std::string {
        // SET ROLE and TRUNCATE take no bound parameters, so role and table are put into the text.
        backend.exec(QStringLiteral("set role %1").arg(role));
        QString refusal = QStringLiteral("allowed");
        // The error has to be caught here. If it left the lambda, the reset below would be skipped
        // and later statements would still run under the restricted role.
        try {
            backend.exec(QStringLiteral("truncate table public.%1").arg(table));
        } catch (const PgError& error) {
            refusal = error.sqlState;
        }
        backend.exec(QStringLiteral("reset role"));
        return refusal.toStdString();
    };
    // quote_ident makes each name fit for pasting into the statement, also one that needs quotes.
    const Json tables = backend.query(QStringLiteral("select quote_ident(tablename) as name from pg_tables "
                                                     "where schemaname = 'public' order by tablename"));
    // With an empty list the loops below would pass without having checked anything.
    ASSERT_GT(tables.size(), 10u);
    for (const QString& role : {QStringLiteral("anon"), QStringLiteral("authenticated")}) {
        for (const Json& table : tables) {
            const QString name = QString::fromStdString(table["name"].get<std::string>());
            // 42501 is PostgreSQL's code for insufficient privilege. A different error, such as
            // one for a wrong table name, would not count as a refusal.
            EXPECT_EQ(truncateAs(role, name), "42501") << role.toStdString() << " on " << name.toStdString();
        }
    }
    // The two items from the set-up are still there.
    EXPECT_EQ(backend.query(QStringLiteral("select id from service_items")).size(), 2u) << "nothing was emptied";
}

TEST_F(WorldTest, OnlyLibraryAdministratorsChangeTheSharedLibrary)
{
    const QByteArray song = R"({"id":"00000000-0000-0000-0000-0000000000d4","title":"Doxology","artist":"Trad",)"
                            R"("content":"[Verse]","key":"G","status":"approved"})";
    // The same SQLSTATE comes with two statuses: 403 for a signed-in user who lacks the right, and
    // 401 when no user is signed in.
    expectPostgrestError(send("POST", "/rest/v1/songs", song, annToken), 403, "42501");
    expectPostgrestError(send("POST", "/rest/v1/songs", song, {}), 401, "42501");
    EXPECT_EQ(send("POST", "/rest/v1/songs", song, adminToken).status, 201) << "the address matches in any case";

    // Others' updates and deletes find no row to change.
    EXPECT_EQ(
        send("PATCH", "/rest/v1/songs?id=eq.00000000-0000-0000-0000-0000000000d4", R"({"title":"X"})", annToken).status,
        204);
    // A policy hides the row from the delete as from the update before it, so both succeed on zero
    // rows. The stored title below is the proof that nothing changed.
    EXPECT_EQ(send("DELETE", "/rest/v1/songs?id=eq.00000000-0000-0000-0000-0000000000d4", {}, annToken).status, 204);
    EXPECT_EQ(backend.queryOne(QStringLiteral("select title from songs"))["title"], "Doxology");

    // Everybody reads the library, also before signing in.
    EXPECT_EQ(get("/rest/v1/songs?select=title", {}).json().size(), 1u);
    EXPECT_EQ(get("/rest/v1/songs?select=title", carlToken).json().size(), 1u);
}

TEST_F(WorldTest, OnlyTheOwnerChangesASetlistAndPrivateOnesStayPrivate)
{
    // Written directly in the database, which allows rows in Ann's name without her token.
    const QString mine = QString::fromStdString(
        backend.queryOne(QStringLiteral("insert into setlists (name, user_id, organization_id, visibility) values "
                                        "('Mine', $1, $2, 'private') returning id"),
                         {ann, orgA})["id"]);
    const QString shared = QString::fromStdString(
        backend.queryOne(QStringLiteral("insert into setlists (name, user_id, organization_id, visibility) values "
                                        "('Shared', $1, $2, 'public') returning id"),
                         {ann, orgA})["id"]);

    // Bob sees the public one only (the program's or-group), and cannot change it.
    const QByteArray visible = "/rest/v1/setlists?select=name&organization_id=eq." + enc(orgA) + "&or=(user_id.eq." +
                               enc(bob) + ",visibility.eq.public)&order=updated_at.desc.nullslast";
    // The or group itself asks for Bob's own setlists and the public ones. Bob has none of his
    // own, so one name remains.
    EXPECT_EQ(ids(get(visible, bobToken).json(), "name"), "Shared");
    EXPECT_EQ(ids(get("/rest/v1/setlists?select=name&order=name", annToken).json(), "name"), "Mine,Shared");

    const Answer patch = send("PATCH", "/rest/v1/setlists?id=eq." + enc(shared), R"({"name":"Taken"})", bobToken,
                              {{"Prefer", "return=representation"}});
    EXPECT_EQ(patch.status, 200);
    // An update that a policy blocks looks like an update that matched nothing: status 200 and an
    // empty array. The returned rows are what tells a client that nothing changed.
    EXPECT_EQ(patch.json(), Json::array());
    // The answer is not examined here; the query at the end of the test shows that the setlist is
    // still there.
    send("DELETE", "/rest/v1/setlists?id=eq." + enc(shared), {}, bobToken);
    // An insert has no existing row that could be hidden, so the policy refuses it with an error,
    // where an update or delete just finds nothing.
    expectPostgrestError(send("POST", "/rest/v1/setlist_songs",
                              R"({"setlist_id":")" + shared.toUtf8() +
                                  R"(","song_id":"00000000-0000-0000-0000-0000000000a1","order":0})",
                              bobToken),
                         403, "42501");
    // A setlist made in another user's name is refused.
    expectPostgrestError(
        send("POST", "/rest/v1/setlists",
             R"({"name":"Fake","user_id":")" + ann.toUtf8() + R"(","organization_id":")" + orgA.toUtf8() + R"("})",
             bobToken),
        403, "42501");
    // Read directly in the database: both setlists exist and the shared one has kept its name, so
    // neither the update nor the delete got through.
    EXPECT_EQ(ids(backend.query(QStringLiteral("select name from setlists order by name")), "name"), "Mine,Shared");
    Q_UNUSED(mine);
}

TEST_F(WorldTest, AUserOfOneOrganisationSeesNothingOfAnother)
{
    // The tables point to their organisation in different ways: by organization_id, by their own
    // id in organizations, or through the service for items and assignments.
    for (const char* table : {"services", "service_items", "service_assignments", "branches", "organizations"}) {
        const Answer a = get("/rest/v1/" + QByteArray(table) + "?select=*", carlToken);
        ASSERT_EQ(a.status, 200) << table;
        for (const Json& row : a.json()) {
            const std::string org = row.contains("organization_id") ? row["organization_id"].get<std::string>()
                                                                    : row.value("id", std::string());
            // These two tables have no organisation column to compare, so their rows are judged by
            // the service they belong to.
            if (std::string(table) == "service_items" || std::string(table) == "service_assignments")
                EXPECT_NE(row["service_id"], serviceA.toStdString()) << table;
            else
                EXPECT_NE(org, orgA.toStdString()) << table;
        }
    }
    // An exact comparison rather than a search for foreign rows: an empty answer would fail too,
    // so Carl must still see what is his.
    EXPECT_EQ(ids(get("/rest/v1/organization_members?select=id", carlToken).json()), carlMember.toStdString());
    EXPECT_EQ(ids(get("/rest/v1/services?select=id", carlToken).json()), serviceB.toStdString());
    // Not even through an embed from a row it may see.
    EXPECT_EQ(get("/rest/v1/profiles?select=id&id=eq." + enc(ann), carlToken).json(), Json::array());

    // Writing into the other organisation is refused.
    expectPostgrestError(send("POST", "/rest/v1/services",
                              R"({"date":"2024-03-10T07:00:00.000Z","title":"Intrusion","organization_id":")" +
                                  orgA.toUtf8() + R"(","branch_id":null,"is_note":false})",
                              carlToken),
                         403, "42501");
}

TEST_F(WorldTest, WhoMayUseTheProgramDecidesWhoWritesServices)
{
    // The body names the first organisation and the branch that Ann and Bob share, so the two
    // requests differ in nothing but the token.
    const QByteArray service = R"({"date":"2024-03-17T07:00:00.000Z","title":"Planned","worship_leader_id":null,)"
                               R"("end_time":null,"organization_id":")" +
                               orgA.toUtf8() + R"(","branch_id":")" + branchA1.toUtf8() + R"(","is_note":false})";
    // Ann holds the multimedia ministry role (in another letter case); Bob is a plain member.
    EXPECT_EQ(send("POST", "/rest/v1/services", service, annToken).status, 201);
    // Membership in the organisation and in the branch is not enough to write a service.
    expectPostgrestError(send("POST", "/rest/v1/services", service, bobToken), 403, "42501");
    // Bob still reads the organisation's services of his branch.
    EXPECT_EQ(get("/rest/v1/services?select=id&organization_id=eq." + enc(orgA), bobToken).json().size(), 2u);

    // A branch of another organisation is refused even to someone who may write services.
    const QString foreignBranch = backend.createBranch(orgB, QStringLiteral("Elsewhere"));
    // A copy of the accepted body with one id exchanged: the organisation remains Ann's, and the
    // branch now belongs to the other one.
    QByteArray crossed = service;
    crossed.replace(branchA1.toUtf8(), foreignBranch.toUtf8());
    // Any refusal will do; the test does not fix which rule of the database stops the row.
    EXPECT_GE(send("POST", "/rest/v1/services", crossed, annToken).status, 400);

    // The upload right lets a member without the ministry role write too.
    backend.exec(QStringLiteral("update organization_members set can_upload_service = true where id = $1"),
                 {bobMember});
    // Bob's token was issued before the right was granted, so the policy reads the right from the
    // membership row at the time of the request and not from the token.
    EXPECT_EQ(send("POST", "/rest/v1/services", service, bobToken).status, 201);
}

TEST_F(WorldTest, NotificationsGoOnlyToMembersAssignedInTheService)
{
    // Sends a list with one notification, so that the calls below show just who sends, who
    // receives and which service is meant.
    auto notify = [&](const QString& token, const QString& recipient, const QString& service) {
        return send("POST", "/rest/v1/notifications",
                    R"([{"user_id":")" + recipient.toUtf8() +
                        R"(","title":"New Service Assignment","body":"b",)"
                        R"("type":"assignment","related_id":")" +
                        service.toUtf8() + R"(","is_read":false}])",
                    token);
    };
    // This needs both sides: Ann may change the service, and Bob has an assignment in it. The next
    // calls take away one of the two conditions.
    EXPECT_EQ(notify(annToken, bob, serviceA).status, 201) << "Bob is assigned in the service";
    expectPostgrestError(notify(annToken, carl, serviceA), 403, "42501"); // not assigned there
    expectPostgrestError(notify(bobToken, ann, serviceA), 403, "42501");  // Bob may not change the service
    expectPostgrestError(notify(carlToken, bob, serviceA), 403, "42501"); // nor may Carl, of another organisation
    // Service B belongs to another organisation, which would matter for any other recipient.
    EXPECT_EQ(notify(bobToken, bob, serviceB).status, 201) << "a note to oneself needs no service";
    // Only the recipient reads them.
    EXPECT_EQ(get("/rest/v1/notifications?select=title", bobToken).json().size(), 2u);
    // Ann sent one of the two notes and still sees neither: having sent a note gives no right to
    // read it.
    EXPECT_EQ(get("/rest/v1/notifications?select=title", annToken).json().size(), 0u);
}

// ---- The transactional service update

TEST_F(WorldTest, ServiceProgramUpdateIsAllOrNothing)
{
    // The call carries title and date but no keynotes, and an item with the index -1, which has to
    // sort before the one with 0. Both assignments use membership ids.
    const QByteArray call = R"({"p_service_id":")" + serviceA.toUtf8() +
                            R"(","p_service":{"title":"Sunday Renewed","date":"2024-03-09T23:30:00.000Z"},)"
                            R"("p_items":[{"title":"Opening","type":"song","order_index":0,"duration_seconds":300},)"
                            R"({"title":"Ushers","type":"roster","description":"Welcome","order_index":-1}],)"
                            R"("p_assignments":[{"member_id":")" +
                            annMember.toUtf8() +
                            R"(","role_name":"Keys","confirmed":false,"team_name":"Band"},)"
                            R"({"member_id":")" +
                            bobMember.toUtf8() + R"(","role_name":"Drums","confirmed":false,"team_name":"Band"}]})";
    // One row collects the service, its item titles and its roles, so a single comparison after
    // the failed call covers the three tables.
    const Json before = backend.query(
        QStringLiteral(
            "select s.title, s.date, s.keynotes, (select json_agg(i.title order by i.order_index) from service_items i "
            "where i.service_id = s.id) items, (select json_agg(a.role_name) from service_assignments a "
            "where a.service_id = s.id) roles from services s where s.id = $1"),
        {serviceA});

    // The second assignment fails inside the transaction: nothing of the update remains.
    backend.failDatabaseWrites(QStringLiteral("service_assignments"), 1, QStringLiteral("INSERT"));
    // The fault is armed for inserts into the last of the three parts. If the parts were not in
    // one transaction, the new title and items could already be stored by then.
    const Answer failed = send("POST", "/rest/v1/rpc/update_service_program", call, annToken);
    expectPostgrestError(failed, 500, "XX000");
    // The same query as before the call, so any difference means that part of the update was kept.
    EXPECT_EQ(
        backend.query(
            QStringLiteral("select s.title, s.date, s.keynotes, (select json_agg(i.title order by i.order_index) from "
                           "service_items i where i.service_id = s.id) items, (select json_agg(a.role_name) from "
                           "service_assignments a where a.service_id = s.id) roles from services s where s.id = $1"),
            {serviceA}),
        before);

    // Without the fault it replaces row, items and assignments and leaves the keynotes alone.
    const Answer ok = send("POST", "/rest/v1/rpc/update_service_program", call, annToken);
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_EQ(ok.json()["title"], "Sunday Renewed");
    // A field that is missing from p_service keeps its stored value; it is not reset to null.
    EXPECT_EQ(ok.json()["keynotes"], Json::parse(R"([{"id":"k1"}])"));
    // The old items Welcome and Song are gone, so the list is replaced and not merged. Ushers
    // comes first because -1 sorts before 0.
    EXPECT_EQ(
        ids(backend.query(QStringLiteral("select title from service_items where service_id = $1 order by order_index"),
                          {serviceA}),
            "title"),
        "Ushers,Opening");
    // Bob's former role Keys has gone to Ann, and he now has Drums. Had the old row stayed, Keys
    // would appear twice.
    EXPECT_EQ(ids(backend.query(QStringLiteral("select role_name from service_assignments where service_id = $1 "
                                               "order by role_name"),
                                {serviceA}),
                  "role_name"),
              "Drums,Keys");

    // Someone who may not change the service changes nothing.
    expectPostgrestError(send("POST", "/rest/v1/rpc/update_service_program", call, bobToken), 400, "P0001");
    // A member of another organisation cannot be assigned.
    QByteArray foreign = call;
    // Exchanges Bob's membership id for Carl's and leaves the rest of the call as it was, so the
    // foreign member is the one reason for a refusal.
    foreign.replace(bobMember.toUtf8(), carlMember.toUtf8());
    expectPostgrestError(send("POST", "/rest/v1/rpc/update_service_program", foreign, annToken), 403, "42501");
    // Neither attempt left an assignment for Carl behind.
    EXPECT_EQ(
        backend.query(QStringLiteral("select 1 from service_assignments where member_id = $1"), {carlMember}).size(),
        0u);
}

TEST_F(WorldTest, RankedSongProceduresCountUses)
{
    backend.exec(
        QStringLiteral("insert into songs (id, title) values ('00000000-0000-0000-0000-0000000000a1', 'A'), "
                       "('00000000-0000-0000-0000-0000000000b2', 'B'), ('00000000-0000-0000-0000-0000000000c3', 'C')"));
    const QString s1 = QString::fromStdString(
        backend.queryOne(QStringLiteral("insert into setlists (name, user_id, organization_id) values ('x', $1, $2) "
                                        "returning id"),
                         {ann, orgA})["id"]);
    // Songs B and C get one use each from the setlist. Song A is not used anywhere.
    backend.exec(
        QStringLiteral("insert into setlist_songs (setlist_id, song_id) values "
                       "($1, '00000000-0000-0000-0000-0000000000b2'), ($1, '00000000-0000-0000-0000-0000000000c3')"),
        {s1});
    // C gets a second use from the service. The item with local_1234 names no stored song, so it
    // must not appear in a ranking.
    backend.exec(QStringLiteral("insert into service_items (service_id, title, song_id) values ($1, 'x', "
                                "'00000000-0000-0000-0000-0000000000c3'), ($1, 'y', 'local_1234')"),
                 {serviceA});
    // Called without a token: the procedure is open before sign-in.
    const Answer popular = send("POST", "/rest/v1/rpc/get_popular_songs", R"({"p_limit":30})", {});
    ASSERT_EQ(popular.status, 200) << popular.body.toStdString();
    // C leads with two uses, one in the setlist and one in the service, and B follows with one.
    // Song A, with none, is left out of the ranking.
    EXPECT_EQ(ids(popular.json(), "song_id"),
              "00000000-0000-0000-0000-0000000000c3,00000000-0000-0000-0000-0000000000b2");
    const Answer limited = send("POST", "/rest/v1/rpc/get_trending_songs", R"({"p_limit":1})", annToken);
    EXPECT_EQ(ids(limited.json(), "song_id"), "00000000-0000-0000-0000-0000000000b2")
        << "the service is older than 30 days; both setlist entries are new, B sorts first";
}

// ---- Storage

TEST_F(WorldTest, UploadsFollowTheBucketPoliciesAndArePublic)
{
    // The length is the eight bytes of the PNG signature plus the four of "fake".
    const QByteArray png("\x89PNG\r\n\x1a\nfake", 12);
    // Only the file name is encoded, since enc() would also turn the slashes of the path into %2F.
    const QByteArray path = "/storage/v1/object/songs/1710000000000_" + enc(QStringLiteral("cover art.png"));
    // The image type replaces the JSON type that send() sets for a request with a body.
    const QList<QPair<QByteArray, QByteArray>> upsert = {
        {"Content-Type", "image/png"}, {"x-upsert", "true"}, {"cache-control", "max-age=3600"}};

    const Answer refused = send("POST", path, png, annToken, upsert);
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    // Storage repeats the status in its body as text, not as a number.
    EXPECT_EQ(refused.json()["statusCode"], "403");

    const Answer stored = send("POST", path, png, adminToken, upsert);
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    // The key comes back decoded, with a blank in place of the %20 that was sent.
    EXPECT_EQ(stored.json()["Key"], "songs/1710000000000_cover art.png");
    EXPECT_EQ(
        backend.objectMetadata(QStringLiteral("songs"), QStringLiteral("1710000000000_cover art.png"))["cacheControl"],
        "max-age=3600");

    // Overwriting needs x-upsert.
    const Answer duplicate = send("POST", path, png, adminToken, {{"Content-Type", "image/png"}});
    // The same administrator sends the same path, so the conflict comes from the object that is
    // already there and not from a missing right.
    EXPECT_EQ(duplicate.status, 409);
    // The new content differs from the first upload, so the download below can show which of the
    // two is stored.
    EXPECT_EQ(send("POST", path, "new", adminToken, upsert).status, 200);

    // The public address needs no key.
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl::fromEncoded(
        backend.baseUrl().toEncoded() + "/storage/v1/object/public/songs/1710000000000_cover%20art.png?t=1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    // The request is made directly on the network manager, because send() would add the
    // Authorization header even without the key. The query behind the path does not get in the
    // way.
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), "new");
    // The caching rule given at the upload is handed to whoever downloads the object.
    EXPECT_EQ(reply->rawHeader("Cache-Control"), "max-age=3600");
    reply->deleteLater();

    // Paths that could leave the bucket are refused.
    EXPECT_EQ(send("POST", "/storage/v1/object/songs/..%2F..%2Fescape.png", png, adminToken, upsert).status, 400);
    // An unknown bucket is reported as not found, unlike a path that is refused with 400.
    EXPECT_EQ(send("POST", "/storage/v1/object/nobucket/a.png", png, adminToken, upsert).status, 404);
}

// ---- Realtime

// j[a][b]... or null where a key is missing.
Json at(const Json& j, std::initializer_list<const char*> path)
{
    // Walks along by pointer, so the nested objects are not copied; just the value found at the
    // end is.
    const Json* cur = &j;
    for (const char* key : path) {
        // The const operator[] must not be used with a missing key, so each step is checked first.
        // This lets a predicate run over messages of any shape. A key that holds null gives the
        // same result as an absent one.
        if (!cur->is_object() || !cur->contains(key))
            return nullptr;
        cur = &(*cur)[key];
    }
    return *cur;
}

// A small subscriber that keeps what it receives. The socket's signal fills messages, and
// waitFor() searches that list, so it makes no difference whether a message came before or after
// the wait began.
class RealtimeClient
{
public:
    // Returns when the socket is connected or after ten seconds. A fatal assertion cannot be used
    // in a constructor, so the result is stored for the test to assert.
    explicit RealtimeClient(const BackendDouble& backend)
    {
        // Connected before the socket is opened, so that no early message is lost.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { messages.append(Json::parse(text.toStdString())); });
        QUrl url = backend.baseUrl();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/realtime/v1/websocket"));
        // The key travels in the query of the address, not in a header as with the REST calls.
        url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(backend.publishableKey()));
        socket.open(url);
        connected = QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }

    void send(const Json& message) { socket.sendTextMessage(QString::fromStdString(message.dump())); }

    // The first message (from the start) that satisfies the predicate; null after the time-out.
    Json waitFor(const std::function<bool(const Json&)>& match, int ms = 5000)
    {
        // Stays null if no message matches, so the result also tells of a time-out and the return
        // value of qWaitFor is not needed.
        Json found;
        (void)QTest::qWaitFor(
            [&] {
                // The search starts at the first message each time and removes nothing. Asking
                // twice with the same predicate gives the same message, which is why requests on
                // one socket carry different refs.
                for (const Json& m : messages)
                    if (match(m)) {
                        found = m;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }

    QWebSocket socket;
    // Messages stay here in the order of arrival, so a test can also count them.
    QList<Json> messages;
    bool connected = false;
};

TEST_F(WorldTest, RealtimeDeliversMemberChangesToSubscribersWhoMaySeeThem)
{
    RealtimeClient annClient(backend);
    RealtimeClient carlClient(backend);
    // Nothing sent later would be answered on a socket that did not connect, so the test stops
    // here in that case.
    ASSERT_TRUE(annClient.connected && carlClient.connected);

    annClient.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "1"}});
    EXPECT_FALSE(
        annClient.waitFor([](const Json& m) {
                     // The reply is matched by the ref of the request, since other messages may
                     // arrive in between.
                     return at(m, {"ref"}) == "1" && at(m, {"payload", "status"}) == "ok";
                 })
            .is_null());

    const std::string filter = "organization_id=eq." + orgA.toStdString();
    // Both users join under the same topic with the same filter and differ only in the token. What
    // they then receive can therefore differ only because of their rights.
    auto join = [&](RealtimeClient& client, const QString& token) {
        client.send(Json{
            {"topic", "realtime:members_" + orgA.toStdString()},
            {"event", "phx_join"},
            {"payload",
             {{"config",
               {{"broadcast", {{"ack", false}, {"self", false}}},
                {"presence", {{"key", ""}}},
                {"postgres_changes",
                 Json::array({Json{
                     {"event", "*"}, {"schema", "public"}, {"table", "organization_members"}, {"filter", filter}}})},
                {"private", false}}},
              {"access_token", token.toStdString()}}},
            {"ref", "2"},
            {"join_ref", "2"}});
        return client.waitFor([](const Json& m) { return at(m, {"ref"}) == "2"; });
    };
    const Json reply = join(annClient, annToken);
    ASSERT_EQ(reply["payload"]["status"], "ok") << reply.dump();
    // The reply lists the accepted subscriptions in its response. The id given there is the one
    // that later changes refer to.
    const Json binding = reply["payload"]["response"]["postgres_changes"][0];
    EXPECT_EQ(binding["filter"], filter);
    EXPECT_EQ(binding["table"], "organization_members");
    EXPECT_TRUE(binding["id"].is_number_integer());
    // Carl's join succeeds although he may not see these rows: rights are applied to the single
    // change and not to the subscription.
    ASSERT_EQ(join(carlClient, carlToken)["payload"]["status"], "ok");

    // A change in another organisation passes the filter by; one in Ann's reaches her.
    const QString dave = backend.createUser(QStringLiteral("dave@example.org"), QStringLiteral("pw"));
    // This membership comes before the one in Ann's organisation. If the filter let it through, it
    // would be the first change that the wait below finds.
    backend.addMember(dave, orgB, {});
    const QString daveMember = backend.addMember(dave, orgA, {branchA2, QStringLiteral("member"), {}, false});
    auto isChange = [](const Json& m) { return at(m, {"event"}) == "postgres_changes"; };
    const Json change = annClient.waitFor(isChange);
    ASSERT_FALSE(change.is_null());
    EXPECT_EQ(change["payload"]["data"]["type"], "INSERT");
    // The first change that Ann received is the second one made.
    EXPECT_EQ(change["payload"]["data"]["record"]["id"], daveMember.toStdString());
    // The ids tie the change to the subscription that asked for it, so a client with several can
    // tell them apart.
    EXPECT_EQ(change["payload"]["ids"], Json::array({binding["id"]}));
    // Exactly one change: the row in the other organisation was not delivered.
    EXPECT_EQ(std::count_if(annClient.messages.begin(), annClient.messages.end(), isChange), 1);

    // Carl subscribed to the same channel but may not see Ann's organisation.
    backend.exec(QStringLiteral("delete from organization_members where id = $1"), {daveMember});
    const Json removal = annClient.waitFor([](const Json& m) {
        return at(m, {"payload", "data", "type"}) == "DELETE";
    });
    // A deletion reports the id of the old row and nothing else, so a subscriber has to know the
    // remaining columns from before.
    EXPECT_EQ(removal["payload"]["data"]["old_record"], (Json{{"id", daveMember.toStdString()}}));
    // Ann has already received the later DELETE, so the INSERT has had its time and a short wait
    // is enough. The predicate must find nothing here, which leaves the result null.
    EXPECT_TRUE(carlClient
                    .waitFor(
                        [&](const Json& m) {
                            return isChange(m) && at(m, {"payload", "data", "type"}) == "INSERT";
                        },
                        200)
                    .is_null());

    // Unknown tables are refused at join time.
    annClient.send(Json{{"topic", "realtime:x"},
                        {"event", "phx_join"},
                        {"payload",
                         {{"config",
                           {{"postgres_changes",
                             Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "no_such_table"}}})}}}}},
                        {"ref", "3"}});
    // The join is answered under its own ref with the status error, so the client learns of the
    // refusal and need not wait for a time-out.
    EXPECT_EQ(at(annClient.waitFor([](const Json& m) { return at(m, {"ref"}) == "3"; }), {"payload", "status"}),
              "error");
}

// ---- Faults

TEST_F(BackendDoubleTest, InjectedFaultsHitTheNextMatchingRequests)
{
    // Arms one failure for requests whose path matches the text. The first matching request uses
    // it up.
    backend.failNextRequests(1, QStringLiteral("/rest/v1/songs"));
    expectPostgrestError(get("/rest/v1/songs"), 500, "XX000");
    EXPECT_EQ(get("/rest/v1/songs").status, 200) << "only the next request";

    // Here the text is a part of the path, and the status is chosen. The answer takes the form of
    // the auth service, not that of PostgREST.
    backend.failNextRequests(1, QStringLiteral("token"), 503);
    // No user exists in this test, so a real attempt would be refused for its credentials; the 503
    // shows that the fault comes first.
    const Answer auth = send("POST", "/auth/v1/token?grant_type=password", R"({"email":"a@b.c","password":"x"})");
    EXPECT_EQ(auth.status, 503);
    EXPECT_EQ(auth.json()["error_code"], "unexpected_failure");

    // Two drops are armed for one request, so that a repeated attempt by the network manager would
    // fail as well.
    backend.dropNextConnections(2, QStringLiteral("/rest/v1/albums"));
    const Answer dropped = get("/rest/v1/albums");
    // No response arrived, so there is no HTTP status, and the network error is the one sign of
    // what happened.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);

    backend.delayNextRequests(300, 1, QStringLiteral("/rest/v1/artists"));
    QElapsedTimer clock;
    // Started after the delay has been armed and just before the request, so the measured time
    // covers the whole round trip.
    clock.start();
    // A delayed request is still answered normally, which sets it apart from the two other faults.
    EXPECT_EQ(get("/rest/v1/artists").status, 200);
    EXPECT_GE(clock.elapsed(), 300);

    const QList<BackendDouble::LoggedRequest> log = backend.requests();
    // last() on an empty list is undefined, so the log is asserted to have entries first.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last().path, QStringLiteral("/rest/v1/artists"));
    // The log keeps header names in lower case, so a test looks them up that way.
    EXPECT_EQ(log.last().headers.value("apikey"), backend.publishableKey().toLatin1());
}

} // namespace
