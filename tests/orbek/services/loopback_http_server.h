/*
 * Serves canned responses from the event loop of the thread that owns it, so a test must keep that
 * loop running while its client waits. A new connection is buffered until the blank line that ends
 * the request head, the path is recorded and looked up, and the reply is written according to its
 * Mode. Unknown paths get a 404 and are recorded too.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one request per connection, answers from a
// table of paths, and can misbehave on purpose (no length, cut short, stalled).

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace orbek::test {

class LoopbackHttpServer : public QObject
{
public:
    enum class Mode
    {
        Normal,   // Content-Length and the whole body
        NoLength, // no Content-Length; the body ends when the connection closes
        Truncate, // announces twice the body, sends the body, closes
        Stall,    // announces twice the body, sends the body, then keeps the connection open
    };

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Response
    {
        // Not explicit, so a bare status or a braced list converts to a Response.
        Response(int status = 200, const QByteArray& body = {}, Mode mode = Mode::Normal, const Headers& headers = {})
            : status(status), body(body), mode(mode), headers(headers)
        {
        }
        int status;
        QByteArray body;
        Mode mode;
        Headers headers;
    };

    LoopbackHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
        // Port 0 lets the system pick a free port, so servers can run side by side. A failure is
        // not reported here; ask isListening().
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    ~LoopbackHttpServer() override
    {
        // Stalled connections are still open at this point. Sockets that were already deleted have
        // turned into null pointers.
        for (const QPointer<QTcpSocket>& socket : m_open) {
            if (socket)
                socket->abort();
        }
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl url(const QString& path) const { return QUrl(baseUrl() + path); }

    // Replaces an earlier answer for the same path. The key must equal the request target exactly,
    // including any query string.
    void set(const QString& path, const Response& response) { m_routes.insert(path, response); }
    void set(const QString& path, const QByteArray& body) { m_routes.insert(path, Response{200, body}); }
    void remove(const QString& path) { m_routes.remove(path); }

    const QStringList& requests() const { return m_requests; }
    int count(const QString& path) const { return int(m_requests.count(path)); }

private:
    void accept(QTcpSocket* socket)
    {
        m_open.append(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The head may arrive in pieces, so the bytes so far are kept on the socket itself. Once
        // "answered" is set, later data gets no second reply.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            socket->setProperty("buffer", buffer);
            if (!buffer.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            // "GET /a HTTP/1.1" splits into three parts, and part 1 is "/a".
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
            m_requests.append(path);
            answer(socket, m_routes.value(path, Response{404, "not found"}));
        });
    }

    static void answer(QTcpSocket* socket, const Response& response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n";
        // For a body of 10 bytes, Truncate and Stall announce 21. The extra 1 keeps the reply
        // short even when the body is empty.
        if (response.mode == Mode::Normal)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        else if (response.mode != Mode::NoLength)
            head += "Content-Length: " + QByteArray::number(response.body.size() * 2 + 1) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n" + response.body);
        socket->flush();
        // Closing this way still sends the bytes waiting to be written.
        if (response.mode != Mode::Stall)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    QStringList m_requests;
    QList<QPointer<QTcpSocket>> m_open;
};

} // namespace orbek::test
