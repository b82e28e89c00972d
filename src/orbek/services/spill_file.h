#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace orbek {

// Bytes too large to hold in memory, written in chunks to an unnamed temporary file and then
// mapped read-only: the pages come from the file on demand and the kernel may drop them again.
// The file has no name, so nothing is left behind, even after a crash. Failures throw
// std::system_error with the system's reason.
class SpillFile
{
public:
    explicit SpillFile(const QString& folder);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    void append(const char* data, qint64 size);

    // The bytes written so far, mapped. The QByteArray does not own them: they stay valid while
    // the returned holder (or a copy of it) lives. Closes the file.
    struct Mapped
    {
        QByteArray bytes;
        std::shared_ptr<const void> holder;
    };
    Mapped map();

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace orbek
