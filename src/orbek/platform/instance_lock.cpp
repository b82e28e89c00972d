#include "orbek/platform/instance_lock.h"

#include "common/app_paths.h"

#include <QDir>
#include <QFileInfo>

namespace orbek {

InstanceLock::InstanceLock(const QString& lockFilePath) : m_lock(lockFilePath)
{
    // Never steal the lock by age: a main window may run for days. A lock whose owner process is
    // gone is still recognised as stale by QLockFile.
    m_lock.setStaleLockTime(0);
}

QString InstanceLock::defaultPath()
{
    return QDir(AppPaths::runtimeDir()).filePath("orbek-single-instance.lock");
}

bool InstanceLock::tryAcquire()
{
    if (m_held)
        return true;
    QDir().mkpath(QFileInfo(m_lock.fileName()).absolutePath());
    m_held = m_lock.tryLock(0);
    if (!m_held && m_lock.error() == QLockFile::UnknownError) {
        // The lock cannot be created at all (no such folder, no permission): there is no other
        // instance to hand over to, so run as the first one.
        m_held = true;
    }
    return m_held;
}

} // namespace orbek
