#pragma once

#include <QString>

namespace orbek {

// Makes a crash leave a trace. Once installed, a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL)
// writes a line naming the signal and the process, and a backtrace, to stderr and to the crash log,
// then raises the signal again with its default action: the process still ends by that signal, and
// whoever waits for it (the main window for its child windows, the shell) sees the same exit.
// The handler only makes async-signal-safe calls, and runs on its own stack, so a stack overflow
// leaves a trace too (on the thread that installed it).
class CrashHandler
{
public:
    static constexpr int kMaxFrames = 64;

    // Installs the handler for this process. processName says which process wrote a trace ("main",
    // "projector", "stage"); logFilePath is appended to (created, with its folder, when missing);
    // empty: stderr only. Installing again replaces the name and the log file. False when the log file
    // cannot be opened (the handler still writes to stderr).
    static bool install(const QString& processName, const QString& logFilePath);

    // The crash log of this user: crash.log in the program's configuration folder.
    static QString defaultLogFilePath();

private:
    CrashHandler() = delete;
};

} // namespace orbek
