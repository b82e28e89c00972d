/*
 * Holds one shared future for restoring the session, so repeated starts reuse it.
 */
#include "core/supabase_config.h"

#include "core/backend_client.h"

#include <optional>

namespace orbek {

namespace {
std::optional<QFuture<void>>& started()
{
    static std::optional<QFuture<void>> future;
    return future;
}
} // namespace

QFuture<void> SupabaseConfig::init()
{
    if (!started())
        started() = init(BackendClient::instance());
    return *started();
}

bool SupabaseConfig::isInitialized()
{
    // True from the first init() on, even while the restore is still running.
    return started().has_value();
}

QFuture<void> SupabaseConfig::init(BackendClient& client)
{
    return client.restoreSession();
}

} // namespace orbek
