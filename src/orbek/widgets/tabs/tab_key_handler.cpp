/*
 * Handles two Ctrl shortcuts for a whole window by filtering the application's events. The filter
 * passes on key presses sent to widgets in the same window as the scope widget, and handleKey()
 * acts on the UI state; returning true keeps the key from the focused widget.
 */
#include "orbek/widgets/tabs/tab_key_handler.h"

#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

namespace orbek {

TabKeyHandler::TabKeyHandler(UiState& state, QWidget* scope) : QObject(scope), m_state(state), m_scope(scope)
{
    qApp->installEventFilter(this);
}

TabKeyHandler::~TabKeyHandler()
{
    qApp->removeEventFilter(this);
}

bool TabKeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also sees objects that are not widgets, so this check is what makes
    // the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_scope->window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return handleKey(key->key(), key->modifiers(), key->isAutoRepeat());
}

bool TabKeyHandler::handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // Ignoring repeats means that holding Ctrl+W closes one tab, not a whole row.
    if (autoRepeat || !(modifiers & Qt::ControlModifier))
        return false;
    if (key == Qt::Key_W) {
        const auto focused = m_state.focusedTab();
        // A tab that is being saved stays open, yet the key still counts as consumed.
        if (focused && !m_state.isTabSaving(focused->id))
            m_state.closeTab(focused->id);
        return true;
    }
    if (key == Qt::Key_E) {
        const auto& path = m_state.selectedServicePath();
        const auto& name = m_state.selectedServiceName();
        if (path && name && !ZpFileService::isNotesFile(QFileInfo(*path).fileName()))
            m_state.addTab({TabData::editId(*path), "Edit: " + *name, TabType::programEditor, *path});
        return true;
    }
    return false;
}

} // namespace orbek
