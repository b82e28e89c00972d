#pragma once

// A small HTTP/1.1 server on loopback for the test backend: keep-alive, Content-Length and chunked
// request bodies, answers given later (for slow-answer faults), dropped connections on demand, and
// WebSocket upgrades handed over untouched to a QWebSocketServer.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace orbek::test {

struct HttpRequest
{
    QByteArray method;
    QByteArray path;                              // as sent, percent-encoded
    QByteArray query;                             // as sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    // The first header of that (lower-case) name, empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse empty(int status);
    void setHeader(const QByteArray& name, const QByteArray& value);
};

// One client connection; requests on it are answered in order.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    // Sends the answer to the request being handled.
    void respond(const HttpResponse& response);
    // Closes the connection at once without an answer.
    void drop();

private:
    friend class HttpServer;
    HttpConnection(QTcpSocket* socket, class HttpServer* server);
    void readRequests();
    void finish();

    QTcpSocket* m_socket;
    class HttpServer* m_server;
    bool m_busy = false;
    bool m_closeAfter = false;
};

class HttpServer : public QObject
{
    Q_OBJECT
public:
    using RequestHandler = std::function<void(HttpConnection*, const HttpRequest&)>;
    // A WebSocket upgrade request, its handshake still unread in the socket. Returns 0 when it took the
    // socket, otherwise the HTTP status with which the server refuses the upgrade.
    using UpgradeHandler = std::function<int(QTcpSocket*, const HttpRequest&)>;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(); // 127.0.0.1, a free port
    quint16 port() const;
    void setRequestHandler(RequestHandler handler) { m_onRequest = std::move(handler); }
    void setUpgradeHandler(UpgradeHandler handler) { m_onUpgrade = std::move(handler); }
    // Closes every open connection (the server keeps listening).
    void closeConnections();

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

private:
    friend class HttpConnection;
    QTcpServer* m_server;
    RequestHandler m_onRequest;
    UpgradeHandler m_onUpgrade;
    QList<QPointer<HttpConnection>> m_connections;
};

} // namespace orbek::test
