#pragma once

#include "core/auth_session.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace orbek {

class BackendClient;

// Sign-in, sign-out and the current user on the backend client; no state of its own.
class AuthService
{
public:
    explicit AuthService(BackendClient& client) : m_client(client) {}

    // The e-mail as typed. A refusal fails with BackendError (isAuthError(), the service's message);
    // a failed connection with another BackendError kind. On success the session is current and stored.
    QFuture<AuthResponse> signIn(const QString& email, const QString& password);
    // Ends the session and removes the stored one; fails when the service could not be told.
    QFuture<void> signOut();
    // The user of the current session, without a request; none when signed out.
    std::optional<AuthUser> currentUser() const;

    BackendClient& client() const { return m_client; }

private:
    BackendClient& m_client;
};

} // namespace orbek
