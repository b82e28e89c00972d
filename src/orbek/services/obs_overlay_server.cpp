/*
 * Serves HTTP on a loopback port and passes WebSocket upgrades on to a QWebSocketServer that never
 * listens itself. Each accepted socket has a Connection entry in m_connections; processBuffered()
 * takes one request head at a time from the socket, checks it, calls the handler and lets
 * respond() write the answer. A file body goes out in chunks through feedFile(), and the next
 * request waits until it is done. The entry ends in drop(), or when the socket is handed over as a
 * WebSocket. Everything is driven by socket and timer signals, so a handler that blocks holds up
 * all connections.
 */
#include "orbek/services/obs_overlay_server.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace orbek {

namespace {

constexpr qint64 kFileChunk = 64 * 1024;
constexpr qint64 kMaxIncomingMessage = 64 * 1024;

// A status missing from this list still goes out with its number, under the neutral word "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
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

// The request line and headers of one request. Repeated headers are all kept, so count() can
// reveal a duplicate that header(), which returns the first, would hide.
struct ParsedHead
{
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case

    // The name must be given in lower case. An absent header and an empty one both return an empty
    // array.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first == name)
                return h.second;
        return {};
    }
    int count(const QByteArray& name) const
    {
        int n = 0;
        for (const auto& h : headers)
            n += h.first == name;
        return n;
    }
};

// Expects the bytes before the blank line. Splitting at line feeds and trimming also removes the
// carriage returns. The request line must have exactly three parts, so a doubled space is refused.
// A header is cut at its first colon: "Host: localhost:8686" gives "host" and "localhost:8686".
// After a false result, out may be partly filled.
bool parseHead(const QByteArray& head, ParsedHead* out)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> requestLine = lines[0].trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return false;
    out->method = requestLine[0];
    out->target = requestLine[1];
    out->version = requestLine[2];
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        out->headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

} // namespace

// State of one HTTP connection. The timer is a child of the socket and goes with it; the file
// belongs to this entry and is set only while its bytes are being sent.
struct ObsOverlayServer::Connection
{
    QTimer* timer = nullptr;
    QFile* file = nullptr;
    bool closeAfterFile = false;
};

OverlayReply OverlayReply::text(int status, const QByteArray& body)
{
    OverlayReply r;
    r.status = status;
    r.body = body;
    return r;
}

OverlayReply OverlayReply::json(int status, const QByteArray& body)
{
    OverlayReply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = body;
    return r;
}

OverlayReply OverlayReply::html(const QByteArray& body)
{
    OverlayReply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = body;
    return r;
}

ObsOverlayServer::ObsOverlayServer(QStringList webSocketPaths, Handler handler, QObject* parent)
    : QObject(parent), m_webSocketPaths(std::move(webSocketPaths)), m_handler(std::move(handler)),
      m_tcp(new QTcpServer(this)),
      m_ws(new QWebSocketServer(QStringLiteral("Orbek overlay"), QWebSocketServer::NonSecureMode, this))
{
    m_ws->setHandshakeTimeout(headerTimeoutMs);
    connect(m_tcp, &QTcpServer::newConnection, this, &ObsOverlayServer::onNewConnection);
    connect(m_ws, &QWebSocketServer::newConnection, this, &ObsOverlayServer::onWebSocketReady);
}

ObsOverlayServer::~ObsOverlayServer()
{
    close();
}

bool ObsOverlayServer::listen(quint16 port, QString* error)
{
    if (m_tcp->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_tcp->errorString();
    return false;
}

// Works on a copy of the keys because drop() removes entries. abort() may already have run drop()
// through the disconnected signal; the second call then finds no entry and does nothing.
void ObsOverlayServer::close()
{
    m_tcp->close();
    const QList<QTcpSocket*> sockets = m_connections.keys();
    for (QTcpSocket* socket : sockets) {
        socket->abort();
        drop(socket);
    }
}

bool ObsOverlayServer::isListening() const
{
    return m_tcp->isListening();
}

quint16 ObsOverlayServer::port() const
{
    return m_tcp->serverPort();
}

void ObsOverlayServer::onNewConnection()
{
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        // Counts HTTP connections only: a socket handed over as a WebSocket has left
        // m_connections.
        if (m_connections.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // What the peer sends while an answer is still going out waits in a bounded buffer: room
        // for one whole head and more, so an oversized head is still seen and refused.
        socket->setReadBufferSize(2 * maxHeaderBytes);
        auto* c = new Connection;
        c->timer = new QTimer(socket);
        c->timer->setSingleShot(true);
        c->timer->setInterval(headerTimeoutMs);
        // The same timer limits the arrival of a head and the idle time between requests. Waiting
        // bytes mean an unfinished head, which is answered with 408; a silent connection is just
        // closed.
        connect(c->timer, &QTimer::timeout, socket, [this, socket] {
            if (socket->bytesAvailable() > 0)
                refuse(socket, 408, "Request timed out");
            else
                socket->disconnectFromHost();
        });
        c->timer->start();
        m_connections.insert(socket, c);
        // These three use this object as receiver, so that disconnect(this) cuts them all when the
        // socket is dropped or handed over.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedFile(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

// May be called more than once for a socket, as only the call that still finds the entry acts. It
// can run inside one of the socket's own signals, hence deleteLater() and not delete.
void ObsOverlayServer::drop(QTcpSocket* socket)
{
    Connection* c = m_connections.take(socket);
    if (!c)
        return;
    delete c->file;
    delete c;
    socket->disconnect(this);
    socket->deleteLater();
}

void ObsOverlayServer::onReadyRead(QTcpSocket* socket)
{
    Connection* c = m_connections.value(socket);
    if (!c || c->file)
        return; // a file is still being sent: the next request waits for it
    processBuffered(socket);
}

// Always closes the connection: the refused bytes may still be unread, and where a next request
// would start is not known. extraHeader is one "Name: value" line.
void ObsOverlayServer::refuse(QTcpSocket* socket, int status, const QByteArray& text, const QByteArray& extraHeader)
{
    OverlayReply reply = OverlayReply::text(status, text);
    if (!extraHeader.isEmpty()) {
        const int colon = extraHeader.indexOf(':');
        reply.headers.append({extraHeader.left(colon), extraHeader.mid(colon + 1).trimmed()});
    }
    respond(socket, reply, false, false);
}

// Compares name and port together. On port 8686 "localhost:8686" passes, while another name that
// merely resolves to the loopback address is refused.
bool ObsOverlayServer::hostAllowed(const QByteArray& host) const
{
    const QByteArray port = QByteArray::number(m_tcp->serverPort());
    const QByteArray h = host.toLower();
    return h == "127.0.0.1:" + port || h == "localhost:" + port;
}

// Clients other than browsers may send no Origin, and browsers send "null" for pages without an
// origin of their own, such as local files.
bool ObsOverlayServer::originAllowed(const QByteArray& origin) const
{
    if (origin.isEmpty() || origin == "null")
        return true;
    const QByteArray port = QByteArray::number(m_tcp->serverPort());
    const QByteArray o = origin.toLower();
    return o == "http://127.0.0.1:" + port || o == "http://localhost:" + port;
}

// Answers the requests waiting in the socket in order, until the bytes run out, a head is
// incomplete or a file starts to go out.
void ObsOverlayServer::processBuffered(QTcpSocket* socket)
{
    Connection* c = m_connections.value(socket);
    while (c && !c->file && socket->bytesAvailable() > 0) {
        // Peeking leaves the head in place until it is complete and known not to be an upgrade.
        // The 4 extra bytes leave room for the blank line behind a head of the full 8192 bytes.
        const QByteArray peeked = socket->peek(maxHeaderBytes + 4);
        const int end = peeked.indexOf("\r\n\r\n");
        if (end < 0) {
            if (peeked.size() > maxHeaderBytes)
                refuse(socket, 431, "Request headers too large");
            // The timer is not restarted here, so a head that trickles in still has to be complete
            // within the one time limit.
            return; // wait for the rest of the head
        }
        ParsedHead head;
        if (!parseHead(peeked.left(end), &head) || !head.target.startsWith('/')) {
            refuse(socket, 400, "Bad request");
            return;
        }
        if (head.method != "GET" && head.method != "HEAD") {
            refuse(socket, 405, "Method not allowed", "Allow: GET, HEAD");
            return;
        }
        // A missing or repeated Host is refused, as header() would check only the first of
        // several.
        if (head.count("host") != 1 || !hostAllowed(head.header("host"))) {
            refuse(socket, 403, "Unknown host");
            return;
        }
        const QByteArray length = head.header("content-length");
        // The loop reads on directly behind the head, so a body would be taken for the next
        // request.
        if ((!length.isEmpty() && length != "0") || !head.header("transfer-encoding").isEmpty()) {
            refuse(socket, 400, "A request body is not accepted");
            return;
        }
        const QUrl url = QUrl::fromEncoded("http://localhost" + head.target);
        const QString path = url.path();
        if (m_webSocketPaths.contains(path) && head.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            if (head.count("origin") > 1 || !originAllowed(head.header("origin"))) {
                refuse(socket, 403, "Origin not allowed");
                return;
            }
            // The head stays unread in the socket: the WebSocket server reads the handshake itself.
            Connection* handed = m_connections.take(socket);
            // Left running, the timer would later close a working WebSocket. No file needs
            // deleting, since the loop runs only while none is set.
            delete handed->timer;
            delete handed;
            socket->disconnect(this);
            socket->setReadBufferSize(0); // frames are capped by the WebSocket itself
            // The WebSocket made of it owns it from now on, beyond the life of this listener.
            socket->setParent(nullptr);
            m_ws->handleConnection(socket);
            return;
        }
        // Takes exactly this head and its blank line; bytes behind them belong to the next
        // request.
        socket->read(end + 4);
        // HTTP/1.1 keeps the connection open unless asked to close it. Other versions are closed
        // after one answer.
        const bool keepAlive =
            head.version == "HTTP/1.1" && head.header("connection").compare("close", Qt::CaseInsensitive) != 0;
        OverlayReply reply;
        if (m_webSocketPaths.contains(path)) {
            reply = OverlayReply::text(400, "WebSocket endpoint");
        } else {
            OverlayRequest request{head.method, path, QUrlQuery(url)};
            reply = m_handler(request);
        }
        respond(socket, reply, head.method == "HEAD", keepAlive);
        // Looked up again because closing in respond() can run drop() at once and delete the entry
        // c pointed to.
        c = m_connections.value(socket);
    }
}

// Sends the header block and the body, or starts sending the file. For HEAD the length is that of
// the body or file that a GET would get, but no content follows.
void ObsOverlayServer::respond(QTcpSocket* socket, const OverlayReply& reply, bool head, bool keepAlive)
{
    Connection* c = m_connections.value(socket);
    if (!c)
        return;
    OverlayReply r = reply;
    QFile* file = nullptr;
    qint64 length = r.body.size();
    if (!r.filePath.isEmpty()) {
        file = new QFile(r.filePath);
        // The file is opened before anything is written, so a failure can still become a plain
        // 500, without the caching headers of the reply it replaces.
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            file = nullptr;
            r = OverlayReply::text(500, "Error reading file");
            length = r.body.size();
        } else {
            length = file->size();
        }
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!head && !file)
        out += r.body;
    socket->write(out);
    if (file && !head) {
        c->file = file;
        c->closeAfterFile = !keepAlive;
        // Sending a large file to a slow reader may take longer than the head limit, so the timer
        // rests until feedFile() has finished.
        c->timer->stop();
        feedFile(socket);
        return;
    }
    delete file;
    if (keepAlive)
        c->timer->start();
    else
        socket->disconnectFromHost();
}

// Called once by respond() and then on each bytesWritten. It tops up the socket until 256 KiB are
// waiting, so less than 320 KiB of a file is queued at a time. A file of 100000 bytes is read as
// 65536, then 34464, then an empty chunk that marks the end.
void ObsOverlayServer::feedFile(QTcpSocket* socket)
{
    Connection* c = m_connections.value(socket);
    if (!c || !c->file)
        return;
    while (socket->bytesToWrite() < 4 * kFileChunk) {
        const QByteArray chunk = c->file->read(kFileChunk);
        if (chunk.isEmpty()) {
            delete c->file;
            c->file = nullptr;
            if (c->closeAfterFile) {
                // This can run drop() at once and delete c, so c must not be used afterwards.
                socket->disconnectFromHost();
            } else {
                c->timer->start();
                // Requests that arrived during the transfer were passed over in onReadyRead() and
                // may bring no further signal, so they are picked up here. Going through the event
                // loop avoids running processBuffered() inside itself when a small file ends
                // within respond().
                QTimer::singleShot(0, socket, [this, socket] { processBuffered(socket); });
            }
            return;
        }
        socket->write(chunk);
    }
}

void ObsOverlayServer::onWebSocketReady()
{
    while (m_ws->hasPendingConnections()) {
        QWebSocket* ws = m_ws->nextPendingConnection();
        if (!ws)
            return;
        // The limits are set before the socket is given out, so the receiver doesn't have to bound
        // messages itself.
        ws->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
        ws->setMaxAllowedIncomingFrameSize(kMaxIncomingMessage);
        const QUrl url = ws->requestUrl();
        // Checks the path of the finished handshake as well, so the signal is emitted only for the
        // configured paths.
        if (!m_webSocketPaths.contains(url.path())) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
            ws->deleteLater();
            continue;
        }
        emit webSocketConnected(ws, url.path(), QUrlQuery(url));
    }
}

} // namespace orbek
