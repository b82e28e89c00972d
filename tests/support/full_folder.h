#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace orbek::test {

// A folder on a file system that can be made full. As root it is a small tmpfs (1 MiB) that
// fill() packs to the last byte, so writes fail with "No space left on device" as on a real full
// disk; otherwise (or where mounting is not allowed) fill() sets a file-size limit for the
// process, so writes fail with "File too large". Either way the write errors come from the
// kernel, and the test runs in both cases.
class FullFolder
{
public:
    FullFolder();
    ~FullFolder();

    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const;
    bool isTmpfs() const { return m_mounted; }

    // From now on no file in the folder can grow: fills the tmpfs, or arms the size limit.
    void fill();
    // Gives the space back (removes the filler, lifts the limit).
    void release();

    // The system's text for the failure writes now meet.
    QString expectedReason() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_previousLimit{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace orbek::test
