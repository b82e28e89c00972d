/*
 * Turns a dropped notes document or cloud note into keynote folders appended to the session's
 * tree. importDropped picks the route by prefix: a file is read on a worker behind the document
 * queue, while a cloud note is looked up among the programs the cloud state holds and handled
 * within the call. Both routes name their folders in foldersToAdd and meet in addFolders, which
 * makes ids unique, changes the tree, saves and emits imported. Errors on either route are logged
 * and turned into importFailed; a source without keynotes ends with neither signal.
 */
#include "orbek/services/presentation/notes_import.h"

#include "common/log_categories.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/document_error.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/keynote_document_io.h"
#include "orbek/services/presentation/keynote_tree_ops.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/zp_file_service.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

namespace orbek {

namespace {

const QString kCloudNotePrefix = QStringLiteral("cloudnote:");

// Missing, null and an empty array all mean there is nothing to import. A value of another type,
// even an empty object, passes and is left to KeynotesJson::read.
bool isEmptyKeynotes(const Json* keynotes)
{
    return !keynotes || keynotes->is_null() || (keynotes->is_array() && keynotes->empty());
}

// The string references of a slide that may name an embedded entry.
template <typename Visit> void forEachSlideReference(std::vector<KeynoteFolder>& folders, Visit&& visit)
{
    for (KeynoteFolder& folder : folders) {
        for (KeynoteItem& item : folder.items) {
            for (SlideData& slide : item.slides) {
                for (Json& element : slide.elements) {
                    if (element.is_object())
                        visit(element, "imagePath");
                }
                if (slide.extras.is_object())
                    visit(slide.extras, "backgroundPath");
            }
        }
    }
}

} // namespace

NotesImportController::NotesImportController(PresentationSession& session) : QObject(&session), m_session(session) {}

// Cuts at the last dot, then drops at most one inner suffix: "Sunday.zp_notes.zip" becomes
// "Sunday.zp_notes" and then "Sunday", while "a.b.zpn" becomes "a.b". A name without a dot is kept
// whole unless it ends in one of the suffixes.
QString NotesImportController::notesBaseName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? name : name.left(dot);
    for (const QLatin1String suffix : {QLatin1String(".zp_notes"), QLatin1String(".zpn")}) {
        if (base.endsWith(suffix)) {
            base.chop(suffix.size());
            break;
        }
    }
    return base;
}

std::vector<KeynoteFolder> NotesImportController::foldersToAdd(const Json& keynotes, KeynoteSource source,
                                                               const QString& base)
{
    std::vector<KeynoteFolder> folders = KeynotesJson::read(keynotes, source).folders;
    // A lone folder loses its own name to the source's. With several, "Sunday" holding A and B
    // gives "Sunday / A" and "Sunday / B". An empty list takes the else branch and stays empty.
    if (folders.size() == 1) {
        folders.front().name = base;
    } else {
        for (KeynoteFolder& folder : folders)
            folder.name = base + QStringLiteral(" / ") + folder.name;
    }
    return folders;
}

void NotesImportController::extractPictures(std::vector<KeynoteFolder>& folders, const ZpFileData& source,
                                            const QString& folder)
{
    // An entry used by several slides is extracted once, and every reference to it gets the same
    // file path.
    QHash<QString, QString> extracted; // archive name -> file
    forEachSlideReference(folders, [&](Json& holder, const char* key) {
        const auto it = holder.find(key);
        if (it == holder.end() || !it->is_string())
            return;
        const QString name = QString::fromStdString(it->get<std::string>());
        // Images are searched before media, so a name present in both resolves to the image.
        const QByteArray* bytes = source.images.find(name);
        if (!bytes)
            bytes = source.media.find(name);
        // A string that names no embedded entry, such as a path to a file on disk, keeps its
        // value.
        if (!bytes)
            return;
        if (!extracted.contains(name))
            extracted.insert(name, ZpFileService::extractImageToTemp(name, *bytes, folder));
        *it = extracted.value(name).toStdString();
    });
}

void NotesImportController::importDropped(const QString& payload)
{
    if (payload.startsWith(kCloudNotePrefix))
        importCloudNote(payload);
    else
        importNotesFile(payload);
}

void NotesImportController::importNotesFile(const QString& path)
{
    const QString source = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(source).isFile() || m_session.isReadOnly())
        return;
    const std::optional<QString> own = m_session.filePath();
    // A document dropped onto its own tab is ignored, so its folders are not doubled.
    if (own && QFileInfo(*own).absoluteFilePath() == source)
        return;
    // The dropped document's pictures are copied beside this document, where its saves embed them.
    const QString pictureFolder = own ? keynote_document_io::extractionFolder(*own) : QString();
    const QString base = notesBaseName(source);
    // The controller may be destroyed while the worker runs; the guarded pointer then turns null
    // and the result is dropped. The worker step uses copied values and static methods, so it does
    // not touch the controller or its session.
    QPointer<NotesImportController> self(this);
    // Behind any save of the dropped document that is still running in another tab.
    DocumentQueue::forKey(source)->enqueue([self, source, pictureFolder, base] {
        return runOnWorker<std::vector<KeynoteFolder>>(
            [source, pictureFolder, base] {
                const ZpFileData data = ZpFileService::readSync(source);
                const Json* keynotes = json::find(data.payload, "keynotes");
                // The empty list reaches addFolders, which returns at once: no change, no save, no
                // signal.
                if (isEmptyKeynotes(keynotes))
                    return std::vector<KeynoteFolder>{};
                std::vector<KeynoteFolder> folders = foldersToAdd(*keynotes, KeynoteSource::notesImport, base);
                // The picture folder is empty when this document has no file yet; there is then no
                // place beside it to extract to, and the step is passed over.
                if (!folders.empty() && !pictureFolder.isEmpty())
                    extractPictures(folders, data, pictureFolder);
                return folders;
            },
            [self](std::vector<KeynoteFolder> folders) {
                if (self)
                    self->addFolders(std::move(folders));
            },
            [self](const WorkerFailure& failure) {
                qCWarning(lcImport).noquote() << "[NotesImport] Error importing notes file: " + failure.detail;
                if (self)
                    emit self->importFailed(
                        QStringLiteral("The notes could not be imported: ") +
                        failure.message(QStringLiteral("This file is damaged and can't be opened.")));
            });
    });
}

void NotesImportController::importCloudNote(const QString& dragText)
{
    const QStringList parts = dragText.split(QLatin1Char(':'));
    if (parts.size() < 3 || m_session.isReadOnly())
        return;
    const QString programId = parts.at(1);
    // Joins the rest again, because the name may hold the separator: "cloudnote:42:Psalm 23:1"
    // splits into four parts and gives program "42" and note "Psalm 23:1".
    const QString noteName = parts.mid(2).join(QLatin1Char(':'));
    try {
        const CloudState* cloud = m_session.environment().cloud;
        const Program* program = nullptr;
        if (cloud) {
            for (const Program& candidate : cloud->programs()) {
                if (candidate.id == programId) {
                    program = &candidate;
                    break;
                }
            }
        }
        // Thrown to the catch below, so a missing program is reported in the same way as slides
        // that fail to read.
        if (!program)
            throw DocumentError(QStringLiteral("Cloud program not found"), {},
                                QStringLiteral("The note is not among the loaded cloud services."));
        if (!program->keynotes || isEmptyKeynotes(&*program->keynotes))
            return;
        addFolders(foldersToAdd(*program->keynotes, KeynoteSource::cloudNoteImport, noteName));
    } catch (const std::exception& error) {
        qCWarning(lcImport).noquote() << "[NotesImport] Error importing cloud note: " + QString::fromUtf8(error.what());
        emit importFailed(QStringLiteral("The cloud note could not be imported: ") +
                          userMessageOf(error, QStringLiteral("Its slides are damaged.")));
    }
}

void NotesImportController::addFolders(std::vector<KeynoteFolder> folders)
{
    // Checked again although importNotesFile did so before: the session may have been disposed or
    // become read-only while the worker was reading.
    if (folders.empty() || m_session.isDisposed() || m_session.isReadOnly())
        return;
    auto& tree = m_session.folders();
    // Ids stay unique in the tree even when the dropped document repeats one.
    QSet<QString> taken;
    for (const KeynoteFolder& folder : tree) {
        // The prefix keeps folder ids apart from item ids in the one set, so a folder and an item
        // may share an id without either being renamed.
        taken.insert(QStringLiteral("folder:") + folder.id);
        for (const KeynoteItem& item : folder.items)
            taken.insert(item.id);
    }
    for (KeynoteFolder& folder : folders) {
        const QString folderBase = folder.id;
        // Each try starts from the original id, so with "song" and "song_2" taken the next one is
        // "song_3", not "song_2_3".
        for (int n = 2; taken.contains(QStringLiteral("folder:") + folder.id); ++n)
            folder.id = folderBase + QLatin1Char('_') + QString::number(n);
        taken.insert(QStringLiteral("folder:") + folder.id);
        for (KeynoteItem& item : folder.items) {
            const QString itemBase = item.id;
            for (int n = 2; taken.contains(item.id); ++n)
                item.id = itemBase + QLatin1Char('_') + QString::number(n);
            // Added at once, so a second item with the same id later in the same import is renamed
            // too.
            taken.insert(item.id);
        }
    }
    const int count = int(folders.size());
    for (KeynoteFolder& folder : folders)
        tree.push_back(std::move(folder));
    // Comes after the whole list is appended, so listeners and the save that follows see the
    // finished tree.
    m_session.notifyChanged();
    m_session.saveLocalKeynotes();
    emit imported(count);
}

} // namespace orbek
