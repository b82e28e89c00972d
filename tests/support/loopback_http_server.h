#pragma once

// The tests' HTTP/1.1 server on 127.0.0.1, on a free port chosen when it is made. It records every
// request and answers from canned responses per method and path, from a handler, or later through
// the connection; a response can misbehave on purpose (no length, cut short, stalled, late, dropped).
// Keep-alive, Content-Length and chunked request bodies work as Qt's network stack expects, and
// WebSocket upgrades can be handed over untouched to a QWebSocketServer.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace orbek::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method;
    QByteArray path;     // as sent, percent-encoded
    QByteArray query;    // as sent, without "?"
    HttpHeaders headers; // names in lower case
    QByteArray body;

    // Path and query, as sent.
    QByteArray target() const { return query.isEmpty() ? path : path + '?' + query; }
    // The first header of that name (any case), empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct HttpResponse
{
    enum class Delivery
    {
        Whole,     // Content-Length and the whole body
        NoLength,  // no Content-Length; the body ends when the connection closes
        Truncated, // announces twice the body, sends the body, closes
        Stalled,   // announces twice the body, sends the body, then keeps the connection open
        Dropped,   // closes the connection without an answer
    };

    int status = 200;
    QByteArray body;
    Delivery delivery = Delivery::Whole;
    HttpHeaders headers;
    int delayMs = 0; // the answer leaves this much later

    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    static HttpResponse empty(int status);
    static HttpResponse dropped();
    HttpResponse& setHeader(const QByteArray& name, const QByteArray& value);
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
    friend class LoopbackHttpServer;
    HttpConnection(QTcpSocket* socket, class LoopbackHttpServer* server);
    void readRequests();
    void write(const HttpResponse& response);
    void finish();

    QTcpSocket* m_socket;
    class LoopbackHttpServer* m_server;
    bool m_busy = false;
    bool m_closeAfter = false;
};

class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Answers later through the connection (HttpConnection::respond or drop).
    using AsyncHandler = std::function<void(HttpConnection*, const HttpRequest&)>;
    // A WebSocket upgrade request, its handshake still unread in the socket. Returns 0 when it took the
    // socket, otherwise the HTTP status with which the server refuses the upgrade.
    using UpgradeHandler = std::function<int(QTcpSocket*, const HttpRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const;
    QUrl url(const QString& path) const;

    // Canned answers, looked up by method and path before the handlers; a path alone serves every method.
    void set(const QByteArray& method, const QString& path, const HttpResponse& response);
    void set(const QString& path, const HttpResponse& response);
    void set(const QString& path, const QByteArray& body);
    void remove(const QString& path);

    // Answers what no canned response covers; without one such requests get 404.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setAsyncHandler(AsyncHandler handler) { m_asyncHandler = std::move(handler); }
    void setUpgradeHandler(UpgradeHandler handler) { m_onUpgrade = std::move(handler); }

    // Every request so far, oldest first (unless recording is off, for long-lived servers with big bodies).
    const QList<HttpRequest>& requests() const { return m_requests; }
    int count(const QString& path) const;
    void clearRequests() { m_requests.clear(); }
    void setRecording(bool on) { m_recording = on; }

    // Closes every open connection; the server keeps listening.
    void closeConnections();
    // Stops listening: later connections are refused.
    void close();

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

private:
    friend class HttpConnection;
    void handle(HttpConnection* connection, const HttpRequest& request);

    QTcpServer* m_server;
    QHash<QPair<QByteArray, QByteArray>, HttpResponse> m_routes; // (method or empty, path)
    Handler m_handler;
    AsyncHandler m_asyncHandler;
    UpgradeHandler m_onUpgrade;
    QList<HttpRequest> m_requests;
    bool m_recording = true;
    QList<QPointer<HttpConnection>> m_connections;
};

} // namespace orbek::test
