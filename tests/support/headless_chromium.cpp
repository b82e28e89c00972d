/*
 * Runs a headless Chromium on a throwaway profile and drives it with JSON messages over one
 * WebSocket. start() launches the browser, reads the port it writes into the profile and connects;
 * it has to succeed before a page can be opened. call() sends a numbered request and waits until
 * onMessage() has put the reply with that number into m_replies, while messages without a number
 * go to the event handler. Opening pages, evaluating scripts and taking screenshots are all
 * sequences of call().
 */
#include "support/headless_chromium.h"

#include "support/wait_until.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace orbek::test {

HeadlessChromium::HeadlessChromium()
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &HeadlessChromium::onMessage);
}

HeadlessChromium::~HeadlessChromium()
{
    stop();
    if (!m_profile)
        return;
    // The browser's helper processes may still write into the profile for a moment after it ended,
    // and it leaves read-only files: remove the folder until it stays removed.
    const QString path = m_profile->path();
    // The loop below does the removal, so the single attempt by QTemporaryDir is switched off.
    m_profile->setAutoRemove(false);
    // At most 20 rounds of 100 ms, about two seconds. The pause comes before the next existence
    // check, so a folder that a late helper process creates again is noticed and removed once
    // more.
    for (int attempt = 0; attempt < 20 && QFileInfo::exists(path); ++attempt) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // Deleting an entry needs write and execute permission on the folder that holds it.
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(path).removeRecursively();
        QThread::msleep(100);
    }
}

QString HeadlessChromium::executable()
{
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool HeadlessChromium::start(QString* error)
{
    // Usable at any stage of the start, as stop() copes with a browser or socket that never came
    // up. The callers build the reason text before stop() runs, so it holds the original error and
    // not one caused by the shutdown.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    const QString program = executable();
    if (program.isEmpty())
        return fail(QStringLiteral("chromium is not installed"));
    // A new profile for each start, so a port file left by an earlier run cannot be read by
    // mistake.
    m_profile = std::make_unique<QTemporaryDir>();
    m_process.setProgram(program);
    // Port 0 lets the browser choose a free port. The throttling and backgrounding switches keep
    // timers and drawing at full speed in tabs that are not in front.
    m_process.setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
         QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
         QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
         QStringLiteral("--disable-background-timer-throttling"), QStringLiteral("--disable-renderer-backgrounding"),
         QStringLiteral("--disable-backgrounding-occluded-windows"), QStringLiteral("--hide-scrollbars"),
         QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--user-data-dir=") + m_profile->path(),
         QStringLiteral("about:blank")});
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return fail(QStringLiteral("chromium did not start: ") + m_process.errorString());
    // The browser writes its port and path into the profile once it listens.
    const QString portFile = m_profile->filePath(QStringLiteral("DevToolsActivePort"));
    QList<QByteArray> lines;
    waitUntil(
        [&] {
            QFile f(portFile);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            // The file can be seen half written: a port alone trims to one line, and polling goes
            // on until the path has arrived too.
            lines = f.readAll().trimmed().split('\n');
            return lines.size() >= 2;
        },
        30000);
    if (lines.size() < 2)
        return fail(QStringLiteral("chromium did not open its DevTools port"));
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2")
                           .arg(QString::fromLatin1(lines[0].trimmed()), QString::fromLatin1(lines[1].trimmed()))));
    if (!waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10000))
        return fail(QStringLiteral("no DevTools connection: ") + m_socket.errorString());
    return true;
}

void HeadlessChromium::stop()
{
    // A polite close over the protocol comes first and gets five seconds. Id 0 cannot collide with
    // a request from call(), whose ids start at 1.
    if (m_socket.state() == QAbstractSocket::ConnectedState && m_process.state() == QProcess::Running) {
        m_socket.sendTextMessage(QStringLiteral(R"({"id":0,"method":"Browser.close"})"));
        m_socket.flush();
        m_process.waitForFinished(5000);
    }
    m_socket.abort();
    // Still running, or never reachable over the socket: ask the process to terminate, and kill it
    // if that takes longer than five seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

void HeadlessChromium::onMessage(const QString& text)
{
    // With exceptions off, malformed text gives a discarded value, which is not an object and is
    // dropped by the next check.
    const Json message = Json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object())
        return;
    // Only replies carry an id. They are kept here until the call() that waits for them takes them
    // out.
    if (message.contains("id")) {
        m_replies.emplaceBack(message["id"].get<int>(), message);
        return;
    }
    if (m_onEvent && message.contains("method"))
        m_onEvent(QString::fromStdString(message.value("sessionId", std::string())),
                  QString::fromStdString(message["method"].get<std::string>()),
                  message.value("params", Json::object()));
}

HeadlessChromium::Json HeadlessChromium::call(const QString& sessionId, const QString& method, const Json& params,
                                              int timeoutMs)
{
    // Replies are matched by this id and not by arrival order, so a call made from the event
    // handler while another one is waiting still gets its own answer.
    const int id = m_nextId++;
    Json message = {{"id", id}, {"method", method.toStdString()}, {"params", params}};
    if (!sessionId.isEmpty())
        message["sessionId"] = sessionId.toStdString();
    m_socket.sendTextMessage(QString::fromStdString(message.dump()));
    Json reply;
    const bool answered = waitUntil(
        [&] {
            for (qsizetype i = 0; i < m_replies.size(); ++i) {
                if (m_replies[i].first == id) {
                    reply = m_replies.takeAt(i).second;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (!answered) {
        m_lastError = method + QStringLiteral(": no answer");
        return nullptr;
    }
    if (reply.contains("error")) {
        m_lastError = method + QStringLiteral(": ") + QString::fromStdString(reply["error"].dump());
        return nullptr;
    }
    // A reply without a result becomes an empty object, so null from this method means failure and
    // nothing else.
    return reply.value("result", Json::object());
}

QString HeadlessChromium::openPage(const QString& url, int width, int height)
{
    // The tab starts blank so that events and the screen size are set up before the real page
    // loads.
    const Json target = call({}, QStringLiteral("Target.createTarget"), {{"url", "about:blank"}});
    if (target.is_null())
        return {};
    // With flatten, messages of the page travel over the same socket and are told apart by their
    // sessionId.
    const Json attached =
        call({}, QStringLiteral("Target.attachToTarget"), {{"targetId", target["targetId"]}, {"flatten", true}});
    if (attached.is_null())
        return {};
    const QString session = QString::fromStdString(attached["sessionId"].get<std::string>());
    call(session, QStringLiteral("Page.enable"));
    call(session, QStringLiteral("Runtime.enable"));
    call(session, QStringLiteral("Emulation.setDeviceMetricsOverride"),
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
    call(session, QStringLiteral("Page.navigate"), {{"url", url.toStdString()}});
    // The blank start page is already 'complete', so the address is tested as well. Asking for
    // about:blank itself therefore times out and gives an empty id.
    if (!waitFor(session, QStringLiteral("document.readyState === 'complete' && location.href !== 'about:blank'")))
        return {};
    return session;
}

HeadlessChromium::Json HeadlessChromium::evaluate(const QString& sessionId, const QString& expression)
{
    const Json result =
        call(sessionId, QStringLiteral("Runtime.evaluate"),
             {{"expression", expression.toStdString()}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.is_null() || result.contains("exceptionDetails"))
        return nullptr;
    // The reply nests the value: 1+1 arrives as {"result":{"type":"number","value":2}} and gives
    // 2. An undefined result has no value field and gives null, the same as a failure.
    return result["result"].value("value", Json());
}

bool HeadlessChromium::waitFor(const QString& sessionId, const QString& expression, int timeoutMs)
{
    // Only a real boolean true ends the wait; 1 or a non-empty string does not. A failed
    // evaluation gives null and counts as not yet, so a script error during loading is simply
    // tried again.
    return waitUntil([&] { return evaluate(sessionId, expression) == Json(true); }, timeoutMs);
}

QByteArray HeadlessChromium::screenshot(const QString& sessionId)
{
    const Json shot = call(sessionId, QStringLiteral("Page.captureScreenshot"), {{"format", "png"}});
    if (shot.is_null())
        return {};
    return QByteArray::fromBase64(QByteArray::fromStdString(shot["data"].get<std::string>()));
}

} // namespace orbek::test
