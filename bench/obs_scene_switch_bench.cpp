// Automatic OBS scene switching: how long from ProjectorState::showSlide of a song slide until
//  (1) the SetCurrentProgramScene request reaches an obs-websocket 5 server on loopback (the in-process
//      stand-in), and
//  (2) the real OBS Studio reports CurrentProgramSceneChanged to a second, independent client.
// Median and p95 over the switches. OBS runs a 60 fps canvas and a cut transition: it applies a switch at
// its next frame, so its frame interval is part of the second figure. The real-OBS part needs a private
// network namespace:
//   tests/support/run_in_netns.sh build/bench/obs_scene_switch_bench [switches]
#include "common/clock.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/projector_state.h"
#include "support/fake_obs_server.h"
#include "support/obs_probe.h"
#include "support/obs_studio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orbek;
using namespace orbek::test;

namespace {

struct Figures
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), ms.back()};
}

void print(const char* what, const std::vector<double>& samples)
{
    if (samples.empty()) {
        std::printf("%-58s no samples\n", what);
        return;
    }
    const Figures f = figures(samples);
    std::printf("%-58s n=%zu  median %.3f ms  p95 %.3f ms  max %.3f ms\n", what, samples.size(), f.median, f.p95,
                f.max);
}

// The moment a switch was seen: set by the signal handler itself, so the figure holds no polling delay.
struct Stamp
{
    QElapsedTimer t0;
    QString target;
    double ms = -1;
    QEventLoop* loop = nullptr;

    void seen(const QString& scene)
    {
        if (ms < 0 && scene == target) {
            ms = t0.nsecsElapsed() / 1e6;
            if (loop)
                loop->quit();
        }
    }
};

// Alternates song and scripture slides and returns, per switch, the milliseconds from showSlide until
// stamp.seen() was called with the switch's scene.
std::vector<double> alternate(ProjectorState& state, ObsWebSocketService& client, const QString& songScene,
                              const QString& scriptureScene, int switches, Stamp& stamp)
{
    std::vector<double> samples;
    for (int i = 0; i < switches; ++i) {
        const bool song = i % 2 == 0;
        stamp.target = song ? songScene : scriptureScene;
        stamp.ms = -1;
        QEventLoop loop;
        stamp.loop = &loop;
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        stamp.t0.start();
        state.showSlide(QStringLiteral("Slide %1").arg(i), {}, {}, {},
                        song ? QStringLiteral("song") : QStringLiteral("scriptural"));
        if (stamp.ms < 0)
            loop.exec();
        stamp.loop = nullptr;
        if (stamp.ms < 0) {
            std::printf("switch %d to %s: no sign within the time-out\n", i, qPrintable(stamp.target));
            break;
        }
        samples.push_back(stamp.ms);
        // The next switch goes out only once the client knows OBS is on this scene.
        if (!QTest::qWaitFor([&] { return client.currentScene() == stamp.target; }, 10'000))
            std::printf("switch %d: the client never saw %s\n", i, qPrintable(stamp.target));
    }
    return samples;
}

void fakeServerPart(int switches)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.ini")));
    FakeObsServer server;
    server.listen();
    prefs.setString(QStringLiteral("obs_ws_host"), QStringLiteral("127.0.0.1"));
    prefs.setInt(QStringLiteral("obs_ws_port"), server.port());
    InMemorySessionStore keychain;
    ObsWebSocketService client(prefs, keychain, Clock::system());
    client.connect();
    if (!QTest::qWaitFor([&] { return client.isConnected() && !client.scenes().isEmpty(); }, 10'000)) {
        std::printf("stand-in server: the client did not connect\n");
        return;
    }
    ProjectorState state(prefs, nullptr, nullptr, &client);
    state.setObsAutoSceneEnabled(true);
    state.setObsScene(QStringLiteral("song"), QStringLiteral("Band"));
    state.setObsScene(QStringLiteral("scriptural"), QStringLiteral("Slides"));

    Stamp stamp;
    QObject::connect(&server, &FakeObsServer::requestReceived, &server, [&](const QString& type, const Json& d) {
        if (type == u"SetCurrentProgramScene")
            stamp.seen(QString::fromStdString(d["requestData"]["sceneName"].get<std::string>()));
    });
    const auto samples = alternate(state, client, QStringLiteral("Band"), QStringLiteral("Slides"), switches, stamp);
    print("showSlide -> switch request at the server (stand-in)", samples);
}

void realObsPart(int switches)
{
    const QString password = QStringLiteral("bench-pa55");
    ObsStudio obs(password);
    if (!obs.start()) {
        std::printf("real OBS: skipped (%s)\n", qPrintable(obs.errorString()));
        return;
    }
    ObsProbe probe;
    if (!probe.open(obs.port(), password)) {
        std::printf("real OBS: the probe could not identify: %s\n", qPrintable(probe.error()));
        return;
    }
    for (const char* name : {"Song", "Scripture"})
        probe.call(QStringLiteral("CreateScene"), {{"sceneName", name}});
    // A cut: the figure is the switch itself, not a fade's length.
    probe.call(QStringLiteral("SetCurrentSceneTransition"), {{"transitionName", "Cut"}});

    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.ini")));
    prefs.setString(QStringLiteral("obs_ws_host"), QStringLiteral("127.0.0.1"));
    prefs.setInt(QStringLiteral("obs_ws_port"), obs.port());
    InMemorySessionStore keychain;
    keychain.save(password.toUtf8());
    ObsWebSocketService client(prefs, keychain, Clock::system());
    client.connect();
    if (!QTest::qWaitFor([&] { return client.isConnected() && !client.scenes().isEmpty(); }, 20'000)) {
        std::printf("real OBS: the client did not connect (%s)\n", qPrintable(client.errorMessage()));
        return;
    }
    ProjectorState state(prefs, nullptr, nullptr, &client);
    state.setObsAutoSceneEnabled(true);
    state.setObsScene(QStringLiteral("song"), QStringLiteral("Song"));
    state.setObsScene(QStringLiteral("scriptural"), QStringLiteral("Scripture"));

    Stamp stamp;
    QObject::connect(&probe, &ObsProbe::event, &probe, [&](const QString& type, const Json& data) {
        if (type == u"CurrentProgramSceneChanged")
            stamp.seen(QString::fromStdString(data.value("sceneName", std::string())));
    });
    const auto samples = alternate(state, client, QStringLiteral("Song"), QStringLiteral("Scripture"), switches, stamp);
    print("showSlide -> OBS reports CurrentProgramSceneChanged (real)", samples);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int switches = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
    fakeServerPart(std::max(switches, 200));
    realObsPart(switches);
    return 0;
}
