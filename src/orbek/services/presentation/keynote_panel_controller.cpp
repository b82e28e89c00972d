/*
 * Applies the user's panel actions to the session's folder tree: a method looks up its target,
 * edits the tree in place, announces the change and then asks the session to save. Additions,
 * renames and deletions go through the auto-save, moves and backgrounds through
 * saveLocalKeynotes(), and the title through saveServiceMetadata(). Rename, background pick and
 * title edit each span two calls: the first sets a pending member, and the finishing call does
 * nothing unless that member is set. Deleting an item also rewrites the plan inside the document
 * file, as a queued job on a worker.
 */
#include "orbek/services/presentation/keynote_panel_controller.h"

#include "common/log_categories.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/keynote_tree_ops.h"
#include "orbek/services/presentation/orphan_images.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/zp_file_service.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>

namespace orbek {

namespace {

// The suffix is lower-cased first, so "Photo.JPG" gives "jpg" and matches. A file with no suffix
// or an unlisted one is not a picture, and completeBackgroundPick() then stores it as "video".
bool isPictureFile(const QString& path)
{
    static const QSet<QString> kinds = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "svg", "heic"};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

// Removes the deleted item's plan entries from a payload: by song when the item has one,
// otherwise by id. Throws JsonTypeError when "items" is not a list.
bool removePlanEntries(Json& payload, const std::optional<QString>& songId, const QString& itemId)
{
    const Json* items = json::findArray(payload, "items");
    Json kept = Json::array();
    bool removed = false;
    if (items) {
        // An item with a song is matched by "songId" alone, so each plan entry of that song goes,
        // not just the first. The item's own id is not consulted then.
        const std::string key = songId ? "songId" : "id";
        const std::string wanted = (songId ? *songId : itemId).toStdString();
        for (const Json& entry : *items) {
            // Entries that are not objects, lack the key or hold something other than a string
            // there are kept. With song "s1", [{"songId":"s1"}, {"id":"s1"}, 7] becomes
            // [{"id":"s1"}, 7].
            const auto it = entry.is_object() ? entry.find(key) : entry.end();
            if (entry.is_object() && it != entry.end() && it->is_string() &&
                it->get_ref<const std::string&>() == wanted) {
                removed = true;
                continue;
            }
            kept.push_back(entry);
        }
    }
    // Assigned after the loop because `items` points into the payload. This runs even without a
    // match, and a payload with no list gains an empty one, so the caller must go by the return
    // value before writing.
    payload["items"] = std::move(kept);
    return removed;
}

} // namespace

// The session is also the QObject parent, so the controller is destroyed along with it and must
// not be deleted separately.
KeynotePanelController::KeynotePanelController(PresentationSession& session) : QObject(&session), m_session(session) {}

// Announces an edit twice: once to those watching the session and once to those watching this
// controller.
void KeynotePanelController::treeChanged()
{
    m_session.notifyChanged();
    emit stateChanged();
}

// ---- opening and selection -----------------------------------------------------------------

void KeynotePanelController::openItem(const QString& itemId)
{
    const KeynoteItem* item = m_session.findItem(itemId);
    if (!item)
        return;
    // Type and path are copied before the session opens the item, so the projector call below does
    // not depend on `item` still pointing into an unchanged tree.
    const QString type = item->backgroundType;
    const QString path = item->backgroundPath;
    m_session.openItem(itemId);
    if (!type.isEmpty()) {
        if (ProjectorState* projector = m_session.environment().projector)
            projector->setBackground(type, path);
    }
}

void KeynotePanelController::clickFolder(const QString& folderId)
{
    KeynoteFolder* folder = keynote_tree::findFolder(m_session.folders(), folderId);
    if (!folder)
        return;
    // Only the flag in memory flips; this method requests no save of its own.
    folder->expanded = !folder->expanded;
    m_session.setCurrentItemId(std::nullopt);
    m_session.setSelectedFolderId(folderId);
}

void KeynotePanelController::setFolderExpanded(const QString& folderId, bool expanded)
{
    KeynoteFolder* folder = keynote_tree::findFolder(m_session.folders(), folderId);
    // Repeating the present state emits nothing, so a view that reports its own refresh back here
    // cannot start a loop.
    if (!folder || folder->expanded == expanded)
        return;
    folder->expanded = expanded;
    treeChanged();
}

// ---- adding ----------------------------------------------------------------------------------

void KeynotePanelController::addNote()
{
    if (m_session.isReadOnly())
        return;
    auto& folders = m_session.folders();
    KeynoteItem note = keynote_tree::makeNote(folders, QDateTime::currentMSecsSinceEpoch());
    // Copied now because the note is moved into the folder on the next line, and its id is still
    // needed to open it.
    const QString id = note.id;
    keynote_tree::folderForNewItems(folders).items.push_back(std::move(note));
    // The slide selection is dropped before the new note opens, so no slide of the previous item
    // stays selected.
    m_session.setSelectedSlideId(std::nullopt);
    m_session.setCurrentItemId(id);
    emit stateChanged();
    m_session.triggerAutoSave();
}

void KeynotePanelController::addFolder()
{
    if (m_session.isReadOnly())
        return;
    auto& folders = m_session.folders();
    folders.push_back(keynote_tree::makeFolder(folders, QDateTime::currentMSecsSinceEpoch()));
    treeChanged();
    m_session.triggerAutoSave();
}

void KeynotePanelController::appendBlankSlide(const QString& itemId)
{
    KeynoteItem* item = m_session.findItem(itemId);
    if (!item || m_session.isReadOnly())
        return;
    // The id is the current time in milliseconds, made unique within this item only. If
    // "empty_1000" is taken, the loop tries "empty_1000_2", then "empty_1000_3", until one is
    // free.
    const QString slideId = QStringLiteral("empty_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QString id = slideId;
    for (int n = 2;
         std::any_of(item->slides.begin(), item->slides.end(), [&](const SlideData& s) { return s.id == id; }); ++n)
        id = slideId + QLatin1Char('_') + QString::number(n);
    item->slides.emplace_back(id, QString(), QStringLiteral("Blank"));
    m_session.setCurrentItemId(itemId);
    // The set of selected slides and the single selected slide are updated together, so both name
    // just the new slide.
    m_session.selectedSlideIds() = {id};
    m_session.setSelectedSlideId(id);
    treeChanged();
    m_session.triggerAutoSave();
}

// ---- rename ----------------------------------------------------------------------------------

void KeynotePanelController::renameItem(const QString& itemId)
{
    const KeynoteItem* item = m_session.findItem(itemId);
    if (!item || m_session.isReadOnly())
        return;
    // Set before the signals, so that their handlers already see the rename as pending. Starting
    // another rename replaces this one; the tree itself changes only in commitRename().
    m_renamingId = itemId;
    emit renameStarted(itemId, item->name);
    emit stateChanged();
}

void KeynotePanelController::renameFolder(const QString& folderId)
{
    const KeynoteFolder* folder = keynote_tree::findFolder(m_session.folders(), folderId);
    if (!folder || !keynote_tree::isRenamable(*folder) || m_session.isReadOnly())
        return;
    m_renamingId = folderId;
    emit renameStarted(folderId, folder->name);
    emit stateChanged();
}

void KeynotePanelController::commitRename(const QString& text)
{
    if (!m_renamingId)
        return;
    const QString id = *m_renamingId;
    // Cleared before treeChanged(), so that listeners redraw the row without its field. The
    // announcement is made even when the name was not changed, because the field has to close in
    // that case too.
    m_renamingId.reset();
    const bool renamed = keynote_tree::rename(m_session.folders(), id, text);
    treeChanged();
    if (renamed)
        m_session.triggerAutoSave();
}

// ---- deleting --------------------------------------------------------------------------------

void KeynotePanelController::deleteItem(const QString& itemId)
{
    const KeynoteItem* found = m_session.findItem(itemId);
    // Songs of the lineup follow the plan: they are never deleted from here.
    if (!found || found->type == QLatin1String("song") || m_session.isReadOnly())
        return;
    // The item is taken out of the tree but kept here, since its pictures and its plan entry are
    // still needed below. `found` must not be used after this call.
    const std::optional<KeynoteItem> removed = keynote_tree::removeItem(m_session.folders(), itemId);
    if (!removed)
        return;
    if (m_session.currentItemId() == itemId) {
        m_session.setSelectedSlideId(std::nullopt);
        m_session.selectedSlideIds().clear();
        m_session.setCurrentItemId(std::nullopt);
    }
    if (m_backgroundPickItemId == itemId)
        m_backgroundPickItemId.reset();
    treeChanged();

    // Cleanup comes after the removal, so the session's tree no longer contains this item's own
    // references to the pictures.
    const QSet<QString> pictures = keynote_tree::imagePathsOfItem(*removed);
    if (!pictures.isEmpty())
        OrphanImages::cleanup(m_session, pictures);
    // The plan's "items" list is separate from "keynotes", so the entry needs its own rewrite of
    // the file.
    removeFromPlan(*removed);
    m_session.triggerAutoSave();
}

void KeynotePanelController::removeFromPlan(const KeynoteItem& item)
{
    const std::optional<QString> path = m_session.filePath();
    if (!path || !QFileInfo::exists(*path))
        return;
    // The job runs after this call has returned, when `item`, a local of deleteItem(), is gone. It
    // therefore captures copies.
    const QString file = *path;
    const std::optional<QString> songId = item.songId;
    const QString itemId = item.id;
    // In the document's queue: never between a save's read and its write.
    QPointer<PresentationSession> session(&m_session);
    // Keyed by absolute path, so relative and absolute spellings of one file share a queue.
    DocumentQueue::forKey(QFileInfo(file).absoluteFilePath())->enqueue([session, fallback = file, songId, itemId] {
        // The path is asked for when the job starts, because work queued earlier may have renamed
        // the document. If "a.zps" has become "b.zps" by then, the session supplies the new name;
        // the captured one serves only when the session is gone or has no path.
        const QString file = documentPathNow(session, fallback);
        return runOnWorker<bool>(
            [file, songId, itemId] {
                // Checked again on the worker, since the file can disappear while the job waits.
                if (!QFileInfo::exists(file))
                    return false;
                ZpFileData data = ZpFileService::readForRewrite(file);
                if (!removePlanEntries(data.payload, songId, itemId))
                    return false; // nothing of the item in the plan: the file stays as it is
                ZpFileService::writeSync(file, data);
                return true;
            },
            [](bool) {},
            [](const WorkerFailure& failure) {
                // A failure is only logged: the item stays deleted in the session even if its plan
                // entry remains in the file.
                qCWarning(lcPresentation).noquote()
                    << "[KeynotePanelController] Error removing service item: " + failure.detail;
            });
    });
}

void KeynotePanelController::deleteFolder(const QString& folderId)
{
    if (m_session.isReadOnly())
        return;
    // Any outcome other than `deleted` ends here, with no announcement and no save.
    if (keynote_tree::deleteFolder(m_session.folders(), folderId) != keynote_tree::FolderDeletion::deleted)
        return;
    // The selection must not name a folder that is gone.
    if (m_session.selectedFolderId() == folderId)
        m_session.setSelectedFolderId(std::nullopt);
    treeChanged();
    m_session.triggerAutoSave();
}

// ---- drag and drop ---------------------------------------------------------------------------

void KeynotePanelController::reorderItemAt(const QString& itemId, const QString& sourceFolderId,
                                           const QString& targetFolderId, const QString& targetItemId)
{
    if (m_session.isReadOnly())
        return;
    // Listeners hear of it only when the tree reports a change, whereas the save below is
    // requested either way.
    if (keynote_tree::reorderItemAt(m_session.folders(), itemId, sourceFolderId, targetFolderId, targetItemId))
        treeChanged();
    m_session.saveLocalKeynotes();
}

void KeynotePanelController::moveItemToFolder(const QString& itemId, const QString& sourceFolderId,
                                              const QString& targetFolderId)
{
    // A drop within the same folder is not a move between folders; positions inside a folder are
    // the business of reorderItemAt().
    if (m_session.isReadOnly() || sourceFolderId == targetFolderId)
        return;
    if (!keynote_tree::moveItemToFolder(m_session.folders(), itemId, sourceFolderId, targetFolderId))
        return;
    treeChanged();
    m_session.saveLocalKeynotes();
}

void KeynotePanelController::reorderFolder(const QString& folderId, const QString& targetFolderId)
{
    if (m_session.isReadOnly() || folderId == targetFolderId)
        return;
    if (keynote_tree::reorderFolder(m_session.folders(), folderId, targetFolderId))
        treeChanged();
    m_session.saveLocalKeynotes();
}

// ---- backgrounds -----------------------------------------------------------------------------

void KeynotePanelController::startBackgroundPick(const QString& itemId)
{
    if (!m_session.findItem(itemId) || m_session.isReadOnly())
        return;
    // An id is kept rather than a pointer, because the tree can change while the user browses for
    // a file. It is set before the media panel is notified, so the panel can already read the
    // pending pick.
    m_backgroundPickItemId = itemId;
    emit stateChanged();
    if (MediaPanelState* media = m_session.environment().mediaPanel) {
        media->open();
        media->notifyContentChanged();
    }
}

bool KeynotePanelController::completeBackgroundPick(const QString& path)
{
    if (!m_backgroundPickItemId)
        return false;
    KeynoteItem* item = m_session.findItem(*m_backgroundPickItemId);
    // The pick ends here whatever follows. If the item has been deleted meanwhile or the session
    // is read-only, the file is not applied, but the result is still true because the pick
    // consumed the choice.
    m_backgroundPickItemId.reset();
    if (item && !m_session.isReadOnly()) {
        item->backgroundType = isPictureFile(path) ? QStringLiteral("image") : QStringLiteral("video");
        item->backgroundPath = path;
        treeChanged();
        m_session.saveLocalKeynotes();
    } else {
        emit stateChanged();
    }
    // Sent after the pick is cleared, so the media panel refreshes without a pending item.
    if (MediaPanelState* media = m_session.environment().mediaPanel)
        media->notifyContentChanged();
    return true;
}

void KeynotePanelController::cancelBackgroundPick()
{
    if (!m_backgroundPickItemId)
        return;
    m_backgroundPickItemId.reset();
    emit stateChanged();
    if (MediaPanelState* media = m_session.environment().mediaPanel)
        media->notifyContentChanged();
}

void KeynotePanelController::clearBackground(const QString& itemId)
{
    KeynoteItem* item = m_session.findItem(itemId);
    if (!item || m_session.isReadOnly())
        return;
    // An empty type is what openItem() takes as "no background". Nothing is sent to the projector
    // here, so this call does not change what it is showing.
    item->backgroundType.clear();
    item->backgroundPath.clear();
    treeChanged();
    m_session.saveLocalKeynotes();
}

// ---- keys ------------------------------------------------------------------------------------

bool KeynotePanelController::handleKey(int key)
{
    // While a name is being typed, keys are left to the field; otherwise Delete would remove the
    // open note instead of a character.
    if (m_renamingId)
        return false;
    if (key == Qt::Key_F2) {
        // The open item takes precedence over the selected folder. True means the key was
        // consumed, even if renameItem() then declines because the session is read-only.
        if (const KeynoteItem* item = m_session.currentItem()) {
            renameItem(item->id);
            return true;
        }
        if (const auto& folderId = m_session.selectedFolderId()) {
            const KeynoteFolder* folder = keynote_tree::findFolder(m_session.folders(), *folderId);
            if (folder && keynote_tree::isRenamable(*folder)) {
                renameFolder(*folderId);
                return true;
            }
        }
        return false;
    }
    if (key == Qt::Key_Delete) {
        const KeynoteItem* item = m_session.currentItem();
        // Songs, and the case where no item is open, leave the key unhandled. A selected folder is
        // not deleted by this key either.
        if (!item || item->type == QLatin1String("song"))
            return false;
        deleteItem(item->id);
        return true;
    }
    return false;
}

// ---- title -----------------------------------------------------------------------------------

void KeynotePanelController::startTitleEdit()
{
    // Committing a title also renames the file, so a document without a path cannot start the
    // edit.
    if (!m_session.filePath() || m_session.isReadOnly())
        return;
    m_isEditingTitle = true;
    emit stateChanged();
}

void KeynotePanelController::commitTitle(const QString& text)
{
    if (!m_isEditingTitle)
        return;
    m_isEditingTitle = false;
    // Kept untrimmed; only the file name is trimmed when saving. Typing " Sunday " for "old.zps"
    // stores the spaces in the title but asks for "Sunday.zps".
    m_session.metadata().title = text;
    treeChanged();
    m_session.saveServiceMetadata();
}

} // namespace orbek
