// A process that dies of a fatal signal leaves a trace on stderr and in the crash log, and still ends by
// that signal. The crashing processes are this test binary itself, running the disabled test below.
#include "orbek/platform/crash_handler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace orbek;

// Named, exported functions, so that the trace can be checked for the frame that crashed.
extern "C" {

__attribute__((noinline)) void orbekCrashByNullWrite()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

__attribute__((noinline)) void orbekCrashByAbort()
{
    std::abort();
}

__attribute__((noinline)) void orbekCrashByDivision()
{
    volatile int zero = 0;
    volatile int hundred = 100;
    volatile int result = hundred / zero;
    (void)result;
}

__attribute__((noinline)) void orbekCrashByTrap()
{
    __builtin_trap();
}

// A mapped file that shrank under the mapping: reading past its end is a bus error.
__attribute__((noinline)) void orbekCrashByBusError(const char* folder)
{
    const std::string path = std::string(folder) + "/shrunk";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::ftruncate(fd, 4 * 4096) != 0)
        return;
    auto* bytes = static_cast<volatile char*>(::mmap(nullptr, 4 * 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (::ftruncate(fd, 0) != 0)
        return;
    (void)bytes[2 * 4096];
}

__attribute__((noinline)) int orbekCrashByRecursion(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth == -1) // never: the stack runs out long before
        return 0;
    return orbekCrashByRecursion(depth + 1) + frame[0];
}

} // extern "C"

namespace {

constexpr const char* kKindVariable = "ORBEK_CRASH_KIND";
constexpr const char* kLogVariable = "ORBEK_CRASH_LOG";

TEST(CrashHandlerChild, DISABLED_Crash)
{
    const QByteArray kind = qgetenv(kKindVariable);
    if (kind.isEmpty())
        GTEST_SKIP();
    // No core files from these crashes.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    CrashHandler::install(QStringLiteral("crash-test"), qEnvironmentVariable(kLogVariable));
    if (kind == "segv")
        orbekCrashByNullWrite();
    else if (kind == "abort")
        orbekCrashByAbort();
    else if (kind == "fpe")
        orbekCrashByDivision();
    else if (kind == "ill")
        orbekCrashByTrap();
    else if (kind == "bus")
        orbekCrashByBusError(qgetenv("TMPDIR").isEmpty() ? "/tmp" : qgetenv("TMPDIR").constData());
    else if (kind == "overflow")
        orbekCrashByRecursion(0);
    else if (kind == "thread")
        std::thread([] { orbekCrashByNullWrite(); }).join();
    std::_Exit(3); // did not crash
}

struct CrashCase
{
    const char* kind;
    int signal;
    const char* signalName;
    const char* frame; // a function that the backtrace must name
};

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashHandlerTest, FatalSignalWritesABacktraceToStderrAndTheLogAndStillEndsTheProcessByIt)
{
    const CrashCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("logs/crash.log"); // its folder does not exist yet

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKindVariable, c.kind);
    env.insert(kLogVariable, log);
    env.insert("TMPDIR", dir.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=CrashHandlerChild.DISABLED_Crash", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());

    // Ended by the same signal, as without the handler.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), c.signal);

    for (const QString& trace : {err, [&] {
                                     QFile file(log);
                                     return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll())
                                                                           : QString();
                                 }()}) {
        EXPECT_TRUE(trace.contains(QStringLiteral(" received %1 (%2)").arg(c.signalName).arg(c.signal)))
            << trace.toStdString();
        EXPECT_TRUE(trace.contains("crash-test (pid ")) << trace.toStdString();
        EXPECT_TRUE(trace.contains("[Crash] Backtrace:")) << trace.toStdString();
        EXPECT_TRUE(trace.contains(c.frame)) << trace.toStdString();
        EXPECT_TRUE(trace.contains("[Crash] End of backtrace")) << trace.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashHandlerTest,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "SIGSEGV", "orbekCrashByNullWrite"},
                                           CrashCase{"abort", SIGABRT, "SIGABRT", "(abort+"},
                                           CrashCase{"fpe", SIGFPE, "SIGFPE", "orbekCrashByDivision"},
                                           CrashCase{"ill", SIGILL, "SIGILL", "orbekCrashByTrap"},
                                           CrashCase{"bus", SIGBUS, "SIGBUS", "orbekCrashByBusError"},
                                           // On the handler's own stack: the thread's own is used up.
                                           CrashCase{"overflow", SIGSEGV, "SIGSEGV", "orbekCrashByRecursion"},
                                           CrashCase{"thread", SIGSEGV, "SIGSEGV", "orbekCrashByNullWrite"}),
                         [](const auto& info) { return std::string(info.param.kind); });

} // namespace
