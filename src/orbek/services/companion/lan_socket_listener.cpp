/*
 * Accepts TCP connections, screens them and hands the survivors to the owner as WebSockets. A
 * connection first passes the peer address rule, then the upgrader's handshake with its origin
 * check, and last the listening and device count checks, before accepted is emitted. The TCP
 * server does the listening; the upgrader only receives sockets from it. The owner supplies
 * connectionCount, since the listener keeps no list of devices itself.
 */
#include "orbek/services/companion/lan_socket_listener.h"

#include "common/log_categories.h"
#include "orbek/services/companion/peer_policy.h"

#include <QDebug>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace orbek::companion {

LanSocketListener::LanSocketListener(QString logPrefix, Limits limits, QObject* parent)
    : QObject(parent), m_logPrefix(std::move(logPrefix)), m_limits(std::move(limits)), m_tcp(new QTcpServer(this)),
      m_upgrader(new QWebSocketServer(QStringLiteral("Orbek"), QWebSocketServer::NonSecureMode, this))
{
    // Filled in once here so that onTcpConnection can call the rule without a check; calling an
    // empty std::function would throw.
    if (!m_limits.peerAllowed)
        m_limits.peerAllowed = &isLocalNetworkPeer;
    connect(m_tcp, &QTcpServer::newConnection, this, &LanSocketListener::onTcpConnection);
    connect(m_tcp, &QTcpServer::acceptError, this,
            [this](QAbstractSocket::SocketError) { emit serverError(m_tcp->errorString()); });
    connect(m_upgrader, &QWebSocketServer::newConnection, this, &LanSocketListener::onWebSocket);
    connect(m_upgrader, &QWebSocketServer::serverError, this,
            [this](QWebSocketProtocol::CloseCode) { emit serverError(m_upgrader->errorString()); });
    // Runs during the handshake. An origin is allowed unless setAllowed(false) is called, so
    // returning early lets the page through.
    connect(m_upgrader, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* auth) {
                if (isAllowedOrigin(auth->origin()))
                    return;
                auth->setAllowed(false);
                qCDebug(lcCompanion).noquote()
                    << m_logPrefix + QStringLiteral("Refused a browser page from ") + framePreview(auth->origin());
            });
}

LanSocketListener::~LanSocketListener() = default;

bool LanSocketListener::listen(const QHostAddress& address, quint16 port, QString* error)
{
    // While already listening, the new address and port are ignored and the call still succeeds.
    // Moving to another address needs close() first.
    if (m_tcp->isListening())
        return true;
    if (m_tcp->listen(address, port))
        return true;
    if (error)
        *error = m_tcp->errorString();
    return false;
}

bool LanSocketListener::isListening() const
{
    return m_tcp->isListening();
}

quint16 LanSocketListener::serverPort() const
{
    return m_tcp->serverPort();
}

void LanSocketListener::close()
{
    // Stops new connections only. Sockets already accepted stay open, and a handshake still under
    // way is dealt with in onWebSocket.
    m_tcp->close();
}

void LanSocketListener::onTcpConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained until it
    // returns null.
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!m_limits.peerAllowed(peer)) {
            qCDebug(lcCompanion).noquote()
                << m_logPrefix + QStringLiteral("Refused a device outside the local network: ") + peer.toString();
            // The peer is dropped before any handshake, with no close frame. Without deleteLater
            // the socket would stay a child of the TCP server until that is destroyed.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The handshake time-out of the upgrader drops a peer that never completes it.
        m_upgrader->handleConnection(socket);
    }
}

void LanSocketListener::onWebSocket()
{
    while (QWebSocket* socket = m_upgrader->nextPendingConnection()) {
        // The socket arrives as a child of the upgrader; from here on the listener owns it until
        // it is deleted.
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(quint64(m_limits.maxFrameBytes));
        // A message can be split over many frames, so the frame limit alone would not bound its
        // total size.
        socket->setMaxAllowedIncomingMessageSize(quint64(m_limits.maxFrameBytes));
        if (!m_tcp->isListening()) {
            // Its handshake ended after the owner stopped.
            closeGracefully(socket, this, 1000, QWebSocketProtocol::CloseCodeGoingAway,
                            QStringLiteral("Server stopped"));
            continue;
        }
        // Asked anew for each socket, so that devices the owner added on the previous accepted
        // signal are counted. With no callback the count is 0.
        const int count = connectionCount ? connectionCount() : 0;
        // With maxClients at 32, a device arriving when 31 are counted is accepted, and one
        // arriving at 32 is refused.
        if (count >= m_limits.maxClients) {
            qCDebug(lcCompanion).noquote()
                << m_logPrefix + QStringLiteral("Refused a device: %1 devices connected").arg(count);
            closeGracefully(socket, this, 1000, QWebSocketProtocol::CloseCodePolicyViolated,
                            QStringLiteral("Too many devices connected"));
            continue;
        }
        emit accepted(socket);
    }
}

// Starts the closing handshake and returns at once. The socket is deleted when it disconnects or,
// failing that, when graceMs has passed, so callers must not keep the pointer.
void LanSocketListener::closeGracefully(QWebSocket* socket, QObject* formerOwner, int graceMs, int closeCode,
                                        const QString& reason)
{
    if (!socket)
        return;
    // The former owner hears nothing more from it.
    if (formerOwner)
        socket->disconnect(formerOwner);
    // A socket that is already unconnected would not emit disconnected again, so it is deleted
    // directly.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // Connected before close() is called, so that a disconnect happening during that call is not
    // missed.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QPointer<QWebSocket> guard(socket);
    // The socket is the timer's context, so the callback is dropped if the socket goes first. A
    // repeated deleteLater does no harm.
    QTimer::singleShot(graceMs, socket, [guard] {
        if (!guard)
            return;
        guard->abort();
        guard->deleteLater();
    });
    socket->close(QWebSocketProtocol::CloseCode(closeCode), reason);
}

} // namespace orbek::companion
