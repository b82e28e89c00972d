/*
 * Keeps the tab strip and a single live screen in step with the shared UI state. Actions in the
 * strip are written to that state and not applied here; its changed signal then runs rebuild(),
 * which refreshes the strip and replaces the screen when another tab has the focus.
 */
#include "orbek/widgets/tabs/main_content.h"

#include "orbek/services/ui_state.h"
#include "orbek/widgets/tabs/tab_key_handler.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "orbek/widgets/tabs/tab_strip.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbek {

MainContent::MainContent(UiState& state, const TabScreenFactory& factory, QWidget* parent)
    : QWidget(parent), m_state(state), m_factory(factory)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("mainContent");
    setStyleSheet("#mainContent, #tabScreenArea { background: #0A0A0A; }");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_strip = new TabStrip(this);
    layout->addWidget(m_strip);

    m_empty = new QLabel("No tabs open", this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet("color: #666666; font-size: 16px;");
    layout->addWidget(m_empty, 1);

    m_screenArea = new QWidget(this);
    m_screenArea->setObjectName("tabScreenArea");
    m_screenArea->setAttribute(Qt::WA_StyledBackground);
    m_screenLayout = new QVBoxLayout(m_screenArea);
    m_screenLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screenArea, 1);

    connect(m_strip, &TabStrip::tabChosen, this, [this](const QString& id) {
        const auto& tabs = m_state.tabs();
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).id == id)
                m_state.setFocusedIndex(i);
        }
    });
    connect(m_strip, &TabStrip::closeRequested, this, [this](const QString& id) { m_state.closeTab(id); });
    connect(m_strip, &TabStrip::reordered, this, [this](const QList<TabData>& tabs) { m_state.reorderTabs(tabs); });
    connect(&m_state, &UiState::changed, this, &MainContent::rebuild);

    m_keys = new TabKeyHandler(m_state, this);
    // The signal reports later changes only, so the tabs that are already open need this first
    // pass.
    rebuild();
}

void MainContent::rebuild()
{
    const auto& tabs = m_state.tabs();
    const bool any = !tabs.isEmpty();
    m_strip->setVisible(any);
    m_screenArea->setVisible(any);
    m_empty->setVisible(!any);
    m_strip->showTabs(tabs, m_state.focusedIndex(), m_state);
    const auto focused = m_state.focusedTab();
    showScreenFor(focused ? focused->id : QString());
}

void MainContent::showScreenFor(const QString& tabId)
{
    // The state can change while the same tab keeps the focus, and returning here preserves its
    // live screen. The pointer is a QPointer, so a screen destroyed elsewhere reads as null and is
    // built again.
    if (tabId == m_screenTabId && (m_screen || tabId.isEmpty()))
        return;
    if (m_screen) {
        // The screen may be the sender of the change that brought us here: let it finish first.
        m_screenLayout->removeWidget(m_screen);
        // Deletion waits for the event loop, so the old screen must leave the layout and be hidden
        // now or it would show beside the new one.
        m_screen->hide();
        m_screen->deleteLater();
        m_screen = nullptr;
    }
    m_screenTabId = tabId;
    if (tabId.isEmpty())
        return;
    // The id came from the focused tab in rebuild(), so a non-empty id means there is a tab to
    // dereference.
    const auto focused = m_state.focusedTab();
    m_screen = m_factory.build(*focused, m_screenArea);
    m_screenLayout->addWidget(m_screen);
    m_screen->show();
}

} // namespace orbek
