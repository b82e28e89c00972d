// OBS overlay pages in headless Chromium, against the real overlay server in this process:
//  (1) showSlide -> the new text in the DOM of every connected slide page (10 pages), median and p95
//      over the changes. Each page reports the moment its body text changed through a DevTools binding,
//      stamped with the page's own clock (performance.timeOrigin + now, on the same machine as ours);
//      the arrival of that report here is given too.
//  (2) "/obs-data" round trips from a keep-alive client on another thread while 20 pages poll, p50/p99.
// Usage: overlay_page_bench [changes=200] [pages=10] [pollingPages=20] [requests=1000]
#include "common/clock.h"
#include "common/prefs.h"
#include "orbek/services/live_output.h"
#include "orbek/services/obs_overlay.h"
#include "support/free_port.h"
#include "support/headless_chromium.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace orbek;
using namespace orbek::test;

namespace {

// Wall-clock milliseconds since the Unix epoch. A steady clock would not do, because the result is
// subtracted from the page's timeOrigin + now, which counts from the same epoch.
double epochMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Nearest-rank percentile on a sorted copy, so the caller's order is kept. With 200 values p =
// 0.95 gives 189.05 + 0.5, cut to index 189. An empty list gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void print(const char* what, const std::vector<double>& v)
{
    // The maximum has its own check for an empty list, where max_element returns end() and must
    // not be dereferenced.
    std::printf("%-58s n=%5zu  median %7.2f ms  p95 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what, v.size(),
                percentile(v, 0.5), percentile(v, 0.95), percentile(v, 0.99),
                v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
}

// Watches the slide body for replaced nodes as well as edited text, and reports the number after
// "Change" with the page's own time. Text that does not start that way is ignored. The binding
// takes one string, hence the JSON. One change may be reported several times; the event handler
// keeps the first report.
const char* const kReporter = R"(
(() => {
  const inner = document.querySelector('#body .inner');
  new MutationObserver(() => {
    const m = /^Change (\d+)/.exec(inner.innerText);
    if (m) window.__overlayShown(JSON.stringify({ n: +m[1], at: performance.timeOrigin + performance.now() }));
  }).observe(inner, { childList: true, subtree: true, characterData: true });
  return true;
})())";

// Runs the event loop until cond holds. Unlike QTest::qWaitFor it never sleeps between rounds, so the
// server in this thread answers as promptly as it would in the program's own event loop.
template <typename Cond> bool spinUntil(Cond cond, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer check;
    // The condition is looked at about once a millisecond; between checks the loop is free to
    // serve sockets.
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (cond() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start();
    // A condition that already holds must not cost a timer tick.
    if (!cond())
        loop.exec();
    // Checked again so that a condition met just as the time ran out still counts as success.
    return cond();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? std::atoi(argv[1]) : 200;
    const int pages = argc > 2 ? std::atoi(argv[2]) : 10;
    const int pollingPages = argc > 3 ? std::atoi(argv[3]) : 20;
    const int requests = argc > 4 ? std::atoi(argv[4]) : 1000;

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    const quint16 port = freeLoopbackPort();
    // The port is stored before the overlay is built and switched on; the page address and the
    // socket client below use the same number.
    prefs.setInt("obs_port", port);
    LiveOutput live;
    ObsOverlay overlay(prefs, live, nullptr, Clock::system());
    overlay.setObsOutputEnabled(true);
    if (!overlay.obsServerRunning()) {
        std::fprintf(stderr, "overlay server did not start\n");
        return 1;
    }

    HeadlessChromium browser;
    QString error;
    if (!browser.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // (n, page) -> page stamp and arrival stamp
    struct Seen
    {
        // Both stamps are milliseconds since the epoch, and an arrivedAt of 0 means that no report
        // has come yet.
        double pageAt = 0;
        double arrivedAt = 0;
    };
    // Indexed by change, then by page. Both tables get their full size before the handler is set,
    // since it writes into them by index.
    auto seen = std::vector<std::vector<Seen>>(size_t(changes), std::vector<Seen>(size_t(pages)));
    auto seenCount = std::vector<int>(size_t(changes), 0);
    QStringList sessions;
    browser.setEventHandler([&](const QString& session, const QString& method, const HeadlessChromium::Json& params) {
        if (method != u"Runtime.bindingCalled" || params.value("name", "") != "__overlayShown")
            return;
        const auto payload = HeadlessChromium::Json::parse(params["payload"].get<std::string>());
        const int n = payload["n"].get<int>();
        // A page's number is its position in sessions, or -1 for a session not yet listed.
        const int page = int(sessions.indexOf(session));
        // Drops numbers outside the table and repeated reports. Thus seenCount[n] counts distinct
        // pages, and reaching pages means that each one has shown change n.
        if (n < 0 || n >= changes || page < 0 || seen[size_t(n)][size_t(page)].arrivedAt > 0)
            return;
        seen[size_t(n)][size_t(page)] = {payload["at"].get<double>(), epochMs()};
        ++seenCount[size_t(n)];
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/obs").arg(port);
    for (int i = 0; i < pages; ++i) {
        const QString session = browser.openPage(url);
        if (session.isEmpty()) {
            std::fprintf(stderr, "page did not open: %s\n", qPrintable(browser.lastError()));
            return 1;
        }
        // The binding must exist before the reporter runs, because the observer calls it by name.
        browser.call(session, "Runtime.addBinding", {{"name", "__overlayShown"}});
        browser.evaluate(session, QString::fromLatin1(kReporter));
        sessions.append(session);
    }
    // A page that is not connected yet would miss the first changes, so timing waits for the full
    // number.
    if (!waitUntil([&] { return overlay.obsClientCount() == pages; }, 20000)) {
        std::fprintf(stderr, "pages did not connect (%d of %d)\n", overlay.obsClientCount(), pages);
        return 1;
    }
    QTest::qWait(500);

    auto sentAt = std::vector<double>(size_t(changes), 0.0);
    std::vector<double> worstPage, worstArrival, allPage;
    int missed = 0;
    for (int n = 0; n < changes; ++n) {
        // The body has to begin with "Change " and the number, since the reporter matches exactly
        // that.
        const QString body = QStringLiteral("Change %1\nA line of the song that goes live now, %2").arg(n).arg(n * 7);
        // Stamped before the call, so the time spent inside showSlide is part of the figure.
        sentAt[size_t(n)] = epochMs();
        live.showSlide("", {}, body, QStringLiteral("Title %1").arg(n), "song");
        // If any page stays silent for 5 seconds the change counts as missed and adds nothing to
        // the three lists, not even the pages that did report.
        if (!spinUntil([&] { return seenCount[size_t(n)] == pages; }, 5000)) {
            ++missed;
            continue;
        }
        double wp = 0, wa = 0;
        for (const Seen& s : seen[size_t(n)]) {
            wp = std::max(wp, s.pageAt - sentAt[size_t(n)]);
            wa = std::max(wa, s.arrivedAt - sentAt[size_t(n)]);
            allPage.push_back(s.pageAt - sentAt[size_t(n)]);
        }
        worstPage.push_back(wp);
        worstArrival.push_back(wa);
        // The condition never holds, so this runs the event loop for the full 20 ms and the server
        // goes on working during the pause.
        spinUntil([] { return false; }, 20); // the operator does not press keys back to back
    }
    std::printf("showSlide -> DOM updated, %d pages, %d changes (%d missed)\n", pages, changes, missed);
    print("  slowest page per change (page clock)", worstPage);
    print("  every page and change (page clock)", allPage);
    print("  slowest page's report arriving here", worstArrival);

    // (2) the data route under polling pages.
    for (int i = pages; i < pollingPages; ++i)
        sessions.append(browser.openPage(url));
    // Gives the added pages time to load and begin polling before the first request is timed.
    QTest::qWait(1500);
    std::vector<double> rtt;
    std::atomic<bool> done{false};
    // The client blocks while it waits for data. On this thread that would stop the event loop the
    // server needs to answer, so it gets a thread and a socket of its own.
    std::thread client([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000)) {
            done = true;
            return;
        }
        // HTTP/1.1 keeps the connection open unless told otherwise, so all requests go through the
        // one socket.
        const QByteArray request = "GET /obs-data HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        for (int i = 0; i < requests; ++i) {
            QElapsedTimer t;
            t.start();
            socket.write(request);
            QByteArray data;
            // Total length of the response, or -1 until the blank line after the headers has
            // arrived. A response may come in several pieces.
            qsizetype need = -1;
            while (socket.waitForReadyRead(2000)) {
                data += socket.readAll();
                const int end = data.indexOf("\r\n\r\n");
                if (end >= 0 && need < 0) {
                    const int at = data.toLower().indexOf("content-length:");
                    // 15 is the length of "content-length:" and 4 that of the blank-line mark.
                    // Headers ending at 120 with a length of 300 give 120 + 4 + 300 = 424 bytes.
                    need = end + 4 + data.mid(at + 15, data.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                }
                if (need >= 0 && data.size() >= need)
                    break;
            }
            rtt.push_back(double(t.nsecsElapsed()) / 1e6);
            // The pause lies outside the timed span.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
    });
    // Keeps the server's event loop running while the client thread sends its requests.
    spinUntil([&] { return done.load(); }, 120000);
    // After the join the thread no longer touches rtt, so it can be read without a lock.
    client.join();
    std::printf("/obs-data round trip with %lld pages polling every 500 ms (server on this UI thread)\n",
                static_cast<long long>(sessions.size()));
    print("  /obs-data", rtt);
    browser.stop();
    return 0;
}
