#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace orbek {

class PresentationSession;
struct KeynoteItem;

// The keynote panel's operations on the session's tree: opening, adding, renaming, deleting and
// moving items and folders, item backgrounds and the document title. Headless: the panel widget
// draws the session and this controller's state and forwards the user's actions here.
class KeynotePanelController : public QObject
{
    Q_OBJECT
public:
    PresentationSession& session() const { return m_session; }

    // ---- opening and selection
    // A click on an item row: opens it; its background, when it has one, goes on the outputs.
    void openItem(const QString& itemId);
    // A click on a folder row: selects it, closes the open item and flips the folder open or shut.
    void clickFolder(const QString& folderId);
    // The tree's own expand control; saved with the next save of the keynotes.
    void setFolderExpanded(const QString& folderId, bool expanded);

    // ---- adding
    void addNote();
    void addFolder();
    // Fallback of "Add Slide" when no slide grid takes it: a "Blank" slide appended to the item,
    // which becomes the open item with that slide selected.
    void appendBlankSlide(const QString& itemId);

    // ---- rename in place
    const std::optional<QString>& renamingId() const { return m_renamingId; }
    void renameItem(const QString& itemId);
    void renameFolder(const QString& folderId);
    // Ends the rename with the field's text; an empty text keeps the old name and saves nothing.
    void commitRename(const QString& text);

    // ---- deleting
    // Notes and sermons only: removes the item, its unused picture copies and its entry of the
    // document's plan, then auto-saves.
    void deleteItem(const QString& itemId);
    void deleteFolder(const QString& folderId);

    // ---- drag and drop (each saves at once when something moved)
    void reorderItemAt(const QString& itemId, const QString& sourceFolderId, const QString& targetFolderId,
                       const QString& targetItemId);
    void moveItemToFolder(const QString& itemId, const QString& sourceFolderId, const QString& targetFolderId);
    void reorderFolder(const QString& folderId, const QString& targetFolderId);

    // ---- backgrounds
    // "Set Background": the item waits for a file chosen in the media library, whose panel opens.
    void startBackgroundPick(const QString& itemId);
    const std::optional<QString>& backgroundPickItemId() const { return m_backgroundPickItemId; }
    // Called by the media library when a file is chosen while a pick is pending: the file becomes
    // the item's background ("image" for a picture, else "video") and the keynotes are saved.
    // False when no pick was pending (the file is then the media library's to use).
    bool completeBackgroundPick(const QString& path);
    // The pick banner's close icon: nothing changes.
    void cancelBackgroundPick();
    void clearBackground(const QString& itemId);

    // ---- keys (focus inside the panel): F2 renames, Delete deletes the open note
    bool handleKey(int key);

    // ---- document title
    bool isEditingTitle() const { return m_isEditingTitle; }
    void startTitleEdit();
    // Ends the edit: the title is stored as typed and the metadata saved (which renames the file).
    void commitTitle(const QString& text);

signals:
    // A rename field should open on this row with this text, all of it selected.
    void renameStarted(const QString& id, const QString& name);
    void stateChanged();

private:
    friend class PresentationSession; // builds it
    explicit KeynotePanelController(PresentationSession& session);

    void removeFromPlan(const KeynoteItem& item);
    void treeChanged();

    PresentationSession& m_session;
    std::optional<QString> m_renamingId;
    std::optional<QString> m_backgroundPickItemId;
    bool m_isEditingTitle = false;
};

} // namespace orbek
