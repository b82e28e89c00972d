#pragma once

#include "orbek/models/tab_data.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace orbek {

// The open tabs of the main window, the focused one, the save progress of tabs whose document is
// being saved, the document selected in the sidebar and a revision counter that tells open
// presentation tabs that a service document was changed elsewhere.
class UiState : public QObject
{
    Q_OBJECT
public:
    // Tests build their own; the program uses instance().
    explicit UiState(QObject* parent = nullptr);

    static UiState& instance();

    const QList<TabData>& tabs() const { return m_tabs; }
    int focusedIndex() const { return m_focusedIndex; }
    const QSet<QString>& savingTabs() const { return m_savingTabs; }
    const std::optional<QString>& selectedServicePath() const { return m_selectedServicePath; }
    const std::optional<QString>& selectedServiceName() const { return m_selectedServiceName; }
    int serviceRevision() const { return m_serviceRevision; }
    // The focused tab, when the index points at one.
    std::optional<TabData> focusedTab() const;

    // Focuses the open tab with the same id (its record is kept), or appends and focuses the new one.
    void addTab(const TabData& tab);
    // Refused while the tab is saving.
    void closeTab(const QString& id);
    void setFocusedIndex(int index);
    // Replaces the list by a new order; the focus follows the tab focused before. Does not notify.
    void reorderTabs(const QList<TabData>& tabs);

    void selectService(const QString& path, const QString& name);
    void clearServiceSelection();
    void notifyServiceChanged();

    void markTabSaving(const QString& key);
    void updateSaveProgress(const QString& key, double progress);
    void markTabDone(const QString& key);
    bool isTabSaving(const QString& key) const;
    double getSaveProgress(const QString& key) const;

    // After a document was moved or renamed: re-points every tab of the old path.
    void updateTabByDataPath(const QString& oldPath, const QString& newPath, const QString& newTitle);

signals:
    void changed();

private:
    int indexOf(const QString& id) const;

    QList<TabData> m_tabs;
    int m_focusedIndex = 0;
    QSet<QString> m_savingTabs;
    QHash<QString, double> m_saveProgress;
    std::optional<QString> m_selectedServicePath;
    std::optional<QString> m_selectedServiceName;
    int m_serviceRevision = 0;
};

} // namespace orbek
