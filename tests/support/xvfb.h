#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace orbek::test {

// A private X server for tests that need real windows: Xvfb on a display number it picks itself,
// by default with two displays side by side (1920x1080 at 0,0, primary, and 1280x720 at 1920,0).
// Xvfb's own +xinerama puts every screen at 0,0, so the server gets one screen as wide as all of
// them and the displays are made RandR monitors over it, which is how Qt (and a real desktop)
// sees several monitors. Stopped when the object goes. Children that should use it get
// environment().
class Xvfb
{
public:
    static QStringList defaultScreens() { return {QStringLiteral("1920x1080x24"), QStringLiteral("1280x720x24")}; }

    // The Xvfb program exists on this machine; tests skip without it.
    static bool available();

    explicit Xvfb(QStringList screens = defaultScreens());
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts the server and waits (at most timeoutMs) until it takes connections.
    bool start(int timeoutMs = 10000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    // ":N" once started.
    QString display() const { return m_display; }
    // This process's environment with DISPLAY set to the server and the xcb platform chosen.
    QProcessEnvironment environment() const;
    // Unplugs display index (not the first): windows opened afterwards no longer see it. Empty
    // when done, else what went wrong.
    QString removeDisplay(int index);

private:
    QStringList m_screens;
    QProcess m_process;
    QString m_display;
    QString m_error;
};

} // namespace orbek::test
