/*
 * Collects bytes in a nameless file on disk and then hands them out as a memory mapping. The calls
 * go one way: append() as often as needed, then map() once, which gives up the descriptor.
 */
#include "orbek/services/spill_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace orbek {

namespace {

std::system_error systemError(const char* what)
{
    // Reads errno, so it must be called directly after the failing call, before anything can
    // overwrite it.
    return std::system_error(errno, std::generic_category(), what);
}

} // namespace

SpillFile::SpillFile(const QString& folder)
{
    const QByteArray dir = QFile::encodeName(folder.isEmpty() ? QDir::tempPath() : folder);
    m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: make a named one and remove its name at once.
        QByteArray name = dir + "/.orbek-spill-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0)
            ::unlink(name.constData());
    }
    if (m_fd < 0)
        throw systemError("Cannot create a temporary file");
}

SpillFile::~SpillFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void SpillFile::append(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("Cannot write a temporary file");
        }
        // write() may take fewer bytes than offered: 4096 taken out of 10000 leaves 5904 for the
        // next pass.
        data += n;
        size -= n;
        m_size += n;
    }
}

SpillFile::Mapped SpillFile::map()
{
    Mapped mapped;
    // mmap() refuses a length of zero, so an empty file gives an empty QByteArray and a null
    // holder.
    if (m_size > 0) {
        void* address = ::mmap(nullptr, std::size_t(m_size), PROT_READ, MAP_SHARED, m_fd, 0);
        if (address == MAP_FAILED)
            throw systemError("Cannot map a temporary file");
        const std::size_t length = std::size_t(m_size);
        // The last holder unmaps the region.
        mapped.holder = std::shared_ptr<const void>(address, [length](void* region) { ::munmap(region, length); });
        mapped.bytes = QByteArray::fromRawData(static_cast<const char*>(address), qsizetype(m_size));
    }
    ::close(m_fd);
    // The mapping stays valid without the descriptor; -1 keeps the destructor from closing it a
    // second time.
    m_fd = -1;
    return mapped;
}

} // namespace orbek
