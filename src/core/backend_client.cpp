/*
 * Runs the backend client's requests and keeps the one signed-in session they share. Public calls
 * describe a request as a Call; send() first renews a token that is about to expire, then
 * sendNow() adds key and token, picks the HTTP verb and turns the reply into an Answer or a
 * BackendError. Sign-in, sign-out and renewal go to sendNow() directly, so a renewal cannot end up
 * waiting for itself. Session changes pass through setSession(), which also reschedules the
 * renewal timer, while renew() gathers concurrent callers behind one request.
 */
#include "core/backend_client.h"
#include "common/json_parse.h"

#include "common/backend_settings.h"
#include "common/log_categories.h"
#include "core/session_store.h"
#include "orbek_version.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>

#include <algorithm>

namespace orbek {

using Kind = BackendError::Kind;

namespace {

// Shared ownership lets the promise sit inside copyable std::function handlers; a QPromise by
// itself can only be moved.
template <typename T> std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// The exception has to be set before finish(), because a finished promise accepts nothing more.
template <typename T> void reject(QPromise<T>& promise, const BackendError& error)
{
    promise.setException(error);
    promise.finish();
}

// For calls refused before anything is sent. The future keeps the shared state after the local
// promise is gone, and finishing first keeps the promise's destructor from canceling it.
template <typename T> QFuture<T> failedFuture(const BackendError& error)
{
    QPromise<T> promise;
    promise.start();
    reject(promise, error);
    return promise.future();
}

// A field that is missing or not a string reads as empty, so a numeric "code": 400 makes
// errorFromAnswer() go on to its next key.
QString stringField(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return json::toQString(it->get<std::string>());
}

QByteArray jsonBody(const Json& value)
{
    return QByteArray::fromStdString(value.dump());
}

// Splitting turns a leading, trailing or doubled slash into an empty segment, so "/a.png" and
// "a//b.png" are refused along with "a/../b.png", while "a/b.png" passes.
bool isSafeObjectPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    return std::all_of(segments.begin(), segments.end(), [](const QString& segment) {
        return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..");
    });
}

// The first character must be a letter, digit or underscore, so a name cannot start with a dot or
// hyphen; a slash is refused anywhere, which keeps the bucket a single path segment.
bool isBucketName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    return pattern.match(name).hasMatch() && name != QLatin1String("..");
}

} // namespace

// The first non-empty field in each key list wins. A body with error "invalid_grant" and
// error_description "Bad login" gives the message "Bad login" and the code "invalid_grant"; with
// error alone, both hold the same text.
BackendError errorFromAnswer(Kind kind, int status, const QByteArray& body, const QString& fallback)
{
    QString message;
    QString code;
    QString details;
    QString hint;
    try {
        // A body that is not JSON, such as a proxy's HTML page, throws here and leaves the fields
        // empty, so the fallback below supplies the message.
        const Json parsed = json::parse(body);
        if (parsed.is_object()) {
            // PostgREST {code,message,details,hint}; the auth service {msg|error_description, error_code|error};
            // storage {statusCode,error,message}.
            for (const char* key : {"msg", "message", "error_description", "error"}) {
                message = stringField(parsed, key);
                if (!message.isEmpty())
                    break;
            }
            for (const char* key : {"error_code", "code", "error"}) {
                code = stringField(parsed, key);
                if (!code.isEmpty())
                    break;
            }
            details = stringField(parsed, "details");
            hint = stringField(parsed, "hint");
        }
    } catch (const Json::exception&) {
    }
    // The fallback is the HTTP reason phrase, which HTTP/2 does not have; an empty 502 answer then
    // reads "HTTP 502".
    if (message.isEmpty())
        message = fallback.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : fallback;
    return BackendError(kind, status, code, message, details, hint);
}

BackendClient::BackendClient(BackendSettings& settings, SessionStore& store, QNetworkAccessManager* network,
                             QObject* parent)
    : QObject(parent), m_settings(settings), m_store(store), m_network(network)
{
    // m_network is the pointer used everywhere; m_ownNetwork only holds ownership when none was
    // passed in. A manager from outside stays the caller's and must outlive the client's use of
    // it.
    if (!m_network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_network = m_ownNetwork.get();
    }
    // Single shot, because setSession() arms the timer anew for the expiry of each new session.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (!m_session)
            return;
        renew([this](const BackendError* error) {
            // A renewal that failed without ending the session (offline, server trouble) is tried again.
            if (error && m_session)
                m_refreshTimer.start(kRefreshRetryMs);
        });
    });
}

BackendClient::~BackendClient() = default;

BackendClient& BackendClient::instance()
{
    // Owned by the application object, so its network stack goes down before Qt does.
    static KeychainSessionStore* store = new KeychainSessionStore();
    // Built once, on the first call, which therefore needs the application object to exist
    // already. The store has no parent and is never deleted, so the reference the client holds
    // stays valid.
    static BackendClient* client =
        new BackendClient(BackendSettings::instance(), *store, nullptr, QCoreApplication::instance());
    return *client;
}

// Expiry decisions read the time here, so a clock set through setClock() governs the timer, the
// check in send() and the sessions built from token answers.
QDateTime BackendClient::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

std::optional<AuthUser> BackendClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// Does not look at the expiry or start a renewal, so the token returned may already have run out.
QString BackendClient::bearerToken() const
{
    return m_session ? m_session->accessToken : m_settings.publishableKey();
}

QUrl BackendClient::publicObjectUrl(const QString& bucket, const QString& objectPath) const
{
    return m_settings.publicObjectUrl(bucket, objectPath);
}

// The backend address is saved beside the tokens so that restoreSession() can tell when the
// settings point to a different backend and leave that session alone.
QByteArray BackendClient::storedForm(const AuthSession& session) const
{
    Json stored = Json::object();
    stored["url"] = json::toStd(m_settings.baseUrl().toString());
    stored["session"] = session.toJson();
    return jsonBody(stored);
}

// The session, its generation and the timer are updated before the signal goes out, so a directly
// connected slot already sees the new state. The generation rises on each call, including sign-out
// and renewal, which is how renew() notices that its session was replaced. No event means a silent
// change, as on restore.
void BackendClient::setSession(std::optional<AuthSession> session, std::optional<AuthEvent> event)
{
    m_session = std::move(session);
    ++m_sessionGeneration;
    scheduleRefresh();
    if (event)
        emit authStateChanged(*event);
}

// Saves whatever is current at the time of the call; without a session it clears the store, so old
// tokens do not come back at the next start.
QFuture<void> BackendClient::persistSession()
{
    return m_session ? m_store.save(storedForm(*m_session)) : m_store.clear();
}

void BackendClient::scheduleRefresh()
{
    if (!m_session) {
        m_refreshTimer.stop();
        return;
    }
    // An expiry 3600 s away gives 3600000 - 60000 = 3540000 ms. A token already expired gives a
    // negative value, clamped to 0, so the timer fires as soon as the event loop runs. The upper
    // bound, 86400000 ms, fits an int.
    const qint64 due = now().msecsTo(m_session->expiresAt) - kRefreshMarginSeconds * 1000;
    // QTimer takes an int; a far expiry is checked again after a day.
    m_refreshTimer.start(int(std::clamp<qint64>(due, 0, 24LL * 3600 * 1000)));
}

// ---- Sessions

QFuture<void> BackendClient::restoreSession()
{
    auto promise = startedPromise<void>();
    m_store.load()
        .then(this,
              [this, promise](const std::optional<QByteArray>& stored) {
                  // A sign-in may have completed while the store was loading; the newer session
                  // then wins over the stored one.
                  if (stored && !m_session) {
                      try {
                          const Json parsed = json::parse(*stored);
                          json::expectObject(parsed, "stored session");
                          const QString url = json::readString(parsed, "url");
                          const Json* session = json::findObject(parsed, "session");
                          if (url != m_settings.baseUrl().toString() || !session)
                              qCInfo(lcBackend)
                                  << "[BackendClient] The stored session belongs to another backend; ignored.";
                          else
                              setSession(AuthSession::fromJson(*session), std::nullopt);
                      } catch (const std::exception&) {
                          qCWarning(lcBackend) << "[BackendClient] The stored session is unreadable; ignored.";
                      }
                  }
                  // Finishes without an error whether a session was restored or ignored; callers
                  // look at currentSession() to find out which.
                  promise->finish();
              })
        .onCanceled(this, [promise] { promise->finish(); });
    return promise->future();
}

QFuture<AuthResponse> BackendClient::signInWithPassword(const QString& email, const QString& password)
{
    Call call;
    call.verb = "POST";
    call.url = m_settings.authUrl();
    call.url.setPath(call.url.path() + QStringLiteral("/token"));
    call.url.setQuery(QStringLiteral("grant_type=password"));
    call.header("Content-Type", "application/json");
    Json body = Json::object();
    body["email"] = json::toStd(email);
    body["password"] = json::toStd(password);
    call.body = jsonBody(body);
    call.errorKind = Kind::Auth;
    // The request carries the publishable key rather than the token of a user who may still be
    // signed in.
    call.asUser = false;

    auto promise = startedPromise<AuthResponse>();
    // No retry: there is no token to renew here, so a 401 goes straight to the caller.
    sendNow(call, false, [this, promise](const Answer* answer, const BackendError* error) {
        if (error)
            return reject(*promise, *error);
        Json parsed;
        try {
            parsed = json::parse(answer->body);
        } catch (const Json::exception&) {
            return reject(*promise, BackendError(Kind::InvalidResponse, answer->status, {},
                                                 QStringLiteral("The sign-in answer is not valid JSON")));
        }
        AuthResponse response;
        try {
            // If this throws, the response stays empty and the future still succeeds. A caller
            // must therefore check response.session before treating the user as signed in.
            response.session = AuthSession::fromTokenResponse(parsed, now());
            response.user = response.session->user;
        } catch (const std::exception&) {
            // No tokens or no user: not signed in, and nothing is stored.
            promise->addResult(response);
            promise->finish();
            return;
        }
        // The session becomes current before it is written, because persistSession() saves
        // m_session; the future completes only after the write.
        setSession(response.session, AuthEvent::SignedIn);
        persistSession().then(this, [promise, response] {
            promise->addResult(response);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<void> BackendClient::signOut()
{
    // Copied first, since setSession() drops the session and the revocation below still needs its
    // token.
    const std::optional<QString> token = m_session ? std::optional(m_session->accessToken) : std::nullopt;
    if (m_session)
        setSession(std::nullopt, AuthEvent::SignedOut);

    auto promise = startedPromise<void>();
    // The store is cleared even when nobody is signed in, which also removes a saved session that
    // was never restored. The network request waits for that, so being offline does not keep the
    // tokens on disk.
    m_store.clear().then(this, [this, promise, token] {
        if (!token) {
            promise->finish();
            return;
        }
        Call call;
        call.verb = "POST";
        call.url = m_settings.authUrl();
        call.url.setPath(call.url.path() + QStringLiteral("/logout"));
        // Local scope ends this session only; the user's sessions on other devices go on.
        call.url.setQuery(QStringLiteral("scope=local"));
        // m_session is already empty, so the old token is set by hand. sendNow() applies the
        // call's headers after its own, and this one replaces the publishable key.
        call.header("Authorization", "Bearer " + token->toUtf8());
        call.header("Content-Type", "application/json");
        call.errorKind = Kind::Auth;
        call.asUser = false;
        sendNow(call, false, [promise](const Answer*, const BackendError* error) {
            // An already ended session (401, 403, 404) is what sign-out wants.
            if (error && !(error->kind() == Kind::Auth &&
                           (error->status() == 401 || error->status() == 403 || error->status() == 404)))
                return reject(*promise, *error);
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<AuthSession> BackendClient::refreshSession()
{
    auto promise = startedPromise<AuthSession>();
    renew([this, promise](const BackendError* error) {
        if (error)
            return reject(*promise, *error);
        // Checked again even after success: a slot reacting to the refreshed token, or an earlier
        // waiter, may have signed out before this handler runs.
        if (!m_session)
            return reject(*promise, BackendError(Kind::Auth, 0, {}, QStringLiteral("Not signed in")));
        promise->addResult(*m_session);
        promise->finish();
    });
    return promise->future();
}

// Calls done exactly once per caller, with null on success. Without a session that happens at
// once, before renew() returns; otherwise it happens when the shared request ends.
void BackendClient::renew(RefreshHandler done)
{
    if (!m_session) {
        BackendError error(Kind::Auth, 0, {}, QStringLiteral("Not signed in"));
        done(&error);
        return;
    }
    // Queued before the check below, so a caller arriving during a renewal gets that renewal's
    // outcome. A second request would present a refresh token the first one may already have
    // spent.
    m_refreshWaiters.append(std::move(done));
    if (m_refreshing)
        return;
    m_refreshing = true;
    // Compared when the answer arrives. If the user signs out in between, the numbers differ and
    // the answer cannot bring the old session back.
    const quint64 generation = m_sessionGeneration;

    Call call;
    call.verb = "POST";
    call.url = m_settings.authUrl();
    call.url.setPath(call.url.path() + QStringLiteral("/token"));
    call.url.setQuery(QStringLiteral("grant_type=refresh_token"));
    call.header("Content-Type", "application/json");
    Json body = Json::object();
    body["refresh_token"] = json::toStd(m_session->refreshToken);
    call.body = jsonBody(body);
    call.errorKind = Kind::Auth;
    // Sent with the key and without a retry; otherwise a 401 on the renewal would start another
    // renewal.
    call.asUser = false;

    sendNow(call, false, [this, generation](const Answer* answer, const BackendError* error) {
        // Reset before any handler runs, so a waiter that needs another renewal can start one.
        m_refreshing = false;
        std::optional<BackendError> failure;
        // If another session is current by now, failure stays empty and the waiters carry on with
        // that session.
        if (generation != m_sessionGeneration) {
            // Signed in or out meanwhile: the answer belongs to a session that is no longer current.
            if (!m_session)
                failure = BackendError(Kind::Auth, 0, {}, QStringLiteral("Not signed in"));
        } else if (error) {
            failure = *error;
            // A 400 with "invalid_grant" ends the session. A 500, or status 0 without a
            // connection, says nothing about the token, so the session is kept and can be renewed
            // later.
            if (error->kind() == Kind::Auth &&
                (error->status() == 400 || error->status() == 401 || error->status() == 403)) {
                // The refresh token is spent or revoked: the session is over.
                qCInfo(lcBackend).noquote()
                    << "[BackendClient] The session could not be renewed and has ended:" << error->toString();
                setSession(std::nullopt, AuthEvent::SignedOut);
                m_store.clear();
            } else {
                qCWarning(lcBackend).noquote() << "[BackendClient] Renewing the session failed:" << error->toString();
            }
        } else {
            try {
                AuthSession renewed = AuthSession::fromTokenResponse(json::parse(answer->body), now());
                // Replaces the session before the waiters run, so requests held back by send() go
                // out with the new token.
                setSession(std::move(renewed), AuthEvent::TokenRefreshed);
                persistSession();
            } catch (const std::exception&) {
                failure = BackendError(Kind::InvalidResponse, answer->status, {},
                                       QStringLiteral("The renewal answer is not a session"));
            }
        }
        // The list is emptied before the calls, so a waiter that calls renew() adds to a fresh
        // list and not to the one being walked.
        const QList<RefreshHandler> waiters = std::exchange(m_refreshWaiters, {});
        for (const RefreshHandler& waiter : waiters)
            waiter(failure ? &*failure : nullptr);
    });
}

// ---- Requests

QFuture<BackendClient::Answer> BackendClient::send(const Call& call)
{
    auto promise = startedPromise<Answer>();
    auto finish = [promise](const Answer* answer, const BackendError* error) {
        if (error)
            return reject(*promise, *error);
        promise->addResult(*answer);
        promise->finish();
    };
    // Renewing ahead of time spares a round trip that would end in 401: with a 60 s margin, a
    // token with 45 s left is renewed first and one with ten minutes left is used directly.
    if (call.asUser && m_session && m_session->expiresWithin(kRefreshMarginSeconds, now())) {
        renew([this, call, finish](const BackendError* error) {
            // Without a session any more the request would silently run as nobody: fail it instead.
            if (error && !m_session)
                return finish(nullptr, error);
            // Also reached when the renewal failed but the session is still there: the old token
            // may have some seconds left, and a 401 still leads to one more attempt.
            sendNow(call, true, finish);
        });
    } else {
        sendNow(call, true, finish);
    }
    return promise->future();
}

// Calls done with exactly one non-null pointer. Both point to locals, so a handler must copy what
// it wants to keep. mayRetry allows a single resend after a 401.
void BackendClient::sendNow(const Call& call, bool mayRetry, AnswerHandler done)
{
    QNetworkRequest request(call.url);
    request.setTransferTimeout(m_transferTimeoutMs);
    // Never follow a redirect: it would carry the token to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QString key = m_settings.publishableKey();
    // True only if the call wants the user's token and there is one; otherwise the key serves as
    // bearer and a 401 is final.
    const bool asUser = call.asUser && m_session;
    // Remembered to tell, after a 401, whether the session's token has changed since this request
    // left.
    const QString usedToken = asUser ? m_session->accessToken : QString();
    request.setRawHeader("apikey", key.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + (asUser ? usedToken : key).toUtf8());
    request.setRawHeader("X-Client-Info", QByteArray("orbek-desktop/") + kAppVersion);
    // Applied last, so a header of the call replaces a default of the same name, as signOut()
    // relies on.
    for (const auto& [name, value] : call.headers)
        request.setRawHeader(name, value);

    // Verbs without a branch of their own, such as PATCH for updates, go through
    // sendCustomRequest(). GET and DELETE drop the call's body.
    QNetworkReply* reply = nullptr;
    if (call.verb == "GET")
        reply = m_network->get(request);
    else if (call.verb == "POST")
        reply = m_network->post(request, call.body);
    else if (call.verb == "PUT")
        reply = m_network->put(request, call.body);
    else if (call.verb == "DELETE")
        reply = m_network->deleteResource(request);
    else
        reply = m_network->sendCustomRequest(request, call.verb, call.body);

    // The client is the context object, so no handler runs once it is destroyed. The call is
    // copied because a resend needs it whole.
    connect(reply, &QNetworkReply::finished, this, [this, reply, call, mayRetry, asUser, usedToken, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // No status means no HTTP answer arrived. An expired transfer timeout aborts the reply and
        // shows up as a canceled operation, hence the separate message.
        if (status == 0) {
            const QString message = reply->error() == QNetworkReply::OperationCanceledError
                                        ? QStringLiteral("The backend did not answer in time")
                                        : reply->errorString();
            BackendError error(Kind::Network, 0, {}, message);
            return done(nullptr, &error);
        }
        const QByteArray body = reply->readAll();
        // Redirects are not followed, so a 3xx answer falls through to the error path as well.
        if (status >= 200 && status < 300) {
            Answer answer{status, body};
            return done(&answer, nullptr);
        }
        const BackendError error = errorFromAnswer(
            call.errorKind, status, body, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        if (status == 401 && mayRetry && asUser && m_session) {
            if (m_session->accessToken != usedToken) // renewed meanwhile: just try the new token
                return sendNow(call, false, done);
            // If the renewal fails, the caller gets the original 401 and not the renewal's error.
            // Both resends pass false, so a second 401 ends the matter.
            renew([this, call, error, done](const BackendError* renewError) {
                if (renewError || !m_session)
                    return done(nullptr, &error);
                sendNow(call, false, done);
            });
            return;
        }
        done(nullptr, &error);
    });
}

// ---- REST and storage

QueryBuilder BackendClient::from(const QString& table)
{
    return QueryBuilder(this, table);
}

QFuture<Json> BackendClient::rpc(const QString& name, const Json& args)
{
    // The name is appended to the URL path as it is, so only a plain identifier is let through; a
    // slash would address something else.
    if (!postgrest::isIdentifier(name))
        return failedFuture<Json>(BackendError(Kind::InvalidRequest, 0, {}, QStringLiteral("Invalid procedure name")));
    Call call;
    call.verb = "POST";
    call.url = m_settings.restUrl();
    call.url.setPath(call.url.path() + QStringLiteral("/rpc/") + name);
    call.header("Content-Type", "application/json");
    call.header("Accept", "application/json");
    // PostgREST takes the arguments as a JSON object, so null arguments are sent as "{}".
    call.body = jsonBody(args.is_null() ? Json::object() : args);

    auto promise = startedPromise<Json>();
    send(call)
        .then(this,
              [promise](const Answer& answer) {
                  try {
                      // A procedure that returns nothing answers with an empty body, which is not
                      // valid JSON; it becomes null instead of an error.
                      promise->addResult(answer.body.trimmed().isEmpty() ? Json(nullptr) : json::parse(answer.body));
                      promise->finish();
                  } catch (const Json::exception&) {
                      reject(*promise, BackendError(Kind::InvalidResponse, answer.status, {},
                                                    QStringLiteral("The backend's answer is not valid JSON")));
                  }
              })
        .onFailed(this, [promise](const BackendError& error) { reject(*promise, error); });
    return promise->future();
}

QFuture<QUrl> BackendClient::upload(const QString& bucket, const QString& objectPath, const QByteArray& bytes,
                                    const QString& contentType, int cacheSeconds, bool overwrite)
{
    if (!isBucketName(bucket) || !isSafeObjectPath(objectPath))
        return failedFuture<QUrl>(BackendError(Kind::InvalidRequest, 0, {}, QStringLiteral("Invalid object path")));
    // Each segment is encoded on its own so the slashes between them survive: "my pics/a#1.png"
    // becomes "my%20pics/a%231.png".
    QStringList segments{QString::fromLatin1(QUrl::toPercentEncoding(bucket))};
    for (const QString& segment : objectPath.split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));

    Call call;
    call.verb = "POST";
    call.url = m_settings.storageUrl();
    // The path is already percent-encoded. Tolerant mode keeps "%20" as it is, whereas the default
    // decoded mode would turn it into "%2520".
    call.url.setPath(call.url.path() + QStringLiteral("/object/") + segments.join(QLatin1Char('/')),
                     QUrl::TolerantMode);
    QString type = contentType;
    // Matching by extension uses the name alone, so no local file of that path is opened.
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(objectPath, QMimeDatabase::MatchExtension).name();
    call.header("Content-Type", type.toUtf8());
    // A negative duration is sent as 0.
    call.header("Cache-Control", "max-age=" + QByteArray::number(std::max(0, cacheSeconds)));
    call.header("x-upsert", overwrite ? "true" : "false");
    call.body = bytes;
    call.errorKind = Kind::Storage;

    auto promise = startedPromise<QUrl>();
    // Worked out from the arguments, not from the answer; it reaches the caller only if the upload
    // succeeds.
    const QUrl address = publicObjectUrl(bucket, objectPath);
    send(call)
        .then(this,
              [promise, address](const Answer&) {
                  promise->addResult(address);
                  promise->finish();
              })
        .onFailed(this, [promise](const BackendError& error) { reject(*promise, error); });
    return promise->future();
}

} // namespace orbek
