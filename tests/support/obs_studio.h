#pragma once

#include "support/xvfb.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace orbek::test {

// The real OBS Studio (Debian's obs-studio, with obs-websocket 5) on a private Xvfb, with its own
// home folder and its WebSocket server on a free port, password required. OBS binds every
// interface, so it is started only where the network is this machine's loopback alone: inside a
// network namespace made by tests/support/run_in_netns.sh, which says so in ORBEK_NETNS_ISOLATED.
// Stopped when the object goes.
class ObsStudio
{
public:
    explicit ObsStudio(QString password);
    ~ObsStudio();
    ObsStudio(const ObsStudio&) = delete;
    ObsStudio& operator=(const ObsStudio&) = delete;

    // Why OBS cannot run here (no obs program, no private network), or empty when it can.
    static QString unavailableReason();

    // Starts Xvfb and OBS and waits (at most timeoutMs) until the WebSocket port takes connections.
    bool start(int timeoutMs = 60'000);
    void stop();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    const QString& password() const { return m_password; }

private:
    QString m_password;
    quint16 m_port = 0;
    QTemporaryDir m_home;
    std::unique_ptr<Xvfb> m_xvfb;
    QProcess m_obs;
    QString m_error;
};

} // namespace orbek::test
