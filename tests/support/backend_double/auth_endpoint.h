#pragma once

// The /auth/v1 side of the test backend, as GoTrue answers it: password and refresh-token grants,
// sign-out, the current user. Access tokens are HS256-signed JWTs with GoTrue's claims; refresh
// tokens are single-use opaque strings tied to a session.

#include "support/backend_double/caller_transaction.h"
#include "support/loopback_http_server.h"

#include "common/json_read.h"

#include <QHash>
#include <QString>

namespace orbek::test {

class PgConnection;

class AuthEndpoint
{
public:
    AuthEndpoint(PgConnection& admin, QString issuer);

    // subPath: the part after "/auth/v1/" ("token", "logout", "user").
    HttpResponse handle(const HttpRequest& request, const QString& subPath);

    enum class TokenState
    {
        Valid,
        Expired,
        Invalid
    };
    // Checks an access token's signature and expiry and fills the caller it stands for.
    TokenState verify(const QByteArray& token, Caller* caller) const;

    // A new session for the user, as a password sign-in makes it: {"access_token", ..., "user"}.
    Json openSession(const QString& userId);
    // Ends every session of the user (their refresh tokens stop working).
    void revokeSessions(const QString& userId);

    void setAccessTokenLifetime(int seconds) { m_lifetime = seconds; }
    // Errors as older GoTrue versions wrote them: {"error", "error_description"}.
    void setLegacyErrors(bool legacy) { m_legacyErrors = legacy; }

private:
    struct Session
    {
        QString userId;
        bool revoked = false;
    };
    struct RefreshToken
    {
        QString sessionId;
        bool used = false;
    };

    HttpResponse error(int status, const QString& code, const QString& message, const QString& legacyCode) const;
    Json userJson(const QString& userId) const;
    Json tokens(const QString& sessionId, const QString& userId);
    QByteArray sign(const Json& claims) const;

    PgConnection& m_admin;
    QString m_issuer;
    QByteArray m_secret;
    int m_lifetime = 3600;
    bool m_legacyErrors = false;
    QHash<QString, Session> m_sessions;
    QHash<QString, RefreshToken> m_refreshTokens;
};

} // namespace orbek::test
