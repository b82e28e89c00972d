#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QMenu;
class QSlider;
class QStackedLayout;
class QToolButton;

namespace orbek {

class PresentationSession;
class SlideGridView;
class SlideTagBar;
struct SlideMenuEntry;

// The upper panel of the presentation tab: without an open item the text "Select an item from
// Keynotes"; with one, the header (name, type badge, view toggles, columns, "Slide", filter), the
// tag bar (not for songs) and the slide area.
class SlideGridPanel : public QWidget
{
    Q_OBJECT
public:
    SlideGridPanel(PresentationSession& session, QWidget* parent = nullptr);

    SlideGridView* view() const { return m_view; }
    SlideTagBar* tagBar() const { return m_tagBar; }
    QLabel* placeholder() const { return m_placeholder; }
    QLabel* title() const { return m_title; }
    QToolButton* typeBadge() const { return m_badge; }
    QToolButton* filterButton() const { return m_filter; }
    QSlider* columnsSlider() const { return m_columns; }
    QToolButton* addSlideButton() const { return m_add; }
    QToolButton* gridToggle() const { return m_gridToggle; }
    QToolButton* listToggle() const { return m_listToggle; }

    // A dark menu of the entries; each action carries its value as data.
    static QMenu* buildMenu(const std::vector<SlideMenuEntry>& entries, QWidget* parent);
    // The filter menu: "All Slides", the item's tags, "Untagged"; each action's data is the filter
    // (empty for all).
    QMenu* buildFilterMenu(QWidget* parent) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void onViewChanged();
    void showSlideMenu(int itemIndex, const QPoint& globalPos);
    void showBackgroundMenu(const QPoint& globalPos);
    void showFilterMenu();

    PresentationSession& m_session;
    QPointer<PresentationSession> m_alive; // the tab deletes its session before its widgets
    QStackedLayout* m_pages;
    QLabel* m_placeholder;
    QWidget* m_content;
    QLabel* m_title;
    QToolButton* m_badge;
    QToolButton* m_gridToggle;
    QToolButton* m_listToggle;
    QLabel* m_columnsIcon;
    QSlider* m_columns;
    QToolButton* m_add;
    QToolButton* m_filter;
    SlideTagBar* m_tagBar;
    SlideGridView* m_view;
    int m_scroll[2] = {0, 0}; // per view mode, kept across rebuilds
    int m_shownMode = 0;
    bool m_restoringScroll = false;
};

} // namespace orbek
