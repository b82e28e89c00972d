/*
 * Serves HTTP/1.x on a loopback port and can misbehave on request, with late, cut-off, stalled or
 * dropped answers. Each accepted socket gets an HttpConnection, whose readRequests() parses the
 * buffered bytes and passes a complete request to LoopbackHttpServer::handle(). That picks a
 * stored route or a handler, and the answer returns through respond() and write(). m_busy holds a
 * connection to one request at a time: it is set before a request is handed on and cleared once
 * the answer is written, so further requests wait in the socket buffer. The server lists its live
 * connections in m_connections, and finish() takes them out.
 */
#include "support/loopback_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orbek::test {

namespace {

// Codes outside the table get a placeholder text, so 418 goes out as "418 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Incomplete leaves the bytes in the socket until more arrive; Invalid is answered with 400 and a
// close.
enum class Parse
{
    Incomplete,
    Complete,
    Invalid
};

// Parses one request from the start of data; consumed is the number of bytes it spans.
Parse parseRequest(const QByteArray& data, HttpRequest& request, qsizetype& consumed, bool& headersOnly)
{
    // While the blank line after the headers is missing, the size limit keeps a header that never
    // ends from waiting for ever.
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return data.size() > LoopbackHttpServer::kMaxHeaderBytes ? Parse::Invalid : Parse::Incomplete;
    // Splitting at the line feed leaves a carriage return on each line, which the later trimmed()
    // calls remove.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return Parse::Invalid;
    request = {};
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    // "/a?b=1" becomes path "/a" and query "b=1". Nothing is percent-decoded, so a route has to be
    // set in the form the client sends.
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Also refuses a line that starts with a colon, as its name would be empty.
        if (colon <= 0)
            return Parse::Invalid;
        // Names are stored in lower case; header() and hasHeader() rely on that and lower only the
        // name they look for.
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    qsizetype pos = headerEnd + 4;
    // What follows the headers of a WebSocket request belongs to that protocol, so no body is
    // looked for.
    headersOnly = request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    if (headersOnly) {
        consumed = pos;
        return Parse::Complete;
    }
    if (request.header("transfer-encoding").toLower().contains("chunked")) {
        QByteArray body;
        // Each pass takes a size line in hex, that many bytes and a line end. For
        // "5\r\nhello\r\n0\r\n\r\n" counted from 0, pos goes to 3, then 10 after the data, 13
        // after the zero size and 15 after the empty line.
        for (;;) {
            const qsizetype lineEnd = data.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return Parse::Incomplete;
            bool ok = false;
            // Anything after a semicolon is a chunk extension and is ignored; "1a;x=y" means 26
            // bytes. The size is checked against the limit before it is used to move pos.
            const qsizetype size = data.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || body.size() + size > LoopbackHttpServer::kMaxBodyBytes)
                return Parse::Invalid;
            pos = lineEnd + 2;
            if (size == 0) {
                // optional trailers end with an empty line
                const qsizetype end = data.indexOf("\r\n", pos);
                if (end < 0)
                    return Parse::Incomplete;
                pos = end + 2;
                break;
            }
            if (data.size() < pos + size + 2)
                return Parse::Incomplete;
            body += data.mid(pos, size);
            pos += size + 2;
        }
        request.body = body;
        consumed = pos;
        return Parse::Complete;
    }
    bool ok = true;
    const QByteArray lengthText = request.header("content-length");
    // No length means no body. ok starts out true because toLongLong() is skipped in that case.
    const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0 || length > LoopbackHttpServer::kMaxBodyBytes)
        return Parse::Invalid;
    if (data.size() < pos + length)
        return Parse::Incomplete;
    request.body = data.mid(pos, length);
    consumed = pos + length;
    return Parse::Complete;
}

} // namespace

// The first header of that name wins. A missing header and an empty one both give an empty result;
// hasHeader() tells them apart.
QByteArray HttpRequest::header(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& h : headers)
        if (h.first == lower)
            return h.second;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& h : headers)
        if (h.first == lower)
            return true;
    return false;
}

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("content-type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("content-type", contentType);
    return r;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse r;
    r.status = status;
    return r;
}

HttpResponse HttpResponse::dropped()
{
    HttpResponse r;
    r.delivery = Delivery::Dropped;
    return r;
}

// Replaces a header of the same name in any letter case, so the default content type can be
// overridden without sending two.
HttpResponse& HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

HttpConnection::HttpConnection(QTcpSocket* socket, LoopbackHttpServer* server)
    : QObject(server), m_socket(socket), m_server(server)
{
    // The server owns the connection and the connection owns the socket, so deleting one frees
    // what hangs below it.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
}

void HttpConnection::readRequests()
{
    while (!m_busy && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // Peeking leaves the bytes in place: an incomplete request is parsed again from its start
        // when more data comes, and only read(consumed) takes it out.
        const QByteArray data = m_socket->peek(m_socket->bytesAvailable());
        if (data.isEmpty())
            return;
        HttpRequest request;
        qsizetype consumed = 0;
        bool upgrade = false;
        const Parse result = parseRequest(data, request, consumed, upgrade);
        if (result == Parse::Incomplete)
            return;
        if (result == Parse::Invalid) {
            // After malformed input the start of the next request is unknown, so the connection
            // cannot be kept. m_busy must be set too, or respond() would ignore the answer.
            m_closeAfter = true;
            m_busy = true;
            respond(HttpResponse::json(400, R"({"message":"malformed HTTP request"})"));
            return;
        }
        // The socket is cut loose completely before the hand-over, so deleting this connection
        // does not take it along. The handshake has only been peeked at, and its new owner can
        // still read it. A return of 0 means taken over, any other value is the status to refuse
        // with.
        if (upgrade && m_server->m_onUpgrade) {
            QTcpSocket* socket = m_socket;
            socket->disconnect(this);
            socket->setParent(nullptr);
            m_socket = nullptr;
            const int refusal = m_server->m_onUpgrade(socket, request);
            if (refusal == 0) {
                deleteLater();
                return;
            }
            // Refused: answer here and close.
            m_socket = socket;
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
            socket->read(consumed);
            m_closeAfter = true;
            m_busy = true;
            respond(HttpResponse::json(refusal, R"({"message":"WebSocket upgrade refused"})"));
            return;
        }
        // Taken out before handle(), which may answer at once; write() then looks at what is left
        // in the buffer to see whether another request is waiting.
        m_socket->read(consumed);
        const QByteArray connection = request.header("connection").toLower();
        m_closeAfter = connection.contains("close");
        m_busy = true;
        m_server->handle(this, request);
    }
}

void HttpConnection::respond(const HttpResponse& response)
{
    // Without an open request there is nothing to answer, for instance when the client left during
    // the delay.
    if (!m_busy || !m_socket)
        return;
    if (response.delayMs <= 0) {
        write(response);
        return;
    }
    HttpResponse now = response;
    now.delayMs = 0;
    // With this connection as context, the timer does not fire after it is deleted. The copy has
    // no delay and passes the checks above again.
    QTimer::singleShot(response.delayMs, this, [this, now] { respond(now); });
}

void HttpConnection::write(const HttpResponse& response)
{
    using Delivery = HttpResponse::Delivery;
    if (response.delivery == Delivery::Dropped) {
        drop();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    // HTTP gives these two statuses no body; a client would take the extra bytes for the start of
    // the next response.
    const bool hasBody = response.status != 204 && response.status != 304;
    // The cut-off kinds announce more than they send: a body of 10 bytes is announced as 21, and
    // an empty one as 1, so the client always expects more.
    if (response.delivery == Delivery::Whole && hasBody)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    else if (response.delivery == Delivery::Truncated || response.delivery == Delivery::Stalled)
        out += "Content-Length: " + QByteArray::number(response.body.size() * 2 + 1) + "\r\n";
    const bool close = m_closeAfter || response.delivery != Delivery::Whole;
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (hasBody)
        out += response.body;
    m_socket->write(out);
    m_socket->flush();
    if (response.delivery == Delivery::Stalled)
        return; // busy for good: the client gives up or the test ends
    m_busy = false;
    if (close) {
        // Bytes not yet written are still sent before the socket closes. The loop in
        // readRequests() ends because the socket is no longer in the connected state.
        m_socket->disconnectFromHost();
        return;
    }
    // Bytes already buffered raise no new readyRead. The call is queued because write() may itself
    // be running inside readRequests().
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readRequests, Qt::QueuedConnection);
}

// abort() closes at once and throws away unsent data. It may already run finish() through the
// disconnected signal; the second run finds nothing to remove, and a repeated deleteLater()
// deletes only once.
void HttpConnection::drop()
{
    m_busy = false;
    if (m_socket)
        m_socket->abort();
    finish();
}

void HttpConnection::finish()
{
    if (m_socket)
        m_socket->disconnect(this);
    m_server->m_connections.removeAll(QPointer<HttpConnection>(this));
    // Deferred, because this runs inside a signal of the socket or a method of this object.
    deleteLater();
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto* connection = new HttpConnection(socket, this);
            m_connections.append(connection);
            // Data that came in before the connection was listening for readyRead would otherwise
            // lie unread.
            if (socket->bytesAvailable() > 0)
                QMetaObject::invokeMethod(connection, &HttpConnection::readRequests, Qt::QueuedConnection);
        }
    });
    // Port 0 lets the system pick a free port, which port() reports.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Done while m_connections still exists, since finish() changes it; QObject deletes the
    // children only after the members are gone.
    closeConnections();
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(baseUrl() + path);
}

void LoopbackHttpServer::set(const QByteArray& method, const QString& path, const HttpResponse& response)
{
    m_routes.insert({method, path.toUtf8()}, response);
}

void LoopbackHttpServer::set(const QString& path, const HttpResponse& response)
{
    set(QByteArray(), path, response);
}

void LoopbackHttpServer::set(const QString& path, const QByteArray& body)
{
    HttpResponse response;
    response.body = body;
    set(path, response);
}

void LoopbackHttpServer::remove(const QString& path)
{
    const QByteArray key = path.toUtf8();
    // Drops the routes of this path for every method.
    m_routes.removeIf([&](const auto& route) { return route.key().second == key; });
}

// Counts only what handle() recorded: malformed requests and upgrades passed to m_onUpgrade never
// get there.
int LoopbackHttpServer::count(const QString& path) const
{
    const QByteArray key = path.toUtf8();
    return int(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const HttpRequest& r) { return r.path == key; }));
}

void LoopbackHttpServer::handle(HttpConnection* connection, const HttpRequest& request)
{
    if (m_recording)
        m_requests.append(request);
    // A route for the exact method beats one for any method. With "/a" set for POST and for any
    // method, a GET finds the second.
    for (const QByteArray& method : {request.method, QByteArray()}) {
        const auto route = m_routes.constFind({method, request.path});
        if (route != m_routes.constEnd()) {
            connection->respond(*route);
            return;
        }
    }
    // Handlers see only requests no route matched, and m_handler goes before m_asyncHandler. The
    // asynchronous one has to call respond() on the connection; until then it stays busy and reads
    // no further request.
    if (m_handler)
        connection->respond(m_handler(request));
    else if (m_asyncHandler)
        m_asyncHandler(connection, request);
    else
        connection->respond(HttpResponse::json(404, R"({"message":"no route"})"));
}

void LoopbackHttpServer::closeConnections()
{
    // Loops over a copy, as drop() removes the connection from m_connections through finish().
    const auto connections = m_connections;
    for (const auto& c : connections)
        if (c)
            c->drop();
    m_connections.clear();
}

void LoopbackHttpServer::close()
{
    // Stops accepting new connections; those already open go on until closeConnections() or the
    // destructor drops them.
    m_server->close();
}

} // namespace orbek::test
