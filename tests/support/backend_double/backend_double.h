#pragma once

// A local stand-in for the hosted backend (a Supabase project) that the program's backend client
// talks to over loopback in the tests. It speaks the real wire protocols the client uses:
//   POST /auth/v1/token?grant_type=password|refresh_token, POST /auth/v1/logout, GET /auth/v1/user
//   /rest/v1/<table> and /rest/v1/rpc/<function> in PostgREST's syntax
//   /storage/v1/object/<bucket>/<path> (upload, download) and /storage/v1/object/public/...
//   /realtime/v1/websocket (Phoenix channels with postgres_changes)
// Every request runs as parameterised SQL on its own database of a real PostgreSQL (see
// PgHarness) loaded with the project's migrations, as the signed-in user, so the row-level policies
// of the migrations decide what each user may do. Syntax it does not know fails the request with the
// REST layer's error shape. Faults can be injected into the next requests.
//
// Usage:
//   BackendDouble backend;
//   ASSERT_TRUE(backend.start(&error)) << error;
//   const QString ann = backend.createUser("ann@example.org", "secret");
//   client.configure(backend.baseUrl(), backend.publishableKey());

#include "common/json_read.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

namespace orbek::test {

class AuthEndpoint;
class HttpConnection;
class LoopbackHttpServer;
class PgConnection;
class RealtimeEndpoint;
class RestApi;
class SchemaCatalog;
class StorageEndpoint;
struct HttpRequest;
struct HttpResponse;

class BackendDouble : public QObject
{
    Q_OBJECT
public:
    explicit BackendDouble(QObject* parent = nullptr);
    ~BackendDouble() override;

    // Starts PostgreSQL if needed, makes a fresh database from the migrations and listens on a free
    // loopback port. False with a reason on failure.
    bool start(QString* error = nullptr);

    QUrl baseUrl() const; // http://127.0.0.1:<port>
    QString publishableKey() const;
    QString databaseName() const { return m_database; }

    // ---- accounts
    struct UserOptions
    {
        QString fullName;               // stored as user metadata "full_name" when not empty
        bool confirmed = true;          // an unconfirmed address cannot sign in
        Json metadata = Json::object(); // further user metadata
    };
    // A user who signs in with that e-mail and password; returns the user id. Its profile row is made
    // by the migrations' sign-up trigger.
    QString createUser(const QString& email, const QString& password);
    QString createUser(const QString& email, const QString& password, const UserOptions& options);
    // A fresh session of the user, as the password grant answers it ({"access_token", ...}).
    Json signIn(const QString& userId);
    QString accessTokenFor(const QString& userId);
    // Lifetime of access tokens issued from now on (default 3600 s).
    void setAccessTokenLifetime(int seconds);
    // Authentication errors as {"error","error_description"} instead of {"code","error_code","msg"}.
    void setLegacyAuthErrors(bool legacy);
    // Ends every session of the user (their refresh tokens stop working).
    void revokeSessions(const QString& userId);

    // ---- data, as the database owner (no row-level policy applies)
    // Rows of a query as JSON objects; parameters $1.. as text, a null QString as SQL NULL. Throws
    // std::runtime_error on a database error.
    Json query(const QString& sql, const QStringList& params = {});
    Json queryOne(const QString& sql, const QStringList& params = {}); // first row or null
    void exec(const QString& sql, const QStringList& params = {});

    QString createOrganization(const QString& name, const QString& ownerId);
    QString createBranch(const QString& organizationId, const QString& name);
    struct Membership
    {
        QString branchId; // empty: the organisation as a whole
        QString role = QStringLiteral("member");
        QStringList ministryRoles;
        bool canUploadService = false;
    };
    // A row of organization_members; returns its id.
    QString addMember(const QString& userId, const QString& organizationId, const Membership& membership);
    // Puts the address on the library administrators' list.
    void addLibraryAdmin(const QString& email);

    // ---- storage
    void putObject(const QString& bucket, const QString& name, const QByteArray& bytes,
                   const QString& mimeType = QStringLiteral("application/octet-stream"));
    std::optional<QByteArray> objectBytes(const QString& bucket, const QString& name) const;
    Json objectMetadata(const QString& bucket, const QString& name) const; // null when absent

    // ---- faults, for the next requests whose path and query contain pathContains (any when empty)
    // Answers with that status and an error body, without touching the database.
    void failNextRequests(int count = 1, const QString& pathContains = {}, int status = 500);
    // Closes the connection without an answer. Qt's network stack retries a request once when a
    // reused connection closes before any answer: use count 2 to make the client see the failure.
    void dropNextConnections(int count = 1, const QString& pathContains = {});
    // Answers normally after that many milliseconds.
    void delayNextRequests(int milliseconds, int count = 1, const QString& pathContains = {});
    // Makes the database fail inside the next requests' transactions when they write the table: the
    // row after afterRows rows of that operation ("INSERT", "UPDATE", "DELETE", empty for any) raises
    // an internal error and the whole request rolls back. Counts the requests it made fail.
    void failDatabaseWrites(const QString& table, int afterRows = 0, const QString& op = {}, int count = 1);
    void clearFaults();

    // ---- what the client sent
    struct LoggedRequest
    {
        QString method;
        QString path; // percent-decoded
        QByteArray rawQuery;
        QList<QPair<QString, QString>> query;  // decoded, in order
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        int status = 0; // 0 while unanswered or when dropped
    };
    QList<LoggedRequest> requests() const { return m_log; }
    void clearRequests() { m_log.clear(); }

    int realtimeClients() const;
    // Delivers pending row changes to realtime subscribers now (they are also delivered as soon as
    // the database reports them).
    void deliverRealtimeChanges();

signals:
    void requestFinished(const QString& method, const QString& path, int status);

private:
    struct HttpFault
    {
        enum class Kind
        {
            Fail,
            Drop,
            Delay
        } kind;
        int remaining;
        QString pathContains;
        int status = 500;
        int delayMs = 0;
    };
    struct ArmedDbFault
    {
        QString table;
        QString op;
        int afterRows;
        int remaining;
    };

    void onRequest(HttpConnection* connection, const HttpRequest& request, int logIndex);
    HttpResponse dispatch(const HttpRequest& request);
    void finish(HttpConnection* connection, const HttpResponse& response, int logIndex);

    std::unique_ptr<QTemporaryDir> m_storageDir;
    QString m_database;
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<PgConnection> m_api;
    std::unique_ptr<SchemaCatalog> m_catalog;
    std::unique_ptr<AuthEndpoint> m_auth;
    std::unique_ptr<RestApi> m_rest;
    std::unique_ptr<StorageEndpoint> m_storage;
    RealtimeEndpoint* m_realtime = nullptr;
    LoopbackHttpServer* m_http = nullptr;
    QString m_key;
    QList<HttpFault> m_httpFaults;
    QList<ArmedDbFault> m_dbFaults;
    QList<LoggedRequest> m_log;
};

} // namespace orbek::test
