/*
 * Runs a real OBS process against a throwaway home folder and a virtual X display. start() checks
 * the preconditions, writes the settings and profile files, brings up Xvfb and then OBS, and polls
 * the WebSocket port until it accepts a connection. The files must exist before OBS is launched,
 * since it reads them at startup, and the display must be up because OBS draws on it. When start()
 * returns false, errorString() holds the reason, and whatever was already launched runs on until
 * stop() or the destructor.
 */
#include "support/obs_studio.h"

#include "support/free_port.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

namespace orbek::test {

ObsStudio::ObsStudio(QString password) : m_password(std::move(password)) {}

ObsStudio::~ObsStudio()
{
    // The destructor body runs before the members are destroyed, so OBS has been stopped before
    // the temporary home it writes to is removed.
    stop();
}

QString ObsStudio::unavailableReason()
{
    if (QStandardPaths::findExecutable(QStringLiteral("obs")).isEmpty())
        return QStringLiteral("the obs program (Debian package obs-studio) is not installed");
    if (!Xvfb::available())
        return QStringLiteral("Xvfb is not installed");
    // Only the environment variable is checked, not the network itself; whoever sets it to 1
    // vouches for the isolation.
    if (qEnvironmentVariable("ORBEK_NETNS_ISOLATED") != QLatin1String("1"))
        return QStringLiteral("not inside a private network namespace (run through tests/support/run_in_netns.sh), "
                              "and OBS would listen on every interface");
    return {};
}

bool ObsStudio::start(int timeoutMs)
{
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        m_error = reason;
        return false;
    }
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary home folder");
        return false;
    }
    // The same port goes into global.ini, onto the command line and into the polling loop below;
    // the three must agree.
    m_port = freeLoopbackPort();
    const QString configDir = m_home.filePath(QStringLiteral(".config/obs-studio"));
    QDir().mkpath(configDir);
    QFile ini(configDir + QStringLiteral("/global.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write OBS's settings: ") + ini.errorString();
        return false;
    }
    ini.write(QStringLiteral("[General]\nFirstRun=true\n\n[Basic]\nProfile=Untitled\nProfileDir=Untitled\n\n"
                             "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=%1\nAlertsEnabled=false\n"
                             "AuthRequired=true\nServerPassword=%2\n")
                  .arg(m_port)
                  .arg(m_password)
                  .toUtf8());
    ini.close();
    // A 60 fps canvas: OBS applies a scene switch at its next frame, so its frame rate bounds how soon.
    const QString profileDir = configDir + QStringLiteral("/basic/profiles/Untitled");
    // The folder name has to match ProfileDir in global.ini, or OBS would not pick up this
    // profile.
    QDir().mkpath(profileDir);
    QFile profile(profileDir + QStringLiteral("/basic.ini"));
    if (!profile.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write OBS's profile: ") + profile.errorString();
        return false;
    }
    profile.write("[General]\nName=Untitled\n\n[Video]\nBaseCX=1280\nBaseCY=720\nOutputCX=1280\nOutputCY=720\n"
                  "FPSType=0\nFPSCommon=60\n");
    profile.close();

    // The screen has the same 1280x720 size as the canvas in the profile.
    m_xvfb = std::make_unique<Xvfb>(QStringList{QStringLiteral("1280x720x24")});
    if (!m_xvfb->start()) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_xvfb->errorString();
        return false;
    }
    // Xvfb's environment is the base because OBS must find that display; the home variables are
    // then pointed at the temporary folder to keep the user's own OBS settings out of it.
    QProcessEnvironment env = m_xvfb->environment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    m_obs.setProcessEnvironment(env);
    m_obs.setWorkingDirectory(m_home.path());
    m_obs.setProcessChannelMode(QProcess::MergedChannels);
    // Standard error is merged in, so the log holds both streams; its last 2000 bytes go into the
    // error message if OBS exits early.
    m_obs.setStandardOutputFile(m_home.filePath(QStringLiteral("obs.log")));
    m_obs.start(QStringLiteral("obs"),
                {QStringLiteral("--multi"), QStringLiteral("--disable-missing-files-check"),
                 QStringLiteral("--minimize-to-tray"), QStringLiteral("--websocket_port"), QString::number(m_port)});
    if (!m_obs.waitForStarted(10'000)) {
        m_error = QStringLiteral("obs did not start: ") + m_obs.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // Each turn may spend 200 ms connecting and 200 ms sleeping, and the deadline is looked at
    // only between turns, so the wait can overrun timeoutMs slightly.
    while (!deadline.hasExpired()) {
        if (m_obs.state() == QProcess::NotRunning) {
            QFile log(m_home.filePath(QStringLiteral("obs.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("obs exited (%1) before its WebSocket server opened: %2")
                          .arg(m_obs.exitCode())
                          .arg(QString::fromUtf8(log.readAll().right(2000)));
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        // This proves only that the port accepts TCP; no WebSocket handshake or password is tried.
        // The probe socket closes as it leaves scope.
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(200);
    }
    m_error = QStringLiteral("OBS's WebSocket server did not open within %1 ms").arg(timeoutMs);
    return false;
}

void ObsStudio::stop()
{
    if (m_obs.state() != QProcess::NotRunning) {
        // OBS gets 10 seconds to quit by itself before it is killed. Xvfb goes last, because OBS
        // still needs its display while shutting down. Calling this again, or before start(), does
        // nothing.
        m_obs.terminate();
        if (!m_obs.waitForFinished(10'000)) {
            m_obs.kill();
            m_obs.waitForFinished(5'000);
        }
    }
    m_xvfb.reset();
}

} // namespace orbek::test
