#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

namespace orbek {

class BackendClient;

// Which table changes a channel listens to.
struct PostgresChangeFilter
{
    QString event = QStringLiteral("*"); // "*", "INSERT", "UPDATE" or "DELETE"
    QString schema = QStringLiteral("public");
    QString table{};
    QString filter{}; // "column=eq.value"; empty for every row

    // Changes of `table` whose `column` equals `value`.
    static PostgresChangeFilter equals(const QString& table, const QString& column, const QString& value,
                                       const QString& event = QStringLiteral("*"));
};

// One change as the backend reports it.
struct PostgresChange
{
    QString eventType{}; // INSERT, UPDATE, DELETE
    QString schema{};
    QString table{};
    QString commitTimestamp{};
    Json record = Json::object();    // the new row (empty for a delete)
    Json oldRecord = Json::object(); // the old row's keys (empty for an insert)
};

// A realtime channel of the backend: the Phoenix protocol (vsn 1.0.0, JSON frames
// {"topic","event","payload","ref","join_ref"}) over a WebSocket of its own. subscribe() connects,
// joins "realtime:<name>" with the postgres_changes configuration and the session's access token,
// sends a heartbeat every 30 s, and reconnects with growing delays when the connection or the join
// fails; unsubscribe() leaves. Each change arrives as postgresChange().
class RealtimeChannel : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Closed,
        Connecting,
        Joining,
        Joined,
    };
    Q_ENUM(State)

    static constexpr int kHeartbeatIntervalMs = 30000;

    RealtimeChannel(BackendClient& client, const QString& name, QObject* parent = nullptr);
    ~RealtimeChannel() override;

    // Before subscribe(); several filters may be added.
    RealtimeChannel& onPostgresChanges(const PostgresChangeFilter& filter);

    void subscribe();
    void unsubscribe();

    State state() const { return m_state; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }

    // For tests.
    void setHeartbeatInterval(int ms);
    void setReconnectDelays(const QList<int>& ms);

signals:
    void postgresChange(const orbek::PostgresChange& change);
    void subscribed();
    void stateChanged(orbek::RealtimeChannel::State state);
    // A refused join or a subscription error reported by the backend (its text).
    void channelError(const QString& message);

private:
    void open();
    void setState(State state);
    void onConnected();
    void onDisconnected();
    void onMessage(const QString& text);
    void sendJoin();
    void sendHeartbeat();
    void scheduleReconnect();
    void push(const QString& topic, const QString& event, const Json& payload, const QString& joinRef = QString());
    QString nextRef();

    BackendClient& m_client;
    QString m_name;
    QList<PostgresChangeFilter> m_filters;
    QWebSocket m_socket;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    QList<int> m_delays{1000, 2000, 5000, 10000};
    int m_attempt = 0;
    State m_state = State::Closed;
    bool m_wanted = false;
    quint64 m_ref = 0;
    QString m_joinRef;
    QString m_pendingHeartbeat;
};

} // namespace orbek

Q_DECLARE_METATYPE(orbek::PostgresChange)
