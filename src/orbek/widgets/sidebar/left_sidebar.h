#pragma once

#include "orbek/models/file_system_node.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QStackedLayout;
class QToolButton;

namespace orbek {

class CloudState;
class LocalStorageState;
class SidebarTreeView;
class UiState;
class WorkspaceNavigator;

// The workspace navigator at the left of the main window: the local document tree under
// "Workflow" with its search, the songs library button and the account row. It reads the tree
// when it is created (at start and each time it is expanded again).
class LeftSidebar : public QWidget
{
    Q_OBJECT
public:
    LeftSidebar(WorkspaceNavigator& navigator, LocalStorageState& storage, UiState& ui, CloudState& cloud,
                std::function<void()> onCollapse, QWidget* parent = nullptr);

    SidebarTreeView* tree() const { return m_tree; }
    QLineEdit* searchField() const { return m_search; }
    // What the tree area shows: "loading", "empty" (the hint) or "tree".
    QString areaState() const;
    QString accountText() const;

    // The menus, as a right click shows them (tests and keyboard use).
    QMenu* rowMenu(const FileSystemNode& node);
    QMenu* stripMenu(bool withRefresh);

    // The actions behind the menus.
    void newDocument(bool notes);
    void newFolder(const QString& parentFolder);
    void startRename(const FileSystemNode& node);
    void confirmDelete(const FileSystemNode& node);
    void openServiceFile();
    void exportDocument(const FileSystemNode& node);

signals:
    // A row was opened: the keyboard focus goes back to the window.
    void focusReleased();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTree(bool fromQuery);
    void refreshAccount();
    void renameAfterCreation(const QString& path);

    WorkspaceNavigator& m_navigator;
    LocalStorageState& m_storage;
    UiState& m_ui;
    CloudState& m_cloud;
    QString m_query;
    SidebarTreeView* m_tree;
    QLineEdit* m_search;
    QStackedLayout* m_area;
    QWidget* m_loading;
    QLabel* m_hint;
    QWidget* m_fade;
    QWidget* m_accountSignedOut;
    QWidget* m_accountSignedIn;
    QLabel* m_accountAvatar;
    QLabel* m_accountName;
    QLabel* m_accountEmail;
    bool m_loadedOnce = false;
};

} // namespace orbek
