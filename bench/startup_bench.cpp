// Launch of the program -> its main layout drawn, measured on the X server from outside by
// pixprobe: the time until the main window is mapped, until it first shows pixels, and until its
// last change before it stays still for 800 ms (the main layout drawn after the loading screen).
// Each launch runs with a private home, after one launch that is not counted (it creates the
// preferences).
//
//   xvfb-run -a -s '-screen 0 1920x1080x24' startup_bench [--runs N] [--program PATH] [--probe PATH]
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const char* what, const std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::printf("  %-34s median %7.1f ms  min %7.1f  max %7.1f\n", what, median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 10;
    QString program = QStringLiteral(ORBEK_BIN_DIR "/orbek");
    QString probe = QStringLiteral(ORBEK_PIXPROBE);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--program")
            program = args[i + 1];
        else if (args[i] == "--probe")
            probe = args[i + 1];
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X server, e.g. under xvfb-run; see the header of this file\n");
        return 2;
    }
    if (!QFileInfo(program).isExecutable() || !QFileInfo(probe).isExecutable()) {
        std::fprintf(stderr, "orbek or pixprobe is not built\n");
        return 2;
    }

    QTemporaryDir home;
    const QDir root(home.path());
    root.mkpath("run");
    QFile::setPermissions(root.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("ORBEK_TEST_ROOT", home.path());
    env.insert("XDG_CONFIG_HOME", root.filePath(".config"));
    env.insert("XDG_CACHE_HOME", root.filePath(".cache"));
    env.insert("XDG_DATA_HOME", root.filePath(".local/share"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("run")); // its own single-instance lock
    env.insert("ORBEK_FILE_OPEN_PORT", "0");             // no clash with a running instance
    env.insert("QT_QPA_PLATFORM", "xcb");

    QProcess probeProcess;
    probeProcess.setProcessEnvironment(env);
    probeProcess.start(probe, {"startup", "-c", program, "-m", "^Orbek$", "-W", "1200x750", "-f", "0.015", "-s", "800",
                               "-n", QString::number(runs + 1)});
    if (!probeProcess.waitForFinished((runs + 1) * 60000)) {
        std::fprintf(stderr, "pixprobe did not finish\n");
        return 1;
    }

    // One line per launch: index, mapped, first pixels, settled (ms), rectangle.
    std::vector<double> mapped;
    std::vector<double> drawn;
    std::vector<double> settled;
    for (const QString& line : QString::fromLocal8Bit(probeProcess.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.split(' ');
        if (line.startsWith('#') || f.size() < 4 || f[0].toInt() < 1)
            continue;
        bool ok = false;
        const double m = f[1].toDouble(&ok);
        if (!ok)
            continue;
        mapped.push_back(m);
        drawn.push_back(f[2].toDouble());
        settled.push_back(f[3].toDouble());
    }
    std::printf("launch -> main layout drawn, %zu launches (+1 not counted), %s\n", settled.size(),
                qPrintable(QFileInfo(program).fileName()));
    report("main window mapped", mapped);
    report("first pixels drawn", drawn);
    report("main layout drawn (last change)", settled);
    if (settled.empty()) {
        std::fprintf(stderr, "pixprobe: %s\n", qPrintable(QString::fromLocal8Bit(probeProcess.readAllStandardError())));
        return 1;
    }
    return 0;
}
