// The companion links on the main side.
// Goals: the song and section frames of a row broadcast to 20 connected devices in under 2 ms
// (each encoded once and queued on every device);
// the rows and chord lines of a 20-slide song, as one build of the companion tab computes them,
// in under 5 ms.
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/companion_rows.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace orbek;

namespace {

// Times two pieces of companion work: building the rows and chord lines of a song, and sending
// song and section frames to twenty sockets. Both use the song from twentySlideSong, the first as
// a whole item and the second only for its raw text. The server and its devices share one thread,
// so connecting and reading happen only while the event loop runs. Both benchmarks repeat nine
// times and report aggregates with an added p95.
const char* const kLines[] = {
    "Amazing grace how sweet the sound",       "That saved a wretch like me",
    "I once was lost but now am found",        "Was blind but now I see",
    "Twas grace that taught my heart",         "And grace my fears relieved",
    "How precious did that grace appear",      "The hour I first believed",
    "Through many dangers toils and snares",   "I have already come",
    "Tis grace hath brought me safe thus far", "And grace will lead me home",
};

// A song of five sections (chord line over each lyric line) and an item of 20 slides of two lines.
KeynoteItem twentySlideSong()
{
    const QStringList sections = {"Verse 1", "Chorus", "Verse 2", "Bridge", "Outro"};
    QString text = QStringLiteral("[Intro]\nG D Em C\n");
    KeynoteItem item(QStringLiteral("item"), QStringLiteral("Amazing Grace"), QStringLiteral("song-1"));
    int line = 0;
    for (const QString& section : sections) {
        text += QLatin1Char('[') + section + QStringLiteral("]\n");
        for (int slide = 0; slide < 4; ++slide) {
            QString content;
            for (int k = 0; k < 2; ++k) {
                const QString lyric = QString::fromLatin1(kLines[line++ % std::size(kLines)]);
                text += QStringLiteral("G        D/F#     Em\n") + lyric + QLatin1Char('\n');
                content += (k ? QStringLiteral("\n") : QString()) + lyric;
            }
            // The id is made before the slide is added, so the ids run from s0 to s19.
            item.slides.emplace_back(QStringLiteral("s%1").arg(item.slides.size()), content, section);
        }
    }
    item.rawContent = text;
    return item;
}

void BM_CompanionRowsTwentySlides(benchmark::State& state)
{
    const KeynoteItem source = twentySlideSong();
    for (auto _ : state) {
        // A fresh copy each pass keeps anything build may change in the item from reaching the
        // next one. The copying is part of the time.
        KeynoteItem item = source;
        const auto rows = CompanionRows::build(item, 2, {});
        // The chord song is prepared once per pass and shared by all the rows.
        const CompanionRows::ChordSong song =
            CompanionRows::prepareChordSong(CompanionRows::chordSongText(item, {}), 2);
        int lines = 0;
        // Rows without a slide index are skipped, as the index is read to find the slide.
        for (const TunoraRouletteItem& row : rows)
            if (row.slideIndex)
                lines += int(CompanionRows::slideChordContent(item.slides[size_t(*row.slideIndex)], song, true).size());
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_CompanionRowsTwentySlides)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95", [](const std::vector<double>& v) {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        // The values are one per repetition, not per pass. With nine, 0.95 * 9 = 8.55 rounds up to
        // 9, which gives index 8: the slowest repetition.
        return s[size_t(std::ceil(0.95 * double(s.size()))) - 1];
    });

void BM_TunoraBroadcastTwentyDevices(benchmark::State& state)
{
    quint16 port = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block,
        // which frees the port for the server.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    TunoraServer server({.port = port, .now = [] { return qint64(1'700'000'000'000); }});
    server.start();
    std::vector<std::unique_ptr<QWebSocket>> devices;
    for (int i = 0; i < 20; ++i) {
        devices.push_back(std::make_unique<QWebSocket>());
        devices.back()->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }
    // The wait runs the event loop, without which neither side could complete a handshake.
    if (!QTest::qWaitFor([&] { return server.clientCount() == 20; }, 20000)) {
        state.SkipWithError("devices did not connect");
        return;
    }
    TunoraSongChange song;
    song.songTitle = "Amazing Grace";
    for (int i = 0; i < 20; ++i) {
        song.sections << QStringLiteral("Verse %1").arg(i % 4);
        song.slideContents << QString::fromLatin1(kLines[i % std::size(kLines)]);
    }
    song.songContent = twentySlideSong().rawContent;
    for (int i = 0; i < 12; ++i)
        song.lineup.names << QStringLiteral("Item %1").arg(i);
    // This first broadcast is outside the timed loop.
    server.broadcastSongChange(song);
    TunoraSectionChange section;
    section.songTitle = "Amazing Grace";
    section.lineup = song.lineup;
    int index = 0;
    for (auto _ : state) {
        // The index runs from 0 to 19 and starts again, so it stays within the 20 sections and
        // each pass names another slide than the one before.
        section.slideIndex = index++ % 20;
        section.sectionLabel = song.sections[section.slideIndex];
        // A row with a slide sends both frames.
        server.broadcastSongChange(song);
        server.broadcastSectionChange(section);
        // Delivery is left out of the time but must still happen: 2000 passes of two frames to 20
        // devices would otherwise queue 80,000 frames.
        state.PauseTiming();
        QCoreApplication::processEvents(); // the devices read what was sent
        state.ResumeTiming();
    }
    server.stop();
}
BENCHMARK(BM_TunoraBroadcastTwentyDevices)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95", [](const std::vector<double>& v) {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[size_t(std::ceil(0.95 * double(s.size()))) - 1];
    });

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
