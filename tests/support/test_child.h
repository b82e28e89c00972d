#pragma once
// The stand-in child program (orbek_test_child) as the tests on a private X server use it: a call
// answered, and the displays of the server as a window on it sees them. ORBEK_BIN_DIR is the test's.

#include "orbek/platform/sub_window_process.h"
#include "orbek/services/projector_state.h"

#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace orbek::test {

inline const QString kTestChild = QStringLiteral(ORBEK_BIN_DIR "/orbek_test_child");

// The answer to one call, or nothing when none came within 6 s.
inline std::optional<Json> callAndWait(SubWindow* w, const QString& method, const Json& arg = {})
{
    std::optional<SubWindowReply> reply;
    w->call(method, arg, 5000, nullptr, [&](const SubWindowReply& r) { reply = r; });
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, 6000) || !reply->answered())
        return std::nullopt;
    return reply->result;
}

// The displays as a window on the server sees them; serverEnv is the server's environment.
inline QList<DisplayDescription> serverDisplays(const QProcessEnvironment& serverEnv)
{
    QProcessEnvironment env = serverEnv;
    env.insert("ORBEK_TEST_CHILD_MODE", "window");
    SubWindowProcess probe;
    probe.setProgram(kTestChild);
    probe.setProcessEnvironment(env);
    probe.start(R"({"type":"probe"})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.isReady() || !probe.isRunning(); }, 10000));
    QList<DisplayDescription> out;
    const auto screens = callAndWait(&probe, "screens");
    if (!screens)
        return out;
    for (const Json& s : *screens)
        out.append(DisplayDescription{QString::fromStdString(s["name"].get<std::string>()),
                                      QSize(s["w"].get<int>(), s["h"].get<int>()),
                                      QPoint(s["x"].get<int>(), s["y"].get<int>()), s["primary"].get<bool>()});
    return out;
}

} // namespace orbek::test
