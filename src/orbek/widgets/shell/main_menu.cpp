/*
 * Turns a table of menus into a live menu bar. mainMenus() only lists titles and entries; the
 * constructor makes a QMenu per title and a QAction per entry that isn't a divider. A triggered
 * action emits chosen() with the entry's Action, which leaves the work to the receiver. Lookups go
 * through the stored action list and the menus' object names.
 */
#include "orbek/widgets/shell/main_menu.h"

#include <QMenu>

namespace orbek {

namespace {

using A = MenuEntry::Action;

MenuEntry entry(const char* label, A action, const char* hint = "")
{
    return {QString::fromUtf8(label), QString::fromUtf8(hint), action};
}

MenuEntry divider()
{
    // A default MenuEntry has the action separator, which is what isSeparator() tests.
    return {};
}

QString projectorLabel(bool open)
{
    return open ? QStringLiteral("Close Projector") : QStringLiteral("Show Projector");
}

} // namespace

QList<MenuSpec> mainMenus(bool projectorOpen)
{
    return {
        {QStringLiteral("Orbek"),
         {entry("About Orbek", A::about), divider(), entry("Preferences", A::preferences, "Ctrl+,"), divider(),
          entry("Exit", A::exit)}},
        {QStringLiteral("File"),
         {entry("New Service", A::newService, "Ctrl+N"), divider(), entry("Open", A::open, "Ctrl+O"), divider(),
          entry("Songs Library", A::songsLibrary), divider(), entry("Close Tab", A::closeTab, "Ctrl+W")}},
        {QStringLiteral("Edit"),
         {entry("Undo", A::undo, "Ctrl+Z"), entry("Redo", A::redo, "Ctrl+Y"), divider(), entry("Cut", A::cut, "Ctrl+X"),
          entry("Copy", A::copy, "Ctrl+C"), entry("Paste", A::paste, "Ctrl+V"), divider(),
          entry("Select All", A::selectAll, "Ctrl+A"), divider(),
          entry("Arrangement Settings", A::arrangementSettings)}},
        {QStringLiteral("Screen"),
         {{projectorLabel(projectorOpen), {}, A::toggleProjector},
          entry("Clear Projector", A::clearProjector),
          divider(),
          entry("Toggle Fullscreen", A::toggleFullscreen)}},
        {QStringLiteral("Help"),
         {entry("Keyboard Shortcuts", A::keyboardShortcuts), divider(), entry("Documentation", A::documentation)}},
    };
}

MainMenuBar::MainMenuBar(std::function<bool()> projectorOpen, QWidget* parent)
    : QMenuBar(parent), m_projectorOpen(std::move(projectorOpen))
{
    // Keeps the bar inside its widget on platforms such as macOS that would otherwise move it to a
    // system-wide menu bar.
    setNativeMenuBar(false);
    setObjectName("mainMenuBar");
    // An empty projectorOpen counts as closed.
    for (const MenuSpec& definition : mainMenus(m_projectorOpen && m_projectorOpen())) {
        QMenu* menu = addMenu(definition.title);
        menu->setObjectName(QStringLiteral("menu") + definition.title);
        for (const MenuEntry& item : definition.entries) {
            if (item.isSeparator()) {
                menu->addSeparator();
                continue;
            }
            // The hint after a tab is shown in the shortcut column without binding the keys.
            QAction* action = menu->addAction(item.hint.isEmpty() ? item.label : item.label + '\t' + item.hint);
            // Copied because the entries belong to a list that is gone after the loop, while the
            // handler lives on.
            const A kind = item.action;
            connect(action, &QAction::triggered, this, [this, kind] { emit chosen(kind); });
            m_actions.append({kind, action});
        }
        // Has to match the title in mainMenus(): if that is renamed, the label stops following the
        // projector. setText() would drop a key hint, but this entry has none.
        if (definition.title == QLatin1String("Screen")) {
            connect(menu, &QMenu::aboutToShow, this, [this] {
                if (QAction* action = actionFor(A::toggleProjector))
                    action->setText(projectorLabel(m_projectorOpen && m_projectorOpen()));
            });
        }
    }
}

// Null for an action without a menu item, such as separator, since dividers are skipped before the
// list is filled.
QAction* MainMenuBar::actionFor(MenuEntry::Action action) const
{
    for (const auto& [kind, item] : m_actions) {
        if (kind == action)
            return item;
    }
    return nullptr;
}

QMenu* MainMenuBar::menuTitled(const QString& title) const
{
    return findChild<QMenu*>(QStringLiteral("menu") + title);
}

} // namespace orbek
