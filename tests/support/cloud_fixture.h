#pragma once
// The cloud tests' set-up over the backend double: the church most of them use, a client connected
// to the double, and waits on futures.

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "core/supabase_config.h"
#include "orbek/services/cloud_state.h"
#include "support/backend_double/backend_double.h"

#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <type_traits>

namespace orbek::test {

// The future once it has finished; throws when it does not within 20 s.
template <typename T> QFuture<T> finished(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        throw std::runtime_error("the future did not finish in time");
    return future;
}

// The future's result once it has finished; throws when it does not within 20 s.
template <typename T> T resultOf(QFuture<T> future)
{
    if constexpr (std::is_void_v<T>)
        finished(future).waitForFinished();
    else
        return finished(future).result();
}

// Grace Chapel: Ann Admin (ann@example.org, "correct horse") made it, with branches North and
// South, and is an admin of South with the Multimedia ministry.
struct GraceChapel
{
    QString ann, grace, north, south, annMember;
};

inline void addGraceChapel(BackendDouble& backend, GraceChapel& church)
{
    church.ann = backend.createUser("ann@example.org", "correct horse", {"Ann Admin"});
    church.grace = backend.createOrganization("Grace Chapel", church.ann);
    church.north = backend.createBranch(church.grace, "North");
    church.south = backend.createBranch(church.grace, "South");
    church.annMember = backend.addMember(church.ann, church.grace, {church.south, "admin", {"Multimedia"}, false});
}

// Points prefs at the backend, makes settings over them and a client keeping its session in store,
// and waits for the client's set-up (throws when it does not finish within 20 s).
inline void connectClient(BackendDouble& backend, Prefs& prefs, SessionStore& store,
                          std::unique_ptr<BackendSettings>& settings, std::unique_ptr<BackendClient>& client)
{
    prefs.setString(BackendSettings::kUrlKey, backend.baseUrl().toString());
    prefs.setString(BackendSettings::kPublishableKeyKey, backend.publishableKey());
    settings = std::make_unique<BackendSettings>(prefs);
    client = std::make_unique<BackendClient>(*settings, store);
    finished(SupabaseConfig::init(*client)).waitForFinished();
}

// A backend double and one cloud state connected to it, with preferences in a temporary folder.
class CloudFixture
{
public:
    // Makes the preferences, connects the client (see connectClient) and makes the cloud state.
    void connectCloud()
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        connectClient(backend, *prefs, store, settings, client);
        state = std::make_unique<CloudState>(*client, *prefs);
    }

    BackendDouble backend;
    QTemporaryDir dir;
    InMemorySessionStore store;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<BackendSettings> settings;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<CloudState> state;
};

} // namespace orbek::test
