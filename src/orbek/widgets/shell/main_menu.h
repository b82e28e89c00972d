#pragma once

#include <QList>
#include <QMenuBar>
#include <QString>

#include <functional>

namespace orbek {

// The five menus of the title bar. A hint names keys for the reader only: pressing them does not
// choose the entry.
struct MenuEntry
{
    enum class Action
    {
        separator,
        about,
        preferences,
        exit,
        newService,
        open,
        songsLibrary,
        closeTab,
        undo,
        redo,
        cut,
        copy,
        paste,
        selectAll,
        arrangementSettings,
        toggleProjector,
        clearProjector,
        toggleFullscreen,
        keyboardShortcuts,
        documentation,
    };

    QString label;
    QString hint;
    Action action = Action::separator;

    bool isSeparator() const { return action == Action::separator; }
    bool operator==(const MenuEntry&) const = default;
};

struct MenuSpec
{
    QString title;
    QList<MenuEntry> entries;
};

// The menus in order; the projector entry reads "Close Projector" while a projector window is open.
QList<MenuSpec> mainMenus(bool projectorOpen);

// The menu bar built from mainMenus(). Before the Screen menu opens it asks projectorOpen() again, so
// its first entry always names what it will do.
class MainMenuBar : public QMenuBar
{
    Q_OBJECT
public:
    MainMenuBar(std::function<bool()> projectorOpen, QWidget* parent = nullptr);

    // The menu action that runs an entry.
    QAction* actionFor(MenuEntry::Action action) const;
    QMenu* menuTitled(const QString& title) const;

signals:
    void chosen(orbek::MenuEntry::Action action);

private:
    std::function<bool()> m_projectorOpen;
    QList<std::pair<MenuEntry::Action, QAction*>> m_actions;
};

} // namespace orbek
