#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace orbek {

class PresentationSession;
class PresentationToolbar;
class ProjectorState;

// The middle of the presentation tab, top to bottom: slide grid, saved-verse strip, pre-roll
// strip, resize handle, bottom tab bar (tab buttons and toolbar) and the selected bottom tab.
class PresentationMainArea : public QWidget
{
    Q_OBJECT
public:
    PresentationMainArea(PresentationSession& session, ProjectorState* projector, QWidget* parent = nullptr);

    QWidget* slideGridBox() const { return m_slideGrid; }
    QWidget* bottomContentBox() const { return m_bottomContent; }
    QWidget* resizeHandle() const { return m_handle; }
    PresentationToolbar* toolbar() const { return m_toolbar; }
    QList<QPushButton*> bottomTabButtons() const { return m_tabButtons; }
    // The selected bottom tab's name ("Artboard" for an index outside the list).
    QString selectedBottomTab() const;

    // Re-reads what the session decides: strip visibility, selected bottom tab.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();
    void rebuildBottomContent();
    void refreshTabButtons();
    bool savedVersesShown() const;

    PresentationSession& m_session;
    QWidget* m_slideGrid;
    QWidget* m_savedVerses = nullptr;
    QWidget* m_preRoll;
    QWidget* m_handle;
    QWidget* m_tabBar;
    PresentationToolbar* m_toolbar;
    QWidget* m_bottomContent = nullptr;
    QList<QPushButton*> m_tabButtons;
    QString m_builtBottomTab;
    int m_dragStartY = 0;
    double m_dragStartRatio = 0.0;
    bool m_dragging = false;
};

} // namespace orbek
