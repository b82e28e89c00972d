// "Next verse" in the Bible panel -> the projector window's pixels changed, measured on the X server
// from outside the program by pixprobe (XTEST key presses, XShm grabs of the projector's screen). The
// Bible column stands in a window on the left display whose Right and Left keys press the panel's
// "Next" and "Prev" buttons; a real projector child (the orbek executable) shows the verses in the
// built-in "Full - White on Black" theme on the right display. Same goal as a slide change: first
// change median <= 12 ms, p95 <= 16.7 ms.
//
//   xvfb-run -a -s '-screen 0 3840x1080x24' scripture_next_bench [--changes N] [--warmup N] [--fade MS]
//
// --fade sets the live fade (the program's own setting when not given); "frame complete" then includes it.
#include "common/prefs.h"
#include "orbek/services/bible_panel_model.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/widgets/scripture/bible_column.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orbek;

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(10);
    if (!done())
        loop.exec();
    return done();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(std::min<double>(values.size() - 1, p * double(values.size() - 1) + 0.5))];
}

int fail(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    return 1;
}

// The operator's window: Right and Left press "Next" and "Prev".
class Host : public QWidget
{
public:
    QPushButton* next = nullptr;
    QPushButton* prev = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Right && next)
            next->click();
        else if (event->key() == Qt::Key_Left && prev)
            prev->click();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int changes = 100;
    int warmup = 10;
    int fade = -1; // the program's own fade unless given
    QString program = QStringLiteral(ORBEK_BIN_DIR "/orbek");
    QString probe = QStringLiteral(ORBEK_PIXPROBE);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--changes")
            changes = args[i + 1].toInt();
        else if (args[i] == "--warmup")
            warmup = args[i + 1].toInt();
        else if (args[i] == "--fade")
            fade = args[i + 1].toInt();
    }
    if (QGuiApplication::primaryScreen()->virtualGeometry().width() < 3840)
        return fail("needs an X screen of 3840 x 1080 (two 1920 x 1080 displays side by side)");
    if (!QFileInfo(program).isExecutable() || !QFileInfo(probe).isExecutable())
        return fail("orbek or pixprobe is not built");
    const QRect mainDisplay(0, 0, 1920, 1080);
    const QRect projectorDisplay(1920, 0, 1920, 1080);

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    prefs.setString("backend_url", "http://127.0.0.1:9");
    BibleRepository repository(prefs, nullptr, dir.filePath("docs"), QStringLiteral(ORBEK_BIN_DIR));
    ScriptureThemeStore themes(prefs);
    ProjectorState projector(prefs);
    projector.setChildProgram(program);
    projector.setDisplayProvider([&] {
        return QList<DisplayDescription>{{"main", mainDisplay.size(), mainDisplay.topLeft(), true},
                                         {"projector", projectorDisplay.size(), projectorDisplay.topLeft(), false}};
    });
    if (fade >= 0)
        projector.setFadeDuration(fade);
    bool opened = false;
    projector.openOutputWindow("output_1", [&] { opened = true; });
    if (!waitUntil([&] { return opened; }, 30000) || !projector.isWindowOpen())
        return fail("the projector window did not open");

    BibleColumnExpanded::modelFactory() = [&](PresentationSession&) {
        return new BiblePanelModel(repository, prefs, themes);
    };
    PresentationSession::Environment env;
    env.prefs = &prefs;
    env.projector = &projector;
    PresentationSession session(PresentationSource{}, env);
    session.init();
    Host host;
    auto* layout = new QVBoxLayout(&host);
    auto* column = new BibleColumnExpanded(session, &host);
    layout->addWidget(column);
    host.next = column->findChild<QPushButton*>("next");
    host.prev = column->findChild<QPushButton*>("prev");
    host.setGeometry(100, 50, 300, 1000);
    host.show();
    BiblePanelModel& model = column->panelModel();
    if (!waitUntil([&] { return model.state() == BiblePanelModel::State::ready && !model.isVersionLoading(); }, 60000))
        return fail("the built-in Bible did not load");
    model.selectBook("JHN");
    model.selectChapter(3);
    model.projectVerse(model.shownVerses().first());
    waitUntil([] { return false; }, 1500);
    if (Display* display = XOpenDisplay(nullptr)) {
        XSetInputFocus(display, Window(host.winId()), RevertToParent, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
    host.setFocus();
    host.activateWindow();
    waitUntil([] { return false; }, 1000);

    // A strip across the middle of the verse text, which differs from verse to verse.
    const QRect area(projectorDisplay.x() + 300, projectorDisplay.y() + 480, 1320, 120);
    const QString rect = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    QProcess probeProcess;
    probeProcess.start(probe, {"latency", "-g", rect, "-c", "key:Right", "-c", "key:Left", "-n",
                               QString::number(warmup + changes), "-s", "120", "-T", "3000"});
    if (!probeProcess.waitForStarted(5000))
        return fail("pixprobe did not start");
    waitUntil([&] { return probeProcess.state() == QProcess::NotRunning; }, (warmup + changes) * 5000 + 10000);

    std::vector<double> first;
    std::vector<double> complete;
    int timeouts = 0;
    const QString output = QString::fromLocal8Bit(probeProcess.readAllStandardOutput());
    for (const QString& line : output.split('\n')) {
        const QStringList f = line.split(' ');
        if (line.startsWith('#') || f.size() < 7 || f[0].toInt() < warmup)
            continue;
        if (f[2] == "TIMEOUT") {
            ++timeouts;
            continue;
        }
        first.push_back(f[2].toDouble());
        complete.push_back(f[6].toDouble());
    }
    std::printf(
        "Next/Prev verse in the Bible panel -> projector pixels (KJV, John 3), %d changes (+%d warm-up), fade %d ms\n",
        changes, warmup, projector.fadeDurationMs());
    std::printf("  first change: median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms (%zu samples, %d timed out)\n",
                percentile(first, 0.5), percentile(first, 0.95), percentile(first, 0), percentile(first, 1),
                first.size(), timeouts);
    std::printf("  frame complete: median %.2f ms, p95 %.2f ms\n", percentile(complete, 0.5),
                percentile(complete, 0.95));
    std::printf("  goal: median <= 12 ms %s, p95 <= 16.7 ms %s\n", percentile(first, 0.5) <= 12 ? "met" : "MISSED",
                percentile(first, 0.95) <= 16.7 ? "met" : "MISSED");
    if (probeProcess.exitCode() == 2)
        std::fprintf(stderr, "pixprobe: %s\n", qPrintable(QString::fromLocal8Bit(probeProcess.readAllStandardError())));

    bool closed = false;
    projector.closeWindow([&] { closed = true; });
    waitUntil([&] { return closed; }, 5000);
    return 0;
}
