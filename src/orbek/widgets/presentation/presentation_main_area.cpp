/*
 * Stacks the slide grid, an optional saved verse strip, the pre-roll strip, a drag handle, the tab
 * bar and the content of the selected bottom tab, placing them by hand instead of with a layout.
 * The session holds the tab index and the height ratio, and refresh() brings the widgets in line
 * with it. layoutChildren() does all the placing, and also runs on a resize and on each step of a
 * handle drag.
 */
#include "orbek/widgets/presentation/presentation_main_area.h"

#include "orbek/services/presentation/presentation_layout.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/presentation/presentation_toolbar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace orbek {

namespace {

using Slot = PresentationPanels::Slot;

} // namespace

PresentationMainArea::PresentationMainArea(PresentationSession& session, ProjectorState* projector, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PresentationMainArea { background: #09090B; }"));

    // layoutChildren() uses both panels without a null check, so each call here has to yield a
    // widget.
    m_slideGrid = PresentationPanels::instance().buildOrEmpty(Slot::slideGrid, session, this);
    m_preRoll = PresentationPanels::instance().buildOrEmpty(Slot::preRollStrip, session, this);

    m_handle = new QWidget(this);
    m_handle->setCursor(Qt::SizeVerCursor);
    m_handle->setAttribute(Qt::WA_StyledBackground);
    m_handle->setStyleSheet(QStringLiteral("background: #1A1A1A;"));
    // The handle is a plain QWidget, so its mouse events are handled in eventFilter() of this
    // class.
    m_handle->installEventFilter(this);

    m_tabBar = new QWidget(this);
    m_tabBar->setAttribute(Qt::WA_StyledBackground);
    m_tabBar->setStyleSheet(QStringLiteral("background: #0A0A0A; border-top: 1px solid #1A1A1A;"));
    auto* bar = new QHBoxLayout(m_tabBar);
    bar->setContentsMargins(8, 0, 0, 0);
    bar->setSpacing(0);
    const QStringList tabs = session.bottomTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        auto* button = new QPushButton(tabs[i], m_tabBar);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The click only stores the index in the session; the content and the highlight follow
        // when refresh() next runs. The index is captured by value, as the loop variable is gone
        // by then.
        connect(button, &QPushButton::clicked, this, [this, i] { m_session.setBottomTabIndex(i); });
        bar->addWidget(button);
        m_tabButtons.append(button);
    }
    bar->addSpacing(12);
    // The toolbar fits itself into what the tab buttons leave (an overflow menu takes what does not fit).
    m_toolbar = new PresentationToolbar(session, projector, m_tabBar);
    bar->addWidget(m_toolbar, 1);

    // Comes last because it ends in layoutChildren(), which needs the grid, pre-roll strip, handle
    // and tab bar to exist.
    refresh();
}

bool PresentationMainArea::savedVersesShown() const
{
    // The predicate is optional, so it is tested before it is called. Without a registered strip
    // the answer is no, whatever the predicate would say.
    const auto& shown = PresentationPanels::instance().savedVersesShown;
    return shown && PresentationPanels::instance().has(Slot::savedVerseStrip) && shown(m_session);
}

QString PresentationMainArea::selectedBottomTab() const
{
    const QStringList tabs = m_session.bottomTabs();
    const int index = m_session.bottomTabIndex();
    // An index outside the list falls back to the artboard: with three tabs, -1 and 3 both give
    // "Artboard".
    return index >= 0 && index < tabs.size() ? tabs[index] : QStringLiteral("Artboard");
}

void PresentationMainArea::refresh()
{
    const bool verses = savedVersesShown();
    if (verses && !m_savedVerses) {
        // The build may yield null; the member then stays null and the next refresh tries again. A
        // child added to a parent that is already visible stays hidden until show() is called.
        m_savedVerses = PresentationPanels::instance().build(Slot::savedVerseStrip, m_session, this);
        if (m_savedVerses)
            m_savedVerses->show();
    } else if (!verses && m_savedVerses) {
        // Deletion waits for the event loop, so code of the strip still on the call stack can
        // finish. Clearing the member at once makes the layout below stop reserving its height.
        m_savedVerses->deleteLater();
        m_savedVerses = nullptr;
    }
    // Rebuilding only on a change of tab name keeps the current content widget, and its state,
    // through other refreshes.
    if (selectedBottomTab() != m_builtBottomTab || !m_bottomContent)
        rebuildBottomContent();
    refreshTabButtons();
    layoutChildren();
}

void PresentationMainArea::rebuildBottomContent()
{
    if (m_bottomContent)
        m_bottomContent->deleteLater();
    m_builtBottomTab = selectedBottomTab();
    // Names not matched below, including the fallback of selectedBottomTab(), get the artboard.
    Slot slot = Slot::artboard;
    if (m_builtBottomTab == QStringLiteral("Inscription"))
        slot = Slot::inscription;
    else if (m_builtBottomTab == QStringLiteral("Tunora"))
        slot = Slot::tunora;
    m_bottomContent = PresentationPanels::instance().buildOrEmpty(slot, m_session, this);
    m_bottomContent->show();
    if (slot == Slot::tunora) {
        // Its keys work at once: focus after it is shown.
        QPointer<QWidget> content = m_bottomContent;
        // The timer is dropped if this area is destroyed, and the guarded pointer covers a tab
        // switch that deletes the content before the timer fires.
        QTimer::singleShot(0, this, [content] {
            if (content)
                content->setFocus(Qt::OtherFocusReason);
        });
    }
}

void PresentationMainArea::refreshTabButtons()
{
    const QString selected = selectedBottomTab();
    for (QPushButton* button : m_tabButtons) {
        // Buttons are matched by text, not index, so the fallback to "Artboard" also highlights
        // that button if there is one.
        const bool on = button->text() == selected;
        button->setStyleSheet(on ? QStringLiteral("QPushButton { color: #FFFFFF; font-weight: bold; border: none; "
                                                  "border-bottom: 2px solid #FFFFFF; padding: 8px 12px; }")
                                 : QStringLiteral("QPushButton { color: #71717A; border: none; padding: 8px 12px; }"));
    }
}

void PresentationMainArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void PresentationMainArea::layoutChildren()
{
    // Asks whether the strip exists, not whether it should be shown, so the computed heights match
    // the widgets placed below.
    const bool verses = m_savedVerses != nullptr;
    const MainAreaHeights h = MainAreaHeights::compute(height(), verses, m_session.bottomAreaRatio());
    const int w = width();
    int y = 0;
    m_slideGrid->setGeometry(0, y, w, h.slideGrid);
    y += h.slideGrid;
    if (m_savedVerses) {
        m_savedVerses->setGeometry(0, y, w, MainAreaHeights::savedVerseStrip);
        y += MainAreaHeights::savedVerseStrip;
    }
    m_preRoll->setGeometry(0, y, w, MainAreaHeights::preRollStrip);
    y += MainAreaHeights::preRollStrip;
    m_handle->setGeometry(0, y, w, MainAreaHeights::resizeHandle);
    y += MainAreaHeights::resizeHandle;
    m_tabBar->setGeometry(0, y, w, MainAreaHeights::bottomTabBar);
    y += MainAreaHeights::bottomTabBar;
    if (m_bottomContent)
        m_bottomContent->setGeometry(0, y, w, h.bottomContent);
}

bool PresentationMainArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_dragging = true;
            // Global coordinates are needed because the handle moves under the pointer during the
            // drag, which would distort positions relative to it.
            m_dragStartY = static_cast<int>(mouse->globalPosition().y());
            m_dragStartRatio = m_session.bottomAreaRatio();
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                const int free = MainAreaHeights::compute(height(), m_savedVerses != nullptr, 0.5).free;
                // The distance is counted from the press, not from the previous move, so rounding
                // does not add up: pressed at 600 with the pointer now at 570, dy is -30, applied
                // to the starting ratio.
                const double dy = mouse->globalPosition().y() - m_dragStartY;
                m_session.setBottomAreaRatio(MainAreaHeights::dragRatio(m_dragStartRatio, dy, free));
                // Places the children at once, so the handle follows the pointer without waiting
                // for a refresh.
                layoutChildren();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbek
