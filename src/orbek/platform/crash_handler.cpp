#include "orbek/platform/crash_handler.h"

#include "common/app_paths.h"
#include "common/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace orbek {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Enough for the handler's own frames, backtrace() and the symbol writer, whatever SIGSTKSZ says.
constexpr size_t kAltStackSize = 256 * 1024;

// Read by the handler: set before it is installed, never freed.
char g_processName[64] = "orbek";
std::atomic<int> g_logFd{-1};
std::atomic<bool> g_handling{false};

// A fixed buffer that the handler fills with text before writing it out: no allocation, no stdio.
class Line
{
public:
    Line& text(const char* s)
    {
        while (*s && m_size < sizeof m_buffer)
            m_buffer[m_size++] = *s++;
        return *this;
    }
    Line& number(uint64_t value, unsigned base = 10, int minDigits = 1)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && n < int(sizeof digits));
        while (n < minDigits && n < int(sizeof digits))
            digits[n++] = '0';
        while (n > 0 && m_size < sizeof m_buffer)
            m_buffer[m_size++] = digits[--n];
        return *this;
    }
    void writeTo(int fd) const
    {
        size_t done = 0;
        while (done < m_size) {
            const ssize_t n = ::write(fd, m_buffer + done, m_size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }

private:
    char m_buffer[512];
    size_t m_size = 0;
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "signal";
    }
}

// "2026-12-18 06:42:07 UTC", from the clock alone (localtime and friends are not safe in a handler).
void appendUtcTime(Line& line)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = now.tv_sec;
    int64_t days = seconds / 86400;
    const int64_t rest = seconds % 86400;
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    days += 719468;
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    line.number(uint64_t(year)).text("-").number(uint64_t(month), 10, 2).text("-").number(uint64_t(day), 10, 2);
    line.text(" ").number(uint64_t(rest / 3600), 10, 2).text(":").number(uint64_t(rest / 60 % 60), 10, 2);
    line.text(":").number(uint64_t(rest % 60), 10, 2).text(" UTC");
}

void writeTrace(int fd, int sig, const siginfo_t* info, void* const* frames, int frameCount)
{
    Line head;
    head.text("\n[Crash] ");
    appendUtcTime(head);
    head.text(": ").text(g_processName).text(" (pid ").number(uint64_t(::getpid())).text(") received ");
    head.text(signalName(sig)).text(" (").number(uint64_t(sig)).text(")");
    if (info && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL))
        head.text(" at address 0x").number(uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)), 16);
    head.text("\n[Crash] Backtrace:\n");
    head.writeTo(fd);
    backtrace_symbols_fd(frames, frameCount, fd);
    Line tail;
    tail.text("[Crash] End of backtrace\n");
    tail.writeTo(fd);
}

void onFatalSignal(int sig, siginfo_t* info, void*)
{
    // A second fault while writing the trace: end at once, as the first one would have.
    if (!g_handling.exchange(true)) {
        void* frames[CrashHandler::kMaxFrames];
        const int frameCount = backtrace(frames, CrashHandler::kMaxFrames);
        writeTrace(STDERR_FILENO, sig, info, frames, frameCount);
        const int logFd = g_logFd.load();
        if (logFd >= 0) {
            writeTrace(logFd, sig, info, frames, frameCount);
            ::fsync(logFd);
        }
    }
    // The default action ends the process by this signal once the handler returns (it stays blocked
    // until then); a fault that repeats on return ends it the same way.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool openLog(const QString& path)
{
    int fd = -1;
    if (!path.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            qCWarning(lcApp).noquote() << "[CrashHandler] Cannot open the crash log " + path + ": " +
                                              QString::fromLocal8Bit(std::strerror(errno));
    }
    const int old = g_logFd.exchange(fd);
    if (old >= 0)
        ::close(old);
    return path.isEmpty() || fd >= 0;
}

void installAltStack()
{
    static bool done = false;
    if (done)
        return;
    stack_t stack{};
    stack.ss_sp = std::malloc(kAltStackSize); // kept for the life of the process
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    if (stack.ss_sp && sigaltstack(&stack, nullptr) == 0)
        done = true;
}

} // namespace

bool CrashHandler::install(const QString& processName, const QString& logFilePath)
{
    // backtrace() loads its unwinder on first use, which must not happen inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    const QByteArray name = processName.toUtf8().left(int(sizeof g_processName) - 1);
    std::memset(g_processName, 0, sizeof g_processName);
    std::memcpy(g_processName, name.constData(), size_t(name.size()));
    const bool logOpen = openLog(logFilePath);

    installAltStack();
    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    // SA_RESTART as libmpv asks of every handler in the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int sig : kFatalSignals)
        sigaction(sig, &action, nullptr);
    return logOpen;
}

QString CrashHandler::defaultLogFilePath()
{
    return QDir(AppPaths::configDir()).filePath(QStringLiteral("crash.log"));
}

} // namespace orbek
