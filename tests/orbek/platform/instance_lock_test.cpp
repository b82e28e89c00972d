/*
 * Checks the single-instance lock on files in temporary folders: a second claim fails while the
 * first is held, and the lock is free again once its holder is destroyed or its process is gone.
 * Two lock objects in one process play the two rivals.
 */
#include "orbek/platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

TEST(InstanceLock, OnlyTheFirstHolderWins)
{
    QTemporaryDir dir;
    // The folder "nested" does not exist yet, so acquiring has to create it.
    const QString path = dir.filePath("nested/lock");
    InstanceLock first(path);
    ASSERT_TRUE(first.tryAcquire());
    InstanceLock second(path);
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_FALSE(second.isHeld());
}

TEST(InstanceLock, IsFreeAgainAfterTheHolderEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lock");
    {
        InstanceLock first(path);
        ASSERT_TRUE(first.tryAcquire());
    }
    InstanceLock next(path);
    EXPECT_TRUE(next.tryAcquire());
}

TEST(InstanceLock, ALockOfADeadProcessIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lock");
    // The file QLockFile leaves behind when its process is killed: pid, app name, host name.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // QLockFile looks up the pid only if the host name is this machine's; the pid is meant to
    // match no running process.
    f.write("999999\norbek\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();
    InstanceLock lock(path);
    EXPECT_TRUE(lock.tryAcquire());
}

TEST(InstanceLock, DefaultLivesInTheTestRuntimeFolder)
{
    EXPECT_TRUE(InstanceLock::defaultPath().startsWith(qEnvironmentVariable("ORBEK_TEST_ROOT")));
}
