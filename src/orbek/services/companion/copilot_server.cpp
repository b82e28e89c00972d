/*
 * Runs a WebSocket server on the local network that shows devices the current inscription and
 * takes their suggestions. Without a password a new socket goes straight into m_clients; with one
 * it waits in m_pending until an auth frame matches. Only sockets in m_clients get broadcasts or
 * have other frames handled. Wrong passwords are counted per connection and per address, and
 * reaching the limit on either closes the connection and bars the address for a time. A socket is
 * taken off its list before it is closed, so its later signals find nothing left to do.
 */
#include "orbek/services/companion/copilot_server.h"

#include "common/clock.h"
#include "common/json_parse.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/services/companion/lan_server_support.h"
#include "orbek/services/companion/lan_socket_listener.h"
#include "orbek/services/companion/peer_policy.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QWebSocket>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <stdexcept>

namespace orbek {

namespace {

void log(const QString& line)
{
    qCDebug(lcCompanion).noquote() << QStringLiteral("[CoPilotServer] ") + line;
}

Json typed(const char* type)
{
    Json frame = Json::object();
    frame["type"] = type;
    return frame;
}

// A device's frame: a JSON object whose "type", "text", "password" and "senderName" are strings
// when present (null counts as absent). Throws with the reason otherwise.
Json decodeFrame(const QString& text)
{
    Json frame = json::parse(text);
    if (!frame.is_object())
        throw std::runtime_error("the frame is not a JSON object");
    for (const char* key : {"type", "text", "password", "senderName"})
        json::readString(frame, key); // throws JsonTypeError for a value that is not a string
    return frame;
}

// An IPv4 peer can show up as an IPv4-mapped IPv6 address on a dual-stack socket. Both forms give
// the same key here, so one device does not get two failure counts.
QString peerKey(const QWebSocket* socket)
{
    bool isV4 = false;
    const quint32 v4 = socket->peerAddress().toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : socket->peerAddress().toString();
}

// The text cut to at most maxBytes of UTF-8, never inside a character.
QString cutToUtf8Bytes(const QString& text, int maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    // utf8[n] is the first byte that would be dropped, and it exists because the text is longer
    // than maxBytes. While it is a continuation byte the cut would split a character, so the cut
    // moves back. For "aé" (61 C3 A9) and a limit of 2, A9 moves n to 1 and "a" remains.
    qsizetype n = maxBytes;
    while (n > 0 && (quint8(utf8[n]) & 0xC0) == 0x80)
        --n;
    return QString::fromUtf8(utf8.left(n));
}

} // namespace

Json CoPilotHighlight::toJson() const
{
    Json out = Json::object();
    out["slideId"] = json::toStd(slideId);
    out["start"] = start;
    out["end"] = end;
    out["color"] = color;
    out["label"] = json::toStd(label);
    return out;
}

CoPilotServer::CoPilotServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_listener(companion::createListener(this, QStringLiteral("[CoPilotServer] "), m_options.maxClients,
                                           m_options.maxFrameBytes, m_options.peerAllowed, log)),
      m_port(m_options.port)
{
    // Queued connections carry arguments through the meta-type system, so the pointer type of
    // suggestionReceived is registered before any signal is sent.
    qRegisterMetaType<CoPilotSuggestionPtr>();
    // Waiting devices are counted with the admitted ones, so connections that have not
    // authenticated take up places as well.
    m_listener->connectionCount = [this] { return clientCount() + pendingCount(); };
    connect(m_listener, &companion::LanSocketListener::accepted, this, &CoPilotServer::onClientConnected);
}

CoPilotServer::~CoPilotServer() = default;

CoPilotServer& CoPilotServer::instance()
{
    static CoPilotServer server(Options{.port = companion::portFromEnvironment("ORBEK_COPILOT_PORT", kDefaultPort),
                                        .prefs = &Prefs::instance()});
    // A static initialiser runs once, so the stop handler is registered a single time however
    // often instance() is called.
    static const bool stopsAtQuit = [] {
        companion::stopAtQuit(&server, [] { server.stop(); });
        return true;
    }();
    Q_UNUSED(stopsAtQuit);
    return server;
}

QString CoPilotServer::noPasswordWarning()
{
    return QStringLiteral("No password: any device on this network can connect and read the notes.");
}

QString CoPilotServer::connectionUrl() const
{
    return companion::webSocketUrl(m_localIp, m_port);
}

// Wall-clock time for the timestamps in frames and suggestions. Timeouts and lockouts run on
// clock() instead; a test that replaces one has to replace the other as well if both matter.
QDateTime CoPilotServer::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

Clock& CoPilotServer::clock() const
{
    return m_options.clock ? *m_options.clock : Clock::system();
}

// Does nothing while the server runs, so a new password takes effect only after stop(). Listeners
// get changed() on success and on failure; a failure also sets m_lastStartError and emits
// startFailed.
void CoPilotServer::start(const QString& password)
{
    if (m_isRunning)
        return;
    // An earlier start may have replaced m_port with the port really bound, so each start begins
    // again from the configured one.
    m_port = m_options.port;
    m_password = password;
    m_localIp = m_options.localAddress ? m_options.localAddress() : companion::firstLocalIPv4();
    const companion::BindOutcome bind =
        companion::listenOnConfiguredAddress(*m_listener, m_options.prefs, bindAddressKey, defaultBindAddress, m_port);
    if (bind.bound) {
        m_port = bind.port;
        // When the listener was bound to one particular address, the URL must show that address
        // and not the first local one found above.
        if (bind.narrowedAddress)
            m_localIp = *bind.narrowedAddress;
        m_isRunning = true;
        m_lastStartError.clear();
        emit changed();
        // The password itself is never logged.
        log(QStringLiteral("Started on %1 (password: %2)")
                .arg(connectionUrl(), hasPassword() ? QStringLiteral("enabled") : QStringLiteral("none")));
        return;
    }
    log(QStringLiteral("Failed to start: ") + bind.error);
    m_isRunning = false;
    m_lastStartError = bind.error;
    emit changed();
    emit startFailed(bind.error);
}

void CoPilotServer::stop()
{
    if (!m_isRunning)
        return;
    // Both lists are emptied before the sockets close. The disconnect handlers then find their
    // socket in neither list and return, instead of calling forget() for each one during the
    // shutdown. m_addresses is left alone, so a lockout outlasts a stop and a new start.
    const QList<QWebSocket*> clients = std::exchange(m_clients, {});
    const QList<QWebSocket*> pending = std::exchange(m_pending, {});
    companion::closeAllForStop(clients + pending, this, m_options.closeGraceMs);
    m_failedAttempts.clear();
    m_listener->close();
    m_isRunning = false;
    m_inscription.text.clear();
    m_inscription.highlights.clear();
    m_suggestions.clear();
    emit changed();
    log(QStringLiteral("Stopped"));
}

// Whether a password is set is decided here once per connection and settles which handlers the
// socket gets. The server becomes the parent of the socket in either case, even of one that
// arrives after stop() and is closed again at once.
void CoPilotServer::onClientConnected(QWebSocket* socket)
{
    socket->setParent(this);
    if (!m_isRunning) {
        companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs);
        return;
    }
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
        log(hasPassword() ? QStringLiteral("Error parsing auth message: not a text frame")
                          : QStringLiteral("Error parsing client message: not a text frame"));
    });

    if (!hasPassword()) {
        m_clients.append(socket);
        emit changed();
        log(QStringLiteral("Client connected (%1 total)").arg(m_clients.size()));
        sendStateTo(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
            Json frame;
            try {
                frame = decodeFrame(text);
            } catch (const std::exception& e) {
                log(QStringLiteral("Error parsing client message: ") + companion::framePreview(e.what(), 160));
                return;
            }
            handleClientMessage(frame, socket);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // A failing connection can report both an error and a disconnect. The first of the two
            // takes the socket off the list, and this check makes the second do nothing.
            if (!m_clients.contains(socket))
                return;
            forget(socket);
            log(QStringLiteral("Client disconnected (%1 total)").arg(m_clients.size()));
        });
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this, socket](QAbstractSocket::SocketError) {
                    if (!m_clients.contains(socket))
                        return;
                    // The text is read before forget() starts closing the socket, which could
                    // change it.
                    const QString error = socket->errorString();
                    forget(socket);
                    log(QStringLiteral("Client error: ") + error);
                });
        return;
    }

    // Checked before the socket is listed, so an address that is barred takes no place in
    // m_pending and gets no auth_required.
    if (isLockedOut(peerKey(socket))) {
        refuseLockedOut(socket);
        return;
    }
    m_pending.append(socket);
    emit changed();
    log(QStringLiteral("Client connected, awaiting auth..."));
    sendTo(socket, typed("auth_required"));
    // The timer is not cancelled on success; onAuthTimeout does nothing for a socket that is no
    // longer waiting. The socket is the context object, so its deletion drops the timer.
    clock().singleShot(m_options.authTimeoutMs, socket, [this, socket] { onAuthTimeout(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { handlePendingAuthMessage(text, socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (m_pending.contains(socket) || m_clients.contains(socket))
            forget(socket);
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                if (m_pending.contains(socket) || m_clients.contains(socket))
                    forget(socket);
            });
}

// Unlists the socket first and closes it second. In the other order the disconnect signal caused
// by the close could find it still listed and come back here.
void CoPilotServer::forget(QWebSocket* socket)
{
    m_pending.removeAll(socket);
    m_clients.removeAll(socket);
    m_failedAttempts.remove(socket);
    companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs);
    emit changed();
}

// Handles the text frames of a password connection for its whole life, before and after it is
// admitted. A frame that cannot be decoded is logged and ignored: it does not count as an attempt,
// and the authentication timeout runs on.
void CoPilotServer::handlePendingAuthMessage(const QString& text, QWebSocket* socket)
{
    Json frame;
    try {
        frame = decodeFrame(text);
    } catch (const std::exception& e) {
        log(QStringLiteral("Error parsing auth message: ") + companion::framePreview(e.what(), 160));
        return;
    }
    const QString type = json::readString(frame, "type");
    if (type != QStringLiteral("auth")) {
        if (m_clients.contains(socket))
            handleClientMessage(frame, socket);
        return; // a waiting device may only authenticate
    }

    const bool admitted = m_clients.contains(socket);
    // Another connection from the same address may have caused a lockout while this one waited.
    // The check comes before the comparison, so during that time even the right password is
    // refused.
    if (!admitted && isLockedOut(peerKey(socket))) {
        refuseLockedOut(socket);
        return;
    }
    const QString password = json::readString(frame, "password");
    if (passwordMatches(password)) {
        if (!admitted) {
            m_pending.removeAll(socket);
            m_failedAttempts.remove(socket);
            // Success drops the whole record of the address, failures and earlier lockouts alike,
            // so a later lockout starts again from the shortest wait.
            m_addresses.remove(peerKey(socket));
            m_clients.append(socket); // never listed twice: an admitted device is only answered again
            emit changed();
        }
        sendTo(socket, typed("auth_success"));
        sendStateTo(socket);
        log(QStringLiteral("Client authenticated (%1 total)").arg(m_clients.size()));
        return;
    }
    Json failed = typed("auth_failed");
    failed["message"] = "Incorrect password";
    sendTo(socket, failed);
    log(QStringLiteral("Client sent wrong password"));
    // An admitted device that sends a wrong password gets the answer but is neither counted nor
    // disconnected.
    if (!admitted)
        recordFailure(socket);
}

// Called for waiting sockets only. There are two counts because a device could reconnect to reset
// the one of its connection; the one of its address carries over to the next socket.
void CoPilotServer::recordFailure(QWebSocket* socket)
{
    const QString address = peerKey(socket);
    const int attempts = ++m_failedAttempts[socket];
    constexpr qsizetype kMaxAddresses = 1024;
    if (m_addresses.size() > kMaxAddresses && !m_addresses.contains(address)) {
        // Forget addresses whose wait is over and that have no count running; if that is not enough,
        // also the counts of addresses not refused now. A peer cycling through addresses still meets
        // the limit of each connection.
        const qint64 nowMs = clock().nowMs();
        for (auto it = m_addresses.begin(); it != m_addresses.end();)
            it = it->failures == 0 && it->blockedUntilMs <= nowMs ? m_addresses.erase(it) : std::next(it);
        for (auto it = m_addresses.begin(); m_addresses.size() > kMaxAddresses && it != m_addresses.end();)
            it = it->blockedUntilMs <= nowMs ? m_addresses.erase(it) : std::next(it);
    }
    // When every listed address is refused for now, a new one keeps only its connection's limit.
    AddressRecord spare;
    // The list is measured before a new entry goes in, so it grows to at most 1025 addresses. An
    // address that finds no room is counted in the local spare, which is gone when the method
    // returns.
    const bool full = m_addresses.size() > kMaxAddresses && !m_addresses.contains(address);
    AddressRecord& record = full ? spare : m_addresses[address];
    ++record.failures;
    if (attempts < m_options.maxPasswordAttempts && record.failures < m_options.maxPasswordAttempts)
        return;
    // The wait doubles with each lockout of the address up to maxLockoutMs. With a lockoutMs of
    // 30000 it is 30 s, then 60 s, then 120 s. The shift stops at 20 and works on 64 bits, so a
    // long series cannot overflow it.
    const qint64 wait =
        std::min<qint64>(qint64(m_options.lockoutMs) << std::min(record.lockouts, 20), m_options.maxLockoutMs);
    record.blockedUntilMs = clock().nowMs() + wait;
    // The failures start again at zero, so the address has its full number of attempts after the
    // wait. lockouts is kept, as the next wait is derived from it.
    record.failures = 0;
    ++record.lockouts;
    log(QStringLiteral("Too many wrong passwords from %1; refused for %2 s").arg(address).arg(wait / 1000));
    m_pending.removeAll(socket);
    m_failedAttempts.remove(socket);
    companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs,
                                                  QWebSocketProtocol::CloseCodePolicyViolated,
                                                  QStringLiteral("Too many attempts"));
    emit changed();
}

// Looks the address up without creating a record. The moment blockedUntilMs itself is already free
// again.
bool CoPilotServer::isLockedOut(const QString& address) const
{
    const auto it = m_addresses.constFind(address);
    return it != m_addresses.cend() && it->blockedUntilMs > clock().nowMs();
}

void CoPilotServer::refuseLockedOut(QWebSocket* socket)
{
    Json failed = typed("auth_failed");
    failed["message"] = "Too many attempts, try again later";
    sendTo(socket, failed);
    log(QStringLiteral("Refused an attempt from %1: too many wrong passwords").arg(peerKey(socket)));
    // The socket is not listed yet when onClientConnected refuses it, but it is when
    // handlePendingAuthMessage does. changed() is emitted only in the second case, where a count
    // really changed.
    const bool listed = m_pending.removeAll(socket) > 0;
    m_failedAttempts.remove(socket);
    companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs,
                                                  QWebSocketProtocol::CloseCodePolicyViolated,
                                                  QStringLiteral("Too many attempts"));
    if (listed)
        emit changed();
}

bool CoPilotServer::passwordMatches(const QString& given) const
{
    // Without this an empty password would match an unset one, since both have the same digest.
    if (m_password.isEmpty())
        return false;
    // Digests of equal length, compared without an early exit: the time says nothing of the password.
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Sha256);
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

void CoPilotServer::onAuthTimeout(QWebSocket* socket)
{
    // The timer fires for each password connection. One that was admitted, refused or closed in
    // the meantime is no longer in m_pending and is left alone.
    if (!m_pending.contains(socket))
        return;
    m_pending.removeAll(socket);
    m_failedAttempts.remove(socket);
    sendTo(socket, typed("auth_timeout"));
    // Closed whether or not the notice could be sent.
    companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs,
                                                  QWebSocketProtocol::CloseCodePolicyViolated,
                                                  QStringLiteral("Authentication timed out"));
    emit changed();
    log(QStringLiteral("Auth timeout, client kicked"));
}

// Reached only for sockets in m_clients. A frame of any other type is ignored without an answer.
void CoPilotServer::handleClientMessage(const Json& frame, QWebSocket* socket)
{
    const QString type = json::readString(frame, "type");
    if (type == QStringLiteral("copilot_suggestion")) {
        auto suggestion = std::make_shared<CoPilotSuggestion>(
            CoPilotSuggestion{cutToUtf8Bytes(json::readString(frame, "text"), m_options.maxSuggestionBytes), now()});
        m_suggestions.append(suggestion);
        // The oldest entries go first. The local shared pointer keeps the new suggestion alive for
        // the steps below whatever happens to the list.
        while (m_suggestions.size() > m_options.maxSuggestions)
            m_suggestions.removeFirst();
        emit changed();
        try {
            if (onSuggestion)
                onSuggestion(suggestion);
        } catch (const std::exception& e) {
            log(QStringLiteral("Error parsing client message: ") + companion::framePreview(e.what(), 160));
            return;
        }
        emit suggestionReceived(suggestion);
        // The reply carries the text as it was cut, not as it was sent, with the timestamp given
        // here. suggestion_accepted later repeats the same pair, so a device can match the two.
        Json reply = typed("suggestion_received");
        reply["text"] = json::toStd(suggestion->text);
        reply["timestamp"] = suggestion->timestamp.toMSecsSinceEpoch();
        sendTo(socket, reply);
    } else if (type == QStringLiteral("request_sync")) {
        sendStateTo(socket);
    }
}

// One body for inscription_sync and inscription_update, always built from m_inscription. The
// timestamp is the time of building the frame, so a sync sent later has a newer one for the same
// text.
Json CoPilotServer::inscriptionFrame(const char* type) const
{
    Json frame = typed(type);
    frame["text"] = json::toStd(m_inscription.text);
    Json highlights = Json::array();
    for (const CoPilotHighlight& h : m_inscription.highlights)
        highlights.push_back(h.toJson());
    frame["highlights"] = std::move(highlights);
    frame["itemName"] = json::toStd(m_inscription.itemName);
    frame["itemType"] = json::toStd(m_inscription.itemType);
    frame["timestamp"] = now().toMSecsSinceEpoch();
    return frame;
}

void CoPilotServer::sendStateTo(QWebSocket* socket)
{
    sendTo(socket, inscriptionFrame("inscription_sync"));
}

// A frame for a socket that is no longer connected is dropped without an error; removing the
// socket is left to its disconnect handler.
void CoPilotServer::sendTo(QWebSocket* socket, const Json& frame)
{
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

// The inscription is stored first, because the frame is built from the stored one and a device
// that joins later gets it through sendStateTo. This holds with no device connected too.
void CoPilotServer::broadcastInscription(const CoPilotInscription& inscription)
{
    m_inscription = inscription;
    broadcast(inscriptionFrame("inscription_update"));
}

void CoPilotServer::broadcastSuggestionAccepted(const CoPilotSuggestionPtr& given)
{
    // A copy: the caller may pass a reference to the very entry removed below.
    const CoPilotSuggestionPtr suggestion = given;
    if (!suggestion)
        return;
    // Removing an entry that has already been pushed out by newer ones does nothing; the devices
    // are told of the acceptance all the same.
    m_suggestions.removeOne(suggestion);
    emit changed();
    Json frame = typed("suggestion_accepted");
    frame["text"] = json::toStd(suggestion->text);
    frame["timestamp"] = suggestion->timestamp.toMSecsSinceEpoch();
    broadcast(frame);
}

// Only the local list changes. No frame is sent, so the devices do not learn of the dismissal.
void CoPilotServer::dismissSuggestion(const CoPilotSuggestionPtr& given)
{
    const CoPilotSuggestionPtr suggestion = given; // see broadcastSuggestionAccepted
    m_suggestions.removeOne(suggestion);
    emit changed();
}

// The frame is turned into text once for all clients. Devices waiting in m_pending get nothing.
void CoPilotServer::broadcast(const Json& frame)
{
    if (m_clients.isEmpty())
        return;
    const QList<QWebSocket*> failed =
        companion::sendToEach(m_clients, QString::fromStdString(frame.dump()), m_options.maxQueuedBytes, log);
    if (failed.isEmpty())
        return;
    // The failed sockets are removed after sendToEach has returned, so m_clients does not change
    // while it is being walked. changed() follows once for all of them.
    for (QWebSocket* socket : failed) {
        m_clients.removeOne(socket);
        companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs);
    }
    emit changed();
}

} // namespace orbek
