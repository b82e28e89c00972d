/*
 * Turns a document on disk into a ZpFileData. The first two bytes choose the path: "PK" leads to
 * readZip, anything else to readLegacyJson. readZip lists the entry names before it inflates
 * anything, then reads the manifest, because the type found there names the payload, then the
 * payload, the configuration and the remaining entries. One ArchiveReading serves all these reads,
 * so they draw on a single inflation budget. The public read() turns whatever went wrong into a
 * DocumentError with a sentence for the user.
 */
#include "orbek/services/zp_container_reader.h"
#include "orbek/services/zp_container_names.h"

#include "common/json_parse.h"
#include "orbek/services/spill_file.h"
#include "orbek/services/zip_entry_reader.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <QHash>

#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace orbek {

using namespace zp_container;

namespace {

const QString kTooLarge = QStringLiteral("This file unpacks to far more than its size and can't be opened.");

// Parses one JSON text; every parser failure, nesting too deep included, becomes a DocumentError
// naming the part.
Json parseJsonObject(const QByteArray& bytes, const QString& part, const QString& path)
{
    Json value;
    try {
        value = json::parse(bytes);
    } catch (const Json::exception& e) {
        throw DocumentError(QStringLiteral("Invalid JSON in %1: %2").arg(part, QString::fromUtf8(e.what())), path);
    }
    // Text such as [] or 42 is valid JSON but is refused here, since the callers look up keys in
    // the result.
    if (!value.is_object())
        throw DocumentError(QStringLiteral("%1 does not hold a JSON object").arg(part), path);
    return value;
}

struct ZipCloser
{
    // zip_discard closes the archive without writing anything back to the file.
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

QString zipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// One archive being read: the running total of inflated bytes is bounded for the whole archive.
class ArchiveReading
{
public:
    // The archive handle is borrowed and the limits are kept by reference, so both must outlive
    // this object.
    ArchiveReading(zip_t* za, qint64 archiveBytes, const ZpContainerReader::Limits& limits, const QString& path)
        : m_za(za), m_archiveBytes(archiveBytes), m_limits(limits), m_path(path)
    {
    }

    QByteArray readJson(zip_uint64_t index, const QString& name)
    {
        QByteArray bytes;
        // maxJsonBytes applies here on top of the ratio limits, because a JSON part is held in
        // memory whole.
        inflate(index, name, m_limits.maxJsonBytes,
                [&bytes](const char* data, qint64 size) { bytes.append(data, qsizetype(size)); });
        return bytes;
    }

    // Small entries stay in memory; past holdBytes the entry continues into a spill file.
    void readBlob(zip_uint64_t index, const QString& name, EntryMap& into)
    {
        QByteArray held;
        std::unique_ptr<SpillFile> spill;
        // Blobs get no byte limit of their own; the entry's ratio bound and the archive's total
        // still stop them.
        inflate(index, name, std::numeric_limits<qint64>::max(), [&](const char* data, qint64 size) {
            // With holdBytes at 1 MiB, sixteen full chunks of 64 KiB fit exactly and stay in
            // memory; the next byte starts the spill file. Once spilling has begun, later chunks
            // skip this branch even though held is empty again.
            if (!spill && held.size() + size <= m_limits.holdBytes) {
                held.append(data, qsizetype(size));
                return;
            }
            if (!spill) {
                spill = std::make_unique<SpillFile>(m_limits.spillFolder);
                // The bytes held so far go first, so that the spill file contains the entry from
                // its beginning; the current chunk follows below.
                spill->append(held.constData(), held.size());
                held.clear();
            }
            spill->append(data, size);
        });
        if (!spill) {
            into.insert(name, held);
            return;
        }
        // The holder is handed over along with the bytes, because the local spill object ends with
        // this function while the map entry lives on.
        SpillFile::Mapped mapped = spill->map();
        into.insert(name, mapped.bytes, std::move(mapped.holder));
    }

private:
    void inflate(zip_uint64_t index, const QString& name, qint64 maxBytes, const ZipEntryReader::Sink& sink)
    {
        ZipEntryReader::Bounds bounds;
        bounds.maxBytes = maxBytes;
        bounds.maxRatio = m_limits.maxRatio;
        bounds.ratioAllowance = m_limits.ratioAllowance;
        bounds.archiveBytes = m_archiveBytes;
        // The same formula as for one entry, applied to the file as a whole. With the default
        // limits a 10 MiB archive may inflate to 64 + 100 * 10 = 1064 MiB over all the entries
        // read from it.
        const qint64 archiveBound = m_limits.ratioAllowance + m_limits.maxRatio * std::max<qint64>(m_archiveBytes, 1);
        try {
            ZipEntryReader::read(m_za, index, bounds, [&](const char* data, qint64 size) {
                // The total carries over from one entry to the next, so many entries that each
                // stay within their own bound can still exceed the archive's. Checking before the
                // sink runs keeps the excess out of memory and off the disk.
                m_total += size;
                if (m_total > archiveBound) {
                    throw DocumentError(
                        QStringLiteral("The document inflates to more than %1 bytes, far beyond its %2 bytes on "
                                       "disk, so it is refused")
                            .arg(archiveBound)
                            .arg(m_archiveBytes),
                        m_path, kTooLarge);
                }
                sink(data, size);
            });
        } catch (const ZipEntryError& e) {
            const QString reason = QString::fromStdString(e.what());
            switch (e.kind()) {
            case ZipEntryError::Kind::damaged:
                throw DocumentError(QStringLiteral("Damaged document archive: %1 (%2)").arg(reason, name), m_path);
            case ZipEntryError::Kind::tooLarge:
                throw DocumentError(QStringLiteral("%1 in the document is too large to open: %2").arg(name, reason),
                                    m_path, kTooLarge);
            case ZipEntryError::Kind::tooCompressed:
                throw DocumentError(
                    QStringLiteral("%1 in the document inflates far beyond its stored size, so it is refused: %2")
                        .arg(name, reason),
                    m_path, kTooLarge);
            }
            // The three kinds above all throw, so this is reached only by a value outside the
            // enum, and the original error goes on.
            throw;
        } catch (const std::system_error& e) {
            // The spill file could not be written.
            const QString reason = QString::fromStdString(e.code().message());
            throw DocumentError(
                QStringLiteral("Cannot unpack %1 from the document: %2").arg(name, QString::fromUtf8(e.what())), m_path,
                QStringLiteral("This file can't be opened: %1").arg(asSentence(reason)));
        }
    }

    zip_t* m_za;
    qint64 m_archiveBytes;
    const ZpContainerReader::Limits& m_limits;
    QString m_path;
    qint64 m_total = 0;
};

ZpFileData readZip(const QString& path, qint64 archiveBytes, const ZpContainerReader::Limits& limits)
{
    // Read from the file as it is: the archive is never loaded whole.
    const QByteArray nativePath = QFile::encodeName(path);
    int code = 0;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks while opening, so an archive that
    // contradicts itself fails here rather than halfway through its entries.
    ZipPtr za(zip_open(nativePath.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // With no archive to ask, the text comes from the bare code, and it must be copied out
        // before zip_error_fini releases the error.
        const QString message = zipErrorText(&error);
        zip_error_fini(&error);
        throw DocumentError(QStringLiteral("Damaged document archive: %1").arg(message), path);
    }

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    // Checked before the names are collected, so an excessive count costs neither the list nor the
    // hash below.
    if (count > limits.maxEntries) {
        throw DocumentError(
            QStringLiteral("The document holds too many entries (%1; at most %2)").arg(count).arg(limits.maxEntries),
            path, QStringLiteral("This file holds too many parts and can't be opened."));
    }

    // Entries in archive order; the first of two equal names wins. Nothing is inflated yet.
    std::vector<std::pair<QString, zip_uint64_t>> entries;
    // The hash finds the manifest, payload and configuration by name; the vector keeps the archive
    // order for the final loop. Both leave out the same skipped entries.
    QHash<QString, zip_uint64_t> indexOf;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(za.get(), zip_uint64_t(i), 0);
        if (!rawName)
            throw DocumentError(
                QStringLiteral("Damaged document archive: %1").arg(zipErrorText(zip_get_error(za.get()))), path);
        const QString name = QString::fromUtf8(rawName);
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || indexOf.contains(name))
            continue; // folders carry no data; an unnamed entry could not be written back
        indexOf.insert(name, zip_uint64_t(i));
        entries.emplace_back(name, zip_uint64_t(i));
    }

    ArchiveReading reading(za.get(), archiveBytes, limits, path);
    // Stays "service" when there is no manifest, or when its type is absent or null. A type of any
    // other JSON kind is an error.
    QString type = QStringLiteral("service");
    if (const auto manifest = indexOf.constFind(kManifestName); manifest != indexOf.cend()) {
        const Json value = parseJsonObject(reading.readJson(*manifest, kManifestName), kManifestName, path);
        const auto it = value.find("type");
        if (it != value.end() && !it->is_null()) {
            if (!it->is_string())
                throw DocumentError(QStringLiteral("The document type in manifest.json is not text"), path);
            type = QString::fromStdString(it->get_ref<const std::string&>());
        }
    }

    // A missing payload must not read as an empty document: the next save would replace the
    // real content with nothing.
    const QString payloadName = payloadEntryName(type);
    const auto payload = indexOf.constFind(payloadName);
    if (payload == indexOf.cend())
        throw DocumentError(QStringLiteral("Document has no %1").arg(payloadName), path);
    ZpFileData data(parseJsonObject(reading.readJson(*payload, payloadName), payloadName, path), type);
    // In a "config" document config.json is the payload itself, so it must not be read a second
    // time as the configuration part.
    const bool readsConfig = type != QLatin1String("config");
    if (readsConfig) {
        if (const auto config = indexOf.constFind(kConfigName); config != indexOf.cend())
            data.config = parseJsonObject(reading.readJson(*config, kConfigName), kConfigName, path);
    }

    for (const auto& [name, index] : entries) {
        // These parts are already in the record or, like the manifest, have served their purpose.
        // Any other name falls through, so a service.json inside a note ends up among the other
        // entries.
        if (name == kManifestName || name == payloadName || (readsConfig && name == kConfigName))
            continue;
        // In this mode the entry is sorted by prefix like the rest, but nothing is inflated;
        // damage inside a picture goes unnoticed here.
        if (limits.carryBinaries) {
            EntryMap& into = name.startsWith(kImagesPrefix)  ? data.images
                             : name.startsWith(kMediaPrefix) ? data.media
                                                             : data.otherEntries;
            into.insertCarried(name);
            continue;
        }
        if (name.startsWith(kImagesPrefix))
            reading.readBlob(index, name, data.images);
        else if (name.startsWith(kMediaPrefix))
            reading.readBlob(index, name, data.media);
        else
            reading.readBlob(index, name, data.otherEntries); // parts of newer versions survive our saves
    }
    return data;
}

ZpFileData readLegacyJson(QFile& file, const QString& path, const ZpContainerReader::Limits& limits)
{
    const QString name = QFileInfo(path).fileName();
    // Refuses by the reported size first, before any memory is spent on the content.
    if (file.size() > limits.maxJsonBytes) {
        throw DocumentError(
            QStringLiteral("%1 is too large to open: it holds more than %2 bytes").arg(name).arg(limits.maxJsonBytes),
            path, QStringLiteral("This file is too large to open."));
    }
    // Asking for one byte more than allowed shows whether the file holds more than its reported
    // size promised: with a limit of 10, getting 11 bytes means too large, while 10 is still
    // accepted.
    const QByteArray bytes = file.read(limits.maxJsonBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw DocumentError(QStringLiteral("Cannot read document: %1").arg(file.errorString()), path,
                            QStringLiteral("This file can't be read: %1").arg(asSentence(file.errorString())));
    if (bytes.size() > limits.maxJsonBytes) {
        throw DocumentError(
            QStringLiteral("%1 is too large to open: it holds more than %2 bytes").arg(name).arg(limits.maxJsonBytes),
            path, QStringLiteral("This file is too large to open."));
    }
    Json payload = parseJsonObject(bytes, name, path);

    // A legacy document has no manifest, so its extension decides the type; every extension not
    // listed here counts as a service.
    const QString ext = lowerExtension(path);
    QString type = QStringLiteral("service");
    if (ext == QLatin1String(".zp_notes") || ext == QLatin1String(".zpn"))
        type = QStringLiteral("note");
    else if (ext == QLatin1String(".zpc"))
        type = QStringLiteral("config");

    // The theme is copied, not moved: it remains in the payload and also becomes the
    // configuration. A themeSettings of null is refused like any other value that is not an
    // object, while a missing one leaves the configuration unset.
    std::optional<Json> config;
    const auto theme = payload.find("themeSettings");
    if (theme != payload.end()) {
        if (!theme->is_object())
            throw DocumentError(QStringLiteral("themeSettings in %1 is not a JSON object").arg(name), path);
        config = *theme;
    }
    return ZpFileData(std::move(payload), type, std::move(config));
}

} // namespace

ZpFileData ZpContainerReader::read(const QString& path, const Limits& limits)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw DocumentError(QStringLiteral("File not found"), path, QStringLiteral("This file doesn't exist."));
    QFile file(path);
    // The folder test comes first, so a folder is never opened and gets its own reason instead of
    // the file's error text.
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = info.isDir() ? QStringLiteral("it is a folder") : file.errorString();
        throw DocumentError(QStringLiteral("Cannot read document: %1").arg(reason), path,
                            QStringLiteral("This file can't be read: %1").arg(asSentence(reason)));
    }
    try {
        // peek leaves the read position at the start, which readLegacyJson relies on to get the
        // whole text. A file shorter than two bytes cannot match "PK" and is treated as JSON,
        // where an empty one fails to parse.
        const QByteArray head = file.peek(2);
        if (file.error() != QFileDevice::NoError) {
            throw DocumentError(QStringLiteral("Cannot read document: %1").arg(file.errorString()), path,
                                QStringLiteral("This file can't be read: %1").arg(asSentence(file.errorString())));
        }
        // readZip opens the archive by path on its own; this handle contributes the size that the
        // ratio limits are measured against.
        if (head == "PK")
            return readZip(path, file.size(), limits);
        return readLegacyJson(file, path, limits);
    } catch (const DocumentError& e) {
        // What the parsers found (line numbers, archive errors) is for the log; the user learns
        // that the file is damaged, unless the reader already said something plainer.
        if (e.userMessage() != e.message())
            throw;
        throw DocumentError::damaged(e.message(), e.path().isEmpty() ? path : e.path());
    } catch (const std::bad_alloc&) {
        // The clause for std::bad_alloc must stay ahead of the one for std::exception, its base
        // class, or lack of memory would be reported as a damaged file.
        throw DocumentError(QStringLiteral("Not enough memory for the document"), path,
                            QStringLiteral("There is not enough memory to open this file."));
    } catch (const std::exception& e) {
        throw DocumentError::damaged(QString::fromUtf8(e.what()), path);
    }
}

} // namespace orbek
