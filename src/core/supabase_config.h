#pragma once

#include <QFuture>

namespace orbek {

class BackendClient;

// Starts the process-wide backend client once: the loading sequence calls init() at "Connecting to
// cloud..." before the cloud state or any repository is used. The URL and publishable key are the
// installation's settings (BackendSettings), with the built-in defaults.
class SupabaseConfig
{
public:
    // Restores a stored session without a request. A second call returns the first call's future.
    static QFuture<void> init();
    static bool isInitialized();

    // For tests: the same on a client of their own.
    static QFuture<void> init(BackendClient& client);
};

} // namespace orbek
