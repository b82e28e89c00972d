// A stand-in sub-window for the channel and placement tests. Its launch argument
// {"type":"test","mode":...} chooses how it behaves:
//   answer    ready at once; answers every call with {"method":..,"arg":..}; some methods act:
//             "update_slide" answers "ok" and reports a "painted" event, "crash" aborts,
//             "exit" ends with the code in arg, "later" answers after arg ms, "print" writes to
//             stdout (which must not reach the channel)
//   silent    ready at once, never answers
//   stubborn  ready at once, never answers and does not end when its input closes
//   no-ready  answers like "answer" but never says it is ready
//   exit-now  ends with code 3 before saying anything
//   window    a real window (needs a display) filled with magenta: ready once shown; handles
//             move_to_display, close_window, "geometry" and "screens"; "user_close" closes the
//             window as a user would
//   grab      no channel: saves a screenshot of each display to $ORBEK_TEST_CHILD_OUT<index>.png
// The environment variable ORBEK_TEST_CHILD_MODE, when set, wins over the launch argument (for
// tests that start this program as if it were a projector or stage window).
#include "orbek/platform/sub_window_channel.h"
#include "orbek/platform/window_launch_argument.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

using orbek::Json;
using orbek::SubWindowChannel;

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

QString modeOf(int argc, char** argv)
{
    if (const QString forced = qEnvironmentVariable("ORBEK_TEST_CHILD_MODE"); !forced.isEmpty())
        return forced;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString launch = orbek::WindowLaunchArgument::fromArguments(args);
    const Json arg = Json::parse(launch.toStdString(), nullptr, false);
    if (!arg.is_object() || !arg.contains("mode") || !arg["mode"].is_string())
        return QStringLiteral("answer");
    return QString::fromStdString(arg["mode"].get<std::string>());
}

// A window filled with one colour, so a screenshot can find it.
class ColourWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(0xFF, 0x00, 0xFF));
    }
};

Json geometryOf(const QWindow& w)
{
    const QRect g = w.geometry();
    Json out = Json::object();
    out["x"] = g.x();
    out["y"] = g.y();
    out["w"] = g.width();
    out["h"] = g.height();
    out["visible"] = w.isVisible();
    out["fullScreen"] = w.windowState() == Qt::WindowFullScreen;
    out["screen"] = w.screen() ? w.screen()->name().toStdString() : std::string();
    return out;
}

int runWindow(QGuiApplication& app)
{
    SubWindowChannel& channel = SubWindowChannel::forThisProcess();
    ColourWindow window;
    window.resize(640, 360);
    bool fullScreen = false;
    QObject::connect(&channel, &SubWindowChannel::closed, &app, &QCoreApplication::quit);
    QObject::connect(&channel, &SubWindowChannel::request, &app,
                     [&](qint64 id, const QString& method, const Json& arg) {
                         if (method == "move_to_display") {
                             const int x = arg.value("x", 0), y = arg.value("y", 0);
                             const int w = arg.value("w", 0), h = arg.value("h", 0);
                             auto place = [&, id, x, y, w, h] {
                                 window.setGeometry(x, y, w, h);
                                 QTimer::singleShot(300, &window, [&, id] {
                                     fullScreen = true;
                                     window.showFullScreen();
                                     channel.reply(id, "ok");
                                 });
                             };
                             if (fullScreen) {
                                 fullScreen = false;
                                 window.showNormal();
                                 QTimer::singleShot(200, &window, place);
                             } else {
                                 place();
                             }
                         } else if (method == "geometry") {
                             channel.reply(id, geometryOf(window));
                         } else if (method == "screens") {
                             Json list = Json::array();
                             for (const QScreen* s : QGuiApplication::screens()) {
                                 const QRect g = s->geometry();
                                 list.push_back(Json{{"name", s->name().toStdString()},
                                                     {"x", g.x()},
                                                     {"y", g.y()},
                                                     {"w", g.width()},
                                                     {"h", g.height()},
                                                     {"primary", s == QGuiApplication::primaryScreen()}});
                             }
                             channel.reply(id, list);
                         } else if (method == "close_window") {
                             window.hide();
                             channel.reply(id, "ok");
                         } else if (method == "user_close") {
                             channel.reply(id, "ok");
                             window.close(); // the last window: the application quits
                         } else if (method == "update_slide") {
                             channel.reply(id, "ok");
                         } else {
                             channel.reply(id, nullptr);
                         }
                     });
    window.show();
    QTimer::singleShot(0, &window, [&] { channel.sendReady(); });
    return app.exec();
}

int runChannel(QCoreApplication& app, const QString& mode)
{
    SubWindowChannel& channel = SubWindowChannel::forThisProcess();
    if (mode == "stubborn") {
        channel.sendReady();
        return app.exec();
    }
    QObject::connect(&channel, &SubWindowChannel::closed, &app, &QCoreApplication::quit);
    if (mode == "silent") {
        channel.sendReady();
        return app.exec();
    }
    QObject::connect(&channel, &SubWindowChannel::request, &app,
                     [&](qint64 id, const QString& method, const Json& arg) {
                         if (method == "crash") {
                             std::abort();
                         } else if (method == "exit") {
                             std::exit(arg.is_number_integer() ? arg.get<int>() : 0);
                         } else if (method == "update_slide") {
                             channel.reply(id, "ok");
                             channel.sendEvent("painted", Json{{"id", id}, {"monotonicNs", monotonicNs()}});
                         } else if (method == "later") {
                             const int ms = arg.is_number_integer() ? arg.get<int>() : 0;
                             QTimer::singleShot(ms, &app, [&channel, id] { channel.reply(id, "late"); });
                         } else if (method == "print") {
                             std::printf("this line must not reach the channel\n");
                             std::fflush(stdout);
                             channel.reply(id, Json{{"method", "print"}, {"arg", arg}});
                         } else {
                             channel.reply(id, Json{{"method", method.toStdString()}, {"arg", arg}});
                         }
                     });
    if (mode != "no-ready")
        channel.sendReady();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = modeOf(argc, argv);
    if (mode == "exit-now")
        return 3;
    if (mode == "window") {
        QGuiApplication app(argc, argv);
        return runWindow(app);
    }
    if (mode == "grab") {
        QGuiApplication app(argc, argv);
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i) {
            const QString path = qEnvironmentVariable("ORBEK_TEST_CHILD_OUT") + QString::number(i) + ".png";
            if (!screens.at(i)->grabWindow(0).save(path, "PNG"))
                return 1;
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    return runChannel(app, mode);
}
