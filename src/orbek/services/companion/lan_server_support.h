#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWebSocket;

namespace orbek {

class Prefs;

namespace companion {

class LanSocketListener;

// The listener of a server on the local network: owned by server, with its caps and peer rule (the
// local network when peerAllowed is unset); its own errors are logged as "Server error: ...".
LanSocketListener* createListener(QObject* server, const QString& logPrefix, int maxClients, qint64 maxFrameBytes,
                                  std::function<bool(const QHostAddress&)> peerAllowed,
                                  const std::function<void(const QString&)>& log);

// The port named by the environment variable when it holds one (1..65535), else fallback.
quint16 portFromEnvironment(const char* name, quint16 fallback);

// Runs stop when the application is about to quit, so devices are told the server is going away.
// Nothing when there is no application object.
void stopAtQuit(QObject* server, const std::function<void()>& stop);

// "ws://" + address (an em dash while unknown) + ":" + port.
QString webSocketUrl(const std::optional<QString>& address, quint16 port);

// How binding the listener to the operator's chosen address went.
struct BindOutcome
{
    bool bound = false;
    quint16 port = 0;                       // the bound port (the system's choice when 0 was asked)
    std::optional<QString> narrowedAddress; // set when bound to one interface: the address to show
    QString error;                          // why it failed
};

// Binds listener to the address stored under bindAddressKey (defaultBindAddress without prefs or
// value) and the given port.
BindOutcome listenOnConfiguredAddress(LanSocketListener& listener, const Prefs* prefs, const QString& bindAddressKey,
                                      const QString& defaultBindAddress, quint16 port);

// Closes every device of a stopping server ("going away", "Server stopped"), each aborted when its
// close has not completed after graceMs.
void closeAllForStop(const QList<QWebSocket*>& sockets, QObject* formerOwner, int graceMs);

// Sends text to every connected device; returns those it could not reach (not connected, not
// reading: more than maxQueuedBytes waiting, or the send failed), each reason logged.
QList<QWebSocket*> sendToEach(const QList<QWebSocket*>& clients, const QString& text, qint64 maxQueuedBytes,
                              const std::function<void(const QString&)>& log);

} // namespace companion
} // namespace orbek
