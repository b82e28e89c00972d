#pragma once

#include "orbek/models/tab_data.h"
#include "orbek/widgets/tabs/tab_strip_item.h"

#include <QList>
#include <QTabBar>

namespace orbek {

class UiState;

// The strip of open tabs: type icon with its document badge, title, and the close button or the
// save percentage. Items are kept while their tab record is unchanged.
class TabStrip : public QTabBar
{
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    void showTabs(const QList<TabData>& tabs, int focusedIndex, const UiState& state);
    QString tabIdAt(int index) const;
    const TabStripItem& itemAt(int index) const { return m_items.at(index); }

    static QIcon iconFor(const TabStripItem& item);

signals:
    void tabChosen(const QString& id);
    void closeRequested(const QString& id);
    // The strip's order after the user dragged a tab.
    void reordered(const QList<TabData>& tabs);

private:
    void setTrailing(int index);

    QList<TabData> m_tabs;
    QList<TabStripItem> m_items;
    bool m_updating = false;
};

} // namespace orbek
