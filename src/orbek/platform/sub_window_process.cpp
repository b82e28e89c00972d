/*
 * Runs a window as a child process and talks to it in JSON lines: requests go to its standard
 * input, while ready, event and answer lines come back on its standard output. A sent call waits
 * in m_pending under its id until the answer, its timer, the end of the child or the destructor
 * takes it out. The state moves from idle to starting, to running once the child is up, and to
 * ended, never back, so one object serves one child. Handlers are outside code and may destroy
 * this object, which decides the order of steps in finish().
 */
#include "orbek/platform/sub_window_process.h"

#include "common/log_categories.h"
#include "orbek/platform/window_launch_argument.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <atomic>

namespace orbek {

namespace {

QString nextIdentifier()
{
    // Shared by all windows of this process; the increment comes first, so the first name is
    // "window_1".
    static std::atomic<int> counter{0};
    return QStringLiteral("window_%1").arg(++counter);
}

} // namespace

SubWindowProcess::SubWindowProcess(QObject* parent) : SubWindow(parent) {}

SubWindowProcess::~SubWindowProcess()
{
    // Pending callers are not told: their receivers may be going away with us.
    for (auto& p : m_pending)
        p.handler = nullptr;
    m_pending.clear();
    // Blocks for about 1.2 s at worst: 200 ms for the child to end by itself once its input
    // closes, then up to 1000 ms after the kill.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Comes before the waits, which can emit finished(): onFinished() would otherwise run on a
        // half-destroyed object and emit exited().
        m_process->disconnect(this);
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(200)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

QString SubWindowProcess::program() const
{
    return m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
}

// 0 before a start and again once the child is no longer running.
qint64 SubWindowProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool SubWindowProcess::start(const QString& launchArgument)
{
    return startWithArguments(WindowLaunchArgument::argumentsFor(launchArgument));
}

// True means only that the attempt began. A program that cannot be started is reported later
// through onError().
bool SubWindowProcess::startWithArguments(const QStringList& arguments)
{
    // An ended object is refused as well; a new window needs a new object.
    if (m_state != State::idle)
        return false;
    m_state = State::starting;
    m_identifier = nextIdentifier();

    m_process = new QProcess(this);
    // The child's diagnostics go where ours go; its stdout is the channel.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (m_environmentSet)
        m_process->setProcessEnvironment(m_environment);
    // The check keeps a late started() from bringing an ended window back to running.
    connect(m_process, &QProcess::started, this, [this] {
        if (m_state == State::starting)
            m_state = State::running;
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &SubWindowProcess::onReadyRead);
    connect(m_process, &QProcess::finished, this, &SubWindowProcess::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &SubWindowProcess::onError);
    m_process->start(program(), arguments, QIODevice::ReadWrite);
    return true;
}

// Calls are accepted as soon as the child is starting, without waiting for ready(). Nothing here
// blocks: the line is handed to QProcess and the answer arrives through handleLine().
qint64 SubWindowProcess::call(const QString& method, const Json& arg, int timeoutMs, QObject* context,
                              ReplyHandler handler)
{
    Pending pending;
    pending.method = method;
    pending.context = context;
    // A QPointer is null both when no context was given and when the context has died. This flag
    // tells the two apart, so that a call without a context still gets its reply.
    pending.hasContext = context != nullptr;
    pending.handler = std::move(handler);

    if (!isRunning() || !m_process) {
        // The status keeps its default, failed; only the reason needs filling in.
        SubWindowReply reply;
        reply.error =
            m_state == State::idle ? QStringLiteral("window was not started") : QStringLiteral("window has ended");
        deliverLater(std::move(pending), reply);
        return 0;
    }

    // Ids start at 1, which leaves 0 free to mean that nothing was sent.
    const qint64 id = m_nextId++;
    Json line = Json::object();
    line["id"] = id;
    line["method"] = json::toStd(method);
    line["arg"] = arg;
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');

    // A negative value such as noTimeout creates no timer, so the call waits for an answer or the
    // end of the child. Zero does create one, which fires on the next turn of the event loop.
    if (timeoutMs >= 0) {
        pending.timer = new QTimer(this);
        pending.timer->setSingleShot(true);
        connect(pending.timer, &QTimer::timeout, this, [this, id, timeoutMs] {
            SubWindowReply reply;
            reply.status = SubWindowReply::Status::timedOut;
            reply.error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
            complete(id, reply);
        });
        pending.timer->start(timeoutMs);
    }
    m_pending.insert(id, std::move(pending));
    // QProcess buffers what the pipe cannot take yet; the UI thread never blocks here.
    m_process->write(text.data(), qint64(text.size()));
    return id;
}

void SubWindowProcess::close()
{
    if (!m_process || !isRunning())
        return;
    // The child quits when its standard input ends; one that does not is killed.
    m_process->closeWriteChannel();
    // The timer is made once and reused: a second close() while the child still runs starts the
    // grace period of 2000 ms afresh.
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setSingleShot(true);
        connect(m_killTimer, &QTimer::timeout, this, [this] {
            if (isRunning()) {
                qCWarning(lcSubWindow).noquote()
                    << "[SubWindow] " + m_identifier + " did not end after closing; killing it";
                kill();
            }
        });
    }
    m_killTimer->start(closeGraceMs);
}

// Only requests the end. The state changes and waiting calls fail when QProcess reports
// finished().
void SubWindowProcess::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->kill();
}

// Output arrives in pieces of any length. If a read brings {"ready":true}, a line break and
// {"id":1, the first line is handled and the rest stays in m_buffer until its own line break
// arrives.
void SubWindowProcess::onReadyRead()
{
    m_buffer.append(m_process->readAllStandardOutput());
    qsizetype nl;
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(nl).trimmed();
        m_buffer.remove(0, nl + 1);
        if (!line.isEmpty())
            handleLine(line);
        // A handler may have ended this window (and the buffer with it).
        if (m_state == State::ended)
            return;
    }
}

// The order of the tests matters: an event may carry an "id" of its own, as "painted" does, and
// would be taken for the answer to that call if "id" were looked at first.
void SubWindowProcess::handleLine(const QByteArray& line)
{
    Json message = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        qCWarning(lcSubWindow).noquote() << "[SubWindow] " + m_identifier + " wrote a line that is no JSON object: " +
                                                QString::fromUtf8(line.left(200));
        return;
    }
    if (const auto it = message.find("ready"); it != message.end() && it->is_boolean() && it->get<bool>()) {
        // A repeated ready line is swallowed, so ready() is emitted once.
        if (!m_ready) {
            m_ready = true;
            emit ready();
        }
        return;
    }
    if (const auto it = message.find("event"); it != message.end() && it->is_string()) {
        const QString name = json::toQString(it->get<std::string>());
        message.erase("event");
        emit event(name, message);
        return;
    }
    if (const auto it = message.find("id"); it != message.end() && it->is_number_integer()) {
        const qint64 id = it->get<qint64>();
        SubWindowReply reply;
        reply.status = SubWindowReply::Status::answered;
        // Without a "result" the reply still counts as answered, with a null value.
        if (const auto r = message.find("result"); r != message.end())
            reply.result = *r;
        if (!m_pending.contains(id))
            return; // answered after its time-out: nobody waits any more
        complete(id, reply);
        return;
    }
    qCWarning(lcSubWindow).noquote() << "[SubWindow] " + m_identifier +
                                            " wrote an unknown message: " + QString::fromUtf8(line.left(200));
}

// Shared end of an answered and a timed-out call. Whichever comes first removes the entry, so the
// other finds nothing and the handler cannot run twice.
void SubWindowProcess::complete(qint64 id, const SubWindowReply& reply)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Taken out of the table before the handler runs, because the handler may make new calls that
    // change m_pending and invalidate the iterator.
    Pending pending = std::move(it.value());
    m_pending.erase(it);
    // Not a plain delete: on a time-out this code runs inside the timer's own signal.
    if (pending.timer)
        pending.timer->deleteLater();
    if (!pending.handler || (pending.hasContext && !pending.context))
        return;
    pending.handler(reply);
}

// Keeps the promise that a handler runs later, not inside call(), even when the failure is known
// at once. The context is tested when the timer fires, since it may die in between.
void SubWindowProcess::deliverLater(Pending pending, const SubWindowReply& reply)
{
    if (!pending.handler)
        return;
    QTimer::singleShot(0, this, [pending = std::move(pending), reply] {
        if (pending.hasContext && !pending.context)
            return;
        pending.handler(reply);
    });
}

void SubWindowProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Stored before finish(), whose handlers and exited() listeners may read them.
    m_exitCode = exitCode;
    m_crashed = status == QProcess::CrashExit;
    if (m_crashed)
        qCWarning(lcSubWindow).noquote()
            << QStringLiteral("[SubWindow] %1 crashed (signal %2)").arg(m_identifier).arg(exitCode);
    finish(m_crashed ? QStringLiteral("window process crashed")
                     : QStringLiteral("window process exited with code %1").arg(exitCode));
}

void SubWindowProcess::onError(QProcess::ProcessError error)
{
    // Only a failed start ends the process without finished(); the other errors come with it.
    if (error != QProcess::FailedToStart)
        return;
    // After a failed start exitCode() is still 0 and crashed() false; this text is what sets it
    // apart from a normal exit.
    m_startError = m_process->errorString();
    qCWarning(lcSubWindow).noquote() << "[SubWindow] Cannot start " + program() + ": " + m_startError;
    finish(QStringLiteral("window process failed to start: ") + m_startError);
}

// Common end for an exited child and one that failed to start. The first caller wins; a second one
// returns at the guard.
void SubWindowProcess::finish(const QString& reason)
{
    if (m_state == State::ended)
        return;
    m_state = State::ended;
    m_ready = false;
    if (m_killTimer)
        m_killTimer->stop();
    m_buffer.clear();

    // Every call still waiting fails now: a dead window never answers.
    QHash<qint64, Pending> pending;
    // Handlers run on a local copy, so the loop stays valid if one of them calls back into this
    // object or destroys it.
    pending.swap(m_pending);
    // QHash has no useful order; sorted ids fail the calls in the order they were made.
    QList<qint64> ids = pending.keys();
    std::sort(ids.begin(), ids.end());
    SubWindowReply reply;
    reply.error = reason;
    QPointer<SubWindowProcess> self(this);
    for (qint64 id : ids) {
        Pending& p = pending[id];
        if (p.timer)
            p.timer->deleteLater();
        if (p.handler && !(p.hasContext && !p.context))
            p.handler(reply);
        // A handler destroyed this window: no member may be touched from here on, and exited() is
        // not emitted.
        if (!self)
            return;
    }
    emit exited();
}

} // namespace orbek
