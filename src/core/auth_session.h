#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek {

// The signed-in user as the authentication service reports it; only these parts are read.
struct AuthUser
{
    QString id{};
    std::optional<QString> email{};
    Json userMetadata = Json::object();

    // user_metadata.full_name when it is text.
    std::optional<QString> fullName() const;

    // Throws JsonMissingKeyError without an id, JsonTypeError for wrong types.
    static AuthUser fromJson(const Json& user);
    Json toJson() const; // {"id","email","user_metadata"}

    bool operator==(const AuthUser& other) const = default;
};

// Tokens of a signed-in session. The expiry is kept as a local-clock instant (the moment the answer
// arrived plus its lifetime), so a skewed system clock cannot make a fresh token look expired.
struct AuthSession
{
    QString accessToken{};
    QString refreshToken{};
    QString tokenType = QStringLiteral("bearer");
    QDateTime expiresAt{}; // UTC
    AuthUser user{};

    bool expiresWithin(qint64 seconds, const QDateTime& now) const;

    // An answer of /auth/v1/token. Throws JsonMissingKeyError / JsonTypeError when a token, the
    // lifetime or the user is missing or of the wrong type.
    static AuthSession fromTokenResponse(const Json& body, const QDateTime& receivedAt);

    // The stored form (secrets included: only for the keychain).
    Json toJson() const;
    static AuthSession fromJson(const Json& stored);

    bool operator==(const AuthSession& other) const = default;
};

// What a sign-in returns: without a user the sign-in did not succeed.
struct AuthResponse
{
    std::optional<AuthSession> session{};
    std::optional<AuthUser> user{};
};

} // namespace orbek
