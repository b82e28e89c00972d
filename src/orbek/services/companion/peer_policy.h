#pragma once

#include <QHostAddress>
#include <QString>

namespace orbek::companion {

// Who may talk to the companion and co-pilot servers. Their peers are phones and tablets on the
// church's own network, so the servers listen on every interface, but a connection from an address
// outside loopback, the private ranges (10/8, 172.16/12, 192.168/16, fc00::/7) and link-local
// (169.254/16, fe80::/10) is refused before its handshake.
bool isLocalNetworkPeer(const QHostAddress& address);

// A browser page may only reach the servers when it was itself served from this machine or the
// local network: the Origin is absent (native apps send none), or its host is "localhost" or an
// address that isLocalNetworkPeer accepts. "null", file pages and every named host are refused,
// so a page on the internet cannot drive the servers through a musician's browser.
bool isAllowedOrigin(const QString& origin);

// What a device sent, fit for a log line: at most maxChars characters, control characters and
// backslashes escaped, "..." and the full length appended when cut.
QString framePreview(const QString& frame, int maxChars = 80);

// The address to show in the server's URL: the first IPv4 address that is not loopback or
// link-local, walking the interfaces in the system's order; "127.0.0.1" when there is none.
QString firstLocalIPv4();

} // namespace orbek::companion
