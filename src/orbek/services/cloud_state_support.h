#pragma once
// Private helpers of CloudState's source files: chaining backend futures on the UI thread (each
// step through whenDone of future_watch.h).

#include "core/backend_error.h"
#include "orbek/services/future_watch.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace orbek::cloud_state_detail {

// A future completed by hand from continuations; copies share one promise.
template <typename T> class Pending
{
public:
    Pending() : m_promise(std::make_shared<QPromise<T>>()) { m_promise->start(); }

    QFuture<T> future() const { return m_promise->future(); }

    template <typename... Value> void finish(Value&&... value) const
    {
        if constexpr (!std::is_void_v<T>)
            m_promise->addResult(std::forward<Value>(value)...);
        m_promise->finish();
    }
    void fail(std::exception_ptr error) const
    {
        m_promise->setException(error);
        m_promise->finish();
    }
    std::function<void(std::exception_ptr)> failer() const
    {
        return [self = *this](std::exception_ptr error) { self.fail(error); };
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

// Runs the steps one after another, stopping at the first failure.
inline QFuture<void> inOrder(QObject* context, QList<std::function<QFuture<void>()>> steps, int index = 0)
{
    Pending<void> done;
    if (index >= steps.size()) {
        done.finish();
        return done.future();
    }
    QFuture<void> step;
    try {
        step = steps.at(index)();
    } catch (...) {
        done.fail(std::current_exception());
        return done.future();
    }
    whenDone(
        context, step,
        [context, steps, index, done] {
            whenDone(
                context, inOrder(context, steps, index + 1), [done] { done.finish(); }, done.failer());
        },
        done.failer());
    return done.future();
}

// Finishes when every future has finished; fails with the first failure seen, after all are done.
inline QFuture<void> allOf(QObject* context, const QList<QFuture<void>>& futures)
{
    Pending<void> done;
    if (futures.isEmpty()) {
        done.finish();
        return done.future();
    }
    struct Count
    {
        qsizetype left;
        std::exception_ptr error;
    };
    auto count = std::make_shared<Count>(Count{futures.size(), nullptr});
    auto settle = [done, count] {
        if (--count->left > 0)
            return;
        if (count->error)
            done.fail(count->error);
        else
            done.finish();
    };
    for (const QFuture<void>& future : futures) {
        whenDone(context, future, settle, [count, settle](std::exception_ptr error) {
            if (!count->error)
                count->error = error;
            settle();
        });
    }
    return done.future();
}

} // namespace orbek::cloud_state_detail
