/*
 * Runs on Qt signals, without a thread of its own, so a test must keep the event loop turning to
 * get an answer. Bytes arriving on a socket are gathered until a whole request is there; it is
 * then parsed, recorded and passed to the handler, and the response goes out at once or from a
 * timer. An incomplete request waits in a property of its socket until more bytes arrive.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the backend client's tests: it records every request
// (method, target, headers, body) and answers from a handler, or with 404. Keep-alive and several
// requests per connection work as the client's network stack expects. A response can be delayed or
// the connection dropped instead of answering.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace orbek::test {

struct RecordedRequest
{
    QByteArray method;
    QByteArray target;                    // path and query, as sent
    // A header sent twice keeps its last value, because insert replaces the earlier one.
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    // The name may be given in any case; a missing header gives an empty array.
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    // Cuts the target at the first question mark: "/songs?id=1" gives "/songs", and a target
    // without a query is returned whole.
    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
};

struct CannedResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    bool drop = false; // close the connection without an answer

    static CannedResponse json(int status, const QByteArray& body) { return CannedResponse{status, body}; }
    // The status 0 is never sent, because answer() checks drop before it builds a status line.
    static CannedResponse dropped() { return CannedResponse{0, {}, {}, 0, true}; }
};

class FakeHttpServer : public QObject
{
public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    FakeHttpServer()
    {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
        // Port 0 lets the system pick a free port, which baseUrl() then reports. Test programs
        // running side by side therefore do not compete for a fixed one.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~FakeHttpServer() override
    {
        // Sockets that disconnected earlier have deleted themselves, which leaves a null pointer
        // in the list.
        for (const QPointer<QTcpSocket>& socket : m_sockets)
            if (socket)
                socket->abort();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Stops accepting: later connections are refused.
    void close() { m_server.close(); }

private:
    void accept(QTcpSocket* socket)
    {
        m_sockets.append(socket);
        // The deletion is deferred to the event loop. The read handler below can therefore still
        // set the socket's property after an answer has aborted the connection.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // TCP may split or join requests anywhere, so the bytes left over from the last read
            // go in front of the new ones.
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            while (true) {
                // A blank line ends the headers. The loop goes on because one read can hold
                // several requests.
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    break;
                RecordedRequest request;
                // Splitting at the line feed leaves a carriage return on each line; the trimming
                // below removes it.
                const QList<QByteArray> lines = buffer.left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.target = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                               lines[i].mid(colon + 1).trimmed());
                }
                // A request without this header counts as having no body.
                const qsizetype length = request.headers.value("content-length", "0").toLongLong();
                // The 4 is the length of the blank-line separator. With end at 100 and a length of
                // 20, 124 bytes are needed; with fewer, nothing is consumed and the headers are
                // parsed again on the next read.
                if (buffer.size() < end + 4 + length)
                    break;
                request.body = buffer.mid(end + 4, length);
                // Removes exactly this request, so the next one, if already received, starts at
                // index 0.
                buffer.remove(0, end + 4 + length);
                // Recorded before the handler runs, so a handler that looks at requests() finds
                // the current request last.
                m_requests.append(request);
                answer(socket, m_handler ? m_handler(request) : CannedResponse{404, R"({"message":"no route"})"});
            }
            socket->setProperty("buffer", buffer);
        });
    }

    // Codes without a case, such as 409, get a neutral phrase; HTTP clients go by the number.
    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 406:
            return "Not Acceptable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    void answer(QTcpSocket* socket, const CannedResponse& response)
    {
        // Holds its own copy of the response and a guarded pointer, because it may run after this
        // call has returned and the socket is gone.
        auto write = [socket = QPointer<QTcpSocket>(socket), response] {
            if (!socket)
                return;
            if (response.drop) {
                socket->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
            if (!response.body.isEmpty() || response.status != 204)
                out += "Content-Type: " + response.contentType + "\r\n";
            // The connection stays open after the answer, so the length tells the client where the
            // body ends.
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: keep-alive\r\n\r\n" + response.body;
            socket->write(out);
        };
        // The socket is the timer's context, so a delayed answer is cancelled when the socket is
        // destroyed.
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, write);
        else
            write();
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<RecordedRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace orbek::test
