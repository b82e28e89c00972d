#pragma once

#include "orbek/models/artboard_theme.h"
#include "orbek/models/keynote_folder.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace orbek {

// The edits of the keynote tree that the panel, the imports and the drag moves make. Pure: they
// work on the folder list they are given and say what they did; saving is the caller's part.
namespace keynote_tree {

inline const QString kLineupId = QStringLiteral("lineup");
inline const QString kNotesId = QStringLiteral("notes");

// "media" and "songs" (any case) stay in the tree but are not shown.
bool isHiddenFolder(const KeynoteFolder& folder);
// The lineup folder is the only one that can be neither renamed nor deleted.
bool isRenamable(const KeynoteFolder& folder);

KeynoteFolder* findFolder(std::vector<KeynoteFolder>& folders, const QString& id);
// Where new notes and imports go: the first "notes" folder, else the last folder. An empty tree
// gets a Notes folder first, so nothing made is dropped.
KeynoteFolder& folderForNewItems(std::vector<KeynoteFolder>& folders);
bool containsItemId(const std::vector<KeynoteFolder>& folders, const QString& id);
bool containsFolderId(const std::vector<KeynoteFolder>& folders, const QString& id);
// The id of the first folder holding the item, else of the first folder (empty for an empty tree).
QString sourceFolderIdFor(const std::vector<KeynoteFolder>& folders, const QString& itemId);

// "Note n" / "Folder n" with the smallest n from 1 that no item / folder (hidden ones included) has.
QString nextNoteName(const std::vector<KeynoteFolder>& folders);
QString nextFolderName(const std::vector<KeynoteFolder>& folders);

// A new note: id "note_<ms>", the next free name, type "note" and one blank slide
// "empty_<ms>_1". The id is made unique within the tree.
KeynoteItem makeNote(const std::vector<KeynoteFolder>& folders, qint64 millis);
// A new folder "folder_<ms>" with the next free name, expanded.
KeynoteFolder makeFolder(const std::vector<KeynoteFolder>& folders, qint64 millis);
// prefix + millis, with "_2", "_3", ... when the tree already has that item id.
QString freeItemId(const std::vector<KeynoteFolder>& folders, const QString& prefix, qint64 millis);

// Renames the first folder or item with this id (in tree order, each folder before its items).
// An empty (trimmed) name and the lineup folder change nothing. Returns whether a name changed.
bool rename(std::vector<KeynoteFolder>& folders, const QString& id, const QString& newName);

// Removes the item from every folder that holds it; returns it, or none when no folder did.
std::optional<KeynoteItem> removeItem(std::vector<KeynoteFolder>& folders, const QString& itemId);

enum class FolderDeletion
{
    deleted,
    systemFolder,  // the lineup stays
    noNotesFolder, // nowhere to put its items
    notesNotEmpty, // the Notes folder itself, still holding items
    notFound,
};
// Moves the folder's items to the end of the Notes folder and removes the folder.
FolderDeletion deleteFolder(std::vector<KeynoteFolder>& folders, const QString& folderId);

// Moves the item from its source folder to just before targetItemId in the target folder (the end
// when the target folder has no such item). Nothing moves when either folder or the item is
// missing. Returns whether it moved.
bool reorderItemAt(std::vector<KeynoteFolder>& folders, const QString& itemId, const QString& sourceFolderId,
                   const QString& targetFolderId, const QString& targetItemId);
// Appends the item to the target folder and expands it. Nothing for equal folders or when either
// folder or the item is missing.
bool moveItemToFolder(std::vector<KeynoteFolder>& folders, const QString& itemId, const QString& sourceFolderId,
                      const QString& targetFolderId);
// Moves the folder just before the target folder, or to the end when there is none.
bool reorderFolder(std::vector<KeynoteFolder>& folders, const QString& folderId, const QString& targetFolderId);

// Every non-empty "imagePath" of the element maps of the item's slides.
QSet<QString> imagePathsOfItem(const KeynoteItem& item);
// Every file the document uses: its items' pictures and backgrounds, the pre-roll slides'
// pictures and the artboard theme's pictures.
QSet<QString> allImagePaths(const std::vector<KeynoteFolder>& folders, const std::vector<SlideData>& preRollSlides,
                            const ArtboardTheme& theme);

} // namespace keynote_tree
} // namespace orbek
