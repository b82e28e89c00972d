#pragma once

#include <QListView>
#include <QPointer>
#include <QTimer>

#include <optional>

class QMenu;

namespace orbek {

class PresentationSession;
class SlideCardDelegate;
class SlideGridModel;
struct SlideMenuEntry;

// The slide area: the cards of the open item as a wrapping grid or a list. It keeps no state of its
// own that matters: mouse, wheel, keys, drags and drops go to the slide controllers, and the cards
// are painted from the session.
//
// A click takes effect once the double-click interval has passed without a second click, so a
// double-click (open on the artboard) never also sends the slide live.
class SlideGridView : public QListView
{
    Q_OBJECT
public:
    // Drag payload of a slide dragged within the grid: its id.
    static inline const QString slideMimeType = QStringLiteral("application/x-orbek-slide-id");
    static constexpr int kListRowHeight = 56;

    SlideGridView(PresentationSession& session, QWidget* parent = nullptr);

    SlideGridModel& slideModel() const { return *m_model; }
    SlideCardDelegate& cardDelegate() const { return *m_delegate; }
    // Lays the cards out again (columns, view mode or width changed).
    void relayout();
    // The width the cards are spread over.
    int layoutWidth() const { return m_layoutWidth; }
    // The card rectangle of a slide in viewport coordinates (empty when it is not shown).
    QRect cardRectOf(const QString& slideId) const;
    // Dragged verses hover the empty part of the area.
    bool versesOverArea() const { return m_versesOverArea; }

    // The drag and drop handling, apart from the events: whether a drag may drop at pos (it
    // also marks the card or the area), the drag leaving, and the drop itself.
    bool acceptsDrag(const QMimeData* mime) const;
    bool dragOver(const QMimeData* mime, const QPoint& pos);
    void dragLeft();
    bool dropAt(const QMimeData* mime, const QPoint& pos);

    // A click waits this long for a second click; the toolkit's double-click interval by default.
    void setClickDelayMs(int ms) { m_clickDelay.setInterval(ms); }

signals:
    // The menus are built by the panel, which also runs them.
    void slideMenuRequested(int itemIndex, const QPoint& globalPos);
    void backgroundMenuRequested(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The slide id of the card under a viewport position (the card itself, not its gap), or none.
    std::optional<QString> slideAt(const QPoint& pos) const;
    void startSlideDrag(const QString& slideId, const QPoint& grabPos);
    void runPendingClick();
    void setVersesOverArea(bool on);

    PresentationSession& m_session;
    SlideGridModel* m_model;
    SlideCardDelegate* m_delegate;
    QTimer m_clickDelay;
    struct PendingClick
    {
        QString slideId;
        bool shift = false;
        bool ctrl = false;
    };
    std::optional<PendingClick> m_pendingClick;
    std::optional<QString> m_pressedSlide;
    QPoint m_pressPos;
    bool m_dragging = false;
    bool m_versesOverArea = false;
    QSize m_laidOutCell;
    int m_layoutWidth = 1;
};

} // namespace orbek
