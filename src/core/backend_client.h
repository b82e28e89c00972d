#pragma once

#include "common/json_read.h"
#include "core/auth_session.h"
#include "core/backend_error.h"
#include "core/query_builder.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orbek {

class BackendSettings;
class SessionStore;

// The process-wide client of the hosted backend (a Supabase project): authentication, REST tables
// and procedures, storage. Every call is asynchronous and answers through a QFuture that fails with
// a BackendError; attach continuations with a context object (future.then(this, ...)). Tokens and
// keys never reach a log line.
class BackendClient : public QObject
{
    Q_OBJECT

public:
    enum class AuthEvent
    {
        SignedIn,
        SignedOut,
        TokenRefreshed,
    };
    Q_ENUM(AuthEvent)

    // The access token is renewed this long before it runs out.
    static constexpr qint64 kRefreshMarginSeconds = 60;
    // After a failed renewal that did not end the session (no network), the next try waits this long.
    static constexpr int kRefreshRetryMs = 30000;
    static constexpr int kDefaultTransferTimeoutMs = 30000;

    // A null manager makes the client use its own.
    BackendClient(BackendSettings& settings, SessionStore& store, QNetworkAccessManager* network = nullptr,
                  QObject* parent = nullptr);
    ~BackendClient() override;

    // Built on first use with the installation's settings and the keychain store. SupabaseConfig::init
    // restores its session; use it only after that.
    static BackendClient& instance();

    BackendSettings& settings() const { return m_settings; }

    // ---- Authentication
    // Reads the stored session without a request; an expired one is renewed on first use. A session
    // stored for another backend address, or unreadable, is ignored.
    QFuture<void> restoreSession();
    std::optional<AuthSession> currentSession() const { return m_session; }
    std::optional<AuthUser> currentUser() const;

    // POST /auth/v1/token?grant_type=password. On success the session is the current one and stored
    // before the future completes. A refusal fails with Kind::Auth and the service's own message.
    QFuture<AuthResponse> signInWithPassword(const QString& email, const QString& password);
    // Forgets the session here (memory and store) first, then revokes it at the service. A revocation
    // that fails for another reason than an already ended session fails the future; the session is
    // gone from this computer either way.
    QFuture<void> signOut();
    // Renews the access token now; concurrent callers share one request.
    QFuture<AuthSession> refreshSession();

    // ---- REST
    QueryBuilder from(const QString& table);
    // POST /rest/v1/rpc/<name>; the answer's JSON (null when empty).
    QFuture<Json> rpc(const QString& name, const Json& args = Json::object());

    // ---- Storage
    // POST /storage/v1/object/<bucket>/<path>, cached for cacheSeconds; the object's public address. A
    // content type left empty is guessed from the path. With overwrite false (x-upsert: false) an
    // existing object of that name fails the upload instead of being replaced.
    QFuture<QUrl> upload(const QString& bucket, const QString& objectPath, const QByteArray& bytes,
                         const QString& contentType = {}, int cacheSeconds = 3600, bool overwrite = true);
    QUrl publicObjectUrl(const QString& bucket, const QString& objectPath) const;

    // The bearer the next request carries: the access token when signed in, else the publishable key.
    // For the realtime channel's join; never log it.
    QString bearerToken() const;

    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
    // For tests: the clock that decides when a token is due for renewal.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Internal request pipeline, shared with QueryBuilder.
    struct Call
    {
        QByteArray verb;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers; // besides apikey and Authorization
        void header(const QByteArray& name, const QByteArray& value) { headers.append(std::pair(name, value)); }
        QByteArray body;
        BackendError::Kind errorKind = BackendError::Kind::Api;
        bool asUser = true; // send the session's token (else the key) and renew it on 401
    };
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    QFuture<Answer> send(const Call& call);

signals:
    void authStateChanged(orbek::BackendClient::AuthEvent event);

private:
    using AnswerHandler = std::function<void(const Answer*, const BackendError*)>;
    using RefreshHandler = std::function<void(const BackendError*)>;

    void sendNow(const Call& call, bool mayRetry, AnswerHandler done);
    void renew(RefreshHandler done);
    void setSession(std::optional<AuthSession> session, std::optional<AuthEvent> event);
    QFuture<void> persistSession();
    void scheduleRefresh();
    QDateTime now() const;
    QByteArray storedForm(const AuthSession& session) const;

    BackendSettings& m_settings;
    SessionStore& m_store;
    QNetworkAccessManager* m_network;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    std::optional<AuthSession> m_session;
    quint64 m_sessionGeneration = 0; // a renewal answers only the session it started for
    bool m_refreshing = false;
    QList<RefreshHandler> m_refreshWaiters;
    QTimer m_refreshTimer;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    std::function<QDateTime()> m_clock;
};

// The error a failed answer carries, read from the service's error object when there is one.
BackendError errorFromAnswer(BackendError::Kind kind, int status, const QByteArray& body, const QString& fallback);

} // namespace orbek
