#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace orbek {

class PresentationSession;
class ProjectorState;

// The row of live controls in the bottom tab bar: Prev, Next, fade, Auto Live, Clear Projector,
// Visualizer, Media. Laid out from the right end; scrolls sideways when the bar is too narrow.
class PresentationToolbar : public QWidget
{
    Q_OBJECT
public:
    PresentationToolbar(PresentationSession& session, ProjectorState* projector, QWidget* parent = nullptr);

    QToolButton* autoLiveButton() const { return m_autoLive; }
    QSlider* fadeSlider() const { return m_fade; }
    QLabel* fadeText() const { return m_fadeLabel; }

private:
    void refresh();

    PresentationSession& m_session;
    ProjectorState* m_projector;
    QToolButton* m_autoLive;
    QToolButton* m_visualizer;
    QToolButton* m_media;
    QSlider* m_fade;
    QLabel* m_fadeIcon;
    QLabel* m_fadeLabel;
};

} // namespace orbek
