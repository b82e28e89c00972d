#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

namespace orbek::companion {

// The listening side shared by the companion and co-pilot servers: a TCP listener on the local
// network whose connections are upgraded to WebSockets. It refuses, before anything is read, a peer
// outside the local network; during the handshake, a browser Origin from elsewhere; after it, a
// device beyond the cap (closed with a reason). Every accepted connection refuses frames larger
// than the frame cap (the connection is closed with "message too big").
class LanSocketListener : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int maxClients = 32;
        qint64 maxFrameBytes = 64 * 1024;
        // Tests may narrow who counts as local.
        std::function<bool(const QHostAddress&)> peerAllowed;
    };

    // logPrefix is the owner's bracketed prefix, such as "[TunoraServer] ".
    LanSocketListener(QString logPrefix, Limits limits, QObject* parent = nullptr);
    ~LanSocketListener() override;

    // Binds address:port; false with the reason in error when that fails.
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    bool isListening() const;
    quint16 serverPort() const;
    // Stops accepting; connections already handed out are the owner's.
    void close();

    // How many devices the owner holds now (admitted and waiting); set by the owner.
    std::function<int()> connectionCount;

    // Closes a device: a close frame, and an abort when its close has not completed after graceMs.
    // The socket is deleted once it is gone; no signal of it reaches formerOwner any more.
    static void closeGracefully(QWebSocket* socket, QObject* formerOwner, int graceMs, int closeCode = 1001,
                                const QString& reason = QString());

signals:
    // A device passed every check. The receiver takes ownership (the socket's parent is this
    // listener until then).
    void accepted(QWebSocket* socket);
    // An error of the listener itself, for the log.
    void serverError(const QString& error);

private:
    void onTcpConnection();
    void onWebSocket();

    QString m_logPrefix;
    Limits m_limits;
    QTcpServer* m_tcp;
    QWebSocketServer* m_upgrader;
};

} // namespace orbek::companion
