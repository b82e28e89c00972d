#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orbek {

// Runs `work` on the thread pool and hands its result, or the text of the error it threw, to
// `done` or `failed` on the UI thread. The returned future finishes after that callback, also
// when the object that asked for the work is gone (the callbacks check their own receivers), so
// a queue of saves always moves on.
template <typename T>
QFuture<void> runOnWorker(std::function<T()> work, std::function<void(T)> done,
                          std::function<void(const QString&)> failed)
{
    struct Outcome
    {
        std::optional<T> value;
        QString error;
    };
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();
    auto* watcher = new QFutureWatcher<Outcome>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, watcher,
                     [watcher, promise, done = std::move(done), failed = std::move(failed)] {
                         Outcome outcome = watcher->result();
                         watcher->deleteLater();
                         try {
                             if (outcome.value)
                                 done(std::move(*outcome.value));
                             else
                                 failed(outcome.error);
                         } catch (const std::exception& error) {
                             failed(QString::fromUtf8(error.what()));
                         }
                         promise->finish();
                     });
    watcher->setFuture(QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return Outcome{work(), {}};
        } catch (const std::exception& error) {
            return Outcome{std::nullopt, QString::fromUtf8(error.what())};
        } catch (...) {
            return Outcome{std::nullopt, QStringLiteral("unknown error")};
        }
    }));
    return finished;
}

} // namespace orbek
