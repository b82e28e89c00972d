/*
 * Deletes picture files that a document has stopped using, provided no other document in its
 * folder refers to them. cleanup collects the paths still in use from the live session and queues
 * the work; deleteUnused then runs on a worker with those copies and does not touch the session.
 * It narrows the candidates step by step: first by the document's own use and the two picture
 * folders, then by each neighbouring document in turn. Files are removed after every neighbour has
 * been read, so a read failure leaves all of them in place.
 */
#include "orbek/services/presentation/orphan_images.h"

#include "common/log_categories.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/keynote_tree_ops.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/zp_file_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace orbek {

namespace {

// The path with links resolved, or its cleaned absolute form when it does not exist.
QString canonicalOrAbsolute(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The first argument must already be canonical. The added slash keeps "/a/images2/x.png" from
// matching the folder "/a/images"; files in deeper subfolders do match. A folder that does not
// exist has an empty canonical path and contains nothing.
bool liesIn(const QString& canonicalPath, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Every string of a JSON value whose file name is one of the names, as a canonical path.
void collectReferences(const Json& value, const QSet<QString>& names, const QString& folder, QSet<QString>& out)
{
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        // Comparing bare file names first limits the path resolution below, which reads the file
        // system, to strings that can matter.
        if (text.isEmpty() || !names.contains(QFileInfo(text).fileName()))
            return;
        // A relative reference is read from the referring document's folder.
        out.insert(canonicalOrAbsolute(QDir::isAbsolutePath(text) ? text : QDir(folder).filePath(text)));
    } else if (value.is_array() || value.is_object()) {
        // For an object this walks the values, so keys are not treated as references.
        for (const Json& child : value)
            collectReferences(child, names, folder, out);
    }
}

} // namespace

void OrphanImages::cleanup(PresentationSession& session, const QSet<QString>& candidates)
{
    const std::optional<QString> path = session.filePath();
    if (!path || candidates.isEmpty() || session.isReadOnly())
        return;
    // Taken before queuing, because the tree belongs to the session and may change while the job
    // waits. The deleted item must already be out of it, or its pictures would still count as
    // used.
    const QSet<QString> inUse =
        keynote_tree::allImagePaths(session.folders(), session.metadata().preRollSlides, session.theme().artboardTheme);
    const QString documentPath = *path;
    // After the saves already queued: they may still embed one of these files.
    DocumentQueue::forKey(QFileInfo(documentPath).absoluteFilePath())->enqueue([documentPath, candidates, inUse] {
        return runOnWorker<QStringList>(
            [documentPath, candidates, inUse] { return deleteUnused(documentPath, candidates, inUse); },
            [](const QStringList&) {},
            [](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote()
                    << "[OrphanImages] Error deleting orphaned image: " + failure.detail;
            });
    });
}

QStringList OrphanImages::deleteUnused(const QString& documentPath, const QSet<QString>& candidates,
                                       const QSet<QString>& inUse)
{
    const QFileInfo document(documentPath);
    const QDir folder = document.absoluteDir();
    const QString ownCopies = folder.filePath(QStringLiteral("images"));
    const QString extracted = folder.filePath(QStringLiteral(".zp_temp"));

    // Both sides are compared in canonical form, so a path through a link and the direct path
    // count as the same file.
    QSet<QString> used;
    for (const QString& path : inUse)
        used.insert(canonicalOrAbsolute(path));

    // Candidates that exist, lie in this document's folders and that it does not use itself.
    QHash<QString, QString> pending; // canonical path -> file name
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        const QString canonical = info.canonicalFilePath();
        // A candidate that no longer exists has an empty canonical path and drops out here, as do
        // directories.
        if (canonical.isEmpty() || !info.isFile() || used.contains(canonical))
            continue;
        // A picture used from elsewhere on the disk is left alone. Keying by canonical path merges
        // two spellings of one file into a single entry.
        if (liesIn(canonical, ownCopies) || liesIn(canonical, extracted))
            pending.insert(canonical, QFileInfo(canonical).fileName());
    }
    if (pending.isEmpty())
        return {};

    // Other documents of the folder share these folders: whatever they refer to stays.
    const QSet<QString> names(pending.cbegin(), pending.cend());
    // The document itself is skipped in the loop because inUse speaks for it: its file on disk may
    // still name the deleted item's pictures.
    const QString ownCanonical = canonicalOrAbsolute(document.absoluteFilePath());
    for (const QFileInfo& other : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!ZpFileService::isZephaneFile(other.fileName()) ||
            canonicalOrAbsolute(other.absoluteFilePath()) == ownCanonical)
            continue;
        std::optional<ZpFileData> read;
        try {
            read = ZpFileService::readSync(other.absoluteFilePath());
        } catch (const std::exception& error) {
            qCWarning(lcPresentation).noquote()
                << "[OrphanImages] Error deleting orphaned image: cannot tell what " + other.fileName() +
                       " uses, so nothing is deleted: " + QString::fromUtf8(error.what());
            // Files that earlier neighbours did not claim are kept as well, since removal has not
            // begun yet.
            return {};
        }
        const ZpFileData& data = *read;
        QSet<QString> referenced;
        collectReferences(data.payload, names, folder.absolutePath(), referenced);
        if (data.config)
            collectReferences(*data.config, names, folder.absolutePath(), referenced);
        // Its embedded files are extracted under the same flat names into the shared .zp_temp.
        QSet<QString> embedded;
        // An entry "media/clip.mp4" is looked for as "media_clip.mp4".
        for (const EntryMap* entries : {&data.images, &data.media}) {
            for (const QString& name : entries->names())
                embedded.insert(QString(name).replace(QLatin1Char('/'), QLatin1Char('_')));
        }
        for (auto it = pending.begin(); it != pending.end();) {
            // A match by embedded name counts just for files in .zp_temp; a file of the same name
            // in "images" needs a direct reference to be kept.
            const bool usedThere =
                referenced.contains(it.key()) || (liesIn(it.key(), extracted) && embedded.contains(it.value()));
            // erase returns the next entry, so the loop advances exactly once on either branch.
            it = usedThere ? pending.erase(it) : std::next(it);
        }
        // With no candidate left, the remaining documents need not be read.
        if (pending.isEmpty())
            return {};
    }

    QStringList deleted;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QFile file(it.key());
        if (!file.exists())
            continue;
        // A file that cannot be removed is logged and left out of the result, and the loop goes on
        // with the others.
        if (file.remove()) {
            qCDebug(lcPresentation).noquote() << "[OrphanImages] Deleted orphaned image: " + it.key();
            deleted.append(it.key());
        } else {
            qCWarning(lcPresentation).noquote()
                << "[OrphanImages] Error deleting orphaned image: " + file.errorString() + " (" + it.key() + ")";
        }
    }
    return deleted;
}

} // namespace orbek
