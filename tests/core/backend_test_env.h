/*
 * Lets tests drive a backend client against a local HTTP server and read its futures like plain
 * calls. The environment writes the server's address and a test key into preferences in a
 * temporary directory. Clients built from it use those settings and share one in-memory session
 * store. The waiting helpers keep the Qt event loop turning until a future finishes, then hand
 * back its value or throw its failure.
 */
#pragma once

// What the backend client's tests share: preferences pointing the client at a fake server, an
// in-memory session store, and waiting for futures.

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/backend_error.h"
#include "core/session_store.h"
#include "support/loopback_http_server.h"

#include <QFuture>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace orbek::test {

inline constexpr const char* kTestKey = "sb_publishable_TestKeyForTheFakeServer_0001";

// A token answer of the authentication service, with the given tokens and lifetime.
inline QByteArray tokenAnswer(const QByteArray& access, const QByteArray& refresh, int expiresIn = 3600)
{
    // The tokens are pasted in unescaped, so they must not contain quotes or backslashes. Only
    // expires_in follows the argument; expires_at is the same in every answer.
    return R"({"access_token":")" + access + R"(","token_type":"bearer","expires_in":)" +
           QByteArray::number(expiresIn) + R"(,"expires_at":1893456000,"refresh_token":")" + refresh +
           R"(","user":{"id":"5f0c3a52-8d1e-4b7a-9a61-2c1f0e7d9b10","aud":"authenticated","role":"authenticated",)"
           R"("email":"anna@example.org","user_metadata":{"full_name":"Anna Berg","avatar_url":null},)"
           R"("app_metadata":{"provider":"email"}}})";
}

// qWaitFor processes events while it polls, so work queued on this thread can still complete the
// future. A timeout throws, which ends the test instead of hanging it.
template <typename T> void waitFor(const QFuture<T>& future, int ms = 10000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, ms))
        throw std::runtime_error("the future did not finish in time");
}

template <typename T> T await(QFuture<T> future)
{
    waitFor(future);
    return future.result();
}

// QFuture<void> has no result(), so it needs its own overload.
inline void await(QFuture<void> future)
{
    waitFor(future);
    future.waitForFinished(); // rethrows a failure
}

// For calls that must fail. Any other exception, including the timeout from waitFor, passes
// through to the test.
template <typename T> BackendError awaitError(QFuture<T> future)
{
    waitFor(future);
    try {
        future.waitForFinished();
    } catch (const BackendError& error) {
        return error;
    }
    // ADD_FAILURE marks the test failed but does not return, so a placeholder error follows.
    ADD_FAILURE() << "expected a BackendError";
    return BackendError(BackendError::Kind::InvalidResponse, 0, {}, QStringLiteral("no error"));
}

class BackendEnv
{
public:
    BackendEnv()
    {
        prefs.setString(BackendSettings::kUrlKey, server.baseUrl());
        prefs.setString(BackendSettings::kPublishableKeyKey, kTestKey);
    }

    std::unique_ptr<BackendClient> makeClient()
    {
        auto client = std::make_unique<BackendClient>(settings, store);
        client->setTransferTimeout(5000);
        return client;
    }

    // Puts a session into the store as a sign-in of an earlier run would have left it.
    void storeSession(const QString& access, const QString& refresh, const QDateTime& expiresAt,
                      const QString& url = {})
    {
        AuthSession session = AuthSession::fromTokenResponse(
            Json::parse(tokenAnswer(access.toUtf8(), refresh.toUtf8()).toStdString()), QDateTime::currentDateTimeUtc());
        // Replaces the expiry computed from the token answer; a time in the past gives a session
        // that has already expired.
        session.expiresAt = expiresAt;
        Json stored = Json::object();
        stored["url"] = json::toStd(url.isEmpty() ? server.baseUrl() : url);
        stored["session"] = session.toJson();
        await(store.save(QByteArray::fromStdString(stored.dump())));
    }

    // Members are built in this order: the preferences need the directory's path, and the settings
    // need the preferences.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    BackendSettings settings{prefs};
    LoopbackHttpServer server;
    InMemorySessionStore store;
};

} // namespace orbek::test
