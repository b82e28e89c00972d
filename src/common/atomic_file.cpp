#include "common/atomic_file.h"

#include <cerrno>
#include <unistd.h>

namespace orbek {

namespace {

QString reasonOf(const QFileDevice& file)
{
    // A write that stopped short without an error code has no reason of its own to give.
    return file.error() == QFileDevice::NoError ? QStringLiteral("the data could not be written") : file.errorString();
}

} // namespace

AtomicFile::AtomicFile(const QString& path) : m_file(path) {}

bool AtomicFile::open()
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(m_file.errorString());
    return true;
}

bool AtomicFile::write(const char* data, qint64 size)
{
    if (m_failed)
        return false;
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // A short write (the disk filled up part-way) is retried: the retry fails with the reason.
    while (size > 0) {
        const qint64 written = m_file.write(data, size);
        if (written <= 0)
            return fail(reasonOf(m_file));
        data += written;
        size -= written;
    }
    return true;
}

bool AtomicFile::seek(qint64 offset)
{
    if (m_failed)
        return false;
    if (!m_file.seek(offset))
        return fail(reasonOf(m_file));
    return true;
}

bool AtomicFile::commit()
{
    if (m_failed)
        return false;
    if (!m_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    if (!m_file.flush())
        return fail(reasonOf(m_file));
    // QSaveFile syncs too but ignores the result; file systems that report a full disk or an I/O
    // error only at sync time must not end in a renamed, incomplete file.
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        return fail(qt_error_string(errno));
    if (!m_file.commit()) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

bool AtomicFile::fail(const QString& reason)
{
    m_failed = true;
    m_error = reason;
    if (m_file.isOpen()) {
        // Discarded now rather than at destruction: on a full disk the space is wanted back.
        m_file.cancelWriting();
        m_file.commit();
    }
    return false;
}

bool AtomicFile::writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    AtomicFile file(path);
    const bool written = file.open() && file.write(bytes) && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

} // namespace orbek
