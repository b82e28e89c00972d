/*
 * Looks up and edits a list of keynote folders in place, with linear scans in which the first
 * match in tree order wins. The two item moves share takeItem, which checks both folders and the
 * item before it takes anything out. The make functions only build a note or folder with a free id
 * and name; the caller puts it into the tree. Folder pointers and references returned from here
 * point into the caller's vector, so they hold only until a folder is added, moved or removed. The
 * path functions at the end collect image paths into one set.
 */
#include "orbek/services/presentation/keynote_tree_ops.h"

#include <algorithm>
#include <optional>

namespace orbek::keynote_tree {

namespace {

// Both the flag and the id must match: a folder with the id "lineup" but no system flag counts as
// an ordinary one, and another system folder can still be renamed.
bool isLineup(const KeynoteFolder& folder)
{
    return folder.isSystem && folder.id == kLineupId;
}

// Tries stem + 1, stem + 2 and so on, giving the whole name to taken each time. Gaps are filled:
// with "Note 1" and "Note 3" in the tree the result is "Note 2".
template <typename Taken> QString nextFreeName(const QString& stem, Taken&& taken)
{
    int n = 1;
    while (taken(stem + QString::number(n)))
        ++n;
    return stem + QString::number(n);
}

void addElementImagePaths(const SlideData& slide, QSet<QString>& paths)
{
    for (const Json& element : slide.elements) {
        if (!element.is_object())
            continue;
        // The type test must come before get_ref, which throws when the value is not a string.
        const auto it = element.find("imagePath");
        if (it != element.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            paths.insert(QString::fromStdString(it->get<std::string>()));
    }
}

} // namespace

// Goes by the name, not the id, so renaming a folder to "Songs" is enough to make it count as
// hidden.
bool isHiddenFolder(const KeynoteFolder& folder)
{
    return folder.name.compare(QStringLiteral("media"), Qt::CaseInsensitive) == 0 ||
           folder.name.compare(QStringLiteral("songs"), Qt::CaseInsensitive) == 0;
}

bool isRenamable(const KeynoteFolder& folder)
{
    return !isLineup(folder);
}

KeynoteFolder* findFolder(std::vector<KeynoteFolder>& folders, const QString& id)
{
    const auto it = std::find_if(folders.begin(), folders.end(), [&](const KeynoteFolder& f) { return f.id == id; });
    return it == folders.end() ? nullptr : &*it;
}

// The reference points into the vector. Use it before adding or removing folders, since either can
// leave it dangling.
KeynoteFolder& folderForNewItems(std::vector<KeynoteFolder>& folders)
{
    if (KeynoteFolder* notes = findFolder(folders, kNotesId))
        return *notes;
    if (folders.empty())
        folders.emplace_back(kNotesId, QStringLiteral("Notes"));
    return folders.back();
}

bool containsItemId(const std::vector<KeynoteFolder>& folders, const QString& id)
{
    for (const KeynoteFolder& folder : folders) {
        for (const KeynoteItem& item : folder.items) {
            if (item.id == id)
                return true;
        }
    }
    return false;
}

bool containsFolderId(const std::vector<KeynoteFolder>& folders, const QString& id)
{
    return std::any_of(folders.begin(), folders.end(), [&](const KeynoteFolder& f) { return f.id == id; });
}

QString sourceFolderIdFor(const std::vector<KeynoteFolder>& folders, const QString& itemId)
{
    for (const KeynoteFolder& folder : folders) {
        for (const KeynoteItem& item : folder.items) {
            if (item.id == itemId)
                return folder.id;
        }
    }
    // A returned id is no proof that the item exists. When this fallback id reaches takeItem as
    // the source, the item is not found there and nothing moves.
    return folders.empty() ? QString() : folders.front().id;
}

QString nextNoteName(const std::vector<KeynoteFolder>& folders)
{
    // Names are compared exactly, so an item called "note 1" does not keep "Note 1" from being
    // used.
    return nextFreeName(QStringLiteral("Note "), [&](const QString& name) {
        for (const KeynoteFolder& folder : folders) {
            for (const KeynoteItem& item : folder.items) {
                if (item.name == name)
                    return true;
            }
        }
        return false;
    });
}

QString nextFolderName(const std::vector<KeynoteFolder>& folders)
{
    return nextFreeName(QStringLiteral("Folder "), [&](const QString& name) {
        return std::any_of(folders.begin(), folders.end(), [&](const KeynoteFolder& f) { return f.name == name; });
    });
}

QString freeItemId(const std::vector<KeynoteFolder>& folders, const QString& prefix, qint64 millis)
{
    const QString base = prefix + QString::number(millis);
    QString id = base;
    // Counting starts at 2 because the bare id stands for the first one. For prefix "note_" and
    // millis 1000 the ids tried are note_1000, note_1000_2, note_1000_3.
    for (int n = 2; containsItemId(folders, id); ++n)
        id = base + QLatin1Char('_') + QString::number(n);
    return id;
}

// Id and name are free only against the folders as they are now. Insert the note before making the
// next one, or two notes made in the same millisecond get the same id and name.
KeynoteItem makeNote(const std::vector<KeynoteFolder>& folders, qint64 millis)
{
    KeynoteItem note(freeItemId(folders, QStringLiteral("note_"), millis), nextNoteName(folders));
    note.type = QStringLiteral("note");
    note.slides.emplace_back(QStringLiteral("empty_%1_1").arg(millis), QString(), QStringLiteral("Blank"));
    return note;
}

KeynoteFolder makeFolder(const std::vector<KeynoteFolder>& folders, qint64 millis)
{
    const QString base = QStringLiteral("folder_") + QString::number(millis);
    QString id = base;
    // Only folder ids are compared here; item ids play no part.
    for (int n = 2; containsFolderId(folders, id); ++n)
        id = base + QLatin1Char('_') + QString::number(n);
    return KeynoteFolder(id, nextFolderName(folders));
}

bool rename(std::vector<KeynoteFolder>& folders, const QString& id, const QString& newName)
{
    // The trimmed text is both what is tested and what is stored: "  Choir " becomes "Choir", and
    // a name of blanks only is refused.
    const QString name = newName.trimmed();
    if (name.isEmpty())
        return false;
    for (KeynoteFolder& folder : folders) {
        if (folder.id == id) {
            // A match on the lineup ends the search with false; later folders and items with the
            // same id are not tried.
            if (!isRenamable(folder))
                return false;
            folder.name = name;
            return true;
        }
        for (KeynoteItem& item : folder.items) {
            if (item.id == id) {
                item.name = name;
                return true;
            }
        }
    }
    return false;
}

std::optional<KeynoteItem> removeItem(std::vector<KeynoteFolder>& folders, const QString& itemId)
{
    std::optional<KeynoteItem> removed;
    for (KeynoteFolder& folder : folders) {
        const auto it = std::find_if(folder.items.begin(), folder.items.end(),
                                     [&](const KeynoteItem& item) { return item.id == itemId; });
        if (it == folder.items.end())
            continue;
        // Copied before the erase below destroys the element. When several folders hold the id,
        // the copy from the first folder is the one returned.
        if (!removed)
            removed = *it;
        folder.items.erase(it);
    }
    return removed;
}

// The checks run before any change, so each result other than deleted leaves the tree as it was.
FolderDeletion deleteFolder(std::vector<KeynoteFolder>& folders, const QString& folderId)
{
    const auto it =
        std::find_if(folders.begin(), folders.end(), [&](const KeynoteFolder& f) { return f.id == folderId; });
    if (it == folders.end())
        return FolderDeletion::notFound;
    // Goes by the flag alone, so any system folder is kept, whatever its id.
    if (it->isSystem)
        return FolderDeletion::systemFolder;
    KeynoteFolder* notes = findFolder(folders, kNotesId);
    if (!notes)
        return FolderDeletion::noNotesFolder;
    // Notes cannot take in its own items, so it is handled apart and may go only when empty.
    if (notes == &*it) {
        if (!it->items.empty())
            return FolderDeletion::notesNotEmpty;
        folders.erase(it);
        return FolderDeletion::deleted;
    }
    // The items are moved over before the folder is erased. Until then only item lists change, so
    // notes stays valid; erasing first would shift the folders behind it and could leave notes
    // pointing at the wrong one.
    std::vector<KeynoteItem> items = std::move(it->items);
    for (KeynoteItem& item : items)
        notes->items.push_back(std::move(item));
    folders.erase(
        std::find_if(folders.begin(), folders.end(), [&](const KeynoteFolder& f) { return f.id == folderId; }));
    return FolderDeletion::deleted;
}

namespace {

// An item that is in no folder for the moment. Whoever receives it must put it into target, or the
// item is lost.
struct TakenItem
{
    KeynoteItem item;
    // Points into the folder list, so no folder may be added or removed before the item is
    // inserted.
    KeynoteFolder* target;
};

// The item taken out of its source folder, with the folder it goes to. Nothing, and no change, when
// either folder or the item is missing: a folder that is gone by the time of the drop must not
// swallow the item.
std::optional<TakenItem> takeItem(std::vector<KeynoteFolder>& folders, const QString& itemId,
                                  const QString& sourceFolderId, const QString& targetFolderId)
{
    KeynoteFolder* source = findFolder(folders, sourceFolderId);
    KeynoteFolder* target = findFolder(folders, targetFolderId);
    if (!source || !target)
        return std::nullopt;
    const auto from = std::find_if(source->items.begin(), source->items.end(),
                                   [&](const KeynoteItem& item) { return item.id == itemId; });
    if (from == source->items.end())
        return std::nullopt;
    // All checks have passed by here, so a refused move leaves both folders untouched. Source and
    // target may be the same folder: the pointer stays good, but iterators into its items do not
    // survive the erase.
    TakenItem taken{std::move(*from), target};
    source->items.erase(from);
    return taken;
}

} // namespace

bool reorderItemAt(std::vector<KeynoteFolder>& folders, const QString& itemId, const QString& sourceFolderId,
                   const QString& targetFolderId, const QString& targetItemId)
{
    std::optional<TakenItem> taken = takeItem(folders, itemId, sourceFolderId, targetFolderId);
    if (!taken)
        return false;
    std::vector<KeynoteItem>& items = taken->target->items;
    // Looked up only after the item is out, since the removal shifts places within one folder.
    // Moving A before C in [A, B, C] leaves [B, C], finds C at index 1 and gives [B, A, C].
    const auto before =
        std::find_if(items.begin(), items.end(), [&](const KeynoteItem& item) { return item.id == targetItemId; });
    items.insert(before, std::move(taken->item));
    return true;
}

bool moveItemToFolder(std::vector<KeynoteFolder>& folders, const QString& itemId, const QString& sourceFolderId,
                      const QString& targetFolderId)
{
    // Without this test the item would be taken out and appended again, landing at the end of its
    // own folder.
    if (sourceFolderId == targetFolderId)
        return false;
    std::optional<TakenItem> taken = takeItem(folders, itemId, sourceFolderId, targetFolderId);
    if (!taken)
        return false;
    taken->target->items.push_back(std::move(taken->item));
    taken->target->expanded = true;
    return true;
}

bool reorderFolder(std::vector<KeynoteFolder>& folders, const QString& folderId, const QString& targetFolderId)
{
    // Must come first: once the folder is taken out it could not be found as its own target, and
    // it would go to the end.
    if (folderId == targetFolderId)
        return false;
    const auto from =
        std::find_if(folders.begin(), folders.end(), [&](const KeynoteFolder& f) { return f.id == folderId; });
    if (from == folders.end())
        return false;
    KeynoteFolder moving = std::move(*from);
    folders.erase(from);
    // The search follows the erase because the erase invalidates iterators from that place on.
    // With [L, N, F], moving F before N leaves [L, N] and then gives [L, F, N].
    const auto before =
        std::find_if(folders.begin(), folders.end(), [&](const KeynoteFolder& f) { return f.id == targetFolderId; });
    folders.insert(before, std::move(moving));
    return true;
}

QSet<QString> imagePathsOfItem(const KeynoteItem& item)
{
    QSet<QString> paths;
    for (const SlideData& slide : item.slides)
        addElementImagePaths(slide, paths);
    return paths;
}

// Paths are compared as plain text: a path used by several slides appears once, but two spellings
// of the same file count as two.
QSet<QString> allImagePaths(const std::vector<KeynoteFolder>& folders, const std::vector<SlideData>& preRollSlides,
                            const ArtboardTheme& theme)
{
    QSet<QString> paths;
    for (const KeynoteFolder& folder : folders) {
        for (const KeynoteItem& item : folder.items) {
            paths.unite(imagePathsOfItem(item));
            if (!item.backgroundPath.isEmpty())
                paths.insert(item.backgroundPath);
            // A slide may carry a picture of its own beside its elements.
            for (const SlideData& slide : item.slides) {
                // The value under this key may be of any JSON type, so it is checked to be a
                // string before get_ref reads it.
                const auto background = slide.extras.find("backgroundPath");
                if (background != slide.extras.end() && background->is_string() &&
                    !background->get_ref<const std::string&>().empty())
                    paths.insert(QString::fromStdString(background->get<std::string>()));
            }
        }
    }
    for (const SlideData& slide : preRollSlides)
        addElementImagePaths(slide, paths);
    for (const ArtboardThemeElement& element : theme.elements) {
        if (!element.imagePath.isEmpty())
            paths.insert(element.imagePath);
    }
    return paths;
}

} // namespace orbek::keynote_tree
