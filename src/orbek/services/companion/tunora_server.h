#pragma once

#include "common/json_read.h"
#include "orbek/services/companion/tunora_frames.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QWebSocket;

namespace orbek {

class Prefs;

namespace companion {
class LanSocketListener;
}

// The companion server: musicians' devices on the local network follow the service in the
// companion app. A WebSocket server (port 8765) that pushes the song and the section chosen in
// the companion tab as JSON text frames, keeps the content of the last frames and replays it to
// each device that connects later ("state_sync"). What a device sends is logged and ignored.
//
// Broadcasts may be called whether or not the server runs: they always update the stored state.
class TunoraServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8765;
    // The address the server binds; every IPv4 interface unless the operator narrows it.
    static inline const QString bindAddressKey = QStringLiteral("tunora_bind_address");
    static inline const QString defaultBindAddress = QStringLiteral("0.0.0.0");

    struct Options
    {
        quint16 port = kDefaultPort; // tests pass a free port
        Prefs* prefs = nullptr;      // for the bind address; the default address without
        int maxClients = 32;
        qint64 maxFrameBytes = 64 * 1024;
        // A device with more than this waiting to be sent is not reading: it is dropped at the next
        // broadcast rather than holding the frames in memory.
        qint64 maxQueuedBytes = 4 * 1024 * 1024;
        int closeGraceMs = 1000; // a stop waits this long for each device's close, then aborts it
        std::function<bool(const QHostAddress&)> peerAllowed; // local network only when unset
        std::function<qint64()> now;                          // wall clock, milliseconds since the epoch
        std::function<QString()> localAddress;                // the URL's address; the first LAN IPv4 when unset
    };

    explicit TunoraServer(Options options, QObject* parent = nullptr);
    ~TunoraServer() override;

    // The process-wide server (ORBEK_TUNORA_PORT overrides the port for tests of the program).
    static TunoraServer& instance();

    // Binds and starts accepting devices; nothing while running. A failure leaves it stopped and
    // is reported through startFailed.
    void start();
    // Closes every device (waiting a moment for each), stops listening and forgets the stored state;
    // nothing while stopped.
    void stop();

    void broadcastSongChange(const TunoraSongChange& frame);
    void broadcastSectionChange(const TunoraSectionChange& frame);

    bool isRunning() const { return m_isRunning; }
    quint16 port() const { return m_port; }
    const std::optional<QString>& localIp() const { return m_localIp; }
    // "ws://" + localIp (an em dash before the first start) + ":" + port.
    QString connectionUrl() const;
    int clientCount() const { return int(m_clients.size()); }
    // Why the last start failed; empty after a start that bound.
    const QString& lastStartError() const { return m_lastStartError; }
    // The content of the last frames, keys in wire order (type first).
    const Json& lastState() const { return m_lastState; }

signals:
    // Running state, device count or address changed.
    void changed();
    void startFailed(const QString& error);

private:
    void onClientConnected(QWebSocket* socket);
    void dropClient(QWebSocket* socket);
    void broadcast(const Json& frame);
    qint64 now() const;

    Options m_options;
    companion::LanSocketListener* m_listener;
    QList<QWebSocket*> m_clients;
    quint16 m_port;
    bool m_isRunning = false;
    std::optional<QString> m_localIp;
    QString m_lastStartError;
    Json m_lastState;
};

} // namespace orbek
