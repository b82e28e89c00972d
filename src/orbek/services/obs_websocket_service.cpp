/*
 * Keeps one WebSocket connection to OBS and turns its messages into state and answered requests.
 * loadSettings() gets address and password and may call connect(); on the open socket OBS sends
 * Hello, handleHello() answers with Identify, and handleIdentified() marks the connection usable
 * and starts the fetch, the poll and the screenshots. request() files a handler under an id, to be
 * run by the answer, a time-out or the loss of the connection. dropConnection() handles that loss
 * and raises m_connectionGeneration, by which late callbacks can tell that they are out of date.
 */
#include "orbek/services/obs_websocket_service.h"

#include "common/clock.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/obs_json.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QUrl>
#include <QWebSocket>

#include <stdexcept>

namespace orbek {

namespace {

const QString kHostKey = QStringLiteral("obs_ws_host");
const QString kPortKey = QStringLiteral("obs_ws_port");
const QString kAutoConnectKey = QStringLiteral("obs_ws_auto_connect");
const QString kLegacyPasswordKey = QStringLiteral("obs_ws_password");

// Values of "op" in the obs-websocket protocol. This class sends Identify and Request; the others
// are received.
enum Op
{
    Hello = 0,
    Identify = 1,
    Identified = 2,
    Event = 5,
    Request = 6,
    RequestResponse = 7,
    RequestBatchResponse = 9,
};

} // namespace

ObsWebSocketService::ObsWebSocketService(Prefs& prefs, SessionStore& passwordStore, Clock& clock, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_passwordStore(passwordStore), m_clock(clock)
{
    loadSettings();
}

ObsWebSocketService::~ObsWebSocketService()
{
    // Cuts the socket's signals, so none can reach an object that is half destroyed. Handlers of
    // pending requests are not called.
    abandonSocket();
}

ObsWebSocketService& ObsWebSocketService::instance()
{
    // Both objects are held by plain pointers, so their destructors do not run at program exit,
    // when other statics may be gone already. The old preferences key also names the keychain
    // entry.
    static KeychainSessionStore* store = new KeychainSessionStore(QStringLiteral("Orbek"), kLegacyPasswordKey);
    static ObsWebSocketService* service = new ObsWebSocketService(Prefs::instance(), *store, Clock::system());
    return *service;
}

QString ObsWebSocketService::generateAuth(const QString& password, const QString& salt, const QString& challenge)
{
    // OBS expects base64(sha256(secret + challenge)), where secret is base64(sha256(password +
    // salt)). The inner digest goes in as Base64 text, not as raw bytes, and the order of the
    // parts counts: any difference gives another string, which OBS refuses.
    const QByteArray secret =
        QCryptographicHash::hash((password + salt).toUtf8(), QCryptographicHash::Sha256).toBase64();
    return QString::fromLatin1(
        QCryptographicHash::hash(secret + challenge.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

// --- settings ---

void ObsWebSocketService::loadSettings()
{
    m_host = m_prefs.getString(kHostKey, QStringLiteral("localhost"));
    m_port = m_prefs.getInt(kPortKey, 4455);
    m_autoConnect = m_prefs.getBool(kAutoConnectKey, false);

    // Runs once the password is settled, on success and on failure. Connecting earlier could meet
    // OBS's Hello with the password still empty, which handleHello() treats as an error.
    auto finish = [this] {
        if (m_autoConnect)
            connect();
    };
    if (m_prefs.contains(kLegacyPasswordKey)) {
        // A password from an older version lies in plain preferences: move it into the keychain.
        m_password = m_prefs.getString(kLegacyPasswordKey);
        whenDone(
            this, m_passwordStore.save(m_password.toUtf8()),
            [this, finish] {
                // The plain copy is deleted only when the keychain has taken the password.
                // Otherwise it stays, and the next start finds it and tries the move again.
                if (m_passwordStore.degraded()) {
                    qCWarning(lcObs).noquote()
                        << "[OBS WS] Error loading settings: the keychain could not store the password";
                } else {
                    m_prefs.remove(kLegacyPasswordKey);
                    m_prefs.sync();
                }
                finish();
            },
            [finish](std::exception_ptr) { finish(); });
        return;
    }
    whenDone(
        this, m_passwordStore.load(),
        [this, finish](const std::optional<QByteArray>& stored) {
            // Settings stored while the keychain answered are newer than what it holds.
            if (!m_settingsUpdated)
                m_password = stored ? QString::fromUtf8(*stored) : QString();
            finish();
        },
        [finish](std::exception_ptr error) {
            // The exception's text can be read only by throwing it again. finish() still runs, as
            // OBS may not ask for a password at all.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                qCWarning(lcObs).noquote() << "[OBS WS] Error loading settings:" << e.what();
            }
            finish();
        });
}

void ObsWebSocketService::saveSettings()
{
    m_prefs.setString(kHostKey, m_host);
    m_prefs.setInt(kPortKey, m_port);
    m_prefs.setBool(kAutoConnectKey, m_autoConnect);
    m_prefs.sync();
    // An empty password removes the keychain entry instead of storing an empty one.
    const QFuture<void> stored =
        m_password.isEmpty() ? m_passwordStore.clear() : m_passwordStore.save(m_password.toUtf8());
    whenFinished(
        this, stored, [this](const QFuture<void>&) {
            if (m_passwordStore.degraded())
                qCWarning(lcObs).noquote()
                    << "[OBS WS] Error saving settings: the keychain could not store the password; it is kept for this "
                       "run only";
        });
}

void ObsWebSocketService::updateSettings(const QString& host, const QString& password, int port)
{
    // Tells a keychain load still under way not to replace the password set here.
    m_settingsUpdated = true;
    m_host = host;
    m_password = password;
    m_port = port;
    // This also revives automatic connecting after scheduleReconnect() has given up. Nothing
    // connects here; the new values take effect at the next connect().
    m_autoConnect = true;
    saveSettings();
    emit changed();
}

// --- connection ---

void ObsWebSocketService::connect()
{
    if (m_isConnected)
        return;
    // One socket at a time: an attempt still opening or identifying gives way to this one.
    abandonSocket();
    setError(QString());

    // Built part by part, so a host cannot bring its own path, user or port into the address.
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(m_host, QUrl::StrictMode);
    // A port out of range becomes -1, Qt's value for no port, and the test below rejects it: 4455
    // passes, 70000 does not.
    url.setPort(m_port >= 1 && m_port <= 65535 ? m_port : -1);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 0) {
        // Treated like any failed attempt, so it counts towards the reconnect limit.
        onOpenFailed(QStringLiteral("invalid address"));
        return;
    }
    m_channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // OBS's largest answers are screenshots of a few kilobytes; a peer that sends far more is not OBS.
    m_channel->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    m_channel->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    // Until onSocketConnected() sets this, an error or a close means that the connection could not
    // be opened.
    m_socketOpen = false;
    // QObject:: is spelled out because this class has a connect() of its own.
    QObject::connect(m_channel, &QWebSocket::connected, this, &ObsWebSocketService::onSocketConnected);
    QObject::connect(m_channel, &QWebSocket::disconnected, this, &ObsWebSocketService::onSocketClosed);
    QObject::connect(m_channel, &QWebSocket::textMessageReceived, this, &ObsWebSocketService::onMessage);
    QObject::connect(m_channel, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this](QAbstractSocket::SocketError error) { onSocketError(int(error)); });
    m_channel->open(url);
}

void ObsWebSocketService::onSocketConnected()
{
    m_socketOpen = true;
    // Every socket that opens starts the reconnect count afresh, before the handshake.
    m_reconnectAttempts = 0;
}

void ObsWebSocketService::onOpenFailed(const QString& error)
{
    qCWarning(lcObs).noquote() << "[OBS WS] Connection failed:" << error;
    // A failed attempt can report both an error and a close. Letting go of the socket at the first
    // keeps it from being counted twice.
    abandonSocket();
    m_isConnected = false;
    m_errorMessage = QStringLiteral("Failed to connect to OBS at %1:%2").arg(m_host).arg(m_port);
    emit changed();
    scheduleReconnect();
}

void ObsWebSocketService::onSocketClosed()
{
    if (!m_channel)
        return;
    if (!m_socketOpen) {
        onOpenFailed(m_channel->errorString());
        return;
    }
    // Code and reason are read before dropConnection() gives the socket away.
    const int code = int(m_channel->closeCode());
    const QString reason = m_channel->closeReason();
    qCInfo(lcObs).noquote() << "[OBS WS] WebSocket closed";
    if (code == kCloseAuthenticationFailed || code == kCloseUnsupportedRpcVersion) {
        // OBS refused this client: trying again with the same settings cannot succeed.
        cancelReconnect();
        dropConnection();
        setError(code == kCloseAuthenticationFailed
                     ? QStringLiteral("Authentication failed")
                     : (reason.isEmpty() ? QStringLiteral("Unsupported RPC version") : reason));
        qCWarning(lcObs).noquote() << "[OBS WS]" << m_errorMessage << "- not retrying";
        return;
    }
    dropConnection();
    scheduleReconnect();
}

void ObsWebSocketService::onSocketError(int error)
{
    if (!m_channel)
        return;
    if (!m_socketOpen) {
        onOpenFailed(m_channel->errorString());
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // The peer went away without a close frame: a close like any other.
        onSocketClosed();
        return;
    }
    const QString text = m_channel->errorString();
    qCWarning(lcObs).noquote() << "[OBS WS] WebSocket error:" << text;
    m_errorMessage = QStringLiteral("Connection error: ") + text;
    dropConnection();
}

void ObsWebSocketService::abandonSocket()
{
    if (!m_channel)
        return;
    QWebSocket* socket = m_channel;
    // Cleared before abort(), so anything called from there already finds no socket.
    m_channel = nullptr;
    m_socketOpen = false;
    // Its close must not reach the connection that replaces it.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    // Not deleted directly, since this can run inside one of the socket's own signals, for example
    // from onMessage() through handleHello().
    socket->deleteLater();
}

void ObsWebSocketService::dropConnection()
{
    // Order matters: the flag, the generation and the mirror are settled before the handlers run.
    // A handler that calls request() then gets its refusal at once, and the initial fetch sees the
    // new generation and stops.
    abandonSocket();
    m_isConnected = false;
    ++m_connectionGeneration;
    clearMirrorOnDrop();
    // Fail every pending request; a handler may start new work, so take the map first.
    const QHash<QString, Pending> pending = std::exchange(m_pendingRequests, {});
    for (const Pending& p : pending) {
        delete p.timeout.data();
        if (p.done)
            p.done(ObsResult{false, Json::object(), QStringLiteral("Disconnected")});
    }
    emit changed();
}

void ObsWebSocketService::disconnect()
{
    cancelReconnect();
    delete m_statusPollToken.data();
    // Cleared before saving, so the next start does not connect by itself.
    m_autoConnect = false;
    saveSettings();
    dropConnection();
}

void ObsWebSocketService::cancelReconnect()
{
    // The pointer is null when no attempt is due, and deleting null does nothing.
    delete m_reconnectToken.data();
}

void ObsWebSocketService::scheduleReconnect()
{
    if (!m_autoConnect)
        return;
    ++m_reconnectAttempts;
    // The failure is counted before the test: with a limit of five, failures one to five each set
    // a timer and the sixth gives up. onSocketConnected() sets the count back to zero.
    if (m_reconnectAttempts > kMaxReconnectAttempts) {
        qCWarning(lcObs).noquote() << "[OBS WS] Max reconnect attempts (5) reached. Stopping.";
        m_autoConnect = false;
        saveSettings();
        m_errorMessage = QStringLiteral("Reconnect failed after 5 attempts. Use Connect to retry.");
        emit changed();
        return;
    }
    cancelReconnect();
    auto* token = new QObject(this);
    m_reconnectToken = token;
    m_clock.singleShot(kReconnectDelayMs, token, [this, token] {
        // Cleared first, because connect() can fail at once and reach scheduleReconnect(), whose
        // cancelReconnect() would otherwise delete the token of the callback that is still
        // running.
        m_reconnectToken.clear();
        token->deleteLater();
        // Tested again, as a connection may have been made or called off during the delay.
        if (m_isConnected || !m_autoConnect)
            return;
        qCInfo(lcObs).noquote() << QStringLiteral("[OBS WS] Attempting reconnect (%1/%2)...")
                                       .arg(m_reconnectAttempts)
                                       .arg(kMaxReconnectAttempts);
        connect();
    });
}

void ObsWebSocketService::setError(const QString& message)
{
    m_errorMessage = message;
    emit changed();
}

// --- messages ---

void ObsWebSocketService::onMessage(const QString& text)
{
    // What a handler throws on malformed input ends here: the message is logged and dropped, and
    // the connection stays open.
    try {
        const Json message = parseOutsideJson(text);
        if (!message.is_object())
            throw std::runtime_error("message is not an object");
        const Json* d = json::findObject(message, "d");
        const Json data = d ? *d : Json::object();
        const std::optional<qint64> op = json::readOptionalInt(message, "op");
        // A missing opcode becomes -1, which matches no case, and is logged as "missing".
        switch (op.value_or(-1)) {
        case Hello:
            handleHello(data);
            break;
        case Identified:
            handleIdentified();
            break;
        case Event:
            handleEvent(data);
            break;
        case RequestResponse:
            handleRequestResponse(data);
            break;
        case RequestBatchResponse:
            break;
        default:
            qCWarning(lcObs).noquote() << "[OBS WS] Unknown opcode:"
                                       << (op ? QString::number(*op) : QStringLiteral("missing"));
        }
    } catch (const std::exception& e) {
        qCWarning(lcObs).noquote() << "[OBS WS] Error parsing message:" << e.what();
    }
}

void ObsWebSocketService::handleHello(const Json& data)
{
    // OBS adds this object when it requires a password; without it, Identify goes out with no
    // authentication string.
    const Json* auth = json::findObject(data, "authentication");
    Json identify = Json::object();
    identify["rpcVersion"] = 1;
    if (auth) {
        const QString challenge = json::requireString(*auth, "challenge");
        const QString salt = json::requireString(*auth, "salt");
        if (m_password.isEmpty()) {
            // Identifying without the password OBS asks for would only be refused, again and again.
            cancelReconnect();
            // The drop cuts the socket's signals, so its close does not reach onSocketClosed() and
            // sets off no reconnect.
            dropConnection();
            setError(QStringLiteral("OBS requires a password"));
            qCWarning(lcObs).noquote() << "[OBS WS] OBS requires a password; set it in the connection settings";
            return;
        }
        identify["authentication"] = json::toStd(generateAuth(m_password, salt, challenge));
    }
    identify["eventSubscriptions"] = kEventSubscriptions;
    send(Json{{"op", int(Identify)}, {"d", std::move(identify)}});
}

void ObsWebSocketService::handleIdentified()
{
    // Must be set before the calls below: while it is false, request() refuses work and
    // startScreenshotLoop() returns early.
    m_isConnected = true;
    m_errorMessage.clear();
    emit changed();
    qCInfo(lcObs).noquote() << "[OBS WS] Connected to OBS";
    fetchInitialState();
    startStatusPoll();
    m_screenshotLoopActive = true;
    startScreenshotLoop();
}

void ObsWebSocketService::request(const QString& requestType, const std::optional<Json>& requestData,
                                  ResultHandler done)
{
    // The counter makes each id new, so a late answer to a timed-out request finds no entry and
    // cannot reach another handler.
    const QString id = QStringLiteral("req_%1").arg(m_requestCounter++);
    if (!m_isConnected || !m_channel) {
        // Waiting out the time-out would only delay the same answer.
        if (done)
            done(ObsResult{false, Json::object(), QStringLiteral("Not connected to OBS")});
        return;
    }
    auto* timeout = new QObject(this);
    // Filed before sending, so the answer finds its entry. The time-out token is kept with it, so
    // that an answer or a drop can call off the timer.
    m_pendingRequests.insert(id, Pending{requestType, std::move(done), timeout});
    m_clock.singleShot(kRequestTimeoutMs, timeout, [this, id, timeout] {
        timeout->deleteLater();
        const auto it = m_pendingRequests.find(id);
        if (it == m_pendingRequests.end())
            return;
        // Taken out before the handler runs, since the handler may call request() and change the
        // map under the iterator.
        Pending p = std::move(it.value());
        m_pendingRequests.erase(it);
        if (p.done)
            p.done(ObsResult{false, Json::object(), QStringLiteral("Request %1 timed out").arg(p.requestType)});
    });

    Json d = Json::object();
    d["requestType"] = json::toStd(requestType);
    d["requestId"] = json::toStd(id);
    if (requestData)
        d["requestData"] = *requestData;
    send(Json{{"op", int(Request)}, {"d", std::move(d)}});
    emit requestSent(requestType, id);
}

void ObsWebSocketService::send(const Json& message)
{
    if (!m_channel)
        return;
    const QString text = QString::fromStdString(message.dump());
    // The result counts UTF-8 bytes, not characters: "é" is one unit in a QString but two bytes
    // when sent.
    if (m_channel->sendTextMessage(text) != text.toUtf8().size())
        qCWarning(lcObs).noquote() << "[OBS WS] Send error:" << m_channel->errorString();
}

void ObsWebSocketService::handleRequestResponse(const Json& data)
{
    const Json* idValue = json::find(data, "requestId");
    if (!idValue || !idValue->is_string())
        return;
    const auto it = m_pendingRequests.find(json::toQString(idValue->get<std::string>()));
    if (it == m_pendingRequests.end())
        return; // timed out already, or not ours
    Pending p = std::move(it.value());
    m_pendingRequests.erase(it);
    delete p.timeout.data();

    ObsResult result;
    // A malformed status or response still becomes a failed result, so the handler runs and a
    // chain waiting for it goes on.
    try {
        const Json* status = json::findObject(data, "requestStatus");
        const Json emptyStatus = Json::object();
        const Json& s = status ? *status : emptyStatus;
        if (json::readBool(s, "result", false)) {
            const Json* response = json::findObject(data, "responseData");
            result.ok = true;
            result.data = response ? *response : Json::object();
        } else {
            // Code 600 without a comment reads "OBS error 600: Unknown error".
            result.error = QStringLiteral("OBS error %1: %2")
                               .arg(json::readInt(s, "code", 0))
                               .arg(json::readString(s, "comment", QStringLiteral("Unknown error")));
        }
    } catch (const std::exception& e) {
        result = ObsResult{false, Json::object(), QString::fromUtf8(e.what())};
    }
    if (p.done)
        p.done(result);
}

} // namespace orbek
