/*
 * Backs Clock with Qt's timers and the steady clock, through one shared instance made on first
 * use.
 */
#include "common/clock.h"

#include <QTimer>

#include <chrono>

namespace orbek {

namespace {

class SystemClock : public Clock
{
public:
    void singleShot(int ms, const QObject* context, std::function<void()> fn) override
    {
        QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fn));
    }

    long long nowMs() const override
    {
        using namespace std::chrono;
        // Setting the system time does not move steady_clock, so differences stay true.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace orbek
