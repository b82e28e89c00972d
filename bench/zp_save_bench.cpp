// Saving a service container whose pictures did not change: 600 slides with 40 MB of pictures and
// 3,000 slides with 200 MB. "unchanged pictures" saves over the existing file after one word of the
// payload changed, so every picture can be copied as it is stored; "every entry deflated" saves the
// same document where there is no old file to copy from (what each save cost before copying).
// Targets for the copying save: under 100 ms and under 300 ms.
//
//   zp_save_bench [--runs N] [--only 600|3000] [--copying-only 1]
//
// Each figure is the whole ZpFileService::writeSync call, temporary file, flush and rename included.
// "presentation tab save" is the whole save a presentation tab runs on its worker (the container's
// JSON parts read afresh, keynotes, theme and metadata set, references embedded, written).
#include "orbek/services/presentation/keynote_document_io.h"
#include "orbek/services/zp_file_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace orbek;

namespace {

constexpr int kPictureBytes = 1024 * 1024;

// The service: items of ten lyric slides; every 15th slide shows a picture (incompressible bytes,
// as photos are).
ZpFileData makeService(int slides, int pictures)
{
    QRandomGenerator random(2024);
    std::vector<QString> names;
    ZpFileData data(Json::object(), "service", Json::object());
    for (int i = 0; i < pictures; ++i) {
        QByteArray bytes(kPictureBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        names.push_back(QStringLiteral("images/%1.jpg").arg(i, 12, 10, QLatin1Char('0')));
        data.images.insert(names.back(), bytes);
    }
    Json lineup = Json::array();
    for (int item = 0; item * 10 < slides; ++item) {
        const std::string title = "Song " + std::to_string(item);
        Json itemSlides = Json::array();
        for (int s = 0; s < 10; ++s) {
            const int n = item * 10 + s;
            const std::string content = "Line " + std::to_string(s) + " of " + title + "\nand its second line";
            Json elements = Json::array();
            elements.push_back({{"id", "lyric_" + std::to_string(s)},
                                {"px", 0.0},
                                {"py", 0.0},
                                {"sw", 1920.0},
                                {"sh", 1080.0},
                                {"content", content},
                                {"type", "text"},
                                {"fontSize", 160.0},
                                {"textColor", 0xFFFFFFFFu},
                                {"fontFamily", "Noto Sans"}});
            if (n % 15 == 0 && pictures > 0)
                elements.push_back({{"id", "photo"},
                                    {"type", "image"},
                                    {"imagePath", names[size_t(n / 15) % names.size()].toStdString()}});
            itemSlides.push_back({{"id", "slide_" + std::to_string(s)},
                                  {"content", content},
                                  {"label", "Verse"},
                                  {"color", 0xFF333333u},
                                  {"slideType", "song"},
                                  {"elements", elements}});
        }
        lineup.push_back(
            {{"id", "item_" + std::to_string(item)}, {"name", title}, {"type", "song"}, {"slides", itemSlides}});
    }
    data.payload["title"] = "Large service";
    data.payload["keynotes"] = Json::array({{{"id", "lineup"}, {"name", "Lineup"}, {"items", lineup}}});
    return data;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Times
{
    std::vector<double> wall;
    std::vector<double> cpu;
};

void timeSave(Times& times, const QString& path, const ZpFileData& data)
{
    const double cpu = cpuMs();
    QElapsedTimer timer;
    timer.start();
    ZpFileService::writeSync(path, data);
    times.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    times.cpu.push_back(cpuMs() - cpu);
}

// Wall time is what the user waits; CPU time (user + system) shows the work when the machine is busy.
void report(const char* what, const Times& times, double target)
{
    const std::vector<double>& ms = times.wall;
    std::printf("  %-22s median %8.1f ms  min %8.1f  max %8.1f  CPU median %8.1f ms", what, median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), median(times.cpu));
    if (target > 0)
        std::printf("  (target < %.0f ms: %s)", target, median(ms) < target ? "met" : "MISSED");
    std::printf("\n");
}

void run(int slides, int pictures, double target, int runs, bool copyingOnly)
{
    QTemporaryDir dir;
    ZpFileData data = makeService(slides, pictures);
    const QString path = QDir(dir.path()).filePath("Service.zps");
    ZpFileService::writeSync(path, data);
    std::printf("%d slides, %d MB of pictures, file %.1f MB\n", slides, pictures * kPictureBytes / (1024 * 1024),
                double(QFileInfo(path).size()) / (1024 * 1024));

    Times copying;
    Times full;
    Times tab;
    for (int i = 0; i < runs; ++i) {
        keynote_document_io::KeynotesSave save;
        save.keynotes = data.payload["keynotes"];
        save.keynotes[0]["items"][0]["slides"][0]["content"] = "Tab edit " + std::to_string(i);
        save.metadata.title = QStringLiteral("Large service");
        const double cpu = cpuMs();
        QElapsedTimer timer;
        timer.start();
        keynote_document_io::saveKeynotes(path, save);
        tab.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        tab.cpu.push_back(cpuMs() - cpu);
    }
    for (int i = 0; i < runs; ++i) {
        data.payload["keynotes"][0]["items"][0]["slides"][0]["content"] = "Edit " + std::to_string(i);
        timeSave(copying, path, data);
        if (copyingOnly)
            continue;
        const QString fresh = QDir(dir.path()).filePath(QStringLiteral("Fresh %1.zps").arg(i));
        timeSave(full, fresh, data);
        QFile::remove(fresh);
    }
    if (ZpFileService::readSync(path).payload != data.payload)
        std::printf("  the saved document does not read back\n");
    report("presentation tab save", tab, target);
    report("unchanged pictures", copying, target);
    if (!full.wall.empty())
        report("every entry deflated", full, 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 7;
    QString only;
    bool copyingOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--only")
            only = args[i + 1];
        else if (args[i] == "--copying-only")
            copyingOnly = args[i + 1] == "1";
    }
    if (only.isEmpty() || only == "600")
        run(600, 40, 100, runs, copyingOnly);
    if (only.isEmpty() || only == "3000")
        run(3000, 200, 300, runs, copyingOnly);
    return 0;
}
