#pragma once

#include "orbek/models/file_system_node.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

namespace orbek {

class LocalStorageState;
class UiState;

// What the left sidebar does with the local document tree and the open tabs: opens documents in
// tabs, creates, renames, moves, deletes and copies entries, and keeps the tabs of the documents it
// touches pointing at the right files. A failure is logged and signalled (failed()), never taken
// for success.
class WorkspaceNavigator : public QObject
{
    Q_OBJECT
public:
    WorkspaceNavigator(LocalStorageState& storage, UiState& ui, QObject* parent = nullptr);

    // The result of committing an in-place rename.
    struct RenamePlan
    {
        QString newName;  // extension added back where a document would lose it
        QString newPath;  // same folder
        QString newTitle; // tab title: the name without a document's extension
        bool operator==(const RenamePlan&) const = default;
    };
    // None when the trimmed text is empty or names the entry as it is.
    static std::optional<RenamePlan> planRename(const QString& path, bool isDirectory, const QString& typed);
    // "New Folder", or "New Folder (N)" with the smallest N that no folder in parent bears.
    static QString newFolderName(const QString& parentFolder);
    // Where "Save As..." writes: the chosen path, with the entry's extension appended when the chosen
    // one differs from it (ignoring case).
    static QString exportTarget(const QString& entryPath, const QString& chosenPath);

    // --- tabs
    // A service or notes document opens (or focuses) its tab and becomes the selected service;
    // anything else clears the selection.
    void openNode(const FileSystemNode& node);
    // "Open Service": a service document chosen anywhere on disk.
    void openService(const QString& path);
    void openInEditor(const FileSystemNode& node);
    void openSongsLibrary();

    // --- files
    // A new service or notes document in the documents root, named by the tree; gives its path.
    // Gives nothing while the root is unknown or another creation runs, and when it fails.
    QFuture<std::optional<QString>> createDocument(bool notes);
    bool isCreating() const { return m_isCreating; }
    // Creates "New Folder" (or the next free numbered name) in parent and gives its path at once;
    // the tree shows it after its reload.
    QString createFolder(const QString& parentFolder);
    // Commits an in-place rename. Tabs of the entry (and of documents inside a folder) move to the
    // new path before the file does, and move back when the rename fails. False when nothing was
    // started (blank or unchanged name, or a name refused up front).
    bool rename(const QString& path, bool isDirectory, const QString& typed);
    // Moves into a folder; tabs follow the entry. Nothing for an entry already in that folder.
    void move(const QString& path, const QString& targetFolder);
    // Deletes a file or a folder with its contents. Tabs of the entry and of every document inside
    // it first finish their running saves, then close; only then is the entry deleted, so no save
    // writes into what was deleted.
    void remove(const QString& path);
    // Paths whose deletion waits for running saves.
    const QSet<QString>& pendingDeletions() const { return m_pendingDeletions; }
    // Copies a document byte for byte to exportTarget(path, chosenPath), written whole.
    QFuture<void> exportCopy(const QString& path, const QString& chosenPath);

signals:
    // An operation failed; title for a toast, message with the reason.
    void failed(const QString& title, const QString& message);

private:
    // Re-points tabs of the entry itself (title newTitle) and of documents inside it (titles kept),
    // and the selected service when it is among them.
    void repointTabs(const QString& oldPath, const QString& newPath, const QString& newTitle);
    QStringList tabKeysUnder(const QString& path) const;
    void report(const QString& title, const QString& log, const QString& message);
    // The error's full text goes to the log, its plain sentence to the user.
    void report(const QString& title, const QString& log, const std::exception_ptr& error);

    LocalStorageState& m_storage;
    UiState& m_ui;
    bool m_isCreating = false;
    QSet<QString> m_pendingDeletions;
};

// Whether path is the folder itself or lies anywhere inside it.
bool isSameOrInside(const QString& path, const QString& folder);

} // namespace orbek
