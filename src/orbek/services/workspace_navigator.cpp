/*
 * Opens, creates, renames, moves, deletes and exports documents and folders, and keeps the tabs
 * and the selection held by UiState in step with their paths. File work ends in futures: whenDone
 * runs the follow-up, and a failure goes through report(), which logs it and emits failed. A tab
 * is matched to an entry by its data path, equal to the entry's path or inside it. The order
 * differs by action: rename moves the tabs first and rolls back on error, move waits for the
 * storage, and remove waits for saves before it deletes.
 */
#include "orbek/services/workspace_navigator.h"

#include "common/atomic_file.h"
#include "common/log_categories.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_storage_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace orbek {

using cloud_state_detail::Pending;

namespace {

// The name a tab shows for a document file: without its document extension.
QString titleFor(const QString& fileName)
{
    // Only the name is filled in, so the title depends on the name alone and the file need not
    // exist yet. A name of neither kind comes back whole, extension included.
    FileSystemNode node;
    node.name = fileName;
    return node.isServiceFile() || node.isNotesFile() ? node.displayName() : fileName;
}

// Calls then once none of the keys is saving: at once, or after the change that ends the last save.
void whenNotSaving(UiState& ui, QObject* context, const QStringList& keys, const std::function<void()>& then)
{
    // The keys are copied because this check outlives the call when it has to wait. With no keys
    // it answers false, so then runs at once.
    auto anySaving = [&ui, keys] {
        for (const QString& key : keys) {
            if (ui.isTabSaving(key))
                return true;
        }
        return false;
    };
    if (!anySaving()) {
        then();
        return;
    }
    // The slot needs its own connection to end it, but connect() returns that only after the slot
    // is built; the shared holder is captured first and filled afterwards. If context is destroyed
    // while waiting, then is not called.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&ui, &UiState::changed, context, [anySaving, then, connection] {
        if (anySaving())
            return;
        // Disconnect first: then() may change UiState itself, and another changed signal would run
        // it a second time.
        QObject::disconnect(*connection);
        then();
    });
}

} // namespace

bool isSameOrInside(const QString& path, const QString& folder)
{
    // The added slash keeps siblings apart: "/docs/Songs" starts with "/docs/Song" but is not
    // inside it.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

WorkspaceNavigator::WorkspaceNavigator(LocalStorageState& storage, UiState& ui, QObject* parent)
    : QObject(parent), m_storage(storage), m_ui(ui)
{
}

// Works out a rename without touching files or tabs. An empty result means there is nothing to do:
// the typed name is blank or equals the present one.
std::optional<WorkspaceNavigator::RenamePlan> WorkspaceNavigator::planRename(const QString& path, bool isDirectory,
                                                                             const QString& typed)
{
    QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    const QString oldName = info.fileName();
    if (!isDirectory) {
        // The title shown to the user has no extension, so a typed one may lack it too: a service
        // typed as "Easter" becomes "Easter.zps". Folders take the typed name as it is.
        if (ZpFileService::isServiceFile(oldName) && !ZpFileService::isServiceFile(name))
            name += QStringLiteral(".zps");
        else if (ZpFileService::isNotesFile(oldName) && !ZpFileService::isNotesFile(name))
            name += QStringLiteral(".zpn");
    }
    // Compared after the extension is added, so typing the old name without its extension also
    // counts as no change.
    if (name == oldName)
        return std::nullopt;
    return RenamePlan{name, info.path() + QLatin1Char('/') + name, isDirectory ? name : titleFor(name)};
}

QString WorkspaceNavigator::newFolderName(const QString& parentFolder)
{
    const QDir parent(parentFolder);
    const QString base = QStringLiteral("New Folder");
    if (!QFileInfo(parent.filePath(base)).isDir())
        return base;
    // The first free number wins: with "New Folder" and "New Folder (1)" present, the result is
    // "New Folder (2)".
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!QFileInfo(parent.filePath(name)).isDir())
            return name;
    }
}

QString WorkspaceNavigator::exportTarget(const QString& entryPath, const QString& chosenPath)
{
    const QString own = QFileInfo(entryPath).suffix();
    // Case is ignored, so "copy.ZPS" stays as chosen for a .zps entry. A dot inside the name is
    // not mistaken for the right extension: "Part 2.1" becomes "Part 2.1.zps".
    if (QFileInfo(chosenPath).suffix().compare(own, Qt::CaseInsensitive) == 0)
        return chosenPath;
    return chosenPath + QLatin1Char('.') + own;
}

// --- tabs ------------------------------------------------------------------------------------

void WorkspaceNavigator::openNode(const FileSystemNode& node)
{
    if (node.isServiceFile()) {
        m_ui.selectService(node.path, node.displayName());
        m_ui.addTab({TabData::presentId(node.path), node.displayName(), TabType::presentation, node.path});
    } else if (node.isNotesFile()) {
        m_ui.selectService(node.path, node.displayName());
        m_ui.addTab({TabData::notesId(node.path), node.displayName(), TabType::notesPresentation, node.path});
    } else {
        // Any other kind of node opens no tab; it only drops the current selection.
        m_ui.clearServiceSelection();
    }
}

void WorkspaceNavigator::openService(const QString& path)
{
    // Cuts only the last extension: "Part.1.zps" gives "Part.1".
    const QString name = QFileInfo(path).completeBaseName();
    m_ui.selectService(path, name);
    m_ui.addTab({TabData::presentId(path), name, TabType::presentation, path});
}

void WorkspaceNavigator::openInEditor(const FileSystemNode& node)
{
    // Unlike openNode, this leaves the selected service as it is.
    m_ui.addTab({TabData::editId(node.path), "Edit: " + node.displayName(), TabType::programEditor, node.path});
}

void WorkspaceNavigator::openSongsLibrary()
{
    m_ui.addTab(TabData::createSongTab());
}

void WorkspaceNavigator::repointTabs(const QString& oldPath, const QString& newPath, const QString& newTitle)
{
    // Documents inside a folder keep their names; only the folder part of their paths changes.
    const QString prefix = oldPath + QLatin1Char('/');
    // Gathered before the first update, so the loop does not walk the tabs while they are being
    // changed.
    QList<QPair<QString, QString>> nested; // tab path -> its title
    for (const TabData& tab : m_ui.tabs()) {
        if (tab.dataPath && tab.dataPath->startsWith(prefix))
            nested.append({*tab.dataPath, tab.title});
    }
    m_ui.updateTabByDataPath(oldPath, newPath, newTitle);
    // Swaps the folder part and keeps the rest: with "/d/A" moved to "/d/B", "/d/A/x.zps" keeps
    // "/x.zps" and becomes "/d/B/x.zps".
    for (const auto& [path, title] : nested)
        m_ui.updateTabByDataPath(path, newPath + path.mid(oldPath.size()), title);

    const auto& selected = m_ui.selectedServicePath();
    if (selected && isSameOrInside(*selected, oldPath)) {
        // When the selected document is itself the moved entry, mid() yields nothing and this is
        // just newPath; it then takes newTitle, while a document inside a moved folder keeps its
        // name.
        const QString moved = newPath + selected->mid(oldPath.size());
        m_ui.selectService(moved, *selected == oldPath ? newTitle : m_ui.selectedServiceName().value_or(QString()));
    }
}

QStringList WorkspaceNavigator::tabKeysUnder(const QString& path) const
{
    QStringList keys;
    for (const TabData& tab : m_ui.tabs()) {
        // Tabs without a data path belong to no entry and are never matched.
        if (tab.dataPath && isSameOrInside(*tab.dataPath, path))
            keys.append(tab.id);
    }
    return keys;
}

void WorkspaceNavigator::report(const QString& title, const QString& log, const QString& message)
{
    qCWarning(lcFiles).noquote() << "[WorkspaceNavigator] " + log + message;
    emit failed(title, message);
}

void WorkspaceNavigator::report(const QString& title, const QString& log, const std::exception_ptr& error)
{
    // The log gets the description of the error, while the signal carries the text meant for the
    // user.
    qCWarning(lcFiles).noquote() << "[WorkspaceNavigator] " + log + describe(error);
    emit failed(title, userMessageOf(error, QStringLiteral("Something went wrong; the details are in the log.")));
}

// --- files -----------------------------------------------------------------------------------

QFuture<std::optional<QString>> WorkspaceNavigator::createDocument(bool notes)
{
    Pending<std::optional<QString>> done;
    const auto& root = m_storage.rootPath();
    // Without a root folder, or while another document is being created, the caller gets an empty
    // result at once and nothing is reported.
    if (!root || m_isCreating) {
        done.finish(std::nullopt);
        return done.future();
    }
    m_isCreating = true;
    QFuture<QString> creating = notes ? m_storage.createNotes(*root) : m_storage.createService(*root);
    whenDone(
        this, creating,
        [this, done](const QString& path) {
            // Cleared before the future is finished, so that whoever reacts to the result can
            // create another document.
            m_isCreating = false;
            done.finish(std::optional<QString>(path));
        },
        [this, done, notes](std::exception_ptr error) {
            m_isCreating = false;
            report(notes ? QStringLiteral("Could not create notes") : QStringLiteral("Could not create service"),
                   QStringLiteral("Error creating document: "), error);
            // A failure also ends in an empty result, not a failed future; the reason travels only
            // through report().
            done.finish(std::nullopt);
        });
    return done.future();
}

QString WorkspaceNavigator::createFolder(const QString& parentFolder)
{
    const QString name = newFolderName(parentFolder);
    whenDone(
        this, m_storage.createFolder(parentFolder, name), [] {},
        [this](std::exception_ptr error) {
            report(QStringLiteral("Could not create folder"), QStringLiteral("Error creating folder: "), error);
        });
    // Returned without waiting for the storage, so the path is the intended one and no proof that
    // the folder exists. A failure arrives later through failed.
    return QDir(parentFolder).filePath(name);
}

bool WorkspaceNavigator::rename(const QString& path, bool isDirectory, const QString& typed)
{
    const auto plan = planRename(path, isDirectory, typed);
    if (!plan)
        return false;
    // Refused before any tab moves: a name that cannot be a file name, or one that is taken.
    QString refusal = LocalStorageState::invalidNameReason(plan->newName);
    if (refusal.isEmpty() && QFileInfo::exists(plan->newPath))
        refusal = QStringLiteral("An entry named \"%1\" already exists").arg(plan->newName);
    if (!refusal.isEmpty()) {
        report(QStringLiteral("Rename failed"), QStringLiteral("Error renaming: "), refusal);
        return false;
    }

    const QString oldTitle = titleFor(QFileInfo(path).fileName());
    // The tabs move before the storage call, so true means the rename was started, not that it
    // succeeded.
    repointTabs(path, plan->newPath, plan->newTitle);
    whenDone(
        this, m_storage.renameEntity(path, plan->newName), [] {},
        [this, path, oldTitle, newPath = plan->newPath](std::exception_ptr error) {
            // The same repointing with the paths swapped, which brings back nested tabs and the
            // selection as well.
            repointTabs(newPath, path, oldTitle);
            report(QStringLiteral("Rename failed"), QStringLiteral("Error renaming: "), error);
        });
    return true;
}

void WorkspaceNavigator::move(const QString& path, const QString& targetFolder)
{
    whenDone(
        this, m_storage.moveEntity(path, targetFolder),
        [this, path](const std::optional<QString>& newPath) {
            // The final path is known only from the storage's answer, so the tabs follow
            // afterwards, and no rollback is needed. Without a new path they stay put.
            if (newPath)
                repointTabs(path, *newPath, QFileInfo(*newPath).completeBaseName());
        },
        [this](std::exception_ptr error) {
            report(QStringLiteral("Move failed"), QStringLiteral("Error moving: "), error);
        });
}

void WorkspaceNavigator::remove(const QString& path)
{
    // A deletion can wait a long time for saves; a repeated request for the same path meanwhile is
    // ignored.
    if (m_pendingDeletions.contains(path))
        return;
    m_pendingDeletions.insert(path);
    const QStringList keys = tabKeysUnder(path);
    whenNotSaving(m_ui, this, keys, [this, path, keys] {
        QStringList closed = keys;
        // Looked up again because tabs may have been opened or closed during the wait. Newly found
        // keys join the first ones, so the second wait covers both.
        for (const QString& key : tabKeysUnder(path)) {
            if (!closed.contains(key))
                closed.append(key);
            m_ui.closeTab(key);
        }
        const auto& selected = m_ui.selectedServicePath();
        if (selected && isSameOrInside(*selected, path))
            m_ui.clearServiceSelection();
        // A closed screen may flush its document as it goes: give it the turn to start, and wait
        // for that save too, before the files go.
        QTimer::singleShot(0, this, [this, path, closed] {
            whenNotSaving(m_ui, this, closed, [this, path] {
                whenDone(
                    this, m_storage.deleteEntity(path), [this, path] { m_pendingDeletions.remove(path); },
                    [this, path](std::exception_ptr error) {
                        // Released on failure as well, or this path could not be deleted again.
                        m_pendingDeletions.remove(path);
                        report(QStringLiteral("Delete failed"), QStringLiteral("Error deleting: "), error);
                    });
            });
        });
    });
}

QFuture<void> WorkspaceNavigator::exportCopy(const QString& path, const QString& chosenPath)
{
    const QString target = exportTarget(path, chosenPath);
    // Runs on a worker thread and captures only copies of the two paths, not this. What it throws
    // is carried by the future to the error handler below.
    QFuture<void> copying = QtConcurrent::run([path, target] {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            throw DocumentError(QStringLiteral("Could not read (%1)").arg(source.errorString()), path);
        const QByteArray bytes = source.readAll();
        // readAll() returns what it got even when reading breaks off, so without this check a
        // cut-off copy could be written as if complete.
        if (source.error() != QFileDevice::NoError)
            throw DocumentError(QStringLiteral("Could not read (%1)").arg(source.errorString()), path);
        if (QString reason; !AtomicFile::writeWhole(target, bytes, &reason))
            throw DocumentError::notWritten(QStringLiteral("Could not write (%1)").arg(reason), reason, target);
    });
    Pending<void> done;
    whenDone(
        this, copying, [done] { done.finish(); },
        [this, done](std::exception_ptr error) {
            report(QStringLiteral("Save As failed"), QStringLiteral("Error exporting service: "), error);
            // The error is reported and also passed on, so the caller's future fails too, unlike
            // that of createDocument.
            done.fail(error);
        });
    return done.future();
}

} // namespace orbek
