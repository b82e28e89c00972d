#pragma once

#include "common/clock.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace orbek::test {

// A clock that stands still until the test moves it on; due calls run inside advance().
class FakeClock : public Clock
{
public:
    void singleShot(int ms, const QObject* context, std::function<void()> fn) override;

    // Moves time on by ms and runs what falls due, earliest first (calls made meanwhile included).
    void advance(int ms);
    // Calls still to come whose context is alive.
    int pending() const;
    qint64 elapsedMs() const { return m_now; }
    long long nowMs() const override { return m_now; }

private:
    struct Call
    {
        qint64 due;
        quint64 order;
        QPointer<const QObject> context;
        std::function<void()> fn;
    };

    qint64 m_now = 0;
    quint64 m_made = 0;
    std::vector<Call> m_calls;
};

} // namespace orbek::test
