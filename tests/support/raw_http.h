#pragma once

// A raw HTTP/1.1 exchange over loopback, driven by the event loop (the server under test runs on the
// same thread): the request bytes go out exactly as given, so tests can send what no browser would.

#include "support/wait_until.h"

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

namespace orbek::test {

struct RawResponse
{
    int status = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
    bool closed = false;

    // The first header of that name (any case), empty when absent.
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Sends request to 127.0.0.1:port and waits for one whole answer (by Content-Length) or the close.
inline RawResponse rawHttp(quint16 port, const QByteArray& request, int timeoutMs = kPatientMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    RawResponse r;
    bool refused = false;
    QObject::connect(&socket, &QTcpSocket::errorOccurred,
                     [&] { refused = socket.state() != QAbstractSocket::ConnectedState; });
    if (!waitUntil([&] { return refused || socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs) || refused)
        return r;
    socket.write(request);
    QByteArray data;
    auto complete = [&] {
        data += socket.readAll();
        const int end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return socket.state() == QAbstractSocket::UnconnectedState;
        const QByteArray head = data.left(end);
        qsizetype length = -1;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        const bool headOnly = request.startsWith("HEAD ");
        if (headOnly || (length >= 0 && data.size() - end - 4 >= length))
            return true;
        return socket.state() == QAbstractSocket::UnconnectedState;
    };
    waitUntil(complete, timeoutMs);
    r.closed = socket.state() == QAbstractSocket::UnconnectedState;
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    r.head = data.left(end);
    r.body = data.mid(end + 4);
    const QList<QByteArray> statusLine = r.head.left(r.head.indexOf('\r')).split(' ');
    if (statusLine.size() >= 2)
        r.status = statusLine[1].toInt();
    return r;
}

// A GET of target with the server's own Host header.
inline RawResponse httpGet(quint16 port, const QByteArray& target)
{
    return rawHttp(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                             "\r\nConnection: close\r\n\r\n");
}

} // namespace orbek::test
