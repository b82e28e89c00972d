/*
 * Keeps the session blob either in memory or in the system keychain, behind the same asynchronous
 * calls. The keychain store starts one job per call and completes a promise when the job finishes.
 * Each save also leaves a copy in shared state, which load uses when the keychain has no entry or
 * fails. Keychain errors do not fail the futures: they set the degraded flag, so callers have to
 * ask degraded() to learn of them.
 */
#include "core/session_store.h"

#include "common/log_categories.h"
#include <QDebug>
#include <QPromise>

#include <qt6keychain/keychain.h>

#include <memory>

namespace orbek {

QFuture<std::optional<QByteArray>> InMemorySessionStore::load()
{
    return QtFuture::makeReadyFuture(m_data);
}

QFuture<void> InMemorySessionStore::save(const QByteArray& session)
{
    m_data = session;
    // Counts calls to save, even with an unchanged blob; clear does not reset it.
    ++m_saves;
    return QtFuture::makeReadyFuture();
}

QFuture<void> InMemorySessionStore::clear()
{
    m_data.reset();
    return QtFuture::makeReadyFuture();
}

KeychainSessionStore::KeychainSessionStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key))
{
}

void KeychainSessionStore::State::noteFailure(const QString& operation, const QString& reason)
{
    // The flag is tested before it is set, so only the first failure is logged, whichever
    // operation it came from. Nothing here resets it, even if a later job succeeds.
    if (!degraded)
        qCWarning(lcBackend).noquote() << QStringLiteral(
                                              "[SessionStore] The system keychain could not %1 the session (%2); it "
                                              "is kept in memory for this run only.")
                                              .arg(operation, reason);
    degraded = true;
}

QFuture<std::optional<QByteArray>> KeychainSessionStore::load()
{
    // A QPromise can be moved but not copied; sharing it lets the handler complete it while this
    // function still takes the future from it.
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    QObject::connect(job, &QKeychain::Job::finished, job, [state = m_state, promise](QKeychain::Job* finished) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        std::optional<QByteArray> result;
        if (read->error() == QKeychain::NoError) {
            result = read->binaryData();
        } else if (read->error() == QKeychain::EntryNotFound) {
            // A missing entry is no failure. On a first run the copy is empty and the result is
            // nullopt; after a save that the keychain refused, it is the blob from that save.
            result = state->memory;
        } else {
            state->noteFailure(QStringLiteral("read"), read->errorString());
            result = state->memory;
        }
        promise->addResult(result);
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> KeychainSessionStore::save(const QByteArray& session)
{
    // Set before the job starts, so the copy is there whether or not the write succeeds.
    m_state->memory = session;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    job->setBinaryData(session);
    QObject::connect(job, &QKeychain::Job::finished, job, [state = m_state, promise](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError)
            state->noteFailure(QStringLiteral("store"), finished->errorString());
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> KeychainSessionStore::clear()
{
    // The copy has to go too, or a later load that finds no entry would bring the cleared session
    // back.
    m_state->memory.reset();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    QObject::connect(job, &QKeychain::Job::finished, job, [state = m_state, promise](QKeychain::Job* finished) {
        // A missing entry is already the wanted outcome, so clearing twice does not mark the store
        // as degraded.
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            state->noteFailure(QStringLiteral("remove"), finished->errorString());
        promise->finish();
    });
    job->start();
    return promise->future();
}

} // namespace orbek
