// Automatic OBS scene switching: how long from ProjectorState::showSlide of a song slide until
//  (1) the SetCurrentProgramScene request reaches an obs-websocket 5 server on loopback (the in-process
//      stand-in), and
//  (2) the real OBS Studio reports CurrentProgramSceneChanged to a second, independent client.
// Median and p95 over the switches. The real-OBS part needs a private network namespace:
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
#include <QTemporaryDir>
#include <QTest>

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
    std::printf("%-58s n=%zu  median %.3f ms  p95 %.3f ms  max %.3f ms\n", what, samples.size(), f.median, f.p95, f.max);
}

// Alternates song and scripture slides; measure(t0, scene) waits for the sign of one switch and
// returns the milliseconds since t0, or a negative value when it never came.
template <typename Measure>
std::vector<double> alternate(ProjectorState& state, ObsWebSocketService& client, const QString& songScene,
                              const QString& scriptureScene, int switches, Measure measure)
{
    std::vector<double> samples;
    for (int i = 0; i < switches; ++i) {
        const bool song = i % 2 == 0;
        const QString target = song ? songScene : scriptureScene;
        QElapsedTimer t0;
        t0.start();
        state.showSlide(QStringLiteral("Slide %1").arg(i), {}, {}, {}, song ? QStringLiteral("song") : QStringLiteral("scriptural"));
        const double ms = measure(t0, target);
        if (ms < 0) {
            std::printf("switch %d to %s: no sign within the time-out\n", i, qPrintable(target));
            break;
        }
        samples.push_back(ms);
        // The next switch goes out only once the client knows OBS is on this scene.
        QTest::qWaitFor([&] { return client.currentScene() == target; }, 10'000);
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

    qint64 receivedNs = -1;
    QString receivedScene;
    QObject::connect(&server, &FakeObsServer::requestReceived, &server, [&](const QString& type, const Json& d) {
        if (type == u"SetCurrentProgramScene") {
            receivedScene = QString::fromStdString(d["requestData"]["sceneName"].get<std::string>());
            receivedNs = 0;
        }
    });
    const auto samples = alternate(state, client, QStringLiteral("Band"), QStringLiteral("Slides"), switches,
                                   [&](const QElapsedTimer& t0, const QString& target) -> double {
                                       receivedNs = -1;
                                       double ms = -1;
                                       QTest::qWaitFor(
                                           [&] {
                                               if (receivedNs == 0 && receivedScene == target)
                                                   ms = t0.nsecsElapsed() / 1e6;
                                               return ms >= 0;
                                           },
                                           10'000);
                                       return ms;
                                   });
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

    QString announced;
    QObject::connect(&probe, &ObsProbe::event, &probe, [&](const QString& type, const Json& data) {
        if (type == u"CurrentProgramSceneChanged")
            announced = QString::fromStdString(data.value("sceneName", std::string()));
    });
    const auto samples = alternate(state, client, QStringLiteral("Song"), QStringLiteral("Scripture"), switches,
                                   [&](const QElapsedTimer& t0, const QString& target) -> double {
                                       announced.clear();
                                       double ms = -1;
                                       QTest::qWaitFor(
                                           [&] {
                                               if (announced == target)
                                                   ms = t0.nsecsElapsed() / 1e6;
                                               return ms >= 0;
                                           },
                                           10'000);
                                       return ms;
                                   });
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
