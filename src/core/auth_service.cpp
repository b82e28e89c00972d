/*
 * Forwards sign-in, sign-out and the current user to the backend client it refers to, which must
 * outlive this object.
 */
#include "core/auth_service.h"

#include "core/backend_client.h"

namespace orbek {

QFuture<AuthResponse> AuthService::signIn(const QString& email, const QString& password)
{
    return m_client.signInWithPassword(email, password);
}

QFuture<void> AuthService::signOut()
{
    return m_client.signOut();
}

std::optional<AuthUser> AuthService::currentUser() const
{
    return m_client.currentUser();
}

} // namespace orbek
