// The projector application as the main window sees it: a child process that says ready, answers
// over its standard output, reports painted frames and ends with its standard input. The child is this
// test binary itself, running the one disabled test below.
#include "orbek/widgets/projector/projector_app.h"

#include "common/json_read.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

using namespace orbek;

namespace {

constexpr const char* kChildVariable = "ORBEK_PROJECTOR_APP_CHILD";

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The child side: runs the projector application on this process's standard input and output.
TEST(ProjectorAppChild, DISABLED_Run)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    std::_Exit(ProjectorApp::run(*app, QStringLiteral(R"({"type":"projector"})")));
}

// The main window's side of one child.
class Child
{
public:
    explicit Child(QProcessEnvironment env)
    {
        env.insert(kChildVariable, "1");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=ProjectorAppChild.DISABLED_Run", "--gtest_also_run_disabled_tests"});
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void send(qint64 id, const char* method, const Json& arg = nullptr)
    {
        const Json line = {{"id", id}, {"method", method}, {"arg", arg}};
        m_process.write(QByteArray::fromStdString(line.dump() + "\n"));
    }

    // The first line matching, waiting up to timeoutMs.
    std::optional<Json> waitFor(const std::function<bool(const Json&)>& match, int timeoutMs = 15000)
    {
        std::optional<Json> found;
        // found tells whether it came; the wait's own result says the same.
        (void)QTest::qWaitFor(
            [&] {
                for (const Json& line : m_lines)
                    if (match(line)) {
                        found = line;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    std::optional<Json> answer(qint64 id)
    {
        return waitFor([id](const Json& l) { return l.contains("result") && l.value("id", qint64(-1)) == id; });
    }
    std::optional<Json> paintedEvent(qint64 id)
    {
        return waitFor([id](const Json& l) { return l.value("event", "") == "painted" && l.value("id", -1) == id; });
    }

    QProcess& process() { return m_process; }

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            // The test runner's own lines come first; only JSON objects belong to the channel.
            Json parsed = Json::parse(line.toStdString(), nullptr, false);
            if (parsed.is_object())
                m_lines.push_back(parsed);
        }
    }

    QProcess m_process;
    std::vector<Json> m_lines;
};

Json redSlide()
{
    Json box = {{"id", "box"},
                {"content", " "},
                {"px", 0},
                {"py", 0},
                {"sw", 1920},
                {"sh", 1080},
                {"isAreaText", true},
                {"backgroundColor", 0xFFFF0000u}};
    return {{"content", "Red"}, {"elements", Json::array({box})}, {"backgroundType", "black"}, {"fadeDurationMs", 0}};
}

TEST(ProjectorAppTest, AnswersReportsPaintedFramesAndEndsWithItsInput)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    Child child(env);
    ASSERT_TRUE(child.waitFor([](const Json& l) { return l.value("ready", false); })) << "no ready line";

    const qint64 sent = monotonicNs();
    child.send(1, "update_slide", redSlide());
    const auto answer = child.answer(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["result"], "ok");
    const auto painted = child.paintedEvent(1);
    ASSERT_TRUE(painted);
    EXPECT_GE((*painted)["monotonicNs"].get<qint64>(), sent);

    child.send(2, "something_else", "x");
    const auto unknown = child.answer(2);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE((*unknown)["result"].is_null());

    // The main window is gone: the child ends on its own.
    child.process().closeWriteChannel();
    ASSERT_TRUE(child.process().waitForFinished(10000));
    EXPECT_EQ(child.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.process().exitCode(), 0);
}

// A private X server with one 1920 x 1080 screen, for a real window and a real screenshot.
class XServer
{
public:
    bool start()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            return false;
        for (int n = 140 + int(QCoreApplication::applicationPid() % 100); n < 400; ++n) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QString("/tmp/.X%1-lock").arg(n)))
                continue;
            m_display = QString(":%1").arg(n);
            m_process.start("Xvfb", {m_display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
            if (!m_process.waitForStarted(5000))
                return false;
            if (QTest::qWaitFor([&] { return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)); }, 10000))
                return true;
            stop();
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    ~XServer() { stop(); }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

TEST(ProjectorAppTest, MovedToADisplayItShowsTheSlideThereFullScreen)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is needed for the screenshot";
    XServer x;
    ASSERT_TRUE(x.start());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.display());
    Child child(env);
    ASSERT_TRUE(child.waitFor([](const Json& l) { return l.value("ready", false); })) << "no ready line";

    child.send(1, "update_slide", redSlide());
    ASSERT_TRUE(child.answer(1));
    // A 4:3 area: the slide is letterboxed into 640 x 360 from y = 60 + 100.
    child.send(2, "move_to_display", Json{{"x", 300}, {"y", 100}, {"w", 640}, {"h", 480}});
    const auto moved = child.answer(2);
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)["result"], "ok");
    QTest::qWait(300);

    QTemporaryDir dir;
    const QString shot = dir.filePath("screen.png");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1920x1080", "-i",
                            x.display() + "+0,0", "-frames:v", "1", shot});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull()) << ffmpeg.readAllStandardError().toStdString();
    auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 50 && c.blue() < 50; };
    EXPECT_TRUE(isRed(screen.pixelColor(620, 340)));  // the slide's centre
    EXPECT_TRUE(isRed(screen.pixelColor(305, 165)));  // near its top-left corner
    EXPECT_FALSE(isRed(screen.pixelColor(620, 130))); // the letterbox bar above it
    EXPECT_FALSE(isRed(screen.pixelColor(200, 340))); // outside the window

    child.process().closeWriteChannel();
    EXPECT_TRUE(child.process().waitForFinished(10000));
}

} // namespace
