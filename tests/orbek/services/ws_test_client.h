/*
 * Opens the socket in the constructor and records what it reports in public fields, which the wait
 * methods test until they hold the wanted value or time runs out. A test waits first and reads the
 * fields afterwards.
 */
#pragma once

// A WebSocket device for the server tests: connects over loopback and keeps what it receives.

#include "support/wait_until.h"

#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

#include <memory>

namespace orbek::test {

class WsTestClient
{
public:
    explicit WsTestClient(quint16 port, const QString& origin = QString())
        : m_socket(std::make_unique<QWebSocket>(origin))
    {
        QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, m_socket.get(),
                         [this](const QString& text) { frames.append(text); });
        QObject::connect(m_socket.get(), &QWebSocket::connected, m_socket.get(), [this] { wasConnected = true; });
        QObject::connect(m_socket.get(), &QWebSocket::disconnected, m_socket.get(), [this] {
            disconnected = true;
            closeCode = int(m_socket->closeCode());
        });
        m_socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }

    bool waitConnected()
    {
        // A disconnect ends the wait early. wasConnected is not reset, so a connection that opened
        // and closed at once still gives true.
        return waitUntil([this] { return wasConnected || disconnected; }) && wasConnected;
    }
    bool waitFrames(int count)
    {
        // Counts the frames since construction, not new ones.
        return waitUntil([this, count] { return frames.size() >= count; });
    }
    bool waitDisconnected(int ms = kPatientMs)
    {
        return waitUntil([this] { return disconnected; }, ms);
    }
    void send(const QString& text) { m_socket->sendTextMessage(text); }
    QWebSocket& socket() { return *m_socket; }

    QStringList frames;
    bool wasConnected = false;
    bool disconnected = false;
    int closeCode = -1;

private:
    // Declared last, so it is destroyed before the fields its handlers write to.
    std::unique_ptr<QWebSocket> m_socket;
};

} // namespace orbek::test
