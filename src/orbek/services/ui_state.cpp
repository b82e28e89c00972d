/*
 * Holds the tab list, the focus, save progress and the service selection in memory, and announces
 * changes, apart from reorderTabs(), through one changed() signal that does not say what changed.
 * Tabs are found by id while the focus is a list index, so the methods that add, remove or reorder
 * tabs adjust the index too. Save progress lives under string keys of its own.
 */
#include "orbek/services/ui_state.h"

namespace orbek {

UiState::UiState(QObject* parent) : QObject(parent), m_tabs{TabData::welcomeTab()} {}

UiState& UiState::instance()
{
    static UiState state;
    return state;
}

std::optional<TabData> UiState::focusedTab() const
{
    if (m_focusedIndex < 0 || m_focusedIndex >= m_tabs.size())
        return std::nullopt;
    return m_tabs.at(m_focusedIndex);
}

int UiState::indexOf(const QString& id) const
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i).id == id)
            return i;
    }
    return -1;
}

void UiState::addTab(const TabData& tab)
{
    const int existing = indexOf(tab.id);
    if (existing >= 0) {
        m_focusedIndex = existing;
    } else {
        m_tabs.append(tab);
        m_focusedIndex = int(m_tabs.size()) - 1;
    }
    emit changed();
}

void UiState::closeTab(const QString& id)
{
    // The tab's id is looked up among the save keys, so the refusal depends on markTabSaving()
    // having been given that id.
    if (m_savingTabs.contains(id))
        return;
    const int index = indexOf(id);
    if (index < 0)
        return;
    m_tabs.removeAt(index);
    // A tab closed left of the focused one keeps the index, so the focus moves to the next tab.
    if (m_focusedIndex >= m_tabs.size())
        m_focusedIndex = int(m_tabs.size()) - 1;
    // Closing the last tab gives -1 and then 0, an index without a tab; focusedTab() returns
    // nothing for it.
    if (m_focusedIndex < 0)
        m_focusedIndex = 0;
    emit changed();
}

void UiState::setFocusedIndex(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    m_focusedIndex = index;
    emit changed();
}

void UiState::reorderTabs(const QList<TabData>& tabs)
{
    // Copied before the list is replaced, as the old index means nothing in the new order. If that
    // tab is not in the new list, indexOf() gives -1 and the first tab gets the focus.
    const std::optional<TabData> focused = focusedTab();
    m_tabs = tabs;
    if (m_tabs.isEmpty()) {
        m_focusedIndex = -1;
    } else if (focused) {
        m_focusedIndex = std::max(0, indexOf(focused->id));
    } else {
        m_focusedIndex = 0;
    }
}

void UiState::selectService(const QString& path, const QString& name)
{
    m_selectedServicePath = path;
    m_selectedServiceName = name;
    emit changed();
}

void UiState::clearServiceSelection()
{
    m_selectedServicePath.reset();
    m_selectedServiceName.reset();
    emit changed();
}

void UiState::notifyServiceChanged()
{
    ++m_serviceRevision;
    emit changed();
}

void UiState::markTabSaving(const QString& key)
{
    m_savingTabs.insert(key);
    m_saveProgress.insert(key, 0.0);
    emit changed();
}

void UiState::updateSaveProgress(const QString& key, double progress)
{
    m_saveProgress.insert(key, progress);
    emit changed();
}

void UiState::markTabDone(const QString& key)
{
    m_savingTabs.remove(key);
    m_saveProgress.remove(key);
    emit changed();
}

bool UiState::isTabSaving(const QString& key) const
{
    return m_savingTabs.contains(key);
}

double UiState::getSaveProgress(const QString& key) const
{
    return m_saveProgress.value(key, 0.0);
}

void UiState::updateTabByDataPath(const QString& oldPath, const QString& newPath, const QString& newTitle)
{
    bool replaced = false;
    for (TabData& tab : m_tabs) {
        const bool matches =
            tab.dataPath == oldPath || tab.id == TabData::presentId(oldPath) || tab.id == TabData::editId(oldPath);
        if (!matches)
            continue;
        QString id = tab.id;
        // An id that contains the path changes with it; otherwise addTab() would not recognise
        // this tab when the document is opened under its new path.
        id.replace(oldPath, newPath);
        tab = TabData{id, newTitle, tab.type, newPath};
        replaced = true;
    }
    if (replaced)
        emit changed();
}

} // namespace orbek
