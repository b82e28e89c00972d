#pragma once

#include "orbek/services/presentation/cloud_save_controller.h"

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QTreeWidgetItem;

namespace orbek {

class KeynotePanelController;
class PresentationPanels;
class PresentationSession;

// Registers the keynote column's panels (open and collapsed) and the notes drop import with the
// presentation tab's panel table.
void registerKeynotePanels(PresentationPanels& panels);

// The drag payloads of the keynote tree: {"type": "keynoteItem", "itemId", "sourceFolderId"} or
// {"type": "keynoteFolder", "folderId"}, as JSON under this MIME type.
inline constexpr const char* kKeynoteDragMime = "application/x-orbek-keynote";

// The tree of folders and items, with its drag sources and drop targets. Drops of anything but a
// keynote payload are left to the column around it (notes documents, cloud notes).
class KeynoteTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    enum Role
    {
        idRole = Qt::UserRole + 1,
        kindRole, // "folder" or "item"
    };

    KeynoteTreeView(PresentationSession& session, QWidget* parent = nullptr);

    // The payload of a row, as the drag carries it.
    QByteArray payloadFor(QTreeWidgetItem* row) const;
    // Whether a payload may be dropped on the row (folders take every item and other folders,
    // items take other items).
    static bool accepts(QTreeWidgetItem* row, const QByteArray& payload);
    // Acts on a payload dropped on the row, 50 ms later (when the tab is still open).
    void dropPayload(QTreeWidgetItem* row, const QByteArray& payload);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHover(QTreeWidgetItem* row);
    QTreeWidgetItem* rowWithId(const QString& id) const;

    PresentationSession& m_session;
    // Rows are rebuilt while a drag runs: they are remembered by id.
    QString m_hoverId;
    QString m_draggedId;
};

// The keynote column: the document header (title, schedule, cloud destinations and button) and the
// tree of folders and items with its menus, keys, rename in place and drag moves.
class KeynotePanel : public QWidget
{
    Q_OBJECT
public:
    explicit KeynotePanel(PresentationSession& session, QWidget* parent = nullptr);
    // Closing the panel is a click outside an open rename or title field: what was typed is kept.
    ~KeynotePanel() override;

    KeynoteTreeView* tree() const { return m_tree; }
    QLabel* title() const { return m_title; }
    QLineEdit* titleEdit() const { return m_titleEdit; }
    QLabel* scheduleLine() const { return m_schedule; }
    QPushButton* cloudButton() const { return m_cloudButton; }
    QWidget* chipRow() const { return m_chips; }
    QWidget* documentHeader() const { return m_documentHeader; }
    // The open rename field, if any.
    QLineEdit* renameField() const;
    // The row of a folder or item id.
    QTreeWidgetItem* rowFor(const QString& id) const;

    // The menus of the tree, built for a row (a folder or an item) or for the free area.
    QMenu* buildMenu(QTreeWidgetItem* row, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys that reach the panel from any of its controls: F2 and Delete.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void rebuildTree();
    void refreshHeader();
    QString treeSignature() const;
    void openRenameField(const QString& id, const QString& name);
    void showMenu(const QPoint& position);

    PresentationSession& m_session;
    KeynotePanelController& m_controller;
    QPointer<PresentationSession> m_sessionAlive;
    QWidget* m_documentHeader = nullptr;
    QLabel* m_caption = nullptr;
    QStackedWidget* m_titleStack = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QLabel* m_schedule = nullptr;
    QLabel* m_conflict = nullptr;
    QWidget* m_chips = nullptr;
    QStackedWidget* m_cloudStack = nullptr;
    QPushButton* m_cloudButton = nullptr;
    KeynoteTreeView* m_tree = nullptr;
    QPointer<QLineEdit> m_renameField;
    QString m_renameText;
    QString m_lastSignature;
    std::vector<DestinationChip> m_lastChips;
    bool m_rebuilding = false;
};

// The collapsed keynote column: an icon and "Keynotes" written upwards; a click opens the column.
class CollapsedKeynotePanel : public QWidget
{
    Q_OBJECT
public:
    explicit CollapsedKeynotePanel(PresentationSession& session, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PresentationSession& m_session;
};

} // namespace orbek
