/*
 * Inflates one entry of an open libzip archive into the caller's sink, 64 KiB at most per step,
 * and returns the byte count. The bounds are settled first; each chunk is then counted and checked
 * before the sink sees it. A sink may therefore have received earlier chunks when an error is
 * thrown.
 */
#include "orbek/services/zip_entry_reader.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace orbek {

namespace {

struct EntryCloser
{
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

QString zipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

ZipEntryError::ZipEntryError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

qint64 ZipEntryReader::read(zip* archive, quint64 index, const Bounds& bounds, const Sink& sink)
{
    // The stored size bounds the ratio; a header claiming more than the whole archive is clamped.
    qint64 stored = bounds.archiveBytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE))
        stored = qint64(std::min<zip_uint64_t>(stat.comp_size, zip_uint64_t(std::max<qint64>(stored, 0))));
    // With a ratio of 100 and an allowance of 64 MiB, an entry stored in 1 MiB may inflate to 164
    // MiB. A stored size of 0 counts as 1.
    const qint64 ratioBound = bounds.ratioAllowance + bounds.maxRatio * std::max<qint64>(stored, 1);

    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        throw ZipEntryError(ZipEntryError::Kind::damaged, zipErrorText(zip_get_error(archive)));
    qint64 total = 0;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), chunk, sizeof chunk);
        if (n < 0)
            throw ZipEntryError(ZipEntryError::Kind::damaged, zipErrorText(zip_file_get_error(entry.get())));
        if (n == 0)
            return total;
        // Count before delivering, so the chunk that crosses a bound never reaches the sink.
        total += n;
        if (total > bounds.maxBytes) {
            throw ZipEntryError(ZipEntryError::Kind::tooLarge,
                                QStringLiteral("it holds more than %1 bytes").arg(bounds.maxBytes));
        }
        if (total > ratioBound) {
            throw ZipEntryError(ZipEntryError::Kind::tooCompressed,
                                QStringLiteral("%1 stored bytes inflate to more than %2").arg(stored).arg(ratioBound));
        }
        sink(chunk, qint64(n));
    }
}

} // namespace orbek
