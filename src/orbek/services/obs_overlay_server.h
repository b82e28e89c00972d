#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace orbek {

// One request as the overlay routes see it.
struct OverlayRequest
{
    QByteArray method; // "GET" or "HEAD"
    QString path;      // decoded
    QUrlQuery query;
};

// One answer: status, headers after Content-Type, and either a body or a file streamed as the body.
struct OverlayReply
{
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString filePath; // when set, the file's bytes are the body

    static OverlayReply text(int status, const QByteArray& body);
    static OverlayReply json(int status, const QByteArray& body);
    static OverlayReply html(const QByteArray& body);
};

// The overlay pages' server: HTTP/1.1 and WebSocket on one port of the IPv4 loopback address.
// Only GET and HEAD are answered; the Host header must name the loopback address (or "localhost")
// with the server's port; a WebSocket's Origin must be absent, "null" or the server's own address.
// Request headers are capped in size and must arrive within a time limit; the number of open
// connections is capped. Upgrades on the WebSocket paths are handed to a QWebSocketServer untouched.
class ObsOverlayServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<OverlayReply(const OverlayRequest&)>;

    static constexpr int maxHeaderBytes = 8 * 1024;
    static constexpr int headerTimeoutMs = 10'000;
    static constexpr int maxConnections = 128;

    // webSocketPaths: the exact paths that accept an upgrade; every other request goes to handler.
    ObsOverlayServer(QStringList webSocketPaths, Handler handler, QObject* parent = nullptr);
    ~ObsOverlayServer() override;

    // Binds 127.0.0.1:port; false with the reason in *error.
    bool listen(quint16 port, QString* error = nullptr);
    // Closes the listener and every HTTP connection; sockets already handed out stay with their owners.
    void close();
    bool isListening() const;
    quint16 port() const;

signals:
    // An accepted WebSocket on one of the paths; the receiver owns it from now on.
    void webSocketConnected(QWebSocket* socket, const QString& path, const QUrlQuery& query);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void processBuffered(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const OverlayReply& reply, bool head, bool keepAlive);
    void refuse(QTcpSocket* socket, int status, const QByteArray& text, const QByteArray& extraHeader = {});
    void feedFile(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    bool hostAllowed(const QByteArray& host) const;
    bool originAllowed(const QByteArray& origin) const;
    void onWebSocketReady();

    QStringList m_webSocketPaths;
    Handler m_handler;
    QTcpServer* m_tcp;
    QWebSocketServer* m_ws;
    QHash<QTcpSocket*, Connection*> m_connections;
};

} // namespace orbek
