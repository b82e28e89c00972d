/*
 * Gives a test a temporary folder where writes fail with a genuine kernel error, by one of two
 * means chosen in the constructor. On a mounted tmpfs, fill() writes a filler file until no byte
 * is left and release() deletes it. Without the mount, fill() lowers the file-size limit of the
 * process and release() puts the old one back. The destructor calls release() itself, so a test
 * may end while the folder is full.
 */
#include "support/full_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/mount.h>
#include <unistd.h>

namespace orbek::test {

namespace {

const char* kFillerName = ".filler";

// Writes until the file system refuses: big blocks first, then single bytes for the last page.
void fillUp(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const QByteArray block(64 * 1024, 'f');
    for (qsizetype size : {qsizetype(64 * 1024), qsizetype(4096), qsizetype(1)}) {
        while (::write(fd, block.constData(), size_t(size)) > 0) {
        }
    }
    // Saved at once, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
}

} // namespace

FullFolder::FullFolder()
{
    if (::geteuid() == 0) {
        const QByteArray target = QFile::encodeName(m_dir.path());
        m_mounted = ::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") == 0;
        if (!m_mounted)
            std::cout << "[ FullFolder ] mounting a tmpfs failed (" << std::strerror(errno)
                      << "), using a file-size limit\n";
    }
    std::cout << "[ FullFolder ] " << (m_mounted ? "full 1 MiB tmpfs" : "file-size limit") << '\n';
}

FullFolder::~FullFolder()
{
    release();
    // Must come before m_dir deletes the folder, which fails while something is mounted on it.
    // MNT_DETACH works even if a file there is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

QString FullFolder::filePath(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

void FullFolder::fill()
{
    if (m_mounted) {
        fillUp(filePath(kFillerName));
        return;
    }
    // A second fill() would save the lowered limit as the previous one, and release() could not
    // restore the real one.
    if (m_limited)
        return;
    // Over the limit the kernel sends SIGXFSZ; ignored, the write fails with EFBIG instead.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &m_previousLimit), 0);
    rlimit limit = m_previousLimit;
    limit.rlim_cur = 1; // every file that grows past its first byte meets the limit
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
    m_limited = true;
}

void FullFolder::release()
{
    if (m_mounted)
        QFile::remove(filePath(kFillerName));
    if (m_limited) {
        ::setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        // Restored after the limit, since by default SIGXFSZ ends the process.
        std::signal(SIGXFSZ, m_previousHandler);
        m_limited = false;
    }
}

QString FullFolder::expectedReason() const
{
    return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG));
}

} // namespace orbek::test
