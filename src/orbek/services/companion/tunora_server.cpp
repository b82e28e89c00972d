/*
 * Pushes song and section frames to connected devices and brings late joiners up to date from a
 * stored state. The listener hands each admitted socket to the server, which owns it and keeps it
 * in the client list until it disconnects, fails or cannot be sent to. A broadcast updates the
 * stored state first and then sends, so the state also follows the service while the server is
 * stopped. Stopping clears both the client list and the state.
 */
#include "orbek/services/companion/tunora_server.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/services/companion/lan_server_support.h"
#include "orbek/services/companion/lan_socket_listener.h"
#include "orbek/services/companion/peer_policy.h"

#include <QDateTime>
#include <QDebug>
#include <QWebSocket>

#include <nlohmann/json.hpp>

namespace orbek {

namespace {

void log(const QString& line)
{
    qCDebug(lcCompanion).noquote() << QStringLiteral("[TunoraServer] ") + line;
}

} // namespace

// The listener's limits are read from m_options, so m_options must stay declared before m_listener
// in the class.
TunoraServer::TunoraServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_listener(companion::createListener(this, QStringLiteral("[TunoraServer] "), m_options.maxClients,
                                           m_options.maxFrameBytes, m_options.peerAllowed, log)),
      m_port(m_options.port), m_lastState(Json::object())
{
    m_listener->connectionCount = [this] { return clientCount(); };
    connect(m_listener, &companion::LanSocketListener::accepted, this, &TunoraServer::onClientConnected);
}

TunoraServer::~TunoraServer() = default;

TunoraServer& TunoraServer::instance()
{
    static TunoraServer server(Options{.port = companion::portFromEnvironment("ORBEK_TUNORA_PORT", kDefaultPort),
                                       .prefs = &Prefs::instance()});
    // The static initializer runs once, after the server exists, so repeated calls to instance()
    // register the stop at quit a single time.
    static const bool stopsAtQuit = [] {
        companion::stopAtQuit(&server, [] { server.stop(); });
        return true;
    }();
    Q_UNUSED(stopsAtQuit);
    return server;
}

QString TunoraServer::connectionUrl() const
{
    return companion::webSocketUrl(m_localIp, m_port);
}

qint64 TunoraServer::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentMSecsSinceEpoch();
}

void TunoraServer::start()
{
    if (m_isRunning)
        return;
    // The previous start may have left another port in m_port; each start asks for the configured
    // one again.
    m_port = m_options.port;
    m_localIp = m_options.localAddress ? m_options.localAddress() : companion::firstLocalIPv4();
    const companion::BindOutcome bind =
        companion::listenOnConfiguredAddress(*m_listener, m_options.prefs, bindAddressKey, defaultBindAddress, m_port);
    if (bind.bound) {
        m_port = bind.port;
        // When the bind was narrowed to one address, the URL must show that address, not the first
        // one found on the machine.
        if (bind.narrowedAddress)
            m_localIp = *bind.narrowedAddress;
        m_isRunning = true;
        m_lastStartError.clear();
        emit changed();
        log(QStringLiteral("Started on ") + connectionUrl());
        return;
    }
    log(QStringLiteral("Failed to start: ") + bind.error);
    m_isRunning = false;
    m_lastStartError = bind.error;
    emit changed();
    emit startFailed(bind.error);
}

void TunoraServer::stop()
{
    if (!m_isRunning)
        return;
    // The list is emptied before the sockets are closed. The disconnected and error handlers
    // ignore sockets that are not in it, so a stop emits changed once and not once per device.
    companion::closeAllForStop(std::exchange(m_clients, {}), this, m_options.closeGraceMs);
    m_listener->close();
    m_isRunning = false;
    m_lastState = Json::object();
    emit changed();
    log(QStringLiteral("Stopped"));
}

void TunoraServer::onClientConnected(QWebSocket* socket)
{
    socket->setParent(this);
    if (!m_isRunning) {
        companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs);
        return;
    }
    m_clients.append(socket);
    emit changed();
    log(QStringLiteral("Client connected (%1 total)").arg(m_clients.size()));

    // The type is written first and the stored type skipped, otherwise it would overwrite
    // state_sync. A stored song_change with songTitle "A" goes out as state_sync with songTitle
    // "A". With no broadcast so far, nothing is sent.
    if (!m_lastState.empty()) {
        Json sync = Json::object();
        sync["type"] = "state_sync";
        for (auto it = m_lastState.begin(); it != m_lastState.end(); ++it)
            if (it.key() != "type")
                sync[it.key()] = it.value();
        socket->sendTextMessage(QString::fromStdString(sync.dump()));
    }

    connect(socket, &QWebSocket::textMessageReceived, this, [](const QString& frame) {
        log(QStringLiteral("Received from client: ") + companion::framePreview(frame));
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [](const QByteArray& frame) {
        log(QStringLiteral("Received from client: %1 bytes of binary data").arg(frame.size()));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (!m_clients.contains(socket))
            return;
        dropClient(socket);
        emit changed();
        log(QStringLiteral("Client disconnected (%1 total)").arg(m_clients.size()));
    });
    // One broken connection can raise both error and disconnected. Whichever comes first removes
    // the socket from the list, and the other then finds it missing and returns.
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                if (!m_clients.contains(socket))
                    return;
                // The text is copied before dropClient gives the socket up for closing.
                const QString error = socket->errorString();
                dropClient(socket);
                emit changed();
                log(QStringLiteral("Client error: ") + error);
            });
}

// Leaves emitting changed to the caller, so a broadcast that drops several devices reports them
// with one signal.
void TunoraServer::dropClient(QWebSocket* socket)
{
    m_clients.removeOne(socket);
    companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs);
}

void TunoraServer::broadcastSongChange(const TunoraSongChange& frame)
{
    // Replaces the whole state, so the section label and slide index of the previous song are not
    // replayed with the new one.
    m_lastState = frame.toJson(now());
    broadcast(m_lastState);
}

void TunoraServer::broadcastSectionChange(const TunoraSectionChange& frame)
{
    const Json section = frame.toJson(now());
    // Merging keeps what only a song frame carries. After a song with its slideContents, a section
    // frame with slideIndex 2 leaves the texts in place, adds slideIndex 2 and changes type to
    // section_change.
    for (auto it = section.begin(); it != section.end(); ++it)
        m_lastState[it.key()] = it.value(); // a present key keeps its place, a new one is appended
    broadcast(section);
}

void TunoraServer::broadcast(const Json& frame)
{
    if (m_clients.isEmpty())
        return;
    const QList<QWebSocket*> failed =
        companion::sendToEach(m_clients, QString::fromStdString(frame.dump()), m_options.maxQueuedBytes, log);
    if (failed.isEmpty())
        return;
    // Dropping a device changes m_clients, so it waits until sendToEach has finished with the
    // list.
    for (QWebSocket* socket : failed)
        dropClient(socket);
    emit changed();
}

} // namespace orbek
