#pragma once
// Continuations that die with their receiver. QFuture::then(context, ...) of Qt 6.4 asserts when
// the context is gone before the future ends (and a destroyed promise does end it); a watcher that
// is the context's child simply goes with it.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <exception>
#include <stdexcept>
#include <type_traits>

namespace orbek {

// The error a fail handler gets for a future that was cancelled.
class CancelledError : public std::runtime_error
{
public:
    CancelledError() : std::runtime_error("the operation was cancelled") {}
};

// Calls done with the finished (or cancelled) future in context's thread; never once context is gone.
template <typename T, typename Done> void whenFinished(QObject* context, const QFuture<T>& future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

// Calls ok with the result, or fail with the error (a cancelled future is an error too); an
// exception thrown by ok also goes to fail.
template <typename T, typename Ok, typename Fail>
void whenDone(QObject* context, const QFuture<T>& future, Ok ok, Fail fail)
{
    whenFinished(context, future, [ok = std::move(ok), fail = std::move(fail)](QFuture<T> finished) mutable {
        std::exception_ptr error;
        try {
            finished.waitForFinished();
            if (finished.isCanceled())
                throw CancelledError();
            if constexpr (std::is_void_v<T>)
                ok();
            else
                ok(finished.result());
            return;
        } catch (...) {
            error = std::current_exception();
        }
        fail(error);
    });
}

} // namespace orbek
