#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace orbek {

class PresentationSession;
class ProjectorState;

// The row of live controls in the bottom tab bar: Prev, Next, fade, Auto Live, Clear Projector,
// Visualizer, Media, as icon buttons. Laid out from the right end: when the bar is too narrow for
// all of them, the ones at the left that do not fit go into a "More controls" menu at the row's left
// end, so every control stays reachable at any window size. The wheel never moves the fade slider:
// a wheel meant for the page must not change the live cross-fade.
class PresentationToolbar : public QWidget
{
    Q_OBJECT
public:
    // The controls' names, left to right.
    static const QStringList& controlNames();

    PresentationToolbar(PresentationSession& session, ProjectorState* projector, QWidget* parent = nullptr);

    QToolButton* autoLiveButton() const { return m_autoLive; }
    QSlider* fadeSlider() const { return m_fade; }
    QLabel* fadeText() const { return m_fadeLabel; }
    QToolButton* overflowButton() const { return m_overflow; }
    // The widget that stands for a control in the row (the fade control is its icon, slider and label).
    QWidget* control(const QString& name) const;
    // The controls that did not fit and are reached through the overflow menu, left to right.
    QStringList overflowed() const;
    // The overflow menu as it is when opened.
    QMenu* overflowMenu() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Control
    {
        QString name;
        QWidget* widget;
    };

    void refresh();
    void relayout();
    void fillOverflowMenu();

    PresentationSession& m_session;
    ProjectorState* m_projector;
    // What the icons and the fade label last showed.
    struct Shown
    {
        int fade = 0;
        bool autoLive = false;
        bool visualizer = false;
        bool media = false;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown;
    std::vector<Control> m_controls;
    int m_overflowCount = 0; // the first this many controls sit in the menu
    QToolButton* m_prev;
    QToolButton* m_next;
    QWidget* m_fadeGroup;
    QToolButton* m_autoLive;
    QToolButton* m_clear;
    QToolButton* m_visualizer;
    QToolButton* m_media;
    QToolButton* m_overflow;
    QSlider* m_fade;
    QLabel* m_fadeIcon;
    QLabel* m_fadeLabel;
};

} // namespace orbek
