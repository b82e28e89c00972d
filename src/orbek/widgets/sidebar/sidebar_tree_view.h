#pragma once

#include "orbek/widgets/sidebar/sidebar_tree_model.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace orbek {

// The sidebar's tree of folders and documents: two-line document rows, indent guides, the in-place
// name field, a 100-high free strip after the last row, and drags by absolute path (a folder after
// a 500 ms press, a file at once) onto folders, siblings and the free area.
class SidebarTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int folderPressMs = 500;
    static constexpr int stripHeight = 100;
    enum Role
    {
        PathRole = Qt::UserRole + 1,
        StripRole,
    };

    explicit SidebarTreeView(QWidget* parent = nullptr);

    // Shows the items; open folders stay as the items say, plus those listed in keepOpen.
    void showItems(const QList<SidebarItem>& items, const QSet<QString>& keepOpen = {});
    // Paths of the folders shown open.
    QSet<QString> expandedPaths() const;
    void setAllExpanded(bool expanded);
    QTreeWidgetItem* itemForPath(const QString& path) const;
    const FileSystemNode* nodeAt(const QTreeWidgetItem* item) const;

    // The document whose name is semi-bold.
    void setSelectedServicePath(const std::optional<QString>& path);

    // In-place rename: replaces the row's label by a name field holding text, selectedLength
    // characters selected from the start. Shown as soon as the row exists (after a reload).
    void beginRename(const QString& path, const QString& text, int selectedLength);
    const std::optional<QString>& renamingPath() const { return m_renamingPath; }
    QLineEdit* renameField() const { return m_renameField; }
    // Commits the field's text (Enter, or a click elsewhere).
    void commitRename();
    void cancelRename();

    // What a drag currently shows, for painting and tests.
    const std::optional<QString>& dropHoverPath() const { return m_dropHoverPath; }
    bool dropAbove() const { return m_dropAbove; }
    const std::optional<QString>& folderHoverPath() const { return m_folderHoverPath; }
    const std::optional<QString>& draggingPath() const { return m_draggingPath; }

    // The drag payload of a path.
    static QMimeData* mimeFor(const QString& path);

signals:
    void nodeClicked(const QString& path);
    void renameCommitted(const QString& path, bool isDirectory, const QString& text);
    void rowMenuRequested(const QString& path, const QPoint& globalPos);
    void stripMenuRequested(const QPoint& globalPos);
    void moveIntoFolderRequested(const QString& path, const QString& folder);
    void moveToRootRequested(const QString& path);
    void reorderRequested(const QString& dragged, const QString& target, bool above);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Delegate;
    friend class Delegate;

    void addItems(QTreeWidgetItem* parent, const QList<SidebarItem>& items, const QSet<QString>& keepOpen);
    void placeRenameField();
    void startDrag(const QString& path);
    void clearDropHover();
    QString draggedPathOf(const QMimeData* mime) const;

    QHash<QString, FileSystemNode> m_nodes; // shown rows by path
    std::optional<QString> m_selectedServicePath;

    std::optional<QString> m_renamingPath;
    QString m_renameText;
    int m_renameSelected = 0;
    QPointer<QLineEdit> m_renameField;
    bool m_committing = false;

    // Press that may become a drag.
    std::optional<QString> m_pressPath;
    QPoint m_pressPos;
    bool m_pressOnFolder = false;
    QTimer m_folderHold;
    std::optional<QString> m_draggingPath;
    std::optional<QString> m_dropHoverPath;
    bool m_dropAbove = false;
    std::optional<QString> m_folderHoverPath;
};

} // namespace orbek
