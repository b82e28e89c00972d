/*
 * Runs Xvfb as a child process with one wide screen and splits that screen into RandR monitors
 * over a short-lived xcb connection. start() parses the screen texts, lays them out left to right,
 * launches the server, reads its display number from stdout and, for two or more screens, calls
 * defineMonitors(). The monitors are named orbek-0, orbek-1 and so on, and removeDisplay() finds
 * one again by that name. The RandR helpers return an empty string for success and a reason
 * otherwise.
 */
#include "support/xvfb.h"

#include <QDeadlineTimer>
#include <QRect>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/uio.h>
#include <vector>

namespace orbek::test {

namespace {

struct ScreenSpec
{
    int width = 0;
    int height = 0;
    int depth = 24;
};

// Takes "WxH" or "WxHxD": "1280x720" keeps depth 24, while "1280x720x" fails because its third
// part is empty. On false, out may already be partly written.
bool parseScreen(const QString& text, ScreenSpec* out)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() < 2)
        return false;
    bool okW = false, okH = false, okD = true;
    out->width = parts.at(0).toInt(&okW);
    out->height = parts.at(1).toInt(&okH);
    if (parts.size() > 2)
        out->depth = parts.at(2).toInt(&okD);
    return okW && okH && okD && out->width > 0 && out->height > 0;
}

// RandR requests sent by hand (the RandR client headers are not installed; libxcb is).
xcb_extension_t randrExtension = {"RANDR", 0};

// xcb hands out replies allocated with malloc, so they are released with free() and not delete.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Sends one RandR request (bytes include the 4-byte header that xcb fills in).
unsigned int sendRandr(xcb_connection_t* c, std::uint8_t minor, std::vector<std::uint8_t> body, bool hasReply)
{
    while (body.size() % 4)
        body.push_back(0);
    // xcb_send_request() uses the two entries before the vector it is given, so the data sits in
    // parts[2] and the first two stay free for it.
    iovec parts[3];
    parts[2].iov_base = body.data();
    parts[2].iov_len = body.size();
    // The leading 1 counts the data entries, and the last field is 1 for a request without a
    // reply. The checked flag below keeps errors for the caller instead of the event queue.
    xcb_protocol_request_t request = {1, &randrExtension, minor, std::uint8_t(hasReply ? 0 : 1)};
    return xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request);
}

// Bytes go out in host order, which is right because an X client announces its byte order when it
// connects.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.insert(b.end(), reinterpret_cast<std::uint8_t*>(&v), reinterpret_cast<std::uint8_t*>(&v) + 2);
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.insert(b.end(), reinterpret_cast<std::uint8_t*>(&v), reinterpret_cast<std::uint8_t*>(&v) + 4);
}

// Defines one RandR monitor per rectangle; the first is primary and takes over the screen's output.
QString defineMonitors(const QString& display, const QList<QRect>& monitors)
{
    // xcb_connect() returns an object even on failure, so the error check decides, and the guard
    // disconnects in both cases.
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(c, &xcb_disconnect);
    if (xcb_connection_has_error(c))
        return QStringLiteral("cannot connect to ") + display;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &randrExtension);
    if (!ext || !ext->present)
        return QStringLiteral("the server has no RandR");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    // RRQueryVersion 1.5: monitors need it.
    std::vector<std::uint8_t> version(4, 0);
    put32(version, 1);
    put32(version, 5);
    xcb_generic_error_t* error = nullptr;
    XcbReply<void> versionReply(xcb_wait_for_reply(c, sendRandr(c, 0, version, true), &error), &std::free);
    // error stays null when the connection broke without a server error; free() accepts that.
    if (!versionReply) {
        std::free(error);
        return QStringLiteral("RandR version query failed");
    }

    // RRGetScreenResourcesCurrent: the screen's output goes into the first monitor.
    std::vector<std::uint8_t> resources(4, 0);
    put32(resources, root);
    XcbReply<std::uint8_t> res(
        static_cast<std::uint8_t*>(xcb_wait_for_reply(c, sendRandr(c, 25, resources, true), &error)), &std::free);
    if (!res) {
        std::free(error);
        return QStringLiteral("RandR resources query failed");
    }
    std::uint16_t crtcs = 0, outputs = 0;
    // The reply has a 32-byte fixed part with the CRTC and output counts at 16 and 18, then 4
    // bytes per CRTC, then the outputs. With one CRTC the first output is at 32 + 4 = 36.
    std::memcpy(&crtcs, res.get() + 16, 2);
    std::memcpy(&outputs, res.get() + 18, 2);
    std::uint32_t firstOutput = 0;
    if (outputs > 0)
        std::memcpy(&firstOutput, res.get() + 32 + 4 * crtcs, 4);

    for (int i = 0; i < monitors.size(); ++i) {
        const QByteArray name = QByteArray("orbek-") + QByteArray::number(i);
        XcbReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.constData()), nullptr),
            &std::free);
        if (!atom)
            return QStringLiteral("cannot make an atom");
        const QRect& r = monitors.at(i);
        // The output count written below must match the ids appended at the end, so both depend on
        // this flag.
        const bool withOutput = i == 0 && firstOutput != 0;
        // RRSetMonitor: window, then MONITORINFO (name, primary, automatic, noutputs, x, y, w, h, mm sizes, outputs).
        std::vector<std::uint8_t> body(4, 0);
        put32(body, root);
        put32(body, atom->atom);
        body.push_back(i == 0 ? 1 : 0);
        body.push_back(0);
        put16(body, withOutput ? 1 : 0);
        put16(body, std::uint16_t(r.x()));
        put16(body, std::uint16_t(r.y()));
        put16(body, std::uint16_t(r.width()));
        put16(body, std::uint16_t(r.height()));
        // Pixels to millimetres in whole numbers, 25.4 / 96 scaled by ten: 1920 gives 508 and 1080
        // gives 285.
        put32(body, std::uint32_t(r.width() * 254 / 960)); // 96 dpi
        put32(body, std::uint32_t(r.height() * 254 / 960));
        if (withOutput)
            put32(body, firstOutput);
        // Waits for the server's verdict on this monitor before the next is sent; null means
        // accepted.
        if (xcb_generic_error_t* e = xcb_request_check(c, {sendRandr(c, 43, body, false)})) {
            const int code = e->error_code;
            std::free(e);
            return QStringLiteral("RandR refused monitor %1 (error %2)").arg(i).arg(code);
        }
    }
    return {};
}

} // namespace

// Index 0 is refused because it is the primary monitor holding the screen's output.
QString Xvfb::removeDisplay(int index)
{
    if (index < 1 || !isRunning())
        return QStringLiteral("no such display");
    xcb_connection_t* c = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(c, &xcb_disconnect);
    if (xcb_connection_has_error(c))
        return QStringLiteral("cannot connect to ") + m_display;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // RRQueryVersion 1.5 first: monitor requests need it on this connection.
    std::vector<std::uint8_t> version(4, 0);
    put32(version, 1);
    put32(version, 5);
    xcb_generic_error_t* error = nullptr;
    XcbReply<void> versionReply(xcb_wait_for_reply(c, sendRandr(c, 0, version, true), &error), &std::free);
    if (!versionReply) {
        std::free(error);
        return QStringLiteral("RandR version query failed");
    }
    const QByteArray name = QByteArray("orbek-") + QByteArray::number(index);
    // The 1 asks only for an existing atom, so an index that never had a monitor yields none
    // instead of creating a name.
    XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return QStringLiteral("no such display");
    // RRDeleteMonitor: window, name.
    std::vector<std::uint8_t> body(4, 0);
    put32(body, root);
    put32(body, atom->atom);
    if (xcb_generic_error_t* e = xcb_request_check(c, {sendRandr(c, 44, body, false)})) {
        const int code = e->error_code;
        std::free(e);
        return QStringLiteral("RandR refused to remove the display (error %1)").arg(code);
    }
    return {};
}

bool Xvfb::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

Xvfb::Xvfb(QStringList screens) : m_screens(std::move(screens)) {}

Xvfb::~Xvfb()
{
    stop();
}

bool Xvfb::start(int timeoutMs)
{
    if (isRunning())
        return true;
    m_error.clear();
    // A server that died by itself leaves its old number here, because stop() returns early then.
    m_display.clear();

    QList<QRect> monitors;
    int width = 0, height = 0, depth = 24;
    for (const QString& text : m_screens) {
        ScreenSpec spec;
        if (!parseScreen(text, &spec)) {
            m_error = QStringLiteral("bad screen size: ") + text;
            return false;
        }
        // The server has a single screen, so the first entry's depth applies to all.
        if (monitors.isEmpty())
            depth = spec.depth;
        // Each monitor starts where the previous ones end: the defaults land at x 0 and 1920, on a
        // 3200x1080 screen.
        monitors.append(QRect(width, 0, spec.width, spec.height));
        width += spec.width;
        height = qMax(height, spec.height);
    }
    if (monitors.isEmpty()) {
        m_error = QStringLiteral("no screens");
        return false;
    }

    // -displayfd makes the server choose a free display number and write it to stdout once it
    // accepts connections: no guessing, no race with other servers.
    const QStringList args{QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-nolisten"),  QStringLiteral("tcp"),
                           QStringLiteral("-noreset"),   QStringLiteral("-screen"),
                           QStringLiteral("0"),          QStringLiteral("%1x%2x%3").arg(width).arg(height).arg(depth)};
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("Xvfb"), args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    // The number may arrive in pieces, so only the newline shows that it is complete.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("Xvfb did not report its display");
            // stop() leaves m_error alone, so the reason outlives the cleanup.
            stop();
            return false;
        }
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb reported no display number: ") + QString::fromLatin1(out);
        stop();
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    // A lone screen already covers the whole server and needs no monitor of its own.
    if (monitors.size() > 1) {
        if (const QString problem = defineMonitors(m_display, monitors); !problem.isEmpty()) {
            m_error = problem;
            stop();
            return false;
        }
    }
    return true;
}

// Asks politely first and kills after 3 seconds, waiting again so that the process is reaped.
void Xvfb::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    m_display.clear();
}

// False while start() is still waiting for the number, even though the process already runs.
bool Xvfb::isRunning() const
{
    return m_process.state() == QProcess::Running && !m_display.isEmpty();
}

QProcessEnvironment Xvfb::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // Replaces an inherited value such as the offscreen platform the test main sets, which would
    // open no real windows.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // These two belong to the surrounding desktop session and could lead a child away from this
    // server.
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

} // namespace orbek::test
