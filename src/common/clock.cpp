#include "common/clock.h"

#include <QTimer>

namespace orbek {

namespace {

class SystemClock : public Clock
{
public:
    void singleShot(int ms, const QObject* context, std::function<void()> fn) override
    {
        QTimer::singleShot(ms, context, std::move(fn));
    }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace orbek
