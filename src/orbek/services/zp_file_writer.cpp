#include "orbek/services/zp_file_writer.h"
#include "orbek/services/zp_container_names.h"

#include "common/atomic_file.h"
#include "common/log_categories.h"
#include "orbek/services/document_error.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace orbek {

using namespace zp_container;

namespace {

struct Entry
{
    QString name;
    QByteArray bytes;
    bool carried = false; // no bytes here: copied from the previous container
};
using Entries = std::vector<Entry>;

struct ZipCloser
{
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipSourceFreer
{
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using ZipSourcePtr = std::unique_ptr<zip_source_t, ZipSourceFreer>;

QString zipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

DocumentError buildError(const QString& reason)
{
    return DocumentError(QStringLiteral("Cannot build document archive: %1").arg(reason));
}

// The entries of one save in their stored order; a carried-through entry never shadows one this
// program writes (e.g. a stale payload of the other kind after the type changed).
Entries entriesOf(const ZpFileData& data, const QDateTime& now)
{
    if (!data.payload.is_object())
        throw DocumentError(QStringLiteral("Document payload is not a JSON object"));
    if (data.config && !data.config->is_object())
        throw DocumentError(QStringLiteral("Document configuration part is not a JSON object"));

    Json manifest = Json::object();
    manifest["type"] = data.type.toStdString();
    manifest["version"] = 2;
    manifest["createdAt"] = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString();
    manifest["app"] = "Zephane Orbek";

    Entries entries;
    QSet<QString> names;
    const auto add = [&](const QString& name, const QByteArray& bytes, bool carried = false) {
        if (!names.contains(name)) {
            names.insert(name);
            entries.push_back(Entry{name, bytes, carried});
        }
    };
    add(QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump()));
    add(payloadEntryName(data.type), QByteArray::fromStdString(data.payload.dump(2, ' ', false)));
    if (data.config && data.type != QLatin1String("config"))
        add(kConfigName, QByteArray::fromStdString(data.config->dump(2, ' ', false)));
    for (const EntryMap* map : {&data.images, &data.media, &data.otherEntries}) {
        for (const auto& [name, bytes] : *map)
            add(name, bytes, map->isCarried(name));
    }
    return entries;
}

// A seekable libzip source over the old file that reads it in large blocks: libzip reads and seeks
// in small steps while it copies an entry, and a system call for each would cost more than the copy.
// A file that shrinks meanwhile reads as a short archive, and the copy fails cleanly.
class BlockFileSource
{
public:
    explicit BlockFileSource(const QString& path) : m_file(path) { zip_error_init(&m_error); }
    ~BlockFileSource() { zip_error_fini(&m_error); }
    BlockFileSource(const BlockFileSource&) = delete;
    BlockFileSource& operator=(const BlockFileSource&) = delete;

    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        m_size = zip_uint64_t(m_file.size());
        return true;
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        return static_cast<BlockFileSource*>(self)->handle(data, len, cmd);
    }

private:
    static constexpr qsizetype kBlock = 1024 * 1024;

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
            m_pos = 0;
            return 0;
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), len);
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m_error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->size = m_size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t offset = zip_source_seek_compute_offset(m_pos, m_size, data, len, &m_error);
            if (offset < 0)
                return -1;
            m_pos = zip_uint64_t(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(m_pos);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    zip_int64_t read(char* out, zip_uint64_t len)
    {
        zip_uint64_t done = 0;
        while (done < len) {
            if (m_pos < m_blockStart || m_pos >= m_blockStart + zip_uint64_t(m_block.size())) {
                m_block.resize(kBlock);
                qint64 n = -1;
                if (m_file.seek(qint64(m_pos)))
                    n = m_file.read(m_block.data(), kBlock);
                if (n < 0) {
                    m_block.clear();
                    zip_error_set(&m_error, ZIP_ER_READ, errno);
                    return -1;
                }
                m_block.resize(qsizetype(n));
                m_blockStart = m_pos;
                if (n == 0)
                    break; // end of file
            }
            const zip_uint64_t offset = m_pos - m_blockStart;
            const zip_uint64_t chunk = std::min(len - done, zip_uint64_t(m_block.size()) - offset);
            std::memcpy(out + done, m_block.constData() + offset, chunk);
            done += chunk;
            m_pos += chunk;
        }
        return zip_int64_t(done);
    }

    QFile m_file;
    zip_error_t m_error;
    zip_uint64_t m_size = 0;
    zip_uint64_t m_pos = 0;
    QByteArray m_block;
    zip_uint64_t m_blockStart = 0;
};

// The container a save replaces, opened for copying entries out of it as they are stored.
class PreviousContainer
{
public:
    explicit PreviousContainer(const QString& path) : m_file(path)
    {
        if (!QFileInfo(path).isFile() || !m_file.open())
            return;
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_function_create(&BlockFileSource::callback, &m_file, &error);
        zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
        if (!za) {
            if (src)
                zip_source_free(src); // still ours when the open failed
            qCInfo(lcFiles).noquote() << "[ZpFileService] Not copying from " + path + ": " + zipErrorText(&error);
            zip_error_fini(&error);
            return;
        }
        zip_error_fini(&error);
        m_za.reset(za);
        const zip_int64_t count = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(za, zip_uint64_t(i), 0, &st) < 0 || !st.name)
                continue;
            // The first of two equal names is the one a reader sees.
            const QString name = QString::fromUtf8(st.name);
            if (m_any.contains(name))
                continue;
            m_any.insert(name, zip_uint64_t(i));
            // Only deflated entries keep the container's form when copied as they are.
            constexpr zip_uint64_t needed =
                ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            if ((st.valid & needed) == needed && st.comp_method == ZIP_CM_DEFLATE &&
                st.encryption_method == ZIP_EM_NONE) {
                m_stored.insert(name, Stored{zip_uint64_t(i), st.size, st.crc});
            }
        }
    }

    zip_t* archive() const { return m_za.get(); }

    // The index of the stored entry that holds exactly `bytes` under `name`.
    std::optional<zip_uint64_t> sameEntry(const QString& name, const QByteArray& bytes) const
    {
        const auto it = m_stored.constFind(name);
        if (it == m_stored.cend() || it->size != zip_uint64_t(bytes.size()))
            return std::nullopt;
        if (libdeflate_crc32(0, bytes.constData(), size_t(bytes.size())) != it->crc)
            return std::nullopt;
        return it->index;
    }

    // The index of the entry a reader sees under `name`, however it is stored.
    std::optional<zip_uint64_t> entryNamed(const QString& name) const
    {
        const auto it = m_any.constFind(name);
        return it == m_any.cend() ? std::nullopt : std::optional<zip_uint64_t>(*it);
    }

private:
    struct Stored
    {
        zip_uint64_t index;
        zip_uint64_t size;
        zip_uint32_t crc;
    };
    BlockFileSource m_file; // read by m_za until it is discarded
    ZipPtr m_za;
    QHash<QString, Stored> m_stored;
    QHash<QString, zip_uint64_t> m_any;
};

// A libzip write target over an AtomicFile: the archive goes straight to the temporary file, with no
// copy of the whole archive in memory. The file is committed by the caller once zip_close() is done;
// one that is not is discarded.
class SaveFileSink
{
public:
    explicit SaveFileSink(AtomicFile& file) : m_file(file)
    {
        zip_error_init(&m_error);
        m_pending.reserve(kBlock + 64 * 1024);
    }
    ~SaveFileSink() { zip_error_fini(&m_error); }
    SaveFileSink(const SaveFileSink&) = delete;
    SaveFileSink& operator=(const SaveFileSink&) = delete;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        return static_cast<SaveFileSink*>(self)->handle(data, len, cmd);
    }

    // Whether a failure came from writing the new file rather than reading the old one.
    bool writeFailed() const { return m_writeFailed; }

private:
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                  ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
        // The archive is created anew: what there is to read is empty.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_BEGIN_WRITE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m_error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->size = 0;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK:
            return zip_source_seek_compute_offset(0, 0, data, len, &m_error) < 0 ? -1 : 0;
        case ZIP_SOURCE_WRITE:
            m_pending.append(static_cast<const char*>(data), qsizetype(len));
            if (m_pending.size() >= kBlock && !writePending())
                return -1;
            return zip_int64_t(len);
        case ZIP_SOURCE_SEEK_WRITE: {
            if (!writePending())
                return -1;
            const zip_int64_t offset = zip_source_seek_compute_offset(zip_uint64_t(m_file.pos()),
                                                                      zip_uint64_t(m_file.size()), data, len, &m_error);
            if (offset < 0)
                return -1;
            return m_file.seek(offset) ? 0 : writeError(ZIP_ER_SEEK);
        }
        case ZIP_SOURCE_TELL_WRITE:
            return m_file.pos() + m_pending.size();
        case ZIP_SOURCE_COMMIT_WRITE:
            return writePending() ? 0 : -1;
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            return 0; // the uncommitted file is discarded with its AtomicFile
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // libzip writes in small pieces: they go to the file in large blocks.
    bool writePending()
    {
        if (m_pending.isEmpty())
            return true;
        if (!m_file.write(m_pending)) {
            writeError(ZIP_ER_WRITE);
            return false;
        }
        m_pending.resize(0); // keeps the reserved block
        return true;
    }

    zip_int64_t writeError(int code)
    {
        m_writeFailed = true;
        zip_error_set(&m_error, code, errno);
        return -1;
    }

    static constexpr qsizetype kBlock = 1024 * 1024;

    AtomicFile& m_file;
    zip_error_t m_error;
    QByteArray m_pending;
    bool m_writeFailed = false;
};

// Opens a new archive over `target`, which it then owns.
ZipPtr createArchive(zip_source_t* target)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_t* za = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) {
        zip_source_free(target);
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        throw buildError(reason);
    }
    zip_error_fini(&error);
    return ZipPtr(za);
}

// Adds every entry to `za`: copied from `previous` where its stored bytes are the same, otherwise
// from memory to be deflated at zip_close(). The entry buffers must stay alive until then.
ZpFileWriter::Result addEntries(zip_t* za, const Entries& entries, const PreviousContainer* previous,
                                const QDateTime& now)
{
    ZpFileWriter::Result result;
    const time_t mtime = time_t(now.toSecsSinceEpoch());
    for (const auto& [name, bytes, carried] : entries) {
        std::optional<zip_uint64_t> stored;
        if (carried) {
            // Listed without its bytes: it can only come from the old container (deflated again
            // there if it was not stored deflated).
            stored = previous ? previous->entryNamed(name) : std::nullopt;
            if (!stored)
                throw DocumentError(QStringLiteral("%1 is no longer in the document on disk").arg(name));
        } else if (previous) {
            stored = previous->sameEntry(name, bytes);
        }
        zip_source_t* src = stored ? zip_source_zip(za, previous->archive(), *stored, 0, 0, -1)
                                   : zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!src)
            throw buildError(zipErrorText(zip_get_error(za)));
        const QByteArray utf8Name = name.toUtf8();
        const zip_int64_t index = zip_file_add(za, utf8Name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            throw DocumentError(
                QStringLiteral("Cannot add %1 to the document archive: %2").arg(name, zipErrorText(zip_get_error(za))));
        }
        // Pictures and media are compressed already: the fastest deflate level keeps saves of
        // picture-heavy services quick and costs almost nothing in size. A copied entry keeps the
        // deflated bytes it has.
        const bool packed = name.startsWith(QLatin1String("images/")) || name.startsWith(QLatin1String("media/"));
        if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, packed ? 1 : 0) < 0 ||
            zip_file_set_mtime(za, zip_uint64_t(index), mtime, 0) < 0) {
            throw buildError(zipErrorText(zip_get_error(za)));
        }
        ++(stored ? result.copied : result.compressed);
    }
    return result;
}

DocumentError notWritten(const QString& path, const QString& reason)
{
    return DocumentError::notWritten(QStringLiteral("Cannot write document: %1").arg(reason), reason, path);
}

ZpFileWriter::Result writeFile(const QString& path, const Entries& entries, const PreviousContainer* previous,
                               const QDateTime& now)
{
    AtomicFile file(path);
    if (!file.open())
        throw notWritten(path, file.errorString());
    SaveFileSink sink(file);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(&SaveFileSink::callback, &sink, &error);
    if (!target) {
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        throw buildError(reason);
    }
    zip_error_fini(&error);
    ZipPtr za = createArchive(target);
    const ZpFileWriter::Result result = addEntries(za.get(), entries, previous, now);
    if (zip_close(za.get()) < 0) {
        if (sink.writeFailed())
            throw notWritten(path, file.errorString());
        throw buildError(zipErrorText(zip_get_error(za.get())));
    }
    za.release(); // closed: nothing left to discard
    if (!file.commit())
        throw notWritten(path, file.errorString());
    return result;
}

} // namespace

ZpFileWriter::Result ZpFileWriter::write(const QString& path, const ZpFileData& data, const QString& copyFrom)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Entries entries = entriesOf(data, now);
    const QString source = copyFrom.isEmpty() ? path : copyFrom;
    const PreviousContainer previous(source);
    if (data.hasCarriedEntries()) {
        // Entries listed without their bytes exist only in the old container: no writing anew.
        if (!previous.archive())
            throw DocumentError(QStringLiteral("The document on disk cannot be read to copy its pictures from"));
        return writeFile(path, entries, &previous, now);
    }
    if (previous.archive()) {
        try {
            return writeFile(path, entries, &previous, now);
        } catch (const DocumentError& e) {
            // A full disk fails the same way again; an old container that cannot be read is
            // simply not copied from.
            if (e.path() == path)
                throw;
            qCWarning(lcFiles).noquote() << "[ZpFileService] Cannot copy entries from the old " + path + " (" +
                                                e.message() + "); writing every entry anew";
        }
    }
    return writeFile(path, entries, nullptr, now);
}

QByteArray ZpFileWriter::encode(const ZpFileData& data)
{
    if (data.hasCarriedEntries())
        throw DocumentError(QStringLiteral("Entries listed without their bytes cannot be packed on their own"));
    const QDateTime now = QDateTime::currentDateTime();
    const Entries entries = entriesOf(data, now);

    zip_error_t error;
    zip_error_init(&error);
    ZipSourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        throw buildError(reason);
    }
    zip_error_fini(&error);
    // The archive takes one reference; ours keeps the written bytes alive after zip_close().
    zip_source_keep(buffer.get());
    ZipPtr za = createArchive(buffer.get());
    addEntries(za.get(), entries, nullptr, now);
    if (zip_close(za.get()) < 0)
        throw buildError(zipErrorText(zip_get_error(za.get())));
    za.release();

    if (zip_source_open(buffer.get()) < 0)
        throw buildError(zipErrorText(zip_source_error(buffer.get())));
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer.get(), &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        out.reserve(qsizetype(st.size));
    char chunk[64 * 1024];
    zip_int64_t n = 0;
    while ((n = zip_source_read(buffer.get(), chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer.get());
    if (n < 0)
        throw buildError(zipErrorText(zip_source_error(buffer.get())));
    return out;
}

} // namespace orbek
