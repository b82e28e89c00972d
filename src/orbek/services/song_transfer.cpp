/*
 * Turns song records into files and back. Export encodes the records, packs them into an in-memory
 * ZIP for a whole-library export, and writes the bytes on a worker thread. Import first reads all
 * chosen files on a worker, then creates the songs one at a time through LocalSongsState, carrying
 * its counts in a shared ImportRun until the promise is finished. A bad file or entry is counted
 * and the rest go on. The last functions word the outcomes for a toast.
 */
#include "orbek/services/song_transfer.h"

#include "common/atomic_file.h"
#include "common/log_categories.h"
#include "orbek/models/local_record.h"
#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_songs_state.h"

#include <QDebug>
#include <QFile>
#include <QPromise>
#include <QSet>
#include <QtConcurrent>

#include <zip.h>

#include <memory>

namespace orbek {

namespace {

struct ZipCloser
{
    // zip_discard() frees the archive without writing anything, which suits reading and abandoned
    // builds. After a successful zip_close() the pointer must be released, or the archive would be
    // freed twice.
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser
{
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct ZipSourceFreer
{
    // Drops one reference; the source itself goes away with the last one, so an archive holding
    // its own reference can go on using it.
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using ZipSourcePtr = std::unique_ptr<zip_source_t, ZipSourceFreer>;

QString zipErrorText(zip_error_t* error)
{
    // The text belongs to the error object, so it must be copied before the caller runs
    // zip_error_fini().
    return QString::fromUtf8(zip_error_strerror(error));
}

// Reads at most limit bytes; nullopt when the file is larger or cannot be read. The size the system
// reports is only a first check: the read itself stops one byte past the limit.
std::optional<QByteArray> readCapped(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit) {
        qCWarning(lcLocalStore).noquote() << "[SongTransfer] Cannot read" << path << file.errorString();
        return std::nullopt;
    }
    // The extra byte tells a full file from one that is too long: with a limit of 4194304, a file
    // of exactly that size passes, while 4194305 bytes read means there was more than the size
    // check saw.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > limit) {
        qCWarning(lcLocalStore).noquote() << "[SongTransfer] Cannot read" << path << file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// A song file's bytes as a record; nullopt for text that is not strict UTF-8, not a JSON object
// (or nested too deeply to be one of ours), or not a song.
std::optional<LocalSong> decodeSong(const QByteArray& bytes, const QString& where)
{
    try {
        // The parser refuses text that is not strict UTF-8, and nesting too deep before anything
        // recursive touches it.
        const Json map = local_record::decode(bytes);
        return LocalSong::fromJson(map);
    } catch (const std::exception& e) {
        qCWarning(lcLocalStore).noquote() << "[SongTransfer] Not a song:" << where << e.what();
        return std::nullopt;
    }
}

bool isSongName(const QString& name)
{
    return name.endsWith(LocalSong::extension);
}

// An archive that cannot be opened or has too many entries counts as one failure and yields no
// songs. Past that point each song entry stands alone and adds either one song or one failure.
SongTransfer::FileContents readArchive(const QByteArray& bytes, const QString& path, const SongImportLimits& limits)
{
    SongTransfer::FileContents contents;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the bytes with the caller: libzip reads them in place, so they
    // must outlive the archive handle.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    ZipPtr za(src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr);
    if (!za) {
        if (src)
            zip_source_free(src); // still ours when the open failed
        qCWarning(lcLocalStore).noquote() << "[SongTransfer] Damaged archive" << path << zipErrorText(&error);
        zip_error_fini(&error);
        contents.failed = 1;
        return contents;
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0 || count > limits.maxArchiveEntries) {
        qCWarning(lcLocalStore).noquote() << "[SongTransfer] Too many entries in" << path << count;
        contents.failed = 1;
        return contents;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Without a name the entry cannot be told from a song, so it counts as failed and is not
        // silently passed over.
        if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) {
            ++contents.failed;
            continue;
        }
        // The name only tells songs from other entries; nothing is ever written under it.
        const QString name = QString::fromUtf8(st.name);
        // Folders and other kinds of files are passed over without adding to the failures.
        if (name.endsWith(QLatin1Char('/')) || !isSongName(name))
            continue;
        const QString where = path + QStringLiteral(" / ") + name;
        // Refusing on the declared size alone saves inflating the entry; the read loop below
        // covers entries that declare too little or nothing.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(limits.maxSongFileBytes)) {
            qCWarning(lcLocalStore).noquote() << "[SongTransfer] Entry too large:" << where;
            ++contents.failed;
            continue;
        }
        // The declared size is not trusted: inflation stops at the limit and at the ratio.
        qint64 limit = limits.maxSongFileBytes;
        // With the default limits, 2000 stored bytes may inflate to 2000 * 1000 = 2000000 bytes,
        // while 5000 would allow 5000000, so the file limit of 4194304 holds instead. When the
        // stored size is unknown or zero, only the file limit applies.
        if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size > 0)
            limit = std::min<qint64>(limit, qint64(st.comp_size) * limits.maxInflateRatio);
        ZipFilePtr file(zip_fopen_index(za.get(), zip_uint64_t(i), 0));
        QByteArray entry;
        bool ok = bool(file);
        // A failed open skips the loop. The limit is checked after each chunk, so the buffer
        // exceeds it by at most 16384 bytes before the entry is given up.
        while (ok) {
            char chunk[16384];
            const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            entry.append(chunk, qsizetype(n));
            if (entry.size() > limit) {
                qCWarning(lcLocalStore).noquote() << "[SongTransfer] Entry inflates too far:" << where;
                ok = false;
            }
        }
        if (!ok) {
            ++contents.failed;
            continue;
        }
        if (std::optional<LocalSong> song = decodeSong(entry, where))
            contents.songs.append(*song);
        else
            ++contents.failed;
    }
    return contents;
}

LocalSongDraft draftOf(const LocalSong& song)
{
    // A new record: links, picture, reflow breaks, id and dates are the source library's own.
    return LocalSongDraft{.title = song.title,
                          .artist = song.artist,
                          .content = song.content,
                          .key = song.key,
                          .bpm = song.bpm,
                          .copyright = song.copyright,
                          .sequence = song.sequence,
                          .songwriters = song.songwriters,
                          .timeSignature = song.timeSignature};
}

// Called inside QtConcurrent::run(), which catches the exception and passes it on through the
// future.
void writeOrThrow(const QString& path, const QByteArray& bytes)
{
    QString reason;
    if (!AtomicFile::writeWhole(path, bytes, &reason))
        throw DocumentError::notWritten(QStringLiteral("Cannot write the exported songs"), reason, path);
}

// One import: the songs read from the chosen files, created one after the other.
struct ImportRun
{
    // A QPromise cannot be copied and must survive from one callback to the next, which is why the
    // run is held by a shared_ptr.
    QPromise<SongImportResult> promise;
    SongImportResult result;
    // Ids of the songs in the library when the import began.
    QSet<QString> knownIds;
    QList<LocalSong> pending;
    // Position of the next song to take; those before it were skipped or handed to createSong().
    qsizetype next = 0;
};

// Starts at most one creation and returns; the success or failure callback counts the outcome and
// calls this again. Songs with a known id are passed over in the loop, so a long run of them nests
// no calls. With A (known), B and C pending, the first call skips A and starts B, B's callback
// starts C, and C's callback finds nothing left and publishes the result.
void createNext(QObject* context, LocalSongsState& store, const std::shared_ptr<ImportRun>& run)
{
    while (run->next < run->pending.size()) {
        const LocalSong& song = run->pending.at(run->next++);
        if (run->knownIds.contains(song.id)) {
            ++run->result.skipped;
            continue;
        }
        whenDone(
            context, store.createSong(draftOf(song)),
            [context, &store, run](const LocalSong&) {
                ++run->result.imported;
                createNext(context, store, run);
            },
            [context, &store, run](const std::exception_ptr&) {
                ++run->result.failed;
                createNext(context, store, run);
            });
        return;
    }
    // Also reached straight away when the files held no songs. Without it, whoever waits on the
    // future would never get an answer.
    run->promise.addResult(run->result);
    run->promise.finish();
}

} // namespace

SongTransfer::SongTransfer(LocalSongsState& songs, SongImportLimits limits, QObject* parent)
    : QObject(parent), m_songs(songs), m_limits(limits)
{
}

QByteArray SongTransfer::songFileBytes(const LocalSong& song)
{
    return local_record::encode(song.toJson());
}

QByteArray SongTransfer::buildArchive(const QList<LocalSong>& songs)
{
    // libzip reads the entry buffers only at zip_close(): keep every one alive until then.
    QList<QByteArray> buffers;
    buffers.reserve(songs.size());
    zip_error_t error;
    zip_error_init(&error);
    // An empty source that grows as needed: the archive is written into it instead of to disk, and
    // the bytes are read back from it at the end.
    ZipSourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    ZipPtr za(buffer ? zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr);
    if (!za) {
        const QString message = zipErrorText(&error);
        zip_error_fini(&error);
        throw DocumentError(QStringLiteral("Cannot build the song archive: %1").arg(message));
    }
    zip_error_fini(&error);
    zip_source_keep(buffer.get()); // the archive owns one reference; ours keeps the bytes past zip_close()

    // The message is copied into the exception before unwinding discards the archive that owns the
    // error.
    const auto fail = [&](zip_error_t* why) {
        throw DocumentError(QStringLiteral("Cannot build the song archive: %1").arg(zipErrorText(why)));
    };
    for (const LocalSong& song : songs) {
        buffers.append(songFileBytes(song));
        const QByteArray& bytes = buffers.last();
        zip_source_t* src = zip_source_buffer(za.get(), bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!src)
            fail(zip_get_error(za.get()));
        const QByteArray name = song.filename().toUtf8();
        // A successful add hands src to the archive; after a failed one it is still ours and must
        // be freed before throwing.
        if (zip_file_add(za.get(), name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            fail(zip_get_error(za.get()));
        }
    }
    // The entries are read, compressed and written into the buffer source here. On failure the
    // archive stays open, and za discards it during unwinding.
    if (zip_close(za.get()) < 0)
        fail(zip_get_error(za.get()));
    za.release(); // closed: freed by zip_close()

    QByteArray out;
    // The finished ZIP now sits in the source, which has to be opened like a file before its bytes
    // can be copied out.
    if (zip_source_open(buffer.get()) < 0)
        fail(zip_source_error(buffer.get()));
    char chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_source_read(buffer.get(), chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer.get());
    // The loop ends with 0 at the end of the data and with a negative value on an error, so this
    // check keeps a partial archive from being returned as a whole one.
    if (n < 0)
        fail(zip_source_error(buffer.get()));
    return out;
}

QFuture<void> SongTransfer::exportSong(const LocalSong& song, const QString& path)
{
    // The song is encoded on the calling thread; the worker gets only the bytes and the path.
    return QtConcurrent::run([bytes = songFileBytes(song), path] { writeOrThrow(path, bytes); });
}

QFuture<int> SongTransfer::exportAll(const QString& path)
{
    // The list is copied on the calling thread, so the worker does not touch m_songs.
    return QtConcurrent::run([songs = m_songs.songs(), path] {
        writeOrThrow(path, buildArchive(songs));
        return int(songs.size());
    });
}

// Uses only its arguments, so it can run on a worker thread. The suffixes are compared with case:
// "SET.ZIP" matches neither branch and gives no songs and no failures.
SongTransfer::FileContents SongTransfer::readImportFile(const QString& path, const SongImportLimits& limits)
{
    FileContents contents;
    if (path.endsWith(QStringLiteral(".zip"))) {
        if (const std::optional<QByteArray> bytes = readCapped(path, limits.maxArchiveBytes))
            return readArchive(*bytes, path, limits);
        // Reached only when the archive's bytes could not be read; otherwise readArchive() has
        // already returned its own counts.
        contents.failed = 1;
    } else if (isSongName(path)) {
        const std::optional<QByteArray> bytes = readCapped(path, limits.maxSongFileBytes);
        std::optional<LocalSong> song = bytes ? decodeSong(*bytes, path) : std::nullopt;
        if (song)
            contents.songs.append(*song);
        else
            contents.failed = 1;
    }
    return contents;
}

QFuture<SongImportResult> SongTransfer::importFiles(const QStringList& paths)
{
    auto run = std::make_shared<ImportRun>();
    run->promise.start();
    for (const LocalSong& song : m_songs.songs())
        run->knownIds.insert(song.id);
    QFuture<SongImportResult> result = run->promise.future();

    auto reading = QtConcurrent::run([paths, limits = m_limits] {
        QList<FileContents> all;
        for (const QString& path : paths)
            all.append(readImportFile(path, limits));
        return all;
    });
    whenDone(
        this, reading,
        [this, run](const QList<FileContents>& all) {
            for (const FileContents& contents : all) {
                run->pending += contents.songs;
                run->result.failed += contents.failed;
            }
            // The read failures are already in the result, so createNext() only adds to them.
            createNext(this, m_songs, run);
        },
        [run](const std::exception_ptr&) {
            // An exception here loses the contents of all the files, yet it counts as a single
            // failure and the future still finishes with a result.
            run->result.failed += 1;
            run->promise.addResult(run->result);
            run->promise.finish();
        });
    return result;
}

TransferMessage SongTransfer::songExported(const LocalSong& song)
{
    return {QStringLiteral("Exported"), song.title + QStringLiteral(" saved successfully.")};
}

TransferMessage SongTransfer::allExported(int count)
{
    return {QStringLiteral("Exported"), QString::number(count) + QStringLiteral(" songs exported.")};
}

TransferMessage SongTransfer::exportFailed(const QString& reason)
{
    return {QStringLiteral("Export Failed"), reason};
}

TransferMessage SongTransfer::imported(const SongImportResult& result)
{
    QStringList details;
    // One new song is enough to report success: 3 imported, 2 skipped and 1 failed reads "3 songs
    // imported (2 skipped, 1 failed).", and a lone import reads "1 song imported."
    if (result.imported >= 1) {
        if (result.skipped >= 1)
            details.append(QString::number(result.skipped) + QStringLiteral(" skipped"));
        if (result.failed >= 1)
            details.append(QString::number(result.failed) + QStringLiteral(" failed"));
        QString text = QString::number(result.imported) + QStringLiteral(" song") +
                       (result.imported == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" imported");
        if (!details.isEmpty())
            text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
        return {QStringLiteral("Imported"), text + QLatin1Char('.')};
    }
    if (result.skipped >= 1)
        details.append(QString::number(result.skipped) + QStringLiteral(" already exist"));
    if (result.failed >= 1)
        details.append(QString::number(result.failed) + QStringLiteral(" failed"));
    QString text = QStringLiteral("No new songs to import");
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    // Nothing was imported, so any failure decides the title: 4 skipped alone gives "Nothing new"
    // with "No new songs to import (4 already exist).", and 1 failure beside them turns the title
    // into "Import Failed".
    return {result.failed >= 1 ? QStringLiteral("Import Failed") : QStringLiteral("Nothing new"),
            text + QLatin1Char('.')};
}

} // namespace orbek
