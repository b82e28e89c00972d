#pragma once

#include <QTest>

namespace orbek::test {

// Long enough for a loaded machine; a passing test returns as soon as its condition holds.
inline constexpr int kPatientMs = 10'000;

// Runs the event loop until the condition holds; false when it still does not after timeoutMs.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = kPatientMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace orbek::test
