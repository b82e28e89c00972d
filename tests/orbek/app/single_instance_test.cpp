// The program itself, run as real processes: a second launch hands its document to the first.
#include "support/free_port.h"
#include "support/temp_env.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets its own home and port, and every process it launches receives both through the
// environment, so a second launch meets the first one of the same test.
class SingleInstance : public ::testing::Test
{
protected:
    QTemporaryDir home;
    quint16 port = orbek::test::freeLoopbackPort();
    // Held by pointer because launch() returns a reference to the process. A test still uses the
    // first one after the vector has grown for the second.
    std::vector<std::unique_ptr<QProcess>> processes;

    // The body runs before the members are destroyed, so the processes are gone before the
    // QTemporaryDir deletes the home they work in.
    ~SingleInstance() override
    {
        for (auto& p : processes) {
            p->kill();
            p->waitForFinished(3000);
        }
    }

    QProcess& launch(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORBEK_TEST_ROOT", home.path());
        env.insert("ORBEK_FILE_OPEN_PORT", QString::number(port));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        // Both output streams arrive in one buffer, so the tests need not know which of them a
        // message is written to.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QDir(ORBEK_BIN_DIR).filePath("orbek"), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // Output of a running process, collected until it contains the text.
    static bool waitForOutput(QProcess& process, QByteArray& seen, const QByteArray& text)
    {
        // readAll() drains the process, so the text must be gathered in the caller's buffer. A
        // message split over two reads is still found, and so is one that came in during an
        // earlier wait.
        return QTest::qWaitFor(
            [&] {
                seen += process.readAll();
                return seen.contains(text);
            },
            10000);
    }

    QString makeDoc(const QString& name)
    {
        const QString path = QDir(home.path()).filePath("docs/" + name);
        orbek::test::writeFile(path, "{}");
        return path;
    }
};

} // namespace

TEST_F(SingleInstance, SecondLaunchForwardsItsDocumentAndExits)
{
    const QString onCommandLine = makeDoc("Sunday.zps");
    QProcess& first = launch({onCommandLine});
    QByteArray firstOut;
    // The second launch has to wait for this line. Started earlier, it could find nobody listening
    // yet.
    ASSERT_TRUE(waitForOutput(first, firstOut, "[FileOpenService] Listening on port")) << firstOut.toStdString();
    ASSERT_TRUE(waitForOutput(first, firstOut, "Opening file in tab: " + onCommandLine.toUtf8()))
        << firstOut.toStdString();

    const QString forwarded = makeDoc("Sermon.zp_notes");
    QProcess& second = launch({forwarded});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray secondOut = second.readAll();
    EXPECT_TRUE(secondOut.contains("[Orbek] Forwarding file to running instance: " + forwarded.toUtf8()))
        << secondOut.toStdString();
    EXPECT_TRUE(secondOut.contains("[Orbek] Another instance is already running. Exiting."));
    EXPECT_FALSE(secondOut.contains("Listening"));

    // The path is part of the text because firstOut still holds the "Opening file" line of the
    // first document.
    EXPECT_TRUE(waitForOutput(first, firstOut, "Opening file in tab: " + forwarded.toUtf8())) << firstOut.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleInstance, SecondLaunchWithoutDocumentOnlyExits)
{
    QProcess& first = launch({});
    QByteArray firstOut;
    ASSERT_TRUE(waitForOutput(first, firstOut, "[FileOpenService] Listening on port")) << firstOut.toStdString();

    QProcess& second = launch({"--something-else"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray secondOut = second.readAll();
    EXPECT_TRUE(secondOut.trimmed().endsWith("[Orbek] Another instance is already running. Exiting."));
    EXPECT_FALSE(secondOut.contains("Forwarding"));

    // A missing message cannot be waited for, so a wrongly forwarded one gets 300 ms to show up
    // before the last read.
    QTest::qWait(300);
    firstOut += first.readAll();
    EXPECT_FALSE(firstOut.contains("Opening file in tab"));
}

TEST_F(SingleInstance, TheNextLaunchAfterTheFirstEndedIsTheFirstItself)
{
    QProcess& first = launch({});
    QByteArray out;
    ASSERT_TRUE(waitForOutput(first, out, "Listening on port"));
    // A kill leaves the program no chance to tidy up, and the next launch with the same home and
    // port must still be able to listen.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(5000));

    QProcess& next = launch({});
    QByteArray nextOut;
    EXPECT_TRUE(waitForOutput(next, nextOut, "Listening on port")) << nextOut.toStdString();
}
