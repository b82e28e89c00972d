// Lyrics parser and chord processor over a generated 1,000-song library.
// Goal: the whole library parsed in well under a second, one song in under a millisecond.
#include "orbek/utils/chord_processor.h"
#include "orbek/utils/lyrics_parser.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

using namespace orbek;

namespace {

// Sets both the number of songs built and the item count reported per iteration. It must stay at
// least 1, because typicalSong() indexes the list at half this value.
constexpr int kLibrarySize = 1000;

// Lines of public-domain hymns.
const char* const kLyrics[] = {
    "Amazing grace, how sweet the sound",
    "That saved a wretch like me",
    "I once was lost, but now am found",
    "Was blind, but now I see",
    "Holy, holy, holy! Lord God Almighty!",
    "Early in the morning our song shall rise to Thee",
    "Holy, holy, holy, merciful and mighty!",
    "God in three Persons, blessed Trinity!",
    "When peace like a river attendeth my way,",
    "When sorrows like sea billows roll;",
    "Whatever my lot, Thou hast taught me to say,",
    "It is well, it is well with my soul.",
    "Be Thou my Vision, O Lord of my heart;",
    "Naught be all else to me, save that Thou art;",
    "Thou my best Thought, by day or by night,",
    "Waking or sleeping, Thy presence my light.",
    "Come, Thou Fount of every blessing,",
    "Tune my heart to sing Thy grace;",
    "Streams of mercy, never ceasing,",
    "Call for songs of loudest praise.",
    "Praise God, from whom all blessings flow;",
    "Praise Him, all creatures here below;",
    "Praise Him above, ye heavenly host;",
    "Praise Father, Son, and Holy Ghost.",
    "Rock of Ages, cleft for me,",
    "Let me hide myself in Thee;",
    "A mighty fortress is our God,",
    "A bulwark never failing;",
};

const char* const kChordLines[] = {
    "G              C         G",  "G                      D",     "G            G7         C        G",
    "D        G   D     Bm   A",   "G       D/F#   Em     A",      "C                 F        C",
    "Am            D7         G",  "Eb          Cm       Bb   Eb", "Ab        Eb       Bb",
    "E            B/D#   C#m   A", "Cmaj7  Dsus4  Em7  Am7",       "Bbadd9  Ebmaj7  Fsus2  Gm",
};

// Three of the seven entries carry a %1 that makeSong fills with the section number; the others
// are used as they stand.
const char* const kHeaders[] = {"[Verse %1]", "Verse %1:", "VERSE %1", "[Chorus]", "Chorus", "[Bridge]", "Pre-Chorus:"};

// Every choice draws from the one generator, so adding, removing or reordering a draw changes the
// rest of this song and all songs after it.
QString makeSong(std::mt19937& rng)
{
    // Taking the pool by reference keeps its array type, which std::size needs. The distribution
    // includes both ends, hence the - 1.
    auto pick = [&rng](const auto& pool) {
        return QString::fromUtf8(pool[std::uniform_int_distribution<std::size_t>(0, std::size(pool) - 1)(rng)]);
    };
    QStringList lines;
    lines << "[Intro]" << pick(kChordLines) << "";
    // With 4 to 7 sections of 3 to 6 chord and lyric pairs, a song runs from 37 lines (3 + 4 * 8 +
    // 2) to 117 lines (3 + 7 * 16 + 2).
    const int sections = std::uniform_int_distribution<int>(4, 7)(rng);
    for (int s = 0; s < sections; ++s) {
        const QString header = pick(kHeaders);
        // arg() warns when a string has no placeholder, so plain headers skip it. The number
        // counts sections of any kind: a verse header at s = 2 becomes "[Verse 3]" even after two
        // choruses.
        lines << (header.contains(u'%') ? header.arg(s + 1) : header);
        const int stanza = std::uniform_int_distribution<int>(3, 6)(rng);
        for (int l = 0; l < stanza; ++l)
            lines << pick(kChordLines) << pick(kLyrics);
        // Blank-line runs between some stanzas.
        for (int b = std::uniform_int_distribution<int>(1, 3)(rng); b > 0; --b)
            lines << "";
    }
    lines << "Instrumental" << pick(kChordLines);
    QString text = lines.join(u'\n');
    // About one song in four gets CRLF line ends. Replacing after the join keeps the line ends
    // uniform within a song.
    if (rng() % 4 == 0)
        text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

// Built on the first call and shared by all benchmarks, so they measure the same texts.
const QList<QString>& library()
{
    static const QList<QString> songs = [] {
        // The fixed seed repeats the same library on each run. The distributions may differ
        // between standard libraries, so compare figures from the same one.
        std::mt19937 rng(20240521);
        QList<QString> list;
        for (int i = 0; i < kLibrarySize; ++i)
            list.append(makeSong(rng));
        return list;
    }();
    return songs;
}

const QString& typicalSong()
{
    // Chosen by position (index 500 of 1000), not by its length.
    return library().at(kLibrarySize / 2);
}

// Called after the timing loop, when the iteration count is final.
void reportLibrary(benchmark::State& state)
{
    qsizetype bytes = 0;
    // Counts UTF-16 storage, two bytes per character, not the UTF-8 size.
    for (const QString& song : library())
        bytes += song.size() * qsizetype(sizeof(QChar));
    state.SetItemsProcessed(state.iterations() * kLibrarySize);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ParseLibrary(benchmark::State& state)
{
    const SectionColors& colors = SectionColors::defaults();
    for (auto _ : state) {
        for (const QString& song : library())
            benchmark::DoNotOptimize(LyricsParser::parse(song, colors));
    }
    reportLibrary(state);
}

void BM_ParseWithReflowLibrary(benchmark::State& state)
{
    const SectionColors& colors = SectionColors::defaults();
    // The same break list is applied to every song, whatever its length.
    const QList<int> breaks = {2, 5, 9, 14};
    for (auto _ : state) {
        for (const QString& song : library())
            benchmark::DoNotOptimize(LyricsParser::parseWithReflow(song, breaks, colors));
    }
    reportLibrary(state);
}

void BM_TransposeLibrary(benchmark::State& state)
{
    // Each pass starts from the unchanged library text, so shifts do not add up across iterations.
    for (auto _ : state) {
        for (const QString& song : library())
            benchmark::DoNotOptimize(ChordProcessor::transposeContent(song, 3));
    }
    reportLibrary(state);
}

void BM_DetectKeyLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& song : library())
            benchmark::DoNotOptimize(ChordProcessor::detectKey(song));
    }
    reportLibrary(state);
}

// Times both calls together, while each song still counts as one item.
void BM_SectionsAndSheetLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& song : library()) {
            benchmark::DoNotOptimize(ChordProcessor::parseSections(song));
            benchmark::DoNotOptimize(ChordProcessor::transform(song, -2, true));
        }
    }
    reportLibrary(state);
}

void BM_ParseOneSong(benchmark::State& state)
{
    const QString& song = typicalSong();
    for (auto _ : state)
        benchmark::DoNotOptimize(LyricsParser::parse(song, SectionColors::defaults()));
    // CRLF holds one line feed too, so this count is right for either line ending.
    state.counters["lines"] = double(song.count(u'\n') + 1);
}

void BM_TransposeOneSong(benchmark::State& state)
{
    const QString& song = typicalSong();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChordProcessor::transposeContent(song, 5));
    state.counters["lines"] = double(song.count(u'\n') + 1);
}

} // namespace

// Whole-library runs are shown in milliseconds and single songs in microseconds; the unit affects
// only the display.
BENCHMARK(BM_ParseLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWithReflowLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransposeLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectKeyLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionsAndSheetLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOneSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransposeOneSong)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
