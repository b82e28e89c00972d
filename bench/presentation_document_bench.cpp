// Opening and saving a large service document in the presentation tab's session: 60 plan items,
// 600 slides and 40 MB of embedded pictures. Goals: open under 300 ms, save under 500 ms, and the
// UI thread never stalled for long (the container work runs on the thread pool).
//
// Each figure is the time from the call on the UI thread until the session reports it done
// (loadFinished / saveFinished); "ui_stall_ms" is the longest gap between ticks of a 1 ms timer on
// the UI thread meanwhile. "cold" opens find no extracted pictures beside the document.
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/keynote_document_io.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/zp_file_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace orbek;

namespace {

// These numbers depend on each other: 60 * 10 slides with a picture on every 15th makes 40 picture
// slides, one for each picture. With 30 plan items only 20 pictures would be used, and the count
// check in LargeService would abort.
constexpr int kPlanItems = 60;
constexpr int kSlidesPerItem = 10;
constexpr int kPictures = 40;
constexpr int kPictureBytes = 1024 * 1024;

// Runs the event loop until done() holds; returns the longest UI-thread stall seen meanwhile.
template <typename Done> double runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    // A coarse timer may fire late by design, and that delay would be taken for a stall.
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks at 1, 2 and 40 ms give a longest gap of 38 ms: whatever blocked the thread also
        // held back the tick.
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The stretch since the last tick has no tick to close it, so a block just before done() held
    // would otherwise be lost.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

// Lets queued document work finish, so that it does not run into the next timed span. The measured
// stall is dropped.
void waitIdle()
{
    runUntil([] { return !DocumentQueue::anyBusy(); });
}

// The service: a lineup item per plan item with ten lyric slides each; every 15th slide shows one
// of the 40 pictures (already-compressed data, as photos are).
class LargeService
{
public:
    LargeService()
    {
        m_path = QDir(m_dir.path()).filePath("Large service.zps");
        const QString pictures = QDir(m_dir.path()).filePath("pictures");
        QDir().mkpath(pictures);
        QStringList picturePaths;
        // The fixed seed gives the same picture bytes, and so a comparable document, on every run.
        QRandomGenerator random(2024);
        for (int i = 0; i < kPictures; ++i) {
            QByteArray bytes(kPictureBytes, Qt::Uninitialized);
            // The generator fills whole 32-bit words, so kPictureBytes must be a multiple of 4; 1
            // MB is 262144 words.
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            const QString file = QDir(pictures).filePath(QStringLiteral("photo_%1.jpg").arg(i));
            QFile out(file);
            // A missing picture would make the document smaller and the figures wrong, so the
            // program stops.
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                qFatal("cannot write the pictures");
            picturePaths << file;
        }

        Json items = Json::array();
        Json lineup = Json::array();
        int slideCount = 0;
        for (int i = 0; i < kPlanItems; ++i) {
            const std::string id = "item_song_" + std::to_string(i);
            const std::string title = "Song " + std::to_string(i);
            items.push_back({{"id", id}, {"title", title}, {"type", "worship"}, {"key", "G"}});
            Json slides = Json::array();
            for (int s = 0; s < kSlidesPerItem; ++s, ++slideCount) {
                const std::string text = "Line " + std::to_string(s) + " of " + title + "\nand its second line";
                Json elements = Json::array();
                elements.push_back({{"id", "lyric_" + std::to_string(s)},
                                    {"px", 0.0},
                                    {"py", 0.0},
                                    {"sw", 1920.0},
                                    {"sh", 1080.0},
                                    {"content", text},
                                    {"type", "text"},
                                    {"fontSize", 160.0},
                                    {"textColor", 0xFFFFFFFFu},
                                    {"fontFamily", "Noto Sans"}});
                // slideCount runs on across the items, so the pictures fall on slides 0, 15, 30 up
                // to 585. Slide 30 gets picture 2, and each picture is used once.
                if (slideCount % 15 == 0) {
                    const QString picture = picturePaths[(slideCount / 15) % kPictures];
                    elements.push_back({{"id", "photo"}, {"type", "image"}, {"imagePath", picture.toStdString()}});
                }
                slides.push_back({{"id", "slide_" + std::to_string(s)},
                                  {"content", text},
                                  {"label", "Verse"},
                                  {"color", 0xFF333333u},
                                  {"slideType", "song"},
                                  {"tagColor", 0},
                                  {"group", ""},
                                  {"elements", elements}});
            }
            lineup.push_back({{"id", id},
                              {"name", title},
                              {"songId", nullptr},
                              {"type", "song"},
                              {"rawContent", "[Verse]\n..."},
                              {"slides", slides}});
        }
        Json payload = {{"title", "Large service"}, {"items", items}};
        // The lineup comes first because BM_Save edits a slide through the first folder. Its items
        // carry the same ids as the plan items.
        payload["keynotes"] =
            Json::array({{{"id", "lineup"}, {"name", "Lineup"}, {"isSystem", true}, {"items", lineup}},
                         {{"id", "notes"}, {"name", "Notes"}, {"items", Json::array()}}});
        ZpFileData data(payload, "service", Json::object());
        // The slides name the pictures by path, so embedding has to come before the folder is
        // deleted. After that the document is the only source of the pictures.
        ZpFileService::embedAllImages(data);
        ZpFileService::writeSync(m_path, data);
        QDir(pictures).removeRecursively();
        if (data.images.size() != std::size_t(kPictures))
            qFatal("expected %d embedded pictures", kPictures);
    }

    const QString& path() const { return m_path; }
    qint64 size() const { return QFileInfo(m_path).size(); }

    // Returns a session that has not begun to load, so the caller can connect to its signals
    // before calling init().
    std::unique_ptr<PresentationSession> open() const
    {
        PresentationSession::Environment env;
        // A minute's delay keeps auto-saving away from the short timed spans.
        env.autoSaveDelayMs = 60000;
        return std::make_unique<PresentationSession>(PresentationSource{m_path, std::nullopt, false}, env);
    }

private:
    // Owns the folder on disk; the document is deleted together with this object.
    QTemporaryDir m_dir;
    QString m_path;
};

// Built on first use and shared by all the benchmarks. They call it before their timing loop, so
// building the document is not measured.
LargeService& service()
{
    static LargeService large;
    return large;
}

// Times each open from init() to loadFinished and keeps the worst stall of all rounds. Closing the
// session and waiting for background work happen after the time has been taken.
void openDocument(benchmark::State& state, bool cold)
{
    LargeService& doc = service();
    double stall = 0;
    for (auto _ : state) {
        // An earlier open may have left extracted pictures behind, so a cold round removes them
        // every time, before its timer starts.
        if (cold)
            QDir(keynote_document_io::extractionFolder(doc.path())).removeRecursively();
        auto session = doc.open();
        bool loaded = false;
        // Connected before init(), so the signal is caught however early it comes.
        QObject::connect(session.get(), &PresentationSession::loadFinished, [&] { loaded = true; });
        QElapsedTimer timer;
        timer.start();
        session->init();
        stall = std::max(stall, runUntil([&] { return loaded; }));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (session->loadState() != PresentationSession::LoadState::loaded)
            state.SkipWithError("the document did not load");
        waitIdle(); // the write-back after loading, not part of the open
        // Closes the session while loaded, which its connection refers to, still exists.
        session.reset();
        waitIdle(); // the final save
    }
    state.counters["ui_stall_ms"] = stall;
    state.counters["file_MB"] = double(doc.size()) / (1024 * 1024);
}

void BM_OpenWarm(benchmark::State& state)
{
    openDocument(state, false);
}

void BM_OpenCold(benchmark::State& state)
{
    openDocument(state, true);
}

void BM_Save(benchmark::State& state)
{
    LargeService& doc = service();
    auto session = doc.open();
    session->init();
    // Waits for the load and for any write-back after it, so the first timed save does not queue
    // behind them.
    waitIdle();
    if (session->loadState() != PresentationSession::LoadState::loaded) {
        state.SkipWithError("the document did not load");
        return;
    }
    int saves = 0;
    // Connected once the session is idle, so saves made while opening are not counted.
    QObject::connect(session.get(), &PresentationSession::saveFinished, [&] { ++saves; });
    double stall = 0;
    int edit = 0;
    for (auto _ : state) {
        // Each round puts in a text not used before, so there is a real change to save.
        session->folders()[0].items[0].slides[0].content = QStringLiteral("Edit %1").arg(++edit);
        // The count is taken before the call, so the wait ends with the next save to finish, even
        // if that happens inside the call.
        const int before = saves;
        QElapsedTimer timer;
        timer.start();
        session->saveLocalKeynotes();
        stall = std::max(stall, runUntil([&] { return saves > before; }));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["ui_stall_ms"] = stall;
    // Closing may start a last save; waiting for it here keeps it out of the next benchmark.
    session.reset();
    waitIdle();
}

// One iteration per repetition makes each of the nine figures a single operation, so the spread
// between them stays visible.
BENCHMARK(BM_OpenWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
BENCHMARK(BM_OpenCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
BENCHMARK(BM_Save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

} // namespace

int main(int argc, char** argv)
{
    // The sessions' signals and the 1 ms ticker need an event loop, so the application object must
    // exist before the benchmarks run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
