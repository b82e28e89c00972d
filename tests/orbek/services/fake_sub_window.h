/*
 * Records the calls made to a window and answers them from a timer, so that code which talks to
 * windows can be tested without a process. A call is stored first; then it is answered "ok", fails
 * because the window has ended, times out, or waits in a list that end() empties. Timer replies
 * need a running event loop, so a test has to let it turn before it looks for them. The log is a
 * borrowed pointer that several windows can share, and it must outlive them.
 */
#pragma once
// A stand-in for a projector or stage window that records what the main side sends it.

#include "orbek/platform/sub_window_process.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace orbek::test {

// A window that records what it is sent. It answers "ok" on the next turn of the event loop unless
// told to stay silent, and says it is ready at once.
class FakeWindow : public SubWindow
{
public:
    struct Call
    {
        QString method;
        Json arg;
        int timeoutMs;
    };
    FakeWindow(QString id, QStringList* log) : m_id(std::move(id)), m_log(log)
    {
        QTimer::singleShot(0, this, [this] {
            m_ready = true;
            emit ready();
        });
    }

    QString identifier() const override { return m_id; }
    bool isRunning() const override { return m_running; }
    bool isReady() const override { return m_ready; }

    qint64 call(const QString& method, const Json& arg, int timeoutMs, QObject* context, ReplyHandler handler) override
    {
        calls.push_back({method, arg, timeoutMs});
        if (m_log)
            m_log->append(m_id + ":" + method);
        const qint64 id = ++m_nextId;
        SubWindowReply reply;
        if (!m_running) {
            reply.error = "window has ended";
        } else if (silent || (silentMethod == method)) {
            // A negative timeout means no limit: the handler is kept until end() fails it. With
            // zero or more the reply becomes timedOut and is delivered after timeoutMs.
            if (timeoutMs < 0) {
                m_waiting.push_back({handler, QPointer<QObject>(context)});
                return id;
            }
            reply.status = SubWindowReply::Status::timedOut;
        } else {
            reply.status = SubWindowReply::Status::answered;
            reply.result = "ok";
        }
        // A call without a context and one whose context has since been destroyed both leave ctx
        // null. hadContext tells them apart, so that just the second loses its reply.
        QPointer<QObject> ctx(context);
        const bool hadContext = context != nullptr;
        QTimer::singleShot(timeoutMs > 0 && reply.status == SubWindowReply::Status::timedOut ? timeoutMs : 0, this,
                           [handler, reply, ctx, hadContext] {
                               if (handler && !(hadContext && !ctx))
                                   handler(reply);
                           });
        return id;
    }

    void close() override
    {
        closeCalled = true;
        end();
    }

    // The user closed the window, or it crashed.
    void end()
    {
        if (!m_running)
            return;
        m_running = false;
        m_ready = false;
        SubWindowReply failed;
        failed.error = "window process exited";
        // The list is moved out first, so a handler that makes a new call cannot change the vector
        // being walked. m_running is already false, so that call gets the error reply.
        auto waiting = std::move(m_waiting);
        for (auto& w : waiting) {
            if (w.handler && w.context)
                w.handler(failed);
        }
        emit exited();
    }

    QStringList methods() const
    {
        QStringList out;
        for (const auto& c : calls)
            out << c.method;
        return out;
    }
    const Call* last(const QString& method) const
    {
        // Searches from the newest call backwards. The pointer goes into calls, so a later call
        // may invalidate it.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method)
                return &*it;
        return nullptr;
    }

    std::vector<Call> calls;
    bool silent = false;
    QString silentMethod;
    bool closeCalled = false;

private:
    struct Waiting
    {
        ReplyHandler handler;
        QPointer<QObject> context;
    };
    QString m_id;
    QStringList* m_log;
    bool m_running = true;
    bool m_ready = false;
    qint64 m_nextId = 0;
    std::vector<Waiting> m_waiting;
};

} // namespace orbek::test
