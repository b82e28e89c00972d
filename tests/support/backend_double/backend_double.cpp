#include "support/backend_double/backend_double.h"

#include "support/backend_double/auth_endpoint.h"
#include "support/backend_double/pg_connection.h"
#include "support/backend_double/realtime_endpoint.h"
#include "support/backend_double/rest_api.h"
#include "support/backend_double/schema_catalog.h"
#include "support/backend_double/storage_endpoint.h"
#include "support/loopback_http_server.h"
#include "support/pg_harness.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

namespace orbek::test {

namespace {

// A null QString becomes SQL NULL, while an empty one stays an empty string, so tests must pass
// QString() when they mean NULL.
PgParams toParams(const QStringList& params)
{
    PgParams out;
    out.reserve(params.size());
    for (const QString& p : params) {
        if (p.isNull())
            out.push_back(std::nullopt);
        else
            out.push_back(p.toUtf8());
    }
    return out;
}

QString randomKeyTail()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    QString out;
    // The array is 64 bytes with its terminating NUL; subtracting 1 leaves 63 characters, and
    // bounded() excludes its upper limit, so the index runs from 0 to 62.
    for (int i = 0; i < 31; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

QByteArray jsonText(const Json& j)
{
    return QByteArray::fromStdString(j.dump());
}

// Each service has its own error shape, and clients parse them differently, so the body follows
// the path prefix. Storage carries the status as a string ("500"), auth as a number; other paths
// get the REST shape.
HttpResponse injectedFailure(const QString& path, int status)
{
    Json j = Json::object();
    if (path.startsWith(QLatin1String("/auth/"))) {
        j["code"] = status;
        j["error_code"] = "unexpected_failure";
        j["msg"] = "injected fault";
    } else if (path.startsWith(QLatin1String("/storage/"))) {
        j["statusCode"] = QString::number(status).toStdString();
        j["error"] = "internal";
        j["message"] = "injected fault";
    } else {
        j["code"] = "XX000";
        j["details"] = nullptr;
        j["hint"] = nullptr;
        j["message"] = "injected fault";
    }
    return HttpResponse::json(status, jsonText(j));
}

} // namespace

BackendDouble::BackendDouble(QObject* parent) : QObject(parent) {}

// The order matters. Connections close first so that no request reaches a part already gone. The
// realtime endpoint is a child of this object, but ~QObject would delete it only after the members
// it was given references to, hence the explicit delete. The database goes last because Postgres
// refuses to drop one that still has sessions.
BackendDouble::~BackendDouble()
{
    if (m_http)
        m_http->closeConnections();
    delete m_realtime;
    m_realtime = nullptr;
    m_storage.reset();
    m_rest.reset();
    m_auth.reset();
    m_api.reset();
    m_admin.reset();
    // Empty when start() was never called or could not create the database.
    if (!m_database.isEmpty())
        PgHarness::shared().dropDatabase(m_database);
}

// On failure returns false, with the reason in error if that isn't null. Whatever was built by
// then stays in place for the destructor to release.
bool BackendDouble::start(QString* error)
{
    QString reason;
    PgHarness& pg = PgHarness::shared();
    m_database = pg.createDatabase(&reason);
    if (m_database.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    try {
        m_admin = std::make_unique<PgConnection>(pg.conninfo(m_database));
        // Keeps notices, such as those from "if exists" statements, out of the test output.
        m_admin->exec(QStringLiteral("set client_min_messages = warning"));
        // Client requests for rows and objects run on this second connection, kept apart from
        // m_admin, which the fixtures and the auth endpoint use.
        m_api = std::make_unique<PgConnection>(pg.conninfo(m_database, QStringLiteral("authenticator")));
        m_catalog = std::make_unique<SchemaCatalog>();
        m_catalog->load(*m_admin);
    } catch (const PgError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    m_storageDir = std::make_unique<QTemporaryDir>();
    m_key = QStringLiteral("sb_publishable_") + randomKeyTail();

    // Must exist before the auth endpoint, whose issuer is baseUrl() and so contains the port.
    m_http = new LoopbackHttpServer(this);
    m_http->setRecording(false); // the double keeps its own log
    if (!m_http->isListening()) {
        if (error)
            *error = QStringLiteral("cannot listen on loopback");
        return false;
    }
    m_auth = std::make_unique<AuthEndpoint>(*m_admin, baseUrl().toString() + QStringLiteral("/auth/v1"));
    m_rest = std::make_unique<RestApi>(*m_api, *m_catalog);
    m_storage = std::make_unique<StorageEndpoint>(*m_api, *m_admin, m_storageDir->path());
    try {
        // Comes after the other parts because it takes references to the API connection, the
        // catalog and the auth endpoint. It is also given a conninfo, and a PgError from it is
        // reported like the ones above.
        m_realtime = new RealtimeEndpoint(*m_api, pg.conninfo(m_database), *m_catalog, *m_auth, m_key, this);
    } catch (const PgError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    // Installed once all endpoints exist, since the handlers use them without null checks.
    m_http->setAsyncHandler([this](HttpConnection* connection, const HttpRequest& request) {
        LoggedRequest entry;
        entry.method = QString::fromLatin1(request.method);
        entry.path = QUrl::fromPercentEncoding(request.path);
        entry.rawQuery = request.query;
        for (const QByteArray& pair : request.query.split('&')) {
            if (pair.isEmpty())
                continue;
            // Splits at the first "=" only, so "id=eq.a=b" gives the value "eq.a=b"; a pair
            // without one is logged with an empty value.
            const qsizetype eq = pair.indexOf('=');
            QByteArray k = eq < 0 ? pair : pair.left(eq);
            QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
            // Plus signs turn into spaces before percent-decoding. The other way round, an encoded
            // plus would be lost: "a%2Bb+c" must read "a+b c".
            k.replace('+', ' ');
            v.replace('+', ' ');
            entry.query.append({QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v)});
        }
        for (const auto& h : request.headers)
            entry.headers.insert(h.first, h.second);
        entry.body = request.body;
        m_log.append(entry);
        // The entry's position is passed on instead of a reference, as later appends can move the
        // log's storage.
        onRequest(connection, request, int(m_log.size()) - 1);
    });
    m_http->setUpgradeHandler(
        [this](QTcpSocket* socket, const HttpRequest& request) { return m_realtime->takeSocket(socket, request); });
    return true;
}

// Before start() there is no server and the port is 0.
QUrl BackendDouble::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_http ? m_http->port() : 0));
}

QString BackendDouble::publishableKey() const
{
    return m_key;
}

// Faults are tried in the order they were armed, and the first match alone decides: each kind
// returns, so one request uses up one fault at most.
void BackendDouble::onRequest(HttpConnection* connection, const HttpRequest& request, int logIndex)
{
    // The text is matched both raw and decoded, so "my file" and "my%20file" both find a request
    // for "my%20file". The query belongs to it, so a fault can target a single filter.
    const QString target = QString::fromLatin1(request.path) + QLatin1Char('?') + QString::fromLatin1(request.query);
    const QString decodedTarget = QUrl::fromPercentEncoding(target.toLatin1());
    for (int i = 0; i < m_httpFaults.size(); ++i) {
        HttpFault& fault = m_httpFaults[i];
        if (!fault.pathContains.isEmpty() && !target.contains(fault.pathContains) &&
            !decodedTarget.contains(fault.pathContains))
            continue;
        // Copied because removeAt() below invalidates the reference.
        const HttpFault armed = fault;
        // A count of 2 goes to 1 and stays armed, then to 0 and is removed. A count of 0 or less
        // still fires once.
        if (--fault.remaining <= 0)
            m_httpFaults.removeAt(i);
        switch (armed.kind) {
        case HttpFault::Kind::Fail:
            // The request never reaches dispatch(), so it has no effect on the database.
            finish(connection, injectedFailure(QUrl::fromPercentEncoding(request.path), armed.status), logIndex);
            return;
        case HttpFault::Kind::Drop:
            // No response is sent, so listeners are told status 0.
            emit requestFinished(m_log[logIndex].method, m_log[logIndex].path, 0);
            connection->drop();
            return;
        case HttpFault::Kind::Delay:
            // Dispatch itself is delayed, so the request sees the state at the end of the wait.
            // The request is captured by value because the reference won't last that long. With
            // the connection as context, the timer doesn't fire once the connection is destroyed,
            // and the request is then never carried out.
            QTimer::singleShot(armed.delayMs, connection, [this, connection, request, logIndex] {
                finish(connection, dispatch(request), logIndex);
            });
            return;
        }
    }
    finish(connection, dispatch(request), logIndex);
}

// The status is logged before the response goes out, so whoever sees the response finds it in the
// log. The index is checked each time because the log may have become shorter since it was taken.
void BackendDouble::finish(HttpConnection* connection, const HttpResponse& response, int logIndex)
{
    if (logIndex < m_log.size())
        m_log[logIndex].status = response.status;
    connection->respond(response);
    if (logIndex < m_log.size())
        emit requestFinished(m_log[logIndex].method, m_log[logIndex].path, response.status);
}

// Order of checks: public downloads, then the API key, then auth routes, then the bearer token for
// REST and storage. Auth comes before the token check because signing in needs no token, and the
// auth endpoint reads the header itself where it must.
HttpResponse BackendDouble::dispatch(const HttpRequest& request)
{
    const QString path = QUrl::fromPercentEncoding(request.path);
    // Storage gets the undecoded path, so an encoded slash in an object name isn't mistaken for a
    // separator.
    const QString rawPath = QString::fromLatin1(request.path);

    // Public objects are plain downloads without a key.
    if (rawPath.startsWith(QLatin1String("/storage/v1/object/public/")) &&
        (request.method == "GET" || request.method == "HEAD"))
        return m_storage->publicObject(rawPath.mid(12));

    // The header wins; the query parameter is read only when the header is absent or empty.
    QByteArray key = request.header("apikey");
    if (key.isEmpty())
        key = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("apikey")).toLatin1();
    if (key.isEmpty())
        return HttpResponse::json(
            401,
            R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
    if (QString::fromLatin1(key) != m_key)
        return HttpResponse::json(
            401,
            R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");

    // 9 is the length of "/auth/v1/", so "/auth/v1/token" is handled as "token". The same cut fits
    // "/rest/v1/", while "/storage/v1/" takes 12.
    if (path.startsWith(QLatin1String("/auth/v1/")))
        return m_auth->handle(request, path.mid(9));

    const bool rest = path.startsWith(QLatin1String("/rest/v1/"));
    const bool storage = path.startsWith(QLatin1String("/storage/v1/"));
    if (!rest && !storage)
        return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");

    // Stays at its defaults when there is no Authorization header or when it repeats the
    // publishable key, as clients send it while signed out.
    Caller caller;
    const QByteArray authorization = request.header("authorization");
    if (!authorization.isEmpty()) {
        if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
            return HttpResponse::json(
                401, R"({"code":"PGRST301","details":null,"hint":null,"message":"Invalid Authorization header"})");
        const QByteArray token = authorization.mid(7).trimmed();
        if (QString::fromLatin1(token) != m_key) {
            const AuthEndpoint::TokenState state = m_auth->verify(token, &caller);
            if (state != AuthEndpoint::TokenState::Valid) {
                // Both texts are fixed and free of quotes, so they can be pasted into the JSON
                // without escaping.
                const QByteArray message =
                    state == AuthEndpoint::TokenState::Expired ? "JWT expired" : "JWSError JWSInvalidSignature";
                if (storage)
                    return HttpResponse::json(401, R"({"statusCode":"401","error":"Unauthorized","message":")" +
                                                       message + R"("})");
                return HttpResponse::json(401, R"({"code":"PGRST301","details":null,"hint":null,"message":")" +
                                                   message + R"("})");
            }
        }
    }

    std::optional<DbFault> fault;
    // Only the oldest fault is offered. A later one waits until that one is used up, even if it
    // names another table.
    if (!m_dbFaults.isEmpty())
        fault = DbFault{m_dbFaults.first().table, m_dbFaults.first().op, m_dbFaults.first().afterRows};
    bool hit = false;
    const HttpResponse response = rest ? m_rest->handle(request, path.mid(9), caller, fault, &hit)
                                       : m_storage->handle(request, rawPath.mid(12), caller, fault, &hit);
    // Counts down only when the endpoint reports a hit, so requests the fault didn't apply to
    // don't consume it.
    if (hit && !m_dbFaults.isEmpty() && --m_dbFaults.first().remaining <= 0)
        m_dbFaults.removeFirst();
    return response;
}

QString BackendDouble::createUser(const QString& email, const QString& password)
{
    return createUser(email, password, UserOptions{});
}

// A non-empty fullName overrides a "full_name" in the metadata, and metadata that isn't an object
// is replaced by an empty one.
QString BackendDouble::createUser(const QString& email, const QString& password, const UserOptions& options)
{
    Json metadata = options.metadata.is_object() ? options.metadata : Json::object();
    if (!options.fullName.isEmpty())
        metadata["full_name"] = options.fullName.toStdString();
    // The bcrypt cost of 4 is the lowest allowed and keeps user creation fast. Without
    // confirmation the timestamp stays null, which the password grant answers with
    // email_not_confirmed.
    const PgResult row = m_admin->exec(
        QStringLiteral("insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data) "
                       "values ($1, extensions.crypt($2, extensions.gen_salt('bf', 4)), "
                       "case when $3::boolean then now() end, $4::jsonb) returning id"),
        {email.toUtf8(), password.toUtf8(), options.confirmed ? QByteArray("true") : QByteArray("false"),
         jsonText(metadata)});
    return row.text(0, 0);
}

Json BackendDouble::signIn(const QString& userId)
{
    return m_auth->openSession(userId);
}

// Opens a new session on every call, so two tokens for one user belong to two sessions.
QString BackendDouble::accessTokenFor(const QString& userId)
{
    return QString::fromStdString(signIn(userId)["access_token"].get<std::string>());
}

// Affects tokens issued from now on; those already out carry their own expiry.
void BackendDouble::setAccessTokenLifetime(int seconds)
{
    m_auth->setAccessTokenLifetime(seconds);
}

void BackendDouble::setLegacyAuthErrors(bool legacy)
{
    m_auth->setLegacyErrors(legacy);
}

// Refresh stops at once, but REST and storage go on accepting the user's access tokens until they
// expire, because dispatch() checks nothing beyond verify().
void BackendDouble::revokeSessions(const QString& userId)
{
    m_auth->revokeSessions(userId);
}

// The SQL is wrapped in a CTE, so it must be a single statement without a closing semicolon, and
// an insert, update or delete needs a returning clause. No rows gives an empty array, since
// json_agg alone would yield null.
Json BackendDouble::query(const QString& sql, const QStringList& params)
{
    const PgResult result = m_admin->exec(
        QStringLiteral("with _q as (%1) select coalesce(json_agg(_q), '[]'::json)::text from _q").arg(sql),
        toParams(params));
    return Json::parse(result.bytes(0, 0).toStdString());
}

// Null when there are no rows; rows after the first are ignored.
Json BackendDouble::queryOne(const QString& sql, const QStringList& params)
{
    const Json rows = query(sql, params);
    return rows.empty() ? Json(nullptr) : rows.at(0);
}

// Runs the SQL unwrapped, so it suits statements that query() can't hold, such as DDL.
void BackendDouble::exec(const QString& sql, const QStringList& params)
{
    m_admin->exec(sql, toParams(params));
}

QString BackendDouble::createOrganization(const QString& name, const QString& ownerId)
{
    return m_admin
        ->exec(QStringLiteral("insert into public.organizations (name, owner_id, status) values ($1, $2::uuid, "
                              "'active') returning id"),
               {name.toUtf8(), ownerId.toUtf8()})
        .text(0, 0);
}

QString BackendDouble::createBranch(const QString& organizationId, const QString& name)
{
    return m_admin
        ->exec(QStringLiteral("insert into public.branches (organization_id, name) values ($1::uuid, $2) returning id"),
               {organizationId.toUtf8(), name.toUtf8()})
        .text(0, 0);
}

// Roles travel as a JSON array that SQL unpacks, which avoids quoting a Postgres array literal. An
// empty branchId becomes null, as an empty string can't be cast to uuid.
QString BackendDouble::addMember(const QString& userId, const QString& organizationId, const Membership& membership)
{
    Json roles = Json::array();
    for (const QString& r : membership.ministryRoles)
        roles.push_back(r.toStdString());
    return m_admin
        ->exec(QStringLiteral("insert into public.organization_members "
                              "(user_id, organization_id, branch_id, role, ministry_roles, can_upload_service) "
                              "values ($1::uuid, $2::uuid, nullif($3, '')::uuid, $4, "
                              "array(select jsonb_array_elements_text($5::jsonb)), $6::boolean) returning id"),
               {userId.toUtf8(), organizationId.toUtf8(), membership.branchId.toUtf8(), membership.role.toUtf8(),
                jsonText(roles), membership.canUploadService ? QByteArray("true") : QByteArray("false")})
        .text(0, 0);
}

// Adding the same address twice, in whatever case, is harmless: it is stored in lower case and a
// conflict is ignored.
void BackendDouble::addLibraryAdmin(const QString& email)
{
    m_admin->exec(QStringLiteral("insert into public.library_admins (email) values (lower($1)) on conflict do nothing"),
                  {email.toUtf8()});
}

void BackendDouble::putObject(const QString& bucket, const QString& name, const QByteArray& bytes,
                              const QString& mimeType)
{
    m_storage->putObject(bucket, name, bytes, mimeType);
}

std::optional<QByteArray> BackendDouble::objectBytes(const QString& bucket, const QString& name) const
{
    return m_storage->objectBytes(bucket, name);
}

Json BackendDouble::objectMetadata(const QString& bucket, const QString& name) const
{
    return m_storage->objectMetadata(bucket, name);
}

// An empty pathContains matches every request. With count 2 and "/rest/v1/", two such requests
// fail and the third is served; requests to other paths in between don't count.
void BackendDouble::failNextRequests(int count, const QString& pathContains, int status)
{
    m_httpFaults.append({HttpFault::Kind::Fail, count, pathContains, status, 0});
}

void BackendDouble::dropNextConnections(int count, const QString& pathContains)
{
    m_httpFaults.append({HttpFault::Kind::Drop, count, pathContains, 0, 0});
}

void BackendDouble::delayNextRequests(int milliseconds, int count, const QString& pathContains)
{
    m_httpFaults.append({HttpFault::Kind::Delay, count, pathContains, 0, milliseconds});
}

// The operation is stored in upper case, so tests may write it either way. The count is of faults
// that struck, not of requests made.
void BackendDouble::failDatabaseWrites(const QString& table, int afterRows, const QString& op, int count)
{
    m_dbFaults.append({table, op.toUpper(), afterRows, count});
}

// A request already waiting in a delay is still answered when its timer fires.
void BackendDouble::clearFaults()
{
    m_httpFaults.clear();
    m_dbFaults.clear();
}

int BackendDouble::realtimeClients() const
{
    return m_realtime ? m_realtime->clientCount() : 0;
}

void BackendDouble::deliverRealtimeChanges()
{
    if (m_realtime)
        m_realtime->deliverChanges();
}

} // namespace orbek::test
