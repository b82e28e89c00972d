#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace orbek::test {

// A loopback port that was free a moment ago, for a program under test to listen on.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace orbek::test
