#pragma once

#include "orbek/widgets/shell/main_menu.h"
#include "orbek/widgets/shell/shell_services.h"
#include "orbek/widgets/sidebar/left_sidebar.h"

#include <QPointer>
#include <QWidget>

class QSizeGrip;
class QVariantAnimation;

namespace orbek {

class FloatingPanel;
class MainContent;
class SignInDrawer;
class TitleBar;
class WorkspaceNavigator;

// The main window's screen once loading is done: its own title bar with the menus, the sidebar
// (200 wide, or a 36-wide strip), the tab host, and the "Visualizer" and "Media" floating panels
// above it. F12 opens and closes the "Visualizer" panel.
class OrbekLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sidebarExpandedWidth = 200;
    static constexpr int sidebarCollapsedWidth = 36;
    static constexpr int sidebarAnimationMs = 200;
    static constexpr const char* sidebarExpandedKey = "sidebar_expanded";

    explicit OrbekLayout(const ShellServices& services, QWidget* parent = nullptr);
    ~OrbekLayout() override;

    TitleBar* titleBar() const { return m_titleBar; }
    MainContent* content() const { return m_content; }
    QWidget* body() const { return m_body; }
    // The expanded sidebar, or none while collapsed.
    LeftSidebar* sidebar() const { return m_sidebar; }
    QWidget* collapsedStrip() const { return m_strip; }
    bool isSidebarExpanded() const { return m_sidebarExpanded; }
    // The sidebar area's width as shown (it moves during the 200 ms animation).
    int sidebarWidth() const { return m_sidebarWidth; }
    FloatingPanel* visualizerPanel() const { return m_visualizer; }
    FloatingPanel* mediaPanel() const { return m_media; }
    WorkspaceNavigator& navigator() const { return *m_navigator; }

    // Flips the sidebar and stores the choice.
    void toggleSidebar();
    void runMenuAction(MenuEntry::Action action);
    SignInDrawer* openLoginDrawer();
    // Builds the floating panels' bodies again (the OBS client calls this when its connection changes).
    void refreshPanels();
    // File ▸ Open with a chosen path: the document opens in a tab (or its tab is focused).
    void openDocument(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutBody();
    void setSidebarContent();
    void showAbout();
    void showArrangementSettings();

    ShellServices m_services;
    WorkspaceNavigator* m_navigator;
    MainMenuBar* m_menus;
    TitleBar* m_titleBar;
    QWidget* m_body;
    QWidget* m_sidebarArea;
    QWidget* m_divider;
    MainContent* m_content;
    QPointer<LeftSidebar> m_sidebar;
    QPointer<QWidget> m_strip;
    FloatingPanel* m_visualizer;
    FloatingPanel* m_media;
    QVariantAnimation* m_sidebarAnimation;
    QSizeGrip* m_grip;
    bool m_sidebarExpanded = true;
    int m_sidebarWidth = sidebarExpandedWidth;
};

} // namespace orbek
