/*
 * Keeps pending calls in an unsorted list and picks the earliest on each step of advance(), with
 * ties going in the order they were made.
 */
#include "support/fake_clock.h"

#include <algorithm>

namespace orbek::test {

void FakeClock::singleShot(int ms, const QObject* context, std::function<void()> fn)
{
    m_calls.push_back({m_now + std::max(ms, 0), m_made++, context, std::move(fn)});
}

void FakeClock::advance(int ms)
{
    const qint64 until = m_now + ms;
    for (;;) {
        const auto next = std::min_element(m_calls.begin(), m_calls.end(), [](const Call& a, const Call& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_calls.end() || next->due > until)
            break;
        // Taken out before it runs, because fn may call singleShot, which can reallocate m_calls
        // and leave next dangling.
        Call call = std::move(*next);
        m_calls.erase(next);
        m_now = call.due;
        if (call.context)
            call.fn();
    }
    m_now = until;
}

int FakeClock::pending() const
{
    return int(std::count_if(m_calls.begin(), m_calls.end(), [](const Call& c) { return !c.context.isNull(); }));
}

} // namespace orbek::test
