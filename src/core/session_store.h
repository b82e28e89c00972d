#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace orbek {

// Where the signed-in session (a secret: it holds the tokens) is kept between runs. The client
// stores one opaque blob. Every operation completes; a store that cannot persist keeps the blob in
// memory for this run and says so in the log once.
class SessionStore
{
public:
    virtual ~SessionStore() = default;

    virtual QFuture<std::optional<QByteArray>> load() = 0;
    virtual QFuture<void> save(const QByteArray& session) = 0;
    virtual QFuture<void> clear() = 0;

    // True once the store could not keep a blob where it should (it then holds it in memory only).
    virtual bool degraded() const { return false; }
};

// Memory only: for tests, and what the keychain store degrades to.
class InMemorySessionStore : public SessionStore
{
public:
    InMemorySessionStore() = default;
    explicit InMemorySessionStore(QByteArray initial) : m_data(std::move(initial)) {}

    QFuture<std::optional<QByteArray>> load() override;
    QFuture<void> save(const QByteArray& session) override;
    QFuture<void> clear() override;

    const std::optional<QByteArray>& stored() const { return m_data; }
    int saveCount() const { return m_saves; }

private:
    std::optional<QByteArray> m_data;
    int m_saves = 0;
};

// The system keychain (Secret Service, KWallet, ...) through QtKeychain, one entry under
// (service, key). Never falls back to plain preferences: when the keychain cannot be reached (no
// Secret Service on D-Bus, a locked keyring that stays locked), the session lives in memory only.
class KeychainSessionStore : public SessionStore
{
public:
    static constexpr const char* kDefaultService = "Orbek";
    static constexpr const char* kDefaultKey = "backend_session";

    explicit KeychainSessionStore(QString service = kDefaultService, QString key = kDefaultKey);

    QFuture<std::optional<QByteArray>> load() override;
    QFuture<void> save(const QByteArray& session) override;
    QFuture<void> clear() override;

    // True once a keychain job has failed for another reason than a missing entry.
    bool degraded() const override { return m_state->degraded; }

private:
    // Shared with running keychain jobs, which may finish after the store is gone.
    struct State
    {
        std::optional<QByteArray> memory; // this run's copy, used when the keychain failed
        bool degraded = false;
        void noteFailure(const QString& operation, const QString& reason);
    };

    QString m_service;
    QString m_key;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace orbek
