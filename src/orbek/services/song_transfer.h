#pragma once

#include "orbek/models/local_song.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

class LocalSongsState;

// What one import did. Songs that are already in the library are skipped; files, archives and
// entries that could not be read (or songs that could not be written) failed.
struct SongImportResult
{
    int imported = 0;
    int skipped = 0;
    int failed = 0;

    bool operator==(const SongImportResult&) const = default;
};

// Bounds on what an import reads, so a hostile or broken file cannot exhaust memory.
struct SongImportLimits
{
    qint64 maxSongFileBytes = 4 * 1024 * 1024; // a .zpsong file or archive entry
    qint64 maxArchiveBytes = 128 * 1024 * 1024;
    qint64 maxArchiveEntries = 20000;
    qint64 maxInflateRatio = 1000; // inflated bytes per stored byte of an entry
};

// A toast's two texts.
struct TransferMessage
{
    QString title;
    QString text;

    bool operator==(const TransferMessage&) const = default;
};

// Moves local songs to and from files: one song as a .zpsong file (the record as the library keeps
// it), all songs as a ZIP archive of such files, and imports of any number of both as new songs.
// Files are read and written on worker threads; archive entry names are only looked at, never used
// as paths. Every file is written whole (a temporary file renamed over the target).
class SongTransfer : public QObject
{
    Q_OBJECT
public:
    explicit SongTransfer(LocalSongsState& songs, SongImportLimits limits = {}, QObject* parent = nullptr);

    // Fail with DocumentError when the file cannot be written; the file there is then unchanged.
    QFuture<void> exportSong(const LocalSong& song, const QString& path);
    // Writes every song of the library; the result is how many.
    QFuture<int> exportAll(const QString& path);
    // Paths ending in ".zpsong" are songs, in ".zip" archives of songs; other paths are passed over.
    // Never fails: what could not be read counts as failed.
    QFuture<SongImportResult> importFiles(const QStringList& paths);

    static QByteArray songFileBytes(const LocalSong& song);
    // Throws DocumentError when libzip fails.
    static QByteArray buildArchive(const QList<LocalSong>& songs);

    static inline const QString archiveName = QStringLiteral("my_songs.zip");

    static TransferMessage songExported(const LocalSong& song);
    static TransferMessage allExported(int count);
    static TransferMessage exportFailed(const QString& reason);
    static TransferMessage imported(const SongImportResult& result);

    // What an import found in one chosen file: the songs it holds (none for a failed read) and how
    // many of its parts failed.
    struct FileContents
    {
        QList<LocalSong> songs;
        int failed = 0;
    };
    static FileContents readImportFile(const QString& path, const SongImportLimits& limits);

private:
    LocalSongsState& m_songs;
    SongImportLimits m_limits;
};

} // namespace orbek
