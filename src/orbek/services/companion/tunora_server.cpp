#include "orbek/services/companion/tunora_server.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/services/companion/lan_socket_listener.h"
#include "orbek/services/companion/peer_policy.h"

#include <QCoreApplication>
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

quint16 portFromEnvironment(const char* name, quint16 fallback)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

} // namespace

TunoraServer::TunoraServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_listener(new companion::LanSocketListener(QStringLiteral("[TunoraServer] "),
                                                  {.maxClients = m_options.maxClients,
                                                   .maxFrameBytes = m_options.maxFrameBytes,
                                                   .peerAllowed = m_options.peerAllowed},
                                                  this)),
      m_port(m_options.port), m_lastState(Json::object())
{
    m_listener->connectionCount = [this] { return clientCount(); };
    connect(m_listener, &companion::LanSocketListener::accepted, this, &TunoraServer::onClientConnected);
    connect(m_listener, &companion::LanSocketListener::serverError, this,
            [](const QString& error) { log(QStringLiteral("Server error: ") + error); });
}

TunoraServer::~TunoraServer() = default;

TunoraServer& TunoraServer::instance()
{
    static TunoraServer server(
        Options{.port = portFromEnvironment("ORBEK_TUNORA_PORT", kDefaultPort), .prefs = &Prefs::instance()});
    static const bool stopsAtQuit = [] {
        // Devices are told the server is going away when the program ends.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &server, [] { server.stop(); });
        return true;
    }();
    Q_UNUSED(stopsAtQuit);
    return server;
}

QString TunoraServer::connectionUrl() const
{
    return QStringLiteral("ws://%1:%2").arg(m_localIp.value_or(QStringLiteral("\u2014"))).arg(m_port);
}

qint64 TunoraServer::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentMSecsSinceEpoch();
}

void TunoraServer::start()
{
    if (m_isRunning)
        return;
    m_port = m_options.port;
    m_localIp = m_options.localAddress ? m_options.localAddress() : companion::firstLocalIPv4();
    const QString bindText =
        m_options.prefs ? m_options.prefs->getString(bindAddressKey, defaultBindAddress) : defaultBindAddress;
    QHostAddress bindAddress;
    QString error;
    const bool bound = bindAddress.setAddress(bindText.trimmed())
                           ? m_listener->listen(bindAddress, m_port, &error)
                           : (error = QStringLiteral("not an address: ") + bindText, false);
    if (bound) {
        if (m_port == 0)
            m_port = m_listener->serverPort();
        // A server narrowed to one interface is reached at that address.
        if (bindAddress != QHostAddress::AnyIPv4 && bindAddress != QHostAddress::Any)
            m_localIp = bindAddress.toString();
        m_isRunning = true;
        m_lastStartError.clear();
        emit changed();
        log(QStringLiteral("Started on ") + connectionUrl());
        return;
    }
    log(QStringLiteral("Failed to start: ") + error);
    m_isRunning = false;
    m_lastStartError = error;
    emit changed();
    emit startFailed(error);
}

void TunoraServer::stop()
{
    if (!m_isRunning)
        return;
    const QList<QWebSocket*> clients = std::exchange(m_clients, {});
    for (QWebSocket* socket : clients)
        companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs,
                                                      QWebSocketProtocol::CloseCodeGoingAway,
                                                      QStringLiteral("Server stopped"));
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
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                if (!m_clients.contains(socket))
                    return;
                const QString error = socket->errorString();
                dropClient(socket);
                emit changed();
                log(QStringLiteral("Client error: ") + error);
            });
}

void TunoraServer::dropClient(QWebSocket* socket)
{
    m_clients.removeOne(socket);
    companion::LanSocketListener::closeGracefully(socket, this, m_options.closeGraceMs);
}

void TunoraServer::broadcastSongChange(const TunoraSongChange& frame)
{
    m_lastState = frame.toJson(now());
    broadcast(m_lastState);
}

void TunoraServer::broadcastSectionChange(const TunoraSectionChange& frame)
{
    const Json section = frame.toJson(now());
    Json merged = m_lastState;
    for (auto it = section.begin(); it != section.end(); ++it)
        merged[it.key()] = it.value(); // a present key keeps its place, a new one is appended
    m_lastState = std::move(merged);
    broadcast(section);
}

void TunoraServer::broadcast(const Json& frame)
{
    if (m_clients.isEmpty())
        return;
    const QString text = QString::fromStdString(frame.dump());
    QList<QWebSocket*> failed;
    for (QWebSocket* socket : std::as_const(m_clients)) {
        QString problem;
        if (socket->state() != QAbstractSocket::ConnectedState)
            problem = QStringLiteral("not connected");
        else if (socket->bytesToWrite() > m_options.maxQueuedBytes)
            problem = QStringLiteral("the device is not reading (%1 bytes waiting)").arg(socket->bytesToWrite());
        else if (socket->sendTextMessage(text) <= 0)
            problem = socket->errorString().isEmpty() ? QStringLiteral("not sent") : socket->errorString();
        if (!problem.isEmpty()) {
            failed.append(socket);
            log(QStringLiteral("Failed to send to client: ") + problem);
        }
    }
    if (failed.isEmpty())
        return;
    for (QWebSocket* socket : failed)
        dropClient(socket);
    emit changed();
}

} // namespace orbek
