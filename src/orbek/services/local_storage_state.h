#pragma once

#include "orbek/models/file_system_node.h"
#include "orbek/services/document_error.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace orbek {

// The local document tree: the folders and files under the documents root (Documents/Zephane),
// without the local library folders, with the date and entry count of every document. It also
// makes, renames, moves and deletes entries for the sidebar, and reloads the tree after each.
//
// All disk work runs on a private one-thread pool, so loads and file operations never overlap.
// Operations return futures that finish after the reload they trigger, or fail with DocumentError
// (no reload then). They finish through this thread's event loop: continue with QFuture::then,
// never block on them.
//
// Safety: an existing name is never replaced; names must be single, plain path components; only
// paths inside the root are touched, and a link is never followed: a link to a folder is listed as
// a plain entry, renaming, moving or deleting it acts on the link, and a folder is never reached
// through one.
class LocalStorageState : public QObject
{
    Q_OBJECT
public:
    // Tests pass their own root; the program uses instance().
    explicit LocalStorageState(QString root, QObject* parent = nullptr);
    ~LocalStorageState() override;

    static LocalStorageState& instance();

    // The top level of the root, in display order: folders first, then by lower-case name.
    const QList<FileSystemNode>& nodes() const { return m_nodes; }
    bool isLoading() const { return m_pendingLoads > 0; }
    // The root once a load has made sure it exists.
    const std::optional<QString>& rootPath() const { return m_rootPath; }

    // Reads the whole tree, creating the root when missing. Never fails: an error is logged and
    // leaves an empty tree. Notifies when it starts (isLoading() true) and when it ends.
    QFuture<void> init();
    QFuture<void> refresh() { return init(); }

    // Creates parentPath/name (and missing parents) unless that folder exists; reloads only when it
    // made one.
    QFuture<void> createFolder(const QString& parentPath, const QString& name);
    // Writes "New Service.zps" (or "New Service (N).zps", the first free N) into the folder and gives
    // its path.
    QFuture<QString> createService(const QString& folderPath);
    QFuture<QString> createNotes(const QString& folderPath);
    // Renames within the same folder; the name is trimmed, and a blank one does nothing.
    QFuture<void> renameEntity(const QString& path, const QString& newName);
    // Moves into the target folder under the same name and gives the new path; gives nothing (and
    // does not reload) when the entry already lies directly in that folder.
    QFuture<std::optional<QString>> moveEntity(const QString& path, const QString& targetFolder);
    // Deletes a file, a link (not what it points to) or a folder with everything in it. A path
    // that no longer exists only reloads.
    QFuture<void> deleteEntity(const QString& path);

    // The sidebar's in-memory reorder of siblings; no file changes and no notification. The next
    // load restores the sorted order.
    void replaceNodes(QList<FileSystemNode> nodes) { m_nodes = std::move(nodes); }

    // Why a name cannot become a file or folder name, or empty when it can: it must not be blank,
    // "." or "..", nor hold a path separator or a control character.
    static QString invalidNameReason(const QString& name);

signals:
    void changed();

private:
    struct StepResult
    {
        std::optional<QString> path;
        bool reload = true;
    };
    // Runs a file step on the pool, then reloads when it asks for that; the future finishes after
    // the reload, or with the step's error.
    QFuture<StepResult> runStep(std::function<StepResult()> step);
    QFuture<void> load();
    QFuture<QString> createDocument(const QString& folderPath, bool notes);

    QString m_root;
    QList<FileSystemNode> m_nodes;
    int m_pendingLoads = 0;
    std::optional<QString> m_rootPath;
    QThreadPool m_pool; // last: the destructor waits for it before the rest goes
};

} // namespace orbek
