#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace orbek {

// The answer to one method call on a sub-window.
struct SubWindowReply
{
    enum class Status
    {
        answered, // the child answered; result holds its value (often "ok", null for an unknown method)
        timedOut, // no answer within the time-out
        failed,   // the window is not running, failed to start, or exited before answering
    };
    Status status = Status::failed;
    Json result;
    QString error; // for timedOut and failed

    bool answered() const { return status == Status::answered; }
};

// A projector or stage window as the main window sees it: something that takes method calls,
// answers them, reports events and ends. SubWindowProcess is the real one; tests use fakes.
class SubWindow : public QObject
{
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const SubWindowReply&)>;
    static constexpr int noTimeout = -1;

    using QObject::QObject;

    // The window's identifier (stable for its life, unique within the main window's run).
    virtual QString identifier() const = 0;
    // The window's process exists (it has not exited).
    virtual bool isRunning() const = 0;
    // The window said it can take messages.
    virtual bool isReady() const = 0;

    // Sends method(arg). The handler runs exactly once, later on the event loop: with the answer,
    // after timeoutMs without one (noTimeout: waits for as long as the window lives), or when the
    // call cannot be delivered or the window exits first. It is skipped when context is destroyed
    // first. Returns the request id (0 when nothing could be sent).
    virtual qint64 call(const QString& method, const Json& arg, int timeoutMs, QObject* context = nullptr,
                        ReplyHandler handler = {}) = 0;

    // Ends the window: its channel is closed (the child quits), and the process is killed when it
    // has not ended after a grace period. exited() follows.
    virtual void close() = 0;

signals:
    void ready();
    // An unsolicited message of the child, e.g. "painted"; data holds the line's other keys.
    void event(const QString& name, const Json& data);
    // The window's process has ended (closed by the user, crashed, killed, or failed to start).
    void exited();
};

// A sub-window as a child process of this executable (or of a given program), talking over its
// standard input and output one JSON object per line (see sub_window_channel.h).
class SubWindowProcess : public SubWindow
{
    Q_OBJECT
public:
    // How long close() lets the child end by itself before killing it.
    static constexpr int closeGraceMs = 2000;

    explicit SubWindowProcess(QObject* parent = nullptr);
    ~SubWindowProcess() override;

    // The program to run: the running executable unless set.
    void setProgram(const QString& program) { m_program = program; }
    QString program() const;
    // The environment of the child: the main window's unless set.
    void setProcessEnvironment(const QProcessEnvironment& environment)
    {
        m_environment = environment;
        m_environmentSet = true;
    }

    // Starts the child with the launch argument (e.g. {"type":"projector"}) through
    // WindowLaunchArgument, as an argument list: no shell is involved. Returns false when this
    // object already has a child (one object, one process). A start failure is reported by
    // exited() (and startError()).
    bool start(const QString& launchArgument);
    // The same with a plain argument list.
    bool startWithArguments(const QStringList& arguments);

    QString identifier() const override { return m_identifier; }
    bool isRunning() const override { return m_state == State::starting || m_state == State::running; }
    bool isReady() const override { return m_ready; }
    qint64 processId() const;
    QString startError() const { return m_startError; }
    // Exit code and whether it crashed (valid after exited()).
    int exitCode() const { return m_exitCode; }
    bool crashed() const { return m_crashed; }
    int pendingCallCount() const { return int(m_pending.size()); }

    qint64 call(const QString& method, const Json& arg, int timeoutMs, QObject* context = nullptr,
                ReplyHandler handler = {}) override;
    void close() override;
    // Ends the child at once (SIGKILL).
    void kill();

private:
    enum class State
    {
        idle,
        starting,
        running,
        ended,
    };
    struct Pending
    {
        QString method;
        QPointer<QObject> context;
        bool hasContext = false;
        ReplyHandler handler;
        QTimer* timer = nullptr;
    };

    void onReadyRead();
    void handleLine(const QByteArray& line);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void finish(const QString& reason);
    void complete(qint64 id, const SubWindowReply& reply);
    void deliverLater(Pending pending, const SubWindowReply& reply);

    QProcess* m_process = nullptr;
    QString m_program;
    QProcessEnvironment m_environment;
    bool m_environmentSet = false;
    State m_state = State::idle;
    bool m_ready = false;
    QString m_identifier;
    QString m_startError;
    int m_exitCode = 0;
    bool m_crashed = false;
    qint64 m_nextId = 1;
    QHash<qint64, Pending> m_pending;
    QByteArray m_buffer;
    QTimer* m_killTimer = nullptr;
};

} // namespace orbek
