/*
 * Opens a ZIP archive read-only with libzip, picks the entries whose names KeynoteImporter accepts
 * as slide parts and returns their bytes with their numbers, from which importPptx has the item
 * built. The limits are applied from the cheap to the exact: first the number of entries, then the
 * size an entry declares, then the bytes counted while it inflates. A breach throws
 * KeynoteImportError, and the owning pointer releases the archive on that way out as well.
 */
#include "orbek/services/presentation/import_pptx_archive.h"

#include "common/log_categories.h"
#include "orbek/services/zip_entry_reader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

namespace orbek {

namespace {

struct ArchiveCloser
{
    // zip_discard closes the archive without writing anything back, which suits a file that is
    // only read.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

QString zipError(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

std::vector<KeynoteImporter::SlidePart> ImportPptxArchive::readSlideParts(const QString& path, const Limits& limits)
{
    const QByteArray nativePath = QFile::encodeName(path);
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(nativePath.constData(), ZIP_RDONLY, &code));
    if (!archive) {
        // zip_open leaves just a number, so an error object is built to get its text. The text is
        // copied into a QString before zip_error_fini releases the object.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString message = zipError(&error);
        zip_error_fini(&error);
        throw KeynoteImportError(QStringLiteral("%1 is not a readable PowerPoint file: %2").arg(path, message));
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > limits.maxEntries)
        throw KeynoteImportError(QStringLiteral("%1 holds too many entries (%2)").arg(path).arg(count));

    ZipEntryReader::Bounds bounds;
    bounds.maxBytes = limits.maxPartBytes;
    bounds.maxRatio = limits.maxRatio;
    bounds.ratioAllowance = limits.ratioAllowance;
    bounds.archiveBytes = QFileInfo(path).size();

    std::vector<KeynoteImporter::SlidePart> parts;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!rawName)
            continue;
        const QString name = QString::fromUtf8(rawName);
        const QString number = KeynoteImporter::slidePartNumber(name);
        // Other entries are skipped before they are inflated and do not count towards the total.
        if (number.isEmpty())
            continue;

        zip_stat_t stat;
        zip_stat_init(&stat);
        // Refuses an oversized part before any inflating. An entry that declares no size passes
        // here and is held to the limits while it is read.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size > zip_uint64_t(limits.maxPartBytes))
            throw KeynoteImportError(QStringLiteral("The slide part %1 is too large").arg(name));

        // The size in the header may lie: count what actually comes out.
        QByteArray bytes;
        try {
            // total runs on across all the parts, while bounds covers a single one. It is tested
            // before the append, so the chunk that crosses the limit is never stored.
            ZipEntryReader::read(archive.get(), zip_uint64_t(i), bounds, [&](const char* data, qint64 size) {
                total += size;
                if (total > limits.maxTotalBytes)
                    throw KeynoteImportError(QStringLiteral("The slides of %1 are too large").arg(path));
                bytes.append(data, qsizetype(size));
            });
        } catch (const ZipEntryError& e) {
            // Damage gets its own message; the other kinds are reported as a part that is too
            // large.
            if (e.kind() == ZipEntryError::Kind::damaged)
                throw KeynoteImportError(QStringLiteral("Cannot read %1: %2").arg(name, QString::fromUtf8(e.what())));
            throw KeynoteImportError(
                QStringLiteral("The slide part %1 is too large: %2").arg(name, QString::fromUtf8(e.what())));
        }
        // The parts are in archive order here, so each carries its number along.
        parts.push_back({number, std::move(bytes)});
    }
    qCDebug(lcImport).noquote()
        << QStringLiteral("[ImportPptxArchive] PPTX Import: Found %1 slide files").arg(parts.size());
    return parts;
}

KeynoteItem ImportPptxArchive::importPptx(const QString& path, const Limits& limits)
{
    return KeynoteImporter::itemFromPptxParts(path, readSlideParts(path, limits));
}

} // namespace orbek
