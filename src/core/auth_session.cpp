/*
 * Converts the signed-in user and the session tokens between the service's answer, memory and the
 * stored form. fromTokenResponse() turns a lifetime into an instant, toJson() writes that instant
 * in milliseconds and fromJson() reads it back, so a restored session keeps its original expiry.
 * Both session readers throw unless the two tokens and a user with an id are present.
 */
#include "core/auth_session.h"

namespace orbek {

std::optional<QString> AuthUser::fullName() const
{
    if (!userMetadata.is_object())
        return std::nullopt;
    auto it = userMetadata.find("full_name");
    // A name of another type counts as none instead of throwing, unlike in the json readers.
    if (it == userMetadata.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(it->get<std::string>());
}

AuthUser AuthUser::fromJson(const Json& user)
{
    json::expectObject(user, "user");
    AuthUser result;
    result.id = json::requireString(user, "id");
    result.email = json::readOptionalString(user, "email");
    if (const Json* metadata = json::findObject(user, "user_metadata"))
        result.userMetadata = *metadata;
    return result;
}

Json AuthUser::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    // Null is what readOptionalString() reads back as no e-mail, so the round trip holds.
    out["email"] = email ? Json(json::toStd(*email)) : Json(nullptr);
    out["user_metadata"] = userMetadata.is_object() ? userMetadata : Json::object();
    return out;
}

bool AuthSession::expiresWithin(qint64 seconds, const QDateTime& now) const
{
    // An unknown expiry counts as expired. The time left is cut to whole seconds: with seconds at
    // 60, a token with 60.9 s left is already within the limit.
    return !expiresAt.isValid() || now.secsTo(expiresAt) <= seconds;
}

AuthSession AuthSession::fromTokenResponse(const Json& body, const QDateTime& receivedAt)
{
    json::expectObject(body, "token response");
    AuthSession session;
    session.accessToken = json::requireString(body, "access_token");
    session.refreshToken = json::requireString(body, "refresh_token");
    session.tokenType = json::readString(body, "token_type", QStringLiteral("bearer"));
    const qint64 lifetime = json::requireInt(body, "expires_in");
    // An answer received at 12:00:00 UTC with a lifetime of 3600 expires at 13:00:00 UTC.
    session.expiresAt = receivedAt.toUTC().addSecs(lifetime);
    const Json* user = json::findObject(body, "user");
    if (!user)
        throw JsonMissingKeyError("user");
    session.user = AuthUser::fromJson(*user);
    return session;
}

Json AuthSession::toJson() const
{
    Json out = Json::object();
    out["access_token"] = json::toStd(accessToken);
    out["refresh_token"] = json::toStd(refreshToken);
    out["token_type"] = json::toStd(tokenType);
    out["expires_at_ms"] = expiresAt.isValid() ? Json(expiresAt.toMSecsSinceEpoch()) : Json(nullptr);
    out["user"] = user.toJson();
    return out;
}

AuthSession AuthSession::fromJson(const Json& stored)
{
    json::expectObject(stored, "session");
    AuthSession session;
    session.accessToken = json::requireString(stored, "access_token");
    session.refreshToken = json::requireString(stored, "refresh_token");
    session.tokenType = json::readString(stored, "token_type", QStringLiteral("bearer"));
    // Without a stored instant expiresAt stays invalid, which expiresWithin() takes as expired,
    // not as unlimited.
    if (auto ms = json::readOptionalInt(stored, "expires_at_ms"))
        session.expiresAt = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    const Json* user = json::findObject(stored, "user");
    if (!user)
        throw JsonMissingKeyError("user");
    session.user = AuthUser::fromJson(*user);
    return session;
}

} // namespace orbek
