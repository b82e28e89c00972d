#pragma once

#include "orbek/services/floating_panel_state.h"
#include "orbek/widgets/shell/floating_panel_geometry.h"
#include "orbek/widgets/shell/shell_icons.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace orbek {

class MediaPanelState;

// The frame of a floating panel: header (drag to move, re-centre, close), the body the presentation
// tab registers, and for the "Media" panel a grip that sets the height.
class FloatingPanelFrame : public QWidget
{
    Q_OBJECT
public:
    FloatingPanelFrame(const QString& title, ShellIcon icon, QRgb iconColour, bool withGrip, QWidget* parent);

    // Holds the registered content; empty while there is none.
    QWidget* body() const { return m_body; }
    QWidget* header() const { return m_header; }
    QWidget* grip() const { return m_grip; }
    QToolButton* recentreButton() const { return m_recentre; }
    QToolButton* closeButton() const { return m_close; }

signals:
    void headerDragged(const QPointF& delta);
    void gripDragged(qreal deltaY);
    void dragFinished();
    void recentreRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_header;
    QWidget* m_body;
    QWidget* m_grip = nullptr;
    QToolButton* m_recentre;
    QToolButton* m_close;
    QPointF m_lastDragPos;
    bool m_dragging = false;
};

// One floating panel over the main window's body: draws its frame where its state says, fades and
// grows it in and out over 300 ms, and builds its body from the registered content builder. While
// the panel is fully closed nothing of it exists but this controller.
class FloatingPanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int animationMs = 300;

    // The media panel's state must be a MediaPanelState.
    FloatingPanel(FloatingPanelState& state, PanelGeometry::Kind kind, QWidget* host);
    ~FloatingPanel() override;

    // 0 closed .. 1 open.
    qreal animationValue() const { return m_value; }
    // The real frame; shown only while the panel is fully open.
    FloatingPanelFrame* frame() const { return m_frame; }
    // The body's content as the builder made it, while the panel exists.
    QWidget* content() const { return m_content; }
    // Where the frame stands in the host, from the state and the host's size.
    QRect frameRect() const;

    // Places the panel again (the host changed size).
    void relayout();
    // Builds the body again (the OBS connection changed, say).
    void rebuildContent();

private:
    class Decoration;

    qreal mediaHeight() const;
    void onStateChanged();
    void onValue(qreal value);
    void ensureFrame();
    void dropFrame();
    void snapshot();

    FloatingPanelState& m_state;
    MediaPanelState* m_media;
    PanelGeometry::Kind m_kind;
    QWidget* m_host;
    QVariantAnimation* m_animation;
    qreal m_value = 0;
    QPointer<FloatingPanelFrame> m_frame;
    QPointer<Decoration> m_decoration;
    QPointer<QWidget> m_content;
    PanelContentBuilder m_builtWith;
    // What the last change showed, to tell a content refresh from a move or an open.
    bool m_lastOpen = false;
    std::optional<QPointF> m_lastPosition;
    qreal m_lastHeight = 0;
};

} // namespace orbek
