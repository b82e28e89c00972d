// REST, procedures and storage through BackendClient against a fake server that records the exact
// requests: the wire format of filters, embeds, orderings and writes, the encoding of hostile
// values, the headers, and how failures reach the caller.
#include "core/backend_test_env.h"

#include <QUrl>

#include <functional>
#include <optional>
#include <tuple>

using namespace orbek;
using namespace orbek::test;

namespace {

// ---- A reader of the query string the way PostgREST reads it, so the tests check what the
// ---- server would understand, not only what the client wrote.

// Query parameters decoded as the server decodes them ("+" is a space there).
QList<std::pair<QString, QString>> decodeQuery(const QByteArray& target)
{
    // The pairs keep the order and the repeats of the query string, because a range filter sends
    // the same key twice, as in date=gte... and date=lte.... A map would drop one of them and
    // could hide a value that had leaked into a second parameter.
    QList<std::pair<QString, QString>> out;
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return out;
    // Splitting happens on the raw bytes, before any decoding. An ampersand inside a value arrives
    // as %26 and stays in its part; decoding first would cut "&select=secret" into a parameter of
    // its own.
    for (QByteArray part : target.mid(q + 1).split('&')) {
        // The plus signs must become spaces before the percent-decoding. "1%2B1" has no raw plus
        // and decodes to "1+1", while the other order would turn that decoded plus into a space.
        part.replace('+', ' ');
        // The first equals sign ends the key, so later ones belong to the value: "title=eq.a=b"
        // gives "title" and "eq.a=b".
        const qsizetype eq = part.indexOf('=');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(part.left(eq))),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(eq + 1)))});
    }
    return out;
}

// Decodes the whole query on each call and returns the first value of the key. For a key that
// occurs more than once, read the pairs of decodeQuery instead.
QString param(const QByteArray& target, const QString& key)
{
    for (const auto& [k, v] : decodeQuery(target))
        if (k == key)
            return v;
    // A visible marker keeps an absent parameter apart from one that is present with empty text,
    // and it shows up in the failure message of a comparison.
    return QStringLiteral("<missing>");
}

// One value of a list or a logic group: "quoted with \ escapes" or bare up to "," or ")".
std::optional<QString> readValue(const QString& text, qsizetype& i)
{
    // Reads from position i and moves i along. After a success i stands on the "," or ")" behind
    // the value, or at the end of the text when neither follows; the callers treat that end as an
    // unclosed list. After nullopt the position has no use.
    QString value;
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value: "a\"b" reads as a"b. A backslash with nothing behind it is a parse failure.
            if (text[i] == '\\' && ++i >= text.size())
                return std::nullopt;
            value.append(text[i]);
        }
        if (i >= text.size())
            return std::nullopt;
        ++i; // closing quote, which must end the element
        // Only a separator may follow the closing quote. Text such as "a"b means that an inner
        // quote was left unescaped, and it must fail here instead of being read as a shorter
        // value.
        if (i < text.size() && text[i] != ',' && text[i] != ')')
            return std::nullopt;
        return value;
    }
    // A bare value has no escapes and ends at the first separator, so the unquoted text a,b) would
    // come back as just "a". An empty bare value is accepted.
    while (i < text.size() && text[i] != ',' && text[i] != ')')
        value.append(text[i++]);
    return value;
}

// "(a,"b,c")" -> [a, b,c]; nullopt when it does not parse as exactly one list.
std::optional<QStringList> parseList(const QString& text)
{
    if (!text.startsWith('('))
        return std::nullopt;
    QStringList out;
    // Position 1 is just behind the opening parenthesis. "()" gives a list with one empty value,
    // not an empty list, because readValue accepts empty text before the ")".
    qsizetype i = 1;
    while (true) {
        auto value = readValue(text, i);
        if (!value || i >= text.size())
            return std::nullopt;
        out << *value;
        // The list must end exactly where the text ends. In "(a,b)c" the parenthesis is at index 4
        // while the size is 6, so the result is nullopt; this catches a value whose own ")" closed
        // the list early.
        if (text[i] == ')')
            return i + 1 == text.size() ? std::optional(out) : std::nullopt;
        ++i;
    }
}

// "(col.op.value,...)" -> [(col, op, value)].
struct Term
{
    QString column, op, value;
    // The member-wise comparison lets a test compare whole lists of terms in one EXPECT_EQ.
    bool operator==(const Term&) const = default;
};
// Each round takes one term: it looks for the leftmost ".op." behind at least one character of
// column name, then hands the rest to readValue. In (user_id.eq."x",b.is.null) the first round
// yields user_id, eq and x and leaves i on the comma.
std::optional<QList<Term>> parseOrGroup(const QString& text)
{
    if (!text.startsWith('('))
        return std::nullopt;
    QList<Term> out;
    qsizetype i = 1;
    // The dots on both sides are part of the match, so "gt" cannot match inside ".gte." and the
    // order of this list does not matter. "col.not.is.null" gives not.is, since ".not.is." starts
    // further left than ".is.".
    static const QStringList ops{"eq", "neq", "gt", "gte", "lt", "lte", "is", "not.is"};
    while (true) {
        // column path, then operator, then the value
        QString head;
        Term term;
        bool found = false;
        // The position is the outer loop so that the leftmost operator wins, whichever list entry
        // it is. Operator-like text inside a quoted value lies further right and is consumed by
        // readValue before the next search begins.
        for (qsizetype j = i; j < text.size(); ++j) {
            for (const QString& op : ops) {
                if (text.mid(j).startsWith('.' + op + '.') && j > i) {
                    term.column = text.mid(i, j - i);
                    term.op = op;
                    // The two extra characters are the dots around the operator: with ".eq." the
                    // value starts four characters behind the column.
                    i = j + op.size() + 2;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            return std::nullopt;
        auto value = readValue(text, i);
        if (!value || i >= text.size())
            return std::nullopt;
        term.value = *value;
        out << term;
        if (text[i] == ')')
            return i + 1 == text.size() ? std::optional(out) : std::nullopt;
        ++i;
    }
}

// Every test gets a fresh environment and client. The server's handler forwards to answer, so a
// test describes the backend by assigning that one function, before or between its requests.
class BackendClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = env.makeClient();
        // The function is looked up when a request arrives, not copied here, so replacing it takes
        // effect with the next request. While it is empty, requests get 200 and an empty array.
        env.server.setHandler(
            [this](const HttpRequest& request) { return answer ? answer(request) : HttpResponse::json(200, "[]"); });
    }

    // Needs at least one recorded request, because constLast() on an empty list is undefined.
    // Tests that clear the record therefore assert its size first.
    const HttpRequest& lastRequest() const { return env.server.requests().constLast(); }

    // Declared before client so that the client, which is built from it, is destroyed first.
    BackendEnv env;
    std::unique_ptr<BackendClient> client;
    std::function<HttpResponse(const HttpRequest&)> answer;
};

} // namespace

TEST_F(BackendClientTest, HostileFilterValuesReachTheServerAsValues)
{
    // Values that carry meaning somewhere in the syntax: separators and parentheses of lists,
    // quotes and backslashes of quoted values, the "*" wildcard, characters of URLs, text that
    // looks like further conditions, and text that already looks percent-encoded. The empty text
    // and the blanks check that nothing is trimmed or dropped.
    const QStringList hostile{
        "a,b)",
        R"("x")",
        "*",
        R"(back\slash)",
        "&select=secret",
        "1+1",
        "100%",
        "päivä ✓",
        "  spaced  ",
        ")",
        R"(",)",
        "",
        "user_id.eq.x,visibility.eq.public",
        "%22",
        "#frag",
    };
    for (const QString& value : hostile) {
        SCOPED_TRACE(value.toStdString());
        // Clearing for each value makes the count of one below, and lastRequest(), speak about
        // this value alone.
        env.server.clearRequests();
        // The same value goes through three forms with different quoting: a plain filter, an
        // element of a list, and a term inside an or group.
        await(client->from("songs")
                  .select("id")
                  .eq("title", value)
                  .in("key", QStringList{value, "G"})
                  .or_({Condition::eq("user_id", value), Condition::eq("visibility", "public")})
                  .execute());
        ASSERT_EQ(env.server.requests().size(), 1);
        const QByteArray target = lastRequest().target();
        // Exactly the parameters the client meant: no value leaked into a parameter of its own.
        const auto params = decodeQuery(target);
        // The parameters select, title, key and or make four. An unencoded "&select=secret" would
        // raise the count. The assertion also guards the index access that follows.
        ASSERT_EQ(params.size(), 4) << target.toStdString();
        EXPECT_EQ(params[0].first, "select");
        // A plain eq filter takes everything behind "eq." as the value, so quotes around it would
        // become part of the compared text.
        EXPECT_EQ(param(target, "title"), "eq." + value);
        const QString in = param(target, "key");
        ASSERT_TRUE(in.startsWith("in."));
        // The three characters of "in." are cut off before the list is parsed. Finding "G" as the
        // second element shows that the value neither split nor swallowed its neighbour.
        EXPECT_EQ(parseList(in.mid(3)), (QStringList{value, "G"})) << in.toStdString();
        EXPECT_EQ(parseOrGroup(param(target, "or")),
                  (QList<Term>{{"user_id", "eq", value}, {"visibility", "eq", "public"}}));
    }
}

TEST_F(BackendClientTest, RequestLinesForTheQueriesTheRepositoriesMake)
{
    struct Case
    {
        const char* name;
        std::function<QFuture<Json>(BackendClient&)> call;
        QByteArray method;
        QByteArray target;
    };
    // The targets are compared as bytes, so they fix the order of the parameters, the removal of
    // blanks from select lists and the defaults: an empty select() becomes "*", and an order
    // without a direction becomes desc.nullslast.
    const QList<Case> cases{
        {"embedded relation, ascending order",
         [](BackendClient& c) {
             return c.from("setlist_songs")
                 .select("*, song:songs(*)")
                 .eq("setlist_id", "s-1")
                 .order("order", true)
                 .execute();
         },
         "GET", "/rest/v1/setlist_songs?select=*,song:songs(*)&setlist_id=eq.s-1&order=order.asc.nullslast"},
        {"order without a direction is descending",
         [](BackendClient& c) {
             return c.from("service_items").select().eq("service_id", 42).order("order_index").execute();
         },
         "GET", "/rest/v1/service_items?select=*&service_id=eq.42&order=order_index.desc.nullslast"},
        {"inner embed, filter and order on the embedded table, limit",
         [](BackendClient& c) {
             // The fourth argument of order() turns the ordering into a parameter of its own,
             // services.order, which sorts the embedded rows. The limit has no such prefix and
             // applies to the outer items.
             return c.from("service_items")
                 .select("key, sequence, services!inner(date, worship_leader_id)")
                 .eq("song_id", "song-1")
                 .eq("services.worship_leader_id", "m-1")
                 .order("date", false, false, "services")
                 .limit(20)
                 .execute();
         },
         "GET",
         "/rest/v1/service_items?select=key,sequence,services!inner(date,worship_leader_id)&song_id=eq.song-1"
         "&services.worship_leader_id=eq.m-1&services.order=date.desc.nullslast&limit=20"},
        {"range, list, null and two orders",
         [](BackendClient& c) {
             // Both bounds use the key date and go out as two parameters. The two order calls
             // share one parameter in the order of the calls, so the title decides between equal
             // dates.
             return c.from("services")
                 .select()
                 .gte("date", "2025-03-03T00:00:00.000")
                 .lte("date", "2025-06-01T00:00:00.000")
                 .in("organization_id", QStringList{"o-1", "o-2"})
                 .isNull("branch_id")
                 .order("date")
                 .order("title", true, true)
                 .execute();
         },
         "GET",
         "/rest/v1/services?select=*&date=gte.2025-03-03T00:00:00.000&date=lte.2025-06-01T00:00:00.000"
         "&organization_id=in.(%22o-1%22,%22o-2%22)&branch_id=is.null&order=date.desc.nullslast,title.asc.nullsfirst"},
        {"or group and not null",
         [](BackendClient& c) {
             // Values inside or=(...) are quoted, while the plain filter organization_id=eq.o-1 is
             // not: only the group has separators that a value could imitate.
             return c.from("setlists")
                 .select()
                 .eq("organization_id", "o-1")
                 .or_({Condition::eq("user_id", "u-1"), Condition::eq("visibility", "public")})
                 .notNull("assigned_to")
                 .execute();
         },
         "GET",
         "/rest/v1/setlists?select=*&organization_id=eq.o-1&or=(user_id.eq.%22u-1%22,visibility.eq.%22public%22)"
         "&assigned_to=not.is.null"},
        {"order by a column of a to-one embed",
         [](BackendClient& c) {
             // order=services(date) sorts the service items themselves by a column of their
             // service, unlike services.order, which sorts inside the embed.
             return c.from("service_items")
                 .select("key, services!inner(date)")
                 .orderByRelated("services", "date")
                 .execute();
         },
         "GET", "/rest/v1/service_items?select=key,services!inner(date)&order=services(date).desc.nullslast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.server.clearRequests();
        EXPECT_TRUE(await(c.call(*client)).is_array());
        ASSERT_EQ(env.server.requests().size(), 1);
        EXPECT_EQ(lastRequest().method, c.method);
        EXPECT_EQ(lastRequest().target(), c.target);
        EXPECT_EQ(lastRequest().header("accept"), "application/json");
        // Signed out: the key is both the project's identifier and the bearer.
        EXPECT_EQ(lastRequest().header("apikey"), kTestKey);
        EXPECT_EQ(lastRequest().header("authorization"), QByteArray("Bearer ") + kTestKey);
    }
}

TEST_F(BackendClientTest, WritesSendTheirBodiesAndPreferences)
{
    // The answers depend on the method and the Prefer header, so a write sent with the wrong
    // preference also gets an answer of another shape, and the checks on its result fail as well.
    answer = [](const HttpRequest& request) {
        if (request.method == "POST" && request.header("prefer") == "return=representation")
            return HttpResponse::json(201, R"({"id":"a-9","name":"Hymns","artist_id":null})");
        if (request.method == "PATCH" && request.header("prefer") == "return=representation")
            return HttpResponse::json(200, R"([{"id":"s,1","title":"changed"}])");
        if (request.method == "DELETE" && request.header("prefer") == "return=representation")
            return HttpResponse::json(200, R"([{"setlist_id":"l-1"}])");
        return request.method == "POST" ? HttpResponse::json(201, {}) : HttpResponse::empty(204);
    };

    // The bodies are compared as exact text, which relies on Json keeping its keys in insertion
    // order: name stays before artist_id. The null is sent as null, not left out.
    Json album = Json::object({{"name", "Hymns"}, {"artist_id", nullptr}});
    const Json created = await(client->from("albums").insert(album).select().single());
    EXPECT_EQ(created["id"], "a-9");
    EXPECT_EQ(lastRequest().method, "POST");
    EXPECT_EQ(lastRequest().target(), "/rest/v1/albums?select=*");
    EXPECT_EQ(lastRequest().body, R"({"name":"Hymns","artist_id":null})");
    EXPECT_EQ(lastRequest().header("content-type"), "application/json");
    EXPECT_EQ(lastRequest().header("prefer"), "return=representation");
    // single() asks for one object instead of an array, which is why the created row can be
    // indexed by key directly.
    EXPECT_EQ(lastRequest().header("accept"), "application/vnd.pgrst.object+json");

    Json rows = Json::array(
        {Json::object({{"user_id", "u-1"}, {"title", "T"}}), Json::object({{"user_id", "u-2"}, {"title", "T"}})});
    // Without select() an insert asks for no rows back, and the call yields null. The array goes
    // out as one request carrying both rows.
    EXPECT_TRUE(await(client->from("notifications").insert(rows).execute()).is_null());
    EXPECT_EQ(lastRequest().target(), "/rest/v1/notifications");
    EXPECT_EQ(lastRequest().body, R"([{"user_id":"u-1","title":"T"},{"user_id":"u-2","title":"T"}])");
    EXPECT_EQ(lastRequest().header("prefer"), "return=minimal");

    // Updates and deletes ask for the changed rows: the only sign of a row the access rules refused.
    EXPECT_EQ(
        await(client->from("songs").update(Json::object({{"title", "Ö \"quoted\""}})).eq("id", "s,1").execute()).size(),
        1u);
    EXPECT_EQ(lastRequest().method, "PATCH");
    EXPECT_EQ(lastRequest().target(), "/rest/v1/songs?id=eq.s,1");
    // Non-ASCII text travels as UTF-8 bytes, so the body is decoded before the comparison; the
    // inner quotes are escaped as JSON demands.
    EXPECT_EQ(QString::fromUtf8(lastRequest().body), R"({"title":"Ö \"quoted\""})");
    EXPECT_EQ(lastRequest().header("prefer"), "return=representation");

    // On a delete, select() picks the columns of the rows that come back. What is deleted is
    // decided by the two eq filters.
    await(client->from("setlist_songs")
              .remove()
              .select("setlist_id")
              .eq("setlist_id", "l-1")
              .eq("song_id", "s-2")
              .execute());
    EXPECT_EQ(lastRequest().method, "DELETE");
    EXPECT_EQ(lastRequest().target(), "/rest/v1/setlist_songs?select=setlist_id&setlist_id=eq.l-1&song_id=eq.s-2");
    EXPECT_EQ(lastRequest().header("prefer"), "return=representation");
    EXPECT_TRUE(lastRequest().body.isEmpty());
}

TEST_F(BackendClientTest, AnUpdateOrDeleteThatReachesNoRowFails)
{
    // What the backend answers when a policy hides the row, and when the answer leaves out the rows.
    const QList<std::tuple<const char*, HttpResponse, BackendError::Kind>> answers{
        {"no row", HttpResponse::json(200, "[]"), BackendError::Kind::NothingChanged},
        {"no body", HttpResponse::empty(204), BackendError::Kind::InvalidResponse},
    };
    for (const auto& [name, response, kind] : answers) {
        SCOPED_TRACE(name);
        // The init-capture gives the handler its own copy of the response, so it does not refer to
        // the loop's binding.
        answer = [response = response](const HttpRequest&) { return response; };

        const BackendError update =
            awaitError(client->from("setlists").update(Json::object({{"name", "x"}})).eq("id", "l-1").execute());
        EXPECT_EQ(update.kind(), kind) << update.toString().toStdString();
        // maybeSingle() turns zero rows into null on a read, but on a delete zero rows is still a
        // failure.
        const BackendError remove = awaitError(client->from("setlists").remove().eq("id", "l-1").maybeSingle());
        EXPECT_EQ(remove.kind(), kind) << remove.toString().toStdString();
        if (kind == BackendError::Kind::NothingChanged) {
            EXPECT_EQ(update.message(), "Nothing was changed: the record no longer exists or you may not change it.");
            EXPECT_EQ(remove.message(), "Nothing was deleted: the record no longer exists or you may not delete it.");
            EXPECT_EQ(update.details(), "PATCH on setlists reached no row");
        }
    }
}

TEST_F(BackendClientTest, MistakesInARequestAreRefusedBeforeSending)
{
    // The entries break rules on names, on quotes and parentheses in select, on filters for
    // updates and deletes, on having exactly one verb, and on the shape of a body. The chains run
    // on to execute() after the mistake, so the builder has to keep it until then.
    const QList<std::pair<const char*, std::function<QFuture<Json>(BackendClient&)>>> cases{
        {"table name", [](BackendClient& c) { return c.from("songs;drop").select().execute(); }},
        {"table path", [](BackendClient& c) { return c.from("../auth/v1/admin").select().execute(); }},
        {"column with a space",
         [](BackendClient& c) { return c.from("songs").select().eq("title desc", 1).execute(); }},
        {"column with an operator",
         [](BackendClient& c) { return c.from("songs").select().eq("id=eq.1&x", 1).execute(); }},
        {"select with a quote", [](BackendClient& c) { return c.from("songs").select("id,\"x\"").execute(); }},
        {"unbalanced select", [](BackendClient& c) { return c.from("songs").select("*,song:songs(*").execute(); }},
        {"order column path", [](BackendClient& c) { return c.from("songs").select().order("a.b").execute(); }},
        {"or group column",
         [](BackendClient& c) { return c.from("songs").select().or_({Condition::eq("a),b.eq.(", "x")}).execute(); }},
        {"empty or group", [](BackendClient& c) { return c.from("songs").select().or_({}).execute(); }},
        {"update of every row",
         [](BackendClient& c) {
             return c.from("songs").update(Json::object({{"title", "x"}})).execute();
         }},
        {"delete of every row", [](BackendClient& c) { return c.from("songs").remove().execute(); }},
        {"insert of a scalar", [](BackendClient& c) { return c.from("songs").insert(Json(5)).execute(); }},
        {"two verbs",
         [](BackendClient& c) {
             return c.from("songs").insert(Json::object({{"a", 1}})).remove().eq("id", 1).execute();
         }},
        {"no verb", [](BackendClient& c) { return c.from("songs").eq("id", 1).execute(); }},
        {"negative limit", [](BackendClient& c) { return c.from("songs").select().limit(-1).execute(); }},
        {"procedure name", [](BackendClient& c) { return c.rpc("get_songs/../x"); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        // The error must come through the future. An exception thrown by a builder call would
        // escape before awaitError() is entered, and the test would fail.
        const BackendError error = awaitError(call(*client));
        EXPECT_EQ(error.kind(), BackendError::Kind::InvalidRequest);
    }
    const BackendError upload = awaitError(client->upload("songs", "covers/../../secrets", "x"));
    EXPECT_EQ(upload.kind(), BackendError::Kind::InvalidRequest);
    EXPECT_EQ(awaitError(client->upload("songs/x", "a.jpg", "x")).kind(), BackendError::Kind::InvalidRequest);
    // The record is not cleared in between, so this one check covers the calls above. The server
    // would have answered them with 200, so the errors were raised by the client.
    EXPECT_TRUE(env.server.requests().isEmpty());
}

TEST_F(BackendClientTest, SingleRowsAndTheirAbsence)
{
    // The handler refers to this variable, so assigning a new text changes the next answer without
    // a new handler.
    QByteArray rows = "[]";
    answer = [&](const HttpRequest& request) {
        // This branch separates the two calls: single() sends this Accept value and gets the 406,
        // while maybeSingle() asks for a plain array and judges the number of rows itself.
        if (request.header("accept") == "application/vnd.pgrst.object+json")
            return HttpResponse::json(406, R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,)"
                                           R"("message":"JSON object requested, multiple (or no) rows returned"})");
        return HttpResponse::json(200, rows);
    };
    EXPECT_TRUE(await(client->from("services").select().eq("id", 1).maybeSingle()).is_null());
    rows = R"([{"id":1,"title":"Sunday"}])";
    EXPECT_EQ(await(client->from("services").select().eq("id", 1).maybeSingle())["title"], "Sunday");
    rows = R"([{"id":1},{"id":2}])";
    // The server answered 200 with two rows, so here the client sets PGRST116 itself, the code the
    // backend uses for the same situation.
    EXPECT_EQ(awaitError(client->from("services").select().maybeSingle()).code(), "PGRST116");

    const BackendError none = awaitError(client->from("services").select().eq("id", 3).single());
    EXPECT_EQ(none.kind(), BackendError::Kind::Api);
    EXPECT_EQ(none.status(), 406);
    EXPECT_EQ(none.code(), "PGRST116");
    EXPECT_EQ(none.message(), "JSON object requested, multiple (or no) rows returned");
    EXPECT_EQ(none.details(), "The result contains 0 rows");
}

TEST_F(BackendClientTest, FailuresCarryTheBackendsOwnText)
{
    // The table name selects the kind of failure: error bodies with codes, an HTML page, cut-off
    // JSON, a closed connection and a late answer.
    answer = [](const HttpRequest& request) {
        const QByteArray path = request.path;
        if (path == "/rest/v1/refused")
            return HttpResponse::json(
                400,
                R"({"code":"42703","details":null,"hint":"Perhaps you meant \"title\".","message":"column songs.titel does not exist"})");
        if (path == "/rest/v1/policy")
            return HttpResponse::json(
                403,
                R"({"code":"42501","details":null,"hint":null,"message":"new row violates row-level security policy for table \"songs\""})");
        if (path == "/rest/v1/broken")
            return HttpResponse::text(502, "<html>Bad gateway</html>", "text/html");
        if (path == "/rest/v1/garbage")
            return HttpResponse::json(200, "[{\"id\":");
        if (path == "/rest/v1/dropped")
            return HttpResponse::dropped();
        if (path == "/rest/v1/slow") {
            HttpResponse late = HttpResponse::json(200, "[]");
            // Ten times the 300 ms time-out set further down, so the time-out clearly comes first.
            late.delayMs = 3000;
            return late;
        }
        return HttpResponse::json(200, "[]");
    };

    BackendError error = awaitError(client->from("refused").select().execute());
    EXPECT_EQ(error.kind(), BackendError::Kind::Api);
    EXPECT_EQ(error.status(), 400);
    EXPECT_EQ(error.code(), "42703");
    EXPECT_EQ(error.message(), "column songs.titel does not exist");
    EXPECT_STREQ(error.what(), "column songs.titel does not exist");
    EXPECT_EQ(error.hint(), "Perhaps you meant \"title\".");

    error = awaitError(client->from("policy").insert(Json::object({{"id", "x"}})).execute());
    EXPECT_EQ(error.status(), 403);
    EXPECT_EQ(error.message(), "new row violates row-level security policy for table \"songs\"");

    error = awaitError(client->from("broken").select().execute());
    EXPECT_EQ(error.kind(), BackendError::Kind::Api);
    EXPECT_EQ(error.status(), 502);
    // An HTML page has no message field to pass on. The status survives, and the test asks only
    // that the caller gets some text.
    EXPECT_FALSE(error.message().isEmpty());

    // Status 200 with JSON that ends early counts as an invalid response, not as an API error; a
    // connection closed without an answer counts as a network error.
    EXPECT_EQ(awaitError(client->from("garbage").select().execute()).kind(), BackendError::Kind::InvalidResponse);
    EXPECT_EQ(awaitError(client->from("dropped").select().execute()).kind(), BackendError::Kind::Network);

    // Set after the earlier failures have been read; it stays in force for the rest of the test.
    client->setTransferTimeout(300);
    error = awaitError(client->from("slow").select().execute());
    EXPECT_EQ(error.kind(), BackendError::Kind::Network);
    EXPECT_EQ(error.message(), "The backend did not answer in time");

    // A continuation attached with a context receives the typed error.
    QObject context;
    // The optional tells a handler that has not run yet from one that ran with an empty code.
    std::optional<QString> seen;
    // The handler must return a Json, the value type of the future. It runs through the event loop
    // of the context's thread, so the test has to wait for it.
    client->from("refused").select().execute().onFailed(&context, [&](const BackendError& e) {
        seen = e.code();
        return Json();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, 5000));
    EXPECT_EQ(*seen, "42703");
}

TEST_F(BackendClientTest, ARefusedConnectionIsANetworkError)
{
    // Changing the address after the client was made works because the client takes it from the
    // settings when it sends. Status 0 then says that there was no HTTP response.
    env.prefs.setString(BackendSettings::kUrlKey, "http://127.0.0.1:1");
    const BackendError error = awaitError(client->from("songs").select().execute());
    EXPECT_EQ(error.kind(), BackendError::Kind::Network);
    EXPECT_EQ(error.status(), 0);
}

TEST_F(BackendClientTest, ProceduresAndStorage)
{
    answer = [](const HttpRequest& request) {
        if (request.path == "/rest/v1/rpc/get_popular_songs")
            return HttpResponse::json(200, R"([{"song_id":"s-2","uses":9},{"song_id":"s-1","uses":4}])");
        if (request.path == "/rest/v1/rpc/get_trending_songs")
            return HttpResponse::json(
                404,
                R"({"code":"PGRST202","details":"Searched for the function public.get_trending_songs","hint":null,"message":"Could not find the function public.get_trending_songs(p_limit) in the schema cache"})");
        if (request.path.startsWith("/storage/v1/object/songs/"))
            return HttpResponse::json(200, R"({"Key":"songs/1700000000000_Amazing Grace.jpg","Id":"c1"})");
        if (request.path.startsWith("/storage/v1/object/albums/"))
            return HttpResponse::json(
                400,
                R"({"statusCode":"413","error":"Payload too large","message":"The object exceeded the maximum allowed size"})");
        // A path that matches none of the branches gets a 404, so a wrong address cannot pass as a
        // success.
        return HttpResponse::json(404, "{}");
    };

    const Json popular = await(client->rpc("get_popular_songs", Json::object({{"p_limit", 30}})));
    EXPECT_EQ(popular.size(), 2u);
    EXPECT_EQ(popular[0]["song_id"], "s-2");
    EXPECT_EQ(lastRequest().method, "POST");
    EXPECT_EQ(lastRequest().target(), "/rest/v1/rpc/get_popular_songs");
    EXPECT_EQ(lastRequest().body, R"({"p_limit":30})");
    const BackendError missing = awaitError(client->rpc("get_trending_songs", Json::object({{"p_limit", 30}})));
    EXPECT_EQ(missing.code(), "PGRST202");

    // The length is given because the data contains zero bytes; without it the array would stop at
    // the first one, after 8 of the 16 bytes.
    const QByteArray image("\x89PNG\r\n\x1a\n\0\0binary", 16);
    const QUrl url = await(client->upload("songs", "1700000000000_Amazing Grace.jpg", image));
    EXPECT_EQ(lastRequest().method, "POST");
    EXPECT_EQ(lastRequest().target(), "/storage/v1/object/songs/1700000000000_Amazing%20Grace.jpg");
    EXPECT_EQ(lastRequest().header("x-upsert"), "true");
    EXPECT_EQ(lastRequest().header("cache-control"), "max-age=3600");
    // The type follows the file name, not the content: the bytes start like a PNG, yet .jpg gives
    // image/jpeg.
    EXPECT_EQ(lastRequest().header("content-type"), "image/jpeg");
    EXPECT_EQ(lastRequest().header("authorization"), QByteArray("Bearer ") + kTestKey);
    EXPECT_EQ(lastRequest().body, image);
    // The result is the public address, with "public" in front of the bucket, not the address that
    // was posted to. FullyEncoded keeps the blank as %20.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              env.server.baseUrl() + "/storage/v1/object/public/songs/1700000000000_Amazing%20Grace.jpg");
    EXPECT_EQ(url, client->publicObjectUrl("songs", "1700000000000_Amazing Grace.jpg"));

    // A name that would break out of its segment stays inside it.
    await(client->upload("songs", "covers/a?b#c&d.png", "x"));
    // The slash stays a path separator, while "?", "#" and "&" are encoded; a raw "?" or "#" would
    // end the path.
    EXPECT_EQ(lastRequest().target(), "/storage/v1/object/songs/covers/a%3Fb%23c%26d.png");
    EXPECT_EQ(lastRequest().header("content-type"), "image/png");

    // The body says 413 while the HTTP status is 400. The caller gets the Storage kind and the
    // message from the body.
    const BackendError tooBig = awaitError(client->upload("albums", "cover.jpg", image));
    EXPECT_EQ(tooBig.kind(), BackendError::Kind::Storage);
    EXPECT_EQ(tooBig.message(), "The object exceeded the maximum allowed size");
}
