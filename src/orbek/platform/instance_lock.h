#pragma once

#include <QLockFile>
#include <QString>

namespace orbek {

// Marks the one main instance of the program for this user. Held until the object (normally the
// process) ends; a lock left behind by a crashed process is taken over.
class InstanceLock
{
public:
    explicit InstanceLock(const QString& lockFilePath = defaultPath());

    static QString defaultPath();

    // True when this process now holds the lock (it is the first instance).
    bool tryAcquire();
    bool isHeld() const { return m_held; }

private:
    QLockFile m_lock;
    bool m_held = false;
};

} // namespace orbek
