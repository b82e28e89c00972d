/*
 * Holds the steps a WebSocket server on the local network goes through, from creating its listener
 * to closing its devices. A server creates the listener first, then binds it to the configured
 * address, and later passes in its own socket lists to send or to close. The functions keep no
 * state between calls: results come back as values, and the caller updates its own lists from
 * them.
 */
#include "orbek/services/companion/lan_server_support.h"

#include "common/prefs.h"
#include "orbek/services/companion/lan_socket_listener.h"

#include <QCoreApplication>
#include <QWebSocket>

namespace orbek::companion {

LanSocketListener* createListener(QObject* server, const QString& logPrefix, int maxClients, qint64 maxFrameBytes,
                                  std::function<bool(const QHostAddress&)> peerAllowed,
                                  const std::function<void(const QString&)>& log)
{
    auto* listener = new LanSocketListener(
        logPrefix, {.maxClients = maxClients, .maxFrameBytes = maxFrameBytes, .peerAllowed = std::move(peerAllowed)},
        server);
    // With server as the context object, the connection ends when the server is destroyed; log is
    // copied into the lambda, so the caller's function object need not outlive this call.
    QObject::connect(listener, &LanSocketListener::serverError, server,
                     [log](const QString& error) { log(QStringLiteral("Server error: ") + error); });
    return listener;
}

quint16 portFromEnvironment(const char* name, quint16 fallback)
{
    // An unset variable reads as an empty string, which fails to parse and gives the fallback. So
    // does "70000", which parses but exceeds 65535, and "0".
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

void stopAtQuit(QObject* server, const std::function<void()>& stop)
{
    // The server is the context object, so stop is not run if the server is destroyed before the
    // application quits.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, server, stop);
}

QString webSocketUrl(const std::optional<QString>& address, quint16 port)
{
    return QStringLiteral("ws://%1:%2").arg(address.value_or(QStringLiteral("\u2014"))).arg(port);
}

BindOutcome listenOnConfiguredAddress(LanSocketListener& listener, const Prefs* prefs, const QString& bindAddressKey,
                                      const QString& defaultBindAddress, quint16 port)
{
    BindOutcome outcome;
    const QString bindText = prefs ? prefs->getString(bindAddressKey, defaultBindAddress) : defaultBindAddress;
    QHostAddress bindAddress;
    // Only a literal IP address parses here; a host name is rejected. Surrounding spaces are
    // tolerated.
    if (!bindAddress.setAddress(bindText.trimmed())) {
        outcome.error = QStringLiteral("not an address: ") + bindText;
        return outcome;
    }
    // On failure the listener has filled in the error, and bound stays false with port 0.
    if (!listener.listen(bindAddress, port, &outcome.error))
        return outcome;
    outcome.bound = true;
    outcome.port = port == 0 ? listener.serverPort() : port;
    // A server narrowed to one interface is reached at that address.
    if (bindAddress != QHostAddress::AnyIPv4 && bindAddress != QHostAddress::Any)
        outcome.narrowedAddress = bindAddress.toString();
    return outcome;
}

// Returns before the sockets are gone: each one deletes itself later. The former owner is
// disconnected from them and won't hear of it, so it must drop its own pointers.
void closeAllForStop(const QList<QWebSocket*>& sockets, QObject* formerOwner, int graceMs)
{
    for (QWebSocket* socket : sockets)
        LanSocketListener::closeGracefully(socket, formerOwner, graceMs, QWebSocketProtocol::CloseCodeGoingAway,
                                           QStringLiteral("Server stopped"));
}

QList<QWebSocket*> sendToEach(const QList<QWebSocket*>& clients, const QString& text, qint64 maxQueuedBytes,
                              const std::function<void(const QString&)>& log)
{
    QList<QWebSocket*> failed;
    for (QWebSocket* socket : clients) {
        QString problem;
        // The first matching problem wins, and nothing is sent for the first two. A queue exactly
        // at maxQueuedBytes still gets the text, so one more message can take it past the limit.
        if (socket->state() != QAbstractSocket::ConnectedState)
            problem = QStringLiteral("not connected");
        else if (socket->bytesToWrite() > maxQueuedBytes)
            problem = QStringLiteral("the device is not reading (%1 bytes waiting)").arg(socket->bytesToWrite());
        else if (socket->sendTextMessage(text) <= 0)
            problem = socket->errorString().isEmpty() ? QStringLiteral("not sent") : socket->errorString();
        if (!problem.isEmpty()) {
            // Failed sockets are only collected, neither closed nor removed from clients, so the
            // list stays unchanged during the loop and the caller decides what to do with them.
            failed.append(socket);
            log(QStringLiteral("Failed to send to client: ") + problem);
        }
    }
    return failed;
}

} // namespace orbek::companion
