#pragma once

// Helpers shared by the repositories (private to this folder).
//
// Updates and deletes name the key column in select(): the backend then sends back only that of
// each changed row, which is all the query builder needs to fail a change that reached no row.

#include "common/json_read.h"
#include "core/backend_client.h"
#include "core/backend_error.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>

#include <exception>
#include <utility>

namespace orbek::repo {

// A future that already holds its value (QtFuture::makeReadyFuture turns a QList into many results).
template <typename T> QFuture<T> ready(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

inline QFuture<void> readyVoid()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Runs a row reader; a row it rejects fails the call as a BackendError, the type callers catch.
template <typename F> auto decode(F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const BackendError&) {
        throw;
    } catch (const std::exception& error) {
        throw BackendError(BackendError::Kind::InvalidResponse, 0, {},
                           QStringLiteral("Unreadable row: ") + QString::fromUtf8(error.what()));
    }
}

// The rows of an answer as records; one unreadable row fails the whole list.
template <typename T> QList<T> rowsAs(const Json& rows)
{
    return decode([&] {
        QList<T> out;
        if (!rows.is_array())
            throw BackendError(BackendError::Kind::InvalidResponse, 0, {}, QStringLiteral("Expected rows"));
        out.reserve(qsizetype(rows.size()));
        for (const Json& row : rows)
            out.append(T::fromJson(row));
        return out;
    });
}

inline QList<Json> rowsAsMaps(const Json& rows)
{
    QList<Json> out;
    if (!rows.is_array())
        throw BackendError(BackendError::Kind::InvalidResponse, 0, {}, QStringLiteral("Expected rows"));
    for (const Json& row : rows) {
        if (!row.is_object())
            throw BackendError(BackendError::Kind::InvalidResponse, 0, {}, QStringLiteral("Expected a row object"));
        out.append(row);
    }
    return out;
}

// The signed-in user's id, empty when nobody is signed in.
inline QString signedInUserId(const BackendClient& client)
{
    const auto user = client.currentUser();
    return user ? user->id : QString();
}

} // namespace orbek::repo
