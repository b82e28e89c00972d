/*
 * Answers the token, logout and user requests from two in-memory tables, sessions and refresh
 * tokens, and from user rows read over the admin connection. A password grant goes through
 * openSession(), which records the session, then tokens(), which adds a refresh token and has
 * sign() build the access token. A refresh grant enters at tokens() with the session it already
 * has. verify() is the reverse of sign() and looks only at the token itself, so whether a session
 * was revoked has to be checked against m_sessions by the code that cares.
 */
#include "support/backend_double/auth_endpoint.h"

#include "support/backend_double/pg_connection.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>

namespace orbek::test {

namespace {

// JWT segments use the URL alphabet without "=" padding. The alphabet has no ".", so segments
// joined with dots can be split again without ambiguity.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The argument counts random bytes, not characters: 32 bytes come out as 43 characters and 16
// bytes as 22.
QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return base64Url(raw);
}

// Returns an empty string both for a missing header and for another scheme, so callers need one
// test. Just the two spellings "Bearer " and "bearer " match, and 7 is the length of either.
QString bearer(const HttpRequest& request)
{
    const QByteArray value = request.header("authorization");
    if (!value.startsWith("Bearer ") && !value.startsWith("bearer "))
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

} // namespace

// The secret is drawn anew for each object, so a token signed by one endpoint does not verify at
// another. It is the encoded text that serves as the HMAC key, in sign() and verify() alike.
AuthEndpoint::AuthEndpoint(PgConnection& admin, QString issuer)
    : m_admin(admin), m_issuer(std::move(issuer)), m_secret(randomToken(32))
{
}

// The caller passes both codes because the legacy one can't be derived from the new one:
// invalid_credentials and email_not_confirmed both become invalid_grant. With legacy errors on,
// the new code is dropped and the status shows only on the HTTP response.
HttpResponse AuthEndpoint::error(int status, const QString& code, const QString& message,
                                 const QString& legacyCode) const
{
    Json j = Json::object();
    if (m_legacyErrors) {
        j["error"] = legacyCode.toStdString();
        j["error_description"] = message.toStdString();
    } else {
        j["code"] = status;
        j["error_code"] = code.toStdString();
        j["msg"] = message.toStdString();
    }
    return HttpResponse::json(status, QByteArray::fromStdString(j.dump()));
}

// Gives a null Json when no row has this id; callers must test for that before reading fields.
Json AuthEndpoint::userJson(const QString& userId) const
{
    // Postgres builds the object itself, so timestamps, booleans and the jsonb columns arrive as
    // one JSON text and need no conversion per column.
    const PgResult row = m_admin.exec(QStringLiteral(R"sql(
        select json_build_object(
            'id', id, 'aud', aud, 'role', role, 'email', email, 'email_confirmed_at', email_confirmed_at,
            'phone', '', 'confirmed_at', email_confirmed_at, 'last_sign_in_at', last_sign_in_at,
            'app_metadata', raw_app_meta_data, 'user_metadata', coalesce(raw_user_meta_data, '{}'::jsonb),
            'identities', '[]'::json, 'created_at', created_at, 'updated_at', updated_at,
            'is_anonymous', is_anonymous)
        from auth.users where id = $1::uuid)sql"),
                                      {userId.toUtf8()});
    if (row.rows() == 0)
        return nullptr;
    return Json::parse(row.bytes(0, 0).toStdString());
}

// The HMAC covers the encoded text, not the claims as data. verify() can therefore recompute it
// from the first two segments as received, without serializing anything again.
QByteArray AuthEndpoint::sign(const Json& claims) const
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QByteArray::fromStdString(claims.dump()));
    const QByteArray input = header + '.' + payload;
    return input + '.' + base64Url(QMessageAuthenticationCode::hash(input, m_secret, QCryptographicHash::Sha256));
}

// Shared by sign-in and refresh. The session should already be in m_sessions and the user row must
// exist: userJson() gives null without one, and value() throws on a null Json.
Json AuthEndpoint::tokens(const QString& sessionId, const QString& userId)
{
    const Json user = userJson(userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Json claims = Json::object();
    claims["aud"] = "authenticated";
    // With now = 1000 and the default lifetime of 3600, exp is 4600. A lifetime of 0 or less gives
    // a token that is expired from the start, since verify() rejects exp <= now.
    claims["exp"] = now + m_lifetime;
    claims["iat"] = now;
    claims["iss"] = m_issuer.toStdString();
    claims["sub"] = userId.toStdString();
    claims["email"] = user.value("email", Json(""));
    claims["phone"] = "";
    claims["app_metadata"] = user.value("app_metadata", Json::object());
    claims["user_metadata"] = user.value("user_metadata", Json::object());
    claims["role"] = "authenticated";
    claims["aal"] = "aal1";
    claims["amr"] = Json::array({Json{{"method", "password"}, {"timestamp", now}}});
    claims["session_id"] = sessionId.toStdString();
    claims["is_anonymous"] = false;

    const QString refresh = QString::fromLatin1(randomToken(16));
    // Earlier tokens of the session stay in the table, marked used, which is how a replay is told
    // apart from an unknown token.
    m_refreshTokens.insert(refresh, {sessionId, false});

    Json out = Json::object();
    out["access_token"] = sign(claims).toStdString();
    out["token_type"] = "bearer";
    out["expires_in"] = m_lifetime;
    out["expires_at"] = now + m_lifetime;
    out["refresh_token"] = refresh.toStdString();
    out["user"] = user;
    return out;
}

// Checks no password; that is up to the caller. The sign-in time is updated before tokens() reads
// the row, so the returned user already shows the new last_sign_in_at.
Json AuthEndpoint::openSession(const QString& userId)
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_sessions.insert(sessionId, {userId, false});
    m_admin.exec(QStringLiteral("update auth.users set last_sign_in_at = now() where id = $1::uuid"),
                 {userId.toUtf8()});
    return tokens(sessionId, userId);
}

void AuthEndpoint::revokeSessions(const QString& userId)
{
    // Sessions are flagged, not erased. The refresh grant looks them up with value(), which
    // returns a default Session with revoked = false for a missing key, so erasing one would let
    // its refresh tokens work again.
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
        if (it->userId == userId)
            it->revoked = true;
}

// Tells nothing about revocation: a token of a revoked session stays Valid until it expires. The
// caller may be null, and is filled only when the result is Valid.
AuthEndpoint::TokenState AuthEndpoint::verify(const QByteArray& token, Caller* caller) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return TokenState::Invalid;
    // The signature is compared before the payload is decoded, so altered claims are Invalid and
    // never reported as Expired.
    const QByteArray expected =
        base64Url(QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256));
    if (expected != parts[2])
        return TokenState::Invalid;
    Json claims;
    try {
        claims = Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
    } catch (const Json::exception&) {
        return TokenState::Invalid;
    }
    // exp is read as an integer below, so a missing or non-integer value has to be turned away
    // first.
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer())
        return TokenState::Invalid;
    // The second named by exp already counts as expired: exp = 4600 is valid at 4599 and not at
    // 4600.
    if (claims["exp"].get<qint64>() <= QDateTime::currentSecsSinceEpoch())
        return TokenState::Expired;
    if (caller) {
        caller->role = QStringLiteral("authenticated");
        caller->userId = QString::fromStdString(claims.value("sub", std::string()));
        caller->email = QString::fromStdString(claims.value("email", std::string()));
        caller->sessionId = QString::fromStdString(claims.value("session_id", std::string()));
        caller->claims = QByteArray::fromStdString(claims.dump());
    }
    return TokenState::Valid;
}

// A known path with another method matches no branch and ends at the 404, just like an unknown
// path.
HttpResponse AuthEndpoint::handle(const HttpRequest& request, const QString& subPath)
{
    if (subPath == QLatin1String("token") && request.method == "POST") {
        // The grant type comes from the query string, the credentials from the body. The body is
        // parsed first, so broken JSON gives bad_json whatever the grant.
        const QString grant =
            QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("grant_type"));
        Json body;
        try {
            body = Json::parse(request.body.toStdString());
        } catch (const Json::exception&) {
            return error(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"),
                         QStringLiteral("invalid_request"));
        }
        // An array or a bare number parses without error, but value() would throw on it.
        if (!body.is_object())
            return error(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"),
                         QStringLiteral("invalid_request"));

        if (grant == QLatin1String("password")) {
            const Json email = body.value("email", Json());
            const Json password = body.value("password", Json());
            if (!email.is_string() || !password.is_string() || email.get<std::string>().empty())
                return error(400, QStringLiteral("validation_failed"), QStringLiteral("missing email or phone"),
                             QStringLiteral("invalid_request"));
            // crypt() with the stored hash as salt reproduces that hash when the password is
            // right, so the comparison happens in SQL. The columns are id, confirmed, password
            // matches.
            const PgResult row =
                m_admin.exec(QStringLiteral("select id, email_confirmed_at is not null, "
                                            "encrypted_password = extensions.crypt($2, encrypted_password) "
                                            "from auth.users where lower(email) = lower($1)"),
                             {QByteArray::fromStdString(email.get<std::string>()),
                              QByteArray::fromStdString(password.get<std::string>())});
            // An unknown email and a wrong password get the same answer. This precedes the
            // confirmation test, so email_not_confirmed is seen only with the right password.
            if (row.rows() == 0 || row.text(0, 2) != QLatin1String("t"))
                return error(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"),
                             QStringLiteral("invalid_grant"));
            if (row.text(0, 1) != QLatin1String("t"))
                return error(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"),
                             QStringLiteral("invalid_grant"));
            return HttpResponse::json(200, QByteArray::fromStdString(openSession(row.text(0, 0)).dump()));
        }
        if (grant == QLatin1String("refresh_token")) {
            const Json token = body.value("refresh_token", Json());
            if (!token.is_string() || token.get<std::string>().empty())
                return error(400, QStringLiteral("validation_failed"), QStringLiteral("Refresh Token is required"),
                             QStringLiteral("invalid_request"));
            auto it = m_refreshTokens.find(QString::fromStdString(token.get<std::string>()));
            // Revocation is tested before use, so a spent token of a revoked session answers "not
            // found" and not "already used".
            if (it == m_refreshTokens.end() || m_sessions.value(it->sessionId).revoked)
                return error(400, QStringLiteral("refresh_token_not_found"),
                             QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"),
                             QStringLiteral("invalid_grant"));
            if (it->used)
                return error(400, QStringLiteral("refresh_token_already_used"),
                             QStringLiteral("Invalid Refresh Token: Already Used"), QStringLiteral("invalid_grant"));
            // The token is spent and its session id copied before tokens() runs: that inserts into
            // the same hash, which can rehash and leave the iterator invalid.
            it->used = true;
            const QString sessionId = it->sessionId;
            return HttpResponse::json(
                200, QByteArray::fromStdString(tokens(sessionId, m_sessions.value(sessionId).userId).dump()));
        }
        return error(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type"),
                     QStringLiteral("unsupported_grant_type"));
    }

    if (subPath == QLatin1String("logout") && request.method == "POST") {
        const QString token = bearer(request);
        if (token.isEmpty())
            return error(401, QStringLiteral("no_authorization"),
                         QStringLiteral("This endpoint requires a Bearer token"),
                         QStringLiteral("unauthorized_client"));
        Caller caller;
        // An expired token gets the same 403 as a forged one here, as it does for "user".
        if (verify(token.toLatin1(), &caller) != TokenState::Valid)
            return error(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature"),
                         QStringLiteral("unauthorized_client"));
        const QString scope = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("scope"));
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it->userId != caller.userId)
                continue;
            const bool mine = it.key() == caller.sessionId;
            // If the user has sessions A (the caller's) and B, "local" revokes A, "others" revokes
            // B, and an absent or different scope revokes both.
            if (scope == QLatin1String("local") ? mine : scope == QLatin1String("others") ? !mine : true)
                it->revoked = true;
        }
        return HttpResponse::empty(204);
    }

    if (subPath == QLatin1String("user") && request.method == "GET") {
        Caller caller;
        const QString token = bearer(request);
        if (token.isEmpty())
            return error(401, QStringLiteral("no_authorization"),
                         QStringLiteral("This endpoint requires a Bearer token"),
                         QStringLiteral("unauthorized_client"));
        if (verify(token.toLatin1(), &caller) != TokenState::Valid)
            return error(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature"),
                         QStringLiteral("unauthorized_client"));
        // verify() can't see revocation, so it is checked here. contains() is needed as well,
        // because value() would present a missing session as one that isn't revoked.
        if (!m_sessions.contains(caller.sessionId) || m_sessions.value(caller.sessionId).revoked)
            return error(403, QStringLiteral("session_not_found"),
                         QStringLiteral("Session from session_id claim in JWT does not exist"),
                         QStringLiteral("unauthorized_client"));
        // The row can have been deleted since the token was issued, and the signature would still
        // match.
        const Json user = userJson(caller.userId);
        if (user.is_null())
            return error(403, QStringLiteral("user_not_found"),
                         QStringLiteral("User from sub claim in JWT does not exist"),
                         QStringLiteral("unauthorized_client"));
        return HttpResponse::json(200, QByteArray::fromStdString(user.dump()));
    }

    return error(404, QStringLiteral("not_found"), QStringLiteral("Not found"), QStringLiteral("not_found"));
}

} // namespace orbek::test
