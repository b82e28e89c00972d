#pragma once

#include <functional>

class QObject;

namespace orbek {

// Delayed calls for services that wait on time-outs and retries. The process runs them on Qt's
// timers; tests hand in a clock they move on by hand, so they need not wait the real time.
class Clock
{
public:
    virtual ~Clock() = default;

    // Calls fn once, ms from now, on context's thread; nothing happens when context is gone by then.
    virtual void singleShot(int ms, const QObject* context, std::function<void()> fn) = 0;
    // Milliseconds on a monotonic clock: only differences mean anything.
    virtual long long nowMs() const = 0;

    // The clock of the real world.
    static Clock& system();
};

} // namespace orbek
