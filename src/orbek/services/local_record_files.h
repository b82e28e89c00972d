#pragma once

// The disk side of the four local library stores: one folder of record files (one JSON file per
// record), read, written and deleted on a private one-thread pool so that the UI thread never waits
// for the disk and the file steps of one store never overlap. RecordStore (local_record_store.h)
// keeps the list on the UI thread and applies each change once its file step has succeeded.

#include "common/atomic_file.h"
#include "common/log_categories.h"
#include "orbek/models/local_record.h"
#include "orbek/services/document_error.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace orbek::local_store {

// One state of a record file, so that two listings of the folder tell what changed.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    qint64 metadataChanged = 0;
    bool operator==(const FileStamp&) const = default;
};

struct FileChange
{
    QString kind; // "created", "modified" or "deleted"
    QString name;
};

template <typename Record> struct FolderContents
{
    QList<Record> records; // in file name order
    QStringList files;     // every record file of the folder, readable or not
};

template <typename Record> struct FolderCheck
{
    QList<FileChange> changes; // empty when the folder's record files are as last seen; records is then empty
    QList<Record> records;
    QStringList files;
};

template <typename Record> class RecordFiles
{
public:
    // kind names the record in messages ("song").
    RecordFiles(QString folder, QString kind)
        : m_folder(std::move(folder)), m_kind(std::move(kind)), m_disk(std::make_shared<Disk>())
    {
        m_pool.setMaxThreadCount(1);
    }
    ~RecordFiles() { m_pool.waitForDone(); }
    RecordFiles(const RecordFiles&) = delete;
    RecordFiles& operator=(const RecordFiles&) = delete;

    const QString& folder() const { return m_folder; }

    // Creates the folder (with its parents) and reads every record file in it. Fails with
    // DocumentError when the folder cannot be made; files that cannot be read are skipped and logged.
    QFuture<FolderContents<Record>> prepareAndLoad()
    {
        return QtConcurrent::run(&m_pool, [disk = m_disk, folder = m_folder, kind = m_kind] {
            if (!QDir().mkpath(folder))
                throw DocumentError(QStringLiteral("Could not create the folder"), folder);
            disk->dir = folder;
            const QFileInfoList files = recordFiles(folder);
            disk->snapshot = snapshotOf(files);
            return load(*disk, files, kind);
        });
    }

    // Writes the record's file whole; when the record was last read from or written to another file
    // (its name changed, or the file was named by hand), deletes that one afterwards. Nothing
    // happens on disk while the folder is not prepared.
    QFuture<void> write(const Record& record)
    {
        return QtConcurrent::run(&m_pool, [disk = m_disk, record, kind = m_kind] {
            if (disk->dir.isEmpty())
                return;
            const QString path = QDir(disk->dir).filePath(record.filename());
            QDir().mkpath(disk->dir); // the folder may have been removed since loading
            if (QString reason; !AtomicFile::writeWhole(path, local_record::encode(record.toJson()), &reason))
                throw DocumentError(QStringLiteral("Could not write the %1 file (%2)").arg(kind, reason), path);
            const QFileInfo written(path);
            disk->snapshot.insert(written.fileName(), stampOf(written));

            const QString oldPath = disk->paths.value(record.id);
            disk->paths.insert(record.id, path);
            if (oldPath.isEmpty() || oldPath == path || sameDirectoryEntry(oldPath, path))
                return;
            QFile old(oldPath);
            if (!old.exists() || old.remove()) {
                disk->snapshot.remove(QFileInfo(oldPath).fileName());
                return;
            }
            // The record is saved; the old copy stays behind and loses to the new one on the next load.
            qCWarning(lcLocalStore).noquote()
                << QStringLiteral("[LocalRecordFiles] Could not delete the old %1 file %2: %3")
                       .arg(kind, oldPath, old.errorString());
        });
    }

    // Deletes the record's file (the one it was read from, else the one its name gives) if it exists.
    QFuture<void> remove(const Record& record)
    {
        return QtConcurrent::run(&m_pool, [disk = m_disk, record, kind = m_kind] {
            if (disk->dir.isEmpty())
                return;
            const QString path = disk->paths.value(record.id, QDir(disk->dir).filePath(record.filename()));
            QFile file(path);
            if (file.exists() && !file.remove())
                throw DocumentError(QStringLiteral("Could not delete the %1 file (%2)").arg(kind, file.errorString()),
                                    path);
            disk->paths.remove(record.id);
            disk->snapshot.remove(QFileInfo(path).fileName());
        });
    }

    // Lists the folder and, when its record files differ from the last listing (added, removed or
    // changed by another program; the store's own writes are already accounted for), reads them all again.
    QFuture<FolderCheck<Record>> checkForChanges()
    {
        return QtConcurrent::run(&m_pool, [disk = m_disk, kind = m_kind] {
            FolderCheck<Record> check;
            if (disk->dir.isEmpty())
                return check;
            const QFileInfoList files = recordFiles(disk->dir);
            const QHash<QString, FileStamp> snapshot = snapshotOf(files);
            check.changes = changesBetween(disk->snapshot, snapshot);
            if (check.changes.isEmpty()) {
                for (const QFileInfo& info : files)
                    check.files.append(info.filePath());
                return check;
            }
            disk->snapshot = snapshot;
            FolderContents<Record> contents = load(*disk, files, kind);
            check.records = std::move(contents.records);
            check.files = std::move(contents.files);
            return check;
        });
    }

private:
    struct Disk
    {
        QString dir;                        // empty until the folder is prepared: nothing reaches the disk
        QHash<QString, QString> paths;      // record id -> the file it was read from or last written to
        QHash<QString, FileStamp> snapshot; // file name -> stamp, of the record files as last seen
    };

    // Direct entries whose name ends with the record extension, compared case-sensitively, so a
    // backup ("x.zpsong.bak") or "x.ZPSONG" is not a record file. Hidden names count: they are
    // records too.
    static QFileInfoList recordFiles(const QString& dir)
    {
        QFileInfoList out;
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            if (info.fileName().endsWith(Record::extension, Qt::CaseSensitive))
                out.append(info);
        }
        return out;
    }

    // True when both names lead to one entry: on a case-insensitive file system "holy_<id>.zpsong"
    // is "Holy_<id>.zpsong", and deleting the old name would delete the file just written.
    static bool sameDirectoryEntry(const QString& a, const QString& b)
    {
#ifdef Q_OS_UNIX
        struct stat sa;
        struct stat sb;
        if (::lstat(QFile::encodeName(a).constData(), &sa) != 0 || ::lstat(QFile::encodeName(b).constData(), &sb) != 0)
            return false;
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
        return a.compare(b, Qt::CaseInsensitive) == 0;
#endif
    }

    static FileStamp stampOf(const QFileInfo& info)
    {
        return {info.size(), info.lastModified().toMSecsSinceEpoch(), info.metadataChangeTime().toMSecsSinceEpoch()};
    }

    static QHash<QString, FileStamp> snapshotOf(const QFileInfoList& files)
    {
        QHash<QString, FileStamp> snapshot;
        for (const QFileInfo& info : files)
            snapshot.insert(info.fileName(), stampOf(info));
        return snapshot;
    }

    static QList<FileChange> changesBetween(const QHash<QString, FileStamp>& before,
                                            const QHash<QString, FileStamp>& after)
    {
        QList<FileChange> changes;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const auto old = before.constFind(it.key());
            if (old == before.cend())
                changes.append({QStringLiteral("created"), it.key()});
            else if (!(*old == it.value()))
                changes.append({QStringLiteral("modified"), it.key()});
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key()))
                changes.append({QStringLiteral("deleted"), it.key()});
        }
        return changes;
    }

    static Record readRecord(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw DocumentError(file.errorString());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw DocumentError(file.errorString());
        return Record::fromJson(local_record::decode(bytes));
    }

    // Reads the files and rebuilds the id -> file index. Two files with the same id (a copy made by
    // hand, or an old file whose deletion failed) would list one record twice: the one whose file
    // name is the record's own wins, else the first by name; the other is left alone on disk.
    static FolderContents<Record> load(Disk& disk, const QFileInfoList& files, const QString& kind)
    {
        FolderContents<Record> contents;
        QHash<QString, QString> paths;
        QHash<QString, qsizetype> indexById;
        for (const QFileInfo& info : files) {
            const QString path = info.filePath();
            contents.files.append(path);
            Record record;
            try {
                record = readRecord(path);
            } catch (const std::exception& e) {
                qCWarning(lcLocalStore).noquote() << QStringLiteral("[LocalRecordFiles] Error reading %1 file %2: %3")
                                                         .arg(kind, path, QString::fromUtf8(e.what()));
                continue;
            }
            const auto seen = indexById.constFind(record.id);
            if (seen == indexById.cend()) {
                indexById.insert(record.id, contents.records.size());
                paths.insert(record.id, path);
                contents.records.append(std::move(record));
                continue;
            }
            const QString keptPath = paths.value(record.id);
            const bool takeNew = info.fileName() == record.filename() &&
                                 QFileInfo(keptPath).fileName() != contents.records.at(*seen).filename();
            qCWarning(lcLocalStore).noquote()
                << QStringLiteral("[LocalRecordFiles] Ignoring %1 file %2: it holds the same id as %3")
                       .arg(kind, takeNew ? keptPath : path, takeNew ? path : keptPath);
            if (takeNew) {
                contents.records[*seen] = std::move(record);
                paths.insert(contents.records.at(*seen).id, path);
            }
        }
        disk.paths = std::move(paths);
        return contents;
    }

    QString m_folder;
    QString m_kind;
    std::shared_ptr<Disk> m_disk; // touched by pool tasks only, one at a time
    QThreadPool m_pool;           // last: destroyed first, after waiting for running file steps
};

} // namespace orbek::local_store
