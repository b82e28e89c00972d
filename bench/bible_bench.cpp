// The built-in Bible (the full KJV, 31,102 verses): decrypt + parse + lookups on the worker, reference
// and word search over two loaded versions, and the browsing lookups of the Bible panel.
// Goals: parse under 300 ms, a reference under 1 ms, a word search without a hit under 10 ms, lookups
// under 1 ms, under 80 MB per loaded version.
#include "common/prefs.h"
#include "orbek/services/bible_crypto.h"
#include "orbek/services/bible_repository.h"
#include "orbek/utils/bible_version_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <malloc.h>

using namespace orbek;

namespace {

// Times the Bible repository in two ways: the parsing benchmarks start from the encrypted bytes in
// g_asset, and the search and lookup benchmarks query one repository shared through g_repo. main
// fills these globals before it runs a benchmark, so the benchmark bodies use them without a
// check. If the asset, the stored copy or the two versions fail to load, main returns 1 and no
// figures appear.
QByteArray g_asset;
// Globals are destroyed in reverse order, so the preferences go before the directory that holds
// their file.
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<Prefs> g_prefs;
std::unique_ptr<BibleRepository> g_repo;

// Runs a local event loop until the future finishes, so work that needs this thread's events can
// go on meanwhile.
template <typename T> T wait(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // The signal is connected before the future is set, so the finish cannot be missed. If the
    // future ends between the check below and exec(), the watcher's event is still queued and ends
    // the loop.
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

// Heap bytes in use (malloc'd and mapped), which, unlike the resident size, drop when memory is freed.
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void BM_DecryptAndParse(benchmark::State& state)
{
    const BibleCrypto crypto(BibleCrypto::builtInKey());
    for (auto _ : state) {
        BibleData data = BibleRepository::decryptAndParseBibleData(g_asset, crypto);
        // The index is declared after the data and so destroyed first. Both destructors run inside
        // the timed pass. first() needs at least one parsed version.
        BibleVersionIndex index(*data.versions.first());
        benchmark::DoNotOptimize(index.verseCount());
    }
}
BENCHMARK(BM_DecryptAndParse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MemoryPerVersion(benchmark::State& state)
{
    const BibleCrypto crypto(BibleCrypto::builtInKey());
    for (auto _ : state) {
        const qint64 before = heapBytes();
        auto data = std::make_unique<BibleData>(BibleRepository::decryptAndParseBibleData(g_asset, crypto));
        auto index = std::make_unique<BibleVersionIndex>(*data->versions.first());
        // Data and index are both still alive here, so the difference is what a loaded version
        // keeps; memory that parsing has already freed does not count. A growth of 83,886,080
        // bytes reads as 80.
        state.counters["MB"] = double(heapBytes() - before) / (1024.0 * 1024.0);
    }
}
// Each pass would overwrite the counter, so one pass gives one clear figure.
BENCHMARK(BM_MemoryPerVersion)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReferenceTwoVersions(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_repo->searchVerses(QStringLiteral("John 3:16")));
}
BENCHMARK(BM_ReferenceTwoVersions)->Unit(benchmark::kMicrosecond);

void BM_ReferenceHugeRange(benchmark::State& state)
{
    // Psalm 119 has 176 verses, so a cost that followed the typed end of the range instead of the
    // verses present would show here.
    for (auto _ : state)
        benchmark::DoNotOptimize(g_repo->searchVerses(QStringLiteral("Psalm 119:1-999999999")));
}
BENCHMARK(BM_ReferenceHugeRange)->Unit(benchmark::kMicrosecond);

void BM_WordsNoHitTwoVersions(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_repo->searchVerses(QStringLiteral("no such words in scripture")));
}
BENCHMARK(BM_WordsNoHitTwoVersions)->Unit(benchmark::kMillisecond);

void BM_Lookups(benchmark::State& state)
{
    // The three lookups make one pass, so the reported time is their sum.
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_repo->getBooks(QStringLiteral("KJV")));
        benchmark::DoNotOptimize(g_repo->getChapters(QStringLiteral("KJV"), QStringLiteral("PSA")));
        benchmark::DoNotOptimize(g_repo->getVerses(QStringLiteral("KJV"), QStringLiteral("PSA"), 119));
    }
}
BENCHMARK(BM_Lookups)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile asset(QStringLiteral(ORBEK_BIBLE_ASSET));
    if (!asset.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the built-in Bible %s is missing: build the orbek_bible_asset target\n",
                     ORBEK_BIBLE_ASSET);
        return 1;
    }
    g_asset = asset.readAll();

    // A repository with the KJV built in and a second copy of it stored as "KJV2".
    g_dir = std::make_unique<QTemporaryDir>();
    g_prefs = std::make_unique<Prefs>(g_dir->filePath(QStringLiteral("prefs.ini")));
    g_prefs->setString(QStringLiteral("backend_url"), QStringLiteral("http://127.0.0.1:9"));
    const QString appDir = g_dir->filePath(QStringLiteral("app"));
    QDir().mkpath(appDir + QStringLiteral("/data/orbek/assets/bible"));
    QFile::copy(asset.fileName(), appDir + QStringLiteral("/data/orbek/assets/bible/full-bible-export.enc"));
    QByteArray second = BibleCrypto(BibleCrypto::builtInKey()).decrypt(g_asset);
    // The patterns match only JSON without a space after the colon. The copy needs its own
    // identifiers to count as a second version.
    second.replace("\"abbreviation\":\"KJV\"", "\"abbreviation\":\"KJV2\"");
    second.replace("\"_id\":\"kjv\"", "\"_id\":\"kjv2\"");
    second.replace("\"bibleId\":\"KJV\"", "\"bibleId\":\"KJV2\"");
    QDir().mkpath(g_dir->filePath(QStringLiteral("docs/bible")));
    QFile stored(g_dir->filePath(QStringLiteral("docs/bible/KJV2.json")));
    if (!stored.open(QIODevice::WriteOnly) || stored.write(second) != second.size())
        return 1;
    // Closing flushes what QFile still buffers, so the repository reads the complete copy.
    stored.close();

    g_repo = std::make_unique<BibleRepository>(*g_prefs, nullptr, g_dir->filePath(QStringLiteral("docs")), appDir);
    wait(g_repo->loadBibleData());
    if (!wait(g_repo->loadSingleVersion(QStringLiteral("KJV2"))) || g_repo->getVersions().size() != 2) {
        std::fprintf(stderr, "the two versions did not load\n");
        return 1;
    }

    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    // Frees the repository while the application object still exists; as a global it would
    // otherwise outlive it.
    g_repo.reset();
    return 0;
}
