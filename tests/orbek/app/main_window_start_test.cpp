// The program itself on a real X display: loading screen, then the main layout, then the document
// named on the command line.
#include "support/free_port.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(MainWindowStart, OpensTheCommandLineDocumentAfterTheLayoutIsShown)
{
    if (!orbek::test::Xvfb::available())
        GTEST_SKIP() << "Xvfb is not installed";
    // Declared before the process so that, with destruction in reverse order, the display and the
    // temporary home outlive the program using them.
    orbek::test::Xvfb xvfb({QStringLiteral("1920x1080x24")});
    ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();

    QTemporaryDir home;
    const QString doc = QDir(home.path()).filePath("Documents/Zephane/Easter/Sunday.zps");
    orbek::test::writeFile(doc, R"json({"title":"Sunday","items":[]})json");
    // No backend: the cloud steps fail at once and the start goes on.
    orbek::test::writeFile(QDir(home.path()).filePath("config/preferences.ini"), "[General]\nbackend_url=\n");

    QProcess program;
    QProcessEnvironment env = xvfb.environment();
    env.insert("ORBEK_TEST_ROOT", home.path());
    env.insert("ORBEK_FILE_OPEN_PORT", QString::number(orbek::test::freeLoopbackPort()));
    program.setProcessEnvironment(env);
    // Both output streams go into one buffer, because the order checks below compare positions
    // within it.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QDir(ORBEK_BIN_DIR).filePath("orbek"), {doc});
    ASSERT_TRUE(program.waitForStarted(5000));

    QByteArray out;
    const QByteArray opened = "Opening file in tab: " + doc.toUtf8();
    // Waiting this way keeps the event loop running between polls. Each readAll drains what has
    // arrived, so the output is accumulated and a message split across two reads is still found.
    const bool done = QTest::qWaitFor(
        [&] {
            out += program.readAll();
            return out.contains(opened);
        },
        15000);
    // Stopped before the assertion, so a timeout also ends the program before the test returns.
    program.kill();
    program.waitForFinished(3000);
    ASSERT_TRUE(done) << out.toStdString();

    const qsizetype steps = out.indexOf("[Orbek] Loading steps done in ");
    const qsizetype shown = out.indexOf("[Orbek] Main layout shown ");
    // indexOf gives -1 for a missing message, which would pass the less-than checks below, so
    // presence is asserted first.
    ASSERT_GE(steps, 0) << out.toStdString();
    ASSERT_GE(shown, 0) << out.toStdString();
    EXPECT_LT(steps, shown);
    EXPECT_LT(shown, out.indexOf(opened)) << "the document opens once the layout has drawn its first frame";
}
