#pragma once

#include "orbek/services/document_error.h"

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

// A job's failure: the error's full text for the log, and the plain sentence it offers a user
// (errors without one leave it to the caller's fallback).
struct WorkerFailure
{
    QString detail;
    QString plain;

    QString message(const QString& fallback = QStringLiteral("Something went wrong; the details are in the log.")) const
    {
        return plain.isEmpty() ? fallback : plain;
    }

    static WorkerFailure of(const std::exception& error)
    {
        return {QString::fromUtf8(error.what()), userMessageOf(error, {})};
    }
};

// Runs `work` on the thread pool and hands its result, or the failure it threw, to `done` or
// `failed` on the UI thread. The returned future finishes after that callback, also
// when the object that asked for the work is gone (the callbacks check their own receivers), so
// a queue of saves always moves on.
template <typename T>
QFuture<void> runOnWorker(std::function<T()> work, std::function<void(T)> done,
                          std::function<void(const WorkerFailure&)> failed)
{
    struct Outcome
    {
        std::optional<T> value;
        WorkerFailure error;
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
                             failed(WorkerFailure::of(error));
                         }
                         promise->finish();
                     });
    watcher->setFuture(QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return Outcome{work(), {}};
        } catch (const std::exception& error) {
            return Outcome{std::nullopt, WorkerFailure::of(error)};
        } catch (...) {
            return Outcome{std::nullopt, {QStringLiteral("unknown error"), {}}};
        }
    }));
    return finished;
}

} // namespace orbek
