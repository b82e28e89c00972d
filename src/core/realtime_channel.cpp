/*
 * Keeps one WebSocket subscription to database changes alive and turns incoming frames into Qt
 * signals. Control runs from subscribe() through open(), onConnected() and sendJoin() to the join
 * reply in onMessage(), which moves the state to Joined. Lost connections, refused joins and
 * unanswered heartbeats end in onDisconnected(), which plans the next open() on a timer. The flag
 * m_wanted decides whether a disconnect is final or leads to a retry. Outgoing frames share one
 * counter for their refs, and replies are matched by comparing refs. Filters are read when the
 * join is sent, so they belong before subscribe().
 */
#include "core/realtime_channel.h"
#include "common/json_parse.h"

#include "common/backend_settings.h"
#include "common/log_categories.h"
#include "core/backend_client.h"
#include "core/query_builder.h"

#include <QDebug>

namespace orbek {

// Joins column and value into one filter string: column "setlist_id" and value "42" give
// "setlist_id=eq.42". The schema keeps its default, "public".
PostgresChangeFilter PostgresChangeFilter::equals(const QString& table, const QString& column, const QString& value,
                                                  const QString& event)
{
    PostgresChangeFilter filter;
    filter.event = event;
    filter.table = table;
    filter.filter = column + QStringLiteral("=eq.") + value;
    return filter;
}

RealtimeChannel::RealtimeChannel(BackendClient& client, const QString& name, QObject* parent)
    : QObject(parent), m_client(client), m_name(name)
{
    m_heartbeat.setInterval(kHeartbeatIntervalMs);
    m_reconnect.setSingleShot(true);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeChannel::sendHeartbeat);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeChannel::open);
    connect(&m_socket, &QWebSocket::connected, this, &RealtimeChannel::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &RealtimeChannel::onDisconnected);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeChannel::onMessage);
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this] {
        // A failed connect may end without disconnected(); make sure the next attempt is planned.
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    // The backend holds the token sent with the join, so a refreshed one is pushed into the joined
    // channel. Before a join nothing needs sending, because sendJoin() reads the current session
    // itself.
    connect(&client, &BackendClient::authStateChanged, this, [this](BackendClient::AuthEvent event) {
        if (event == BackendClient::AuthEvent::TokenRefreshed && m_state == State::Joined) {
            Json payload = Json::object();
            payload["access_token"] = json::toStd(m_client.bearerToken());
            push(topic(), QStringLiteral("access_token"), payload, m_joinRef);
        }
    });
}

RealtimeChannel::~RealtimeChannel()
{
    unsubscribe();
}

// Filters are only stored here and sent by sendJoin(); one added while joined has no effect until
// the next join.
RealtimeChannel& RealtimeChannel::onPostgresChanges(const PostgresChangeFilter& filter)
{
    m_filters.append(filter);
    return *this;
}

void RealtimeChannel::setHeartbeatInterval(int ms)
{
    m_heartbeat.setInterval(ms);
}

// An empty list is ignored because scheduleReconnect() indexes the list up to size() - 1 and needs
// at least one entry.
void RealtimeChannel::setReconnectDelays(const QList<int>& ms)
{
    if (!ms.isEmpty())
        m_delays = ms;
}

// Emits only on a real change, so callers may set the same state repeatedly, as open() does after
// scheduleReconnect() has already set Connecting.
void RealtimeChannel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// The counter is not reset on reconnect, so a ref from an earlier connection cannot match a newer
// join or heartbeat.
QString RealtimeChannel::nextRef()
{
    return QString::number(++m_ref);
}

// A second call while subscribed does nothing. If the socket is still closing after unsubscribe(),
// open() returns early and onDisconnected() then plans the connection, since m_wanted is true
// again.
void RealtimeChannel::subscribe()
{
    if (m_wanted)
        return;
    m_wanted = true;
    m_attempt = 0;
    open();
}

void RealtimeChannel::unsubscribe()
{
    const bool wasWanted = m_wanted;
    // Cleared before the socket is closed, so that the resulting onDisconnected() settles on
    // Closed instead of planning a reconnect.
    m_wanted = false;
    m_reconnect.stop();
    m_heartbeat.stop();
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        // The leave frame has to go out before close(), while the socket can still send.
        if (m_state == State::Joined || m_state == State::Joining)
            push(topic(), QStringLiteral("phx_leave"), Json::object(), m_joinRef);
        m_socket.close();
    } else if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.abort();
    }
    if (wasWanted || m_state != State::Closed)
        setState(State::Closed);
}

void RealtimeChannel::open()
{
    if (!m_wanted || m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    QUrl url = m_client.settings().realtimeUrl();
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(url.path() + QStringLiteral("/websocket"));
    // The key is percent-encoded first so that characters such as "&" cannot split the query;
    // StrictMode then takes the string as already encoded.
    url.setQuery(QStringLiteral("apikey=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(m_client.settings().publishableKey())) +
                     QStringLiteral("&vsn=1.0.0"),
                 QUrl::StrictMode);
    setState(State::Connecting);
    m_socket.open(url);
}

void RealtimeChannel::onConnected()
{
    // A heartbeat left unanswered on the previous connection must not count against this one.
    m_pendingHeartbeat.clear();
    m_heartbeat.start();
    sendJoin();
}

void RealtimeChannel::sendJoin()
{
    Json changes = Json::array();
    for (const PostgresChangeFilter& filter : m_filters) {
        Json entry = Json::object();
        entry["event"] = json::toStd(filter.event);
        entry["schema"] = json::toStd(filter.schema);
        entry["table"] = json::toStd(filter.table);
        if (!filter.filter.isEmpty())
            entry["filter"] = json::toStd(filter.filter);
        changes.push_back(entry);
    }
    Json config = Json::object();
    config["broadcast"] = {{"ack", false}, {"self", false}};
    config["presence"] = {{"key", ""}};
    config["postgres_changes"] = changes;
    config["private"] = false;
    Json payload = Json::object();
    payload["config"] = config;
    if (m_client.currentSession())
        payload["access_token"] = json::toStd(m_client.currentSession()->accessToken);

    // Stored before the push because onMessage() recognises the join reply by this ref.
    m_joinRef = nextRef();
    setState(State::Joining);
    push(topic(), QStringLiteral("phx_join"), payload, m_joinRef);
}

void RealtimeChannel::push(const QString& topic, const QString& event, const Json& payload, const QString& joinRef)
{
    Json message = Json::object();
    message["topic"] = json::toStd(topic);
    message["event"] = json::toStd(event);
    message["payload"] = payload;
    // A join uses its own ref as join_ref too; later frames get a fresh ref and carry the join's
    // ref beside it. The first join has "1" for both, and a heartbeat after it has ref "2".
    const QString ref = event == QLatin1String("phx_join") ? joinRef : nextRef();
    message["ref"] = json::toStd(ref);
    if (!joinRef.isEmpty())
        message["join_ref"] = json::toStd(joinRef);
    if (event == QLatin1String("heartbeat"))
        m_pendingHeartbeat = ref;
    m_socket.sendTextMessage(QString::fromStdString(message.dump()));
}

// Each tick also checks the previous one: with the 30 s interval, a heartbeat sent at 30 s and
// still unanswered at 60 s drops the connection.
void RealtimeChannel::sendHeartbeat()
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if the socket does not know.
        qCInfo(lcBackend) << "[RealtimeChannel] Heartbeat timed out; reconnecting.";
        m_socket.abort();
        return;
    }
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), Json::object());
}

// May run twice for one failure, from the error handler and from disconnected(); the active-timer
// check in scheduleReconnect() keeps that to one attempt.
void RealtimeChannel::onDisconnected()
{
    m_heartbeat.stop();
    m_pendingHeartbeat.clear();
    if (!m_wanted) {
        setState(State::Closed);
        return;
    }
    scheduleReconnect();
}

void RealtimeChannel::scheduleReconnect()
{
    if (m_reconnect.isActive())
        return;
    // The last delay repeats once the list is used up: with the defaults, attempts 0 to 3 wait
    // 1000, 2000, 5000 and 10000 ms, and attempt 7 uses index min(7, 3) = 3, again 10000 ms.
    const int delay = m_delays.at(std::min<qsizetype>(m_attempt, m_delays.size() - 1));
    ++m_attempt;
    setState(State::Connecting);
    m_reconnect.start(delay);
}

void RealtimeChannel::onMessage(const QString& text)
{
    Json message;
    try {
        message = json::parse(text);
    } catch (const Json::exception&) {
        qCWarning(lcBackend) << "[RealtimeChannel] Ignored a frame that is not JSON.";
        return;
    }
    if (!message.is_object())
        return;
    // Gives an empty string for a missing or non-string field, such as a null ref, where
    // get<std::string>() would throw.
    auto text_of = [](const Json& object, const char* key) -> QString {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? json::toQString(it->get<std::string>()) : QString();
    };
    const QString msgTopic = text_of(message, "topic");
    const QString event = text_of(message, "event");
    const QString ref = text_of(message, "ref");
    const Json payload =
        message.contains("payload") && message["payload"].is_object() ? message["payload"] : Json::object();

    // Checked before the topic, since heartbeats travel on "phoenix" and not on the channel's
    // topic. The empty check keeps a frame without a ref from matching when no heartbeat is
    // pending.
    if (event == QLatin1String("phx_reply") && !ref.isEmpty() && ref == m_pendingHeartbeat) {
        m_pendingHeartbeat.clear();
        return;
    }
    if (msgTopic != topic())
        return;

    if (event == QLatin1String("phx_reply") && ref == m_joinRef && m_state == State::Joining) {
        if (text_of(payload, "status") == QLatin1String("ok")) {
            // Reset on a successful join, not on connecting, so repeated refusals keep moving to
            // longer delays.
            m_attempt = 0;
            setState(State::Joined);
            emit subscribed();
        } else {
            QString reason;
            if (auto it = payload.find("response"); it != payload.end() && it->is_object())
                reason = text_of(*it, "reason");
            emit channelError(reason.isEmpty() ? QStringLiteral("The channel join was refused") : reason);
            m_socket.abort(); // reconnects after the next delay
        }
    } else if (event == QLatin1String("postgres_changes")) {
        auto data = payload.find("data");
        if (data == payload.end() || !data->is_object())
            return;
        PostgresChange change;
        change.eventType = text_of(*data, "type");
        if (change.eventType.isEmpty())
            change.eventType = text_of(*data, "eventType");
        change.schema = text_of(*data, "schema");
        change.table = text_of(*data, "table");
        change.commitTimestamp = text_of(*data, "commit_timestamp");
        // A missing or null record leaves the default empty object in place, so receivers can rely
        // on an object.
        if (auto it = data->find("record"); it != data->end() && it->is_object())
            change.record = *it;
        if (auto it = data->find("old_record"); it != data->end() && it->is_object())
            change.oldRecord = *it;
        emit postgresChange(change);
    } else if (event == QLatin1String("system")) {
        // Reported only; the connection and the state stay as they are.
        if (text_of(payload, "status") == QLatin1String("error"))
            emit channelError(text_of(payload, "message"));
    } else if ((event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) && m_wanted) {
        // The server dropped the channel: join again on a fresh connection.
        m_socket.abort();
    }
}

} // namespace orbek
