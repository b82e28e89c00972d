/*
 * Shows a panel that floats over a host widget, with a draggable frame, a soft shadow and a fade
 * on opening and closing. The state object decides: gestures on the frame are written to it, and
 * its changed signal leads to onStateChanged(), which builds, rebuilds, moves or fades the panel.
 * The frame and its decoration are sibling children of the host, made on opening and dropped when
 * the closing fade reaches zero. During a fade the real frame is hidden and the decoration paints
 * a picture of it, so content that changes then needs a new picture.
 */
#include "orbek/widgets/shell/floating_panel.h"

#include "orbek/services/media_panel_state.h"
#include "orbek/widgets/shell/dark_theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <vector>

namespace orbek {

namespace {

constexpr qreal kRadius = 10;
// Room around the frame for the blur. The dark shadow reaches furthest at the bottom: 4 of spread,
// 8 of offset and 3 passes of 12 pixels make 48. The image, the decoration's painting and its
// geometry all rely on this same margin.
constexpr int kShadowMargin = 56;

struct PanelLook
{
    QString title;
    ShellIcon icon;
    QRgb iconColour;
    QRgb glowColour;
};

PanelLook lookOf(PanelGeometry::Kind kind)
{
    if (kind == PanelGeometry::Kind::visualizer)
        return {QStringLiteral("Visualizer"), ShellIcon::antenna, 0xFF81C784, 0xFF9C27B0};
    return {QStringLiteral("Media"), ShellIcon::photoLibrary, 0xFF42A5F5, 0xFF42A5F5};
}

// Three box passes over an alpha mask come close to a gaussian blur of about the given radius.
void blurAlpha(QImage& mask, int radius)
{
    if (radius < 1)
        return;
    const int w = mask.width();
    const int h = mask.height();
    // One buffer serves both rows and columns, so it is as long as the longer side.
    std::vector<int> line(std::max(w, h));
    // Replaces each value by the mean of its neighbourhood with a sliding sum, so the cost does
    // not grow with the radius. Places outside the line count as zero, which makes the shape fade
    // towards the edges. With radius 1, the values 0 0 255 0 0 become 0 85 85 85 0.
    auto pass = [radius](int* values, int count) {
        // The results go to a separate buffer because the sum still has to subtract unblurred
        // values further on.
        std::vector<int> out(count);
        long sum = 0;
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < count) ? values[i] : 0;
        for (int i = 0; i < count; ++i) {
            out[i] = int(sum / window);
            // The sum covers i - radius to i + radius. Moving on by one drops the first of these
            // and takes in the one after the last: with radius 1 at i = 2, value 1 leaves and
            // value 4 enters.
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= (leaving >= 0) ? values[leaving] : 0;
            sum += (entering < count) ? values[entering] : 0;
        }
        std::copy(out.begin(), out.end(), values);
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y) {
            uchar* row = mask.scanLine(y);
            std::copy(row, row + w, line.begin());
            pass(line.data(), w);
            for (int x = 0; x < w; ++x)
                row[x] = uchar(line[x]);
        }
        // A column is not contiguous in memory, so it is copied into the buffer, blurred there and
        // written back.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = mask.scanLine(y)[x];
            pass(line.data(), h);
            for (int y = 0; y < h; ++y)
                mask.scanLine(y)[x] = uchar(line[y]);
        }
    }
}

// The shadow is computed at a quarter of its size: a wide blur loses nothing by it and costs a
// sixteenth.
constexpr int kShadowScale = 4;

// A blurred rounded rectangle in one colour, drawn onto target (both at a quarter of the size).
void drawSoftShape(QPainter& target, const QSize& canvas, const QRectF& shape, int blur, const QColor& colour)
{
    QImage mask(canvas, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // The shape is given in full-size coordinates, and this scale brings it down to the small
        // canvas.
        p.scale(1.0 / kShadowScale, 1.0 / kShadowScale);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(shape, kRadius, kRadius);
    }
    // The blur shrinks with the canvas: 14 becomes 3 and 24 becomes 6. At least 1 is kept so that
    // the edge is always softened.
    blurAlpha(mask, std::max(1, blur / kShadowScale));
    QImage tinted(canvas, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(colour);
    {
        QPainter p(&tinted);
        // Keeps the flat colour in proportion to the mask's alpha: a colour of 60 % opacity under
        // a half-covered mask pixel ends at 30 %.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    target.drawImage(0, 0, tinted);
}

// The dark drop shadow (60 % black, 8 down, spread 4) and the coloured glow (8 %, spread -5) around a
// frame of the given size placed kShadowMargin in from the image's corner; a quarter of full size.
QImage shadowImage(const QSize& frame, QRgb glow)
{
    const QSize full = frame + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    // Rounds up so that the small canvas covers the whole area. A frame 301 wide makes 413 with
    // its margins and a canvas of 104, where plain division would give 103.
    const QSize canvas((full.width() + kShadowScale - 1) / kShadowScale,
                       (full.height() + kShadowScale - 1) / kShadowScale);
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QRectF box(kShadowMargin, kShadowMargin, frame.width(), frame.height());
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.6);
    drawSoftShape(p, canvas, box.adjusted(-4, -4, 4, 4).translated(0, 8), 14, shadow);
    QColor glowColour(glow);
    glowColour.setAlphaF(0.08);
    drawSoftShape(p, canvas, box.adjusted(5, 5, -5, -5), 24, glowColour);
    return image;
}

QToolButton* headerButton(ShellIcon icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(shellIcon(icon, QColor(0xFF888888), 14));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(22, 22);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                          "QToolButton:hover { background: #2A2A2A; }");
    return button;
}

QLabel* iconLabel(ShellIcon icon, QRgb colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(shellPixmap(icon, QColor(colour), size));
    label->setFixedSize(size, size);
    return label;
}

// Paints a strip with the frame's rounded corners at its top or its bottom.
class RoundedStrip : public QWidget
{
public:
    RoundedStrip(bool top, QWidget* parent) : QWidget(parent), m_top(top) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        // One less than the frame's radius, because the strip lies inside the frame's 1 pixel
        // border.
        const qreal radius = kRadius - 1;
        path.addRoundedRect(r, radius, radius);
        // Square off the corners on the side that meets the body.
        path.addRect(m_top ? r.adjusted(0, r.height() / 2, 0, 0) : r.adjusted(0, 0, 0, -r.height() / 2));
        // The rounded and the square shape overlap. The default odd-even rule would leave the
        // overlap unpainted; the winding rule fills it.
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, QColor(DarkTheme::headerSurface));
        if (m_top) {
            p.setPen(QColor(0xFF2A2A2A));
            p.drawLine(QPointF(0, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF444444));
            p.drawRoundedRect(QRectF(r.center().x() - 15, r.center().y() - 1, 30, 2), 1, 1);
        }
    }

private:
    bool m_top;
};

} // namespace

// --- frame -----------------------------------------------------------------------------------

FloatingPanelFrame::FloatingPanelFrame(const QString& title, ShellIcon icon, QRgb iconColour, bool withGrip,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName("floatingPanelFrame");
    auto* layout = new QVBoxLayout(this);
    // Leaves the border that paintEvent() draws uncovered by the child widgets.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_header = new RoundedStrip(true, this);
    m_header->setObjectName("floatingPanelHeader");
    // The top margin supplies the missing pixel, so border and strip together are headerHeight
    // high.
    m_header->setFixedHeight(int(PanelGeometry::headerHeight) - 1);
    m_header->setCursor(Qt::SizeAllCursor);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, 0, 6, 1);
    row->setSpacing(6);
    row->addWidget(iconLabel(ShellIcon::dragHandle, 0xFF666666, 12, m_header));
    row->addWidget(iconLabel(icon, iconColour, 14, m_header));
    auto* caption = new QLabel(title, m_header);
    caption->setObjectName("floatingPanelTitle");
    caption->setStyleSheet("color: #BBBBBB; font-size: 11px; font-weight: 600; background: transparent;");
    row->addWidget(caption);
    row->addStretch(1);
    m_recentre = headerButton(ShellIcon::recentre, QStringLiteral("Re-centre"), m_header);
    m_recentre->setObjectName("floatingPanelRecentre");
    m_close = headerButton(ShellIcon::close, QStringLiteral("Close"), m_header);
    m_close->setObjectName("floatingPanelClose");
    row->addWidget(m_recentre);
    row->addWidget(m_close);
    layout->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName("floatingPanelBody");
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);

    if (withGrip) {
        m_grip = new RoundedStrip(false, this);
        m_grip->setObjectName("floatingPanelGrip");
        m_grip->setFixedHeight(int(PanelGeometry::gripHeight));
        m_grip->setCursor(Qt::SizeVerCursor);
        layout->addWidget(m_grip);
        m_grip->installEventFilter(this);
    }
    // The strips have no drag code of their own; eventFilter() handles the mouse for them. The
    // labels ignore presses, which therefore reach the header, while the buttons keep theirs.
    m_header->installEventFilter(this);
    connect(m_recentre, &QToolButton::clicked, this, &FloatingPanelFrame::recentreRequested);
    connect(m_close, &QToolButton::clicked, this, &FloatingPanelFrame::closeRequested);
}

void FloatingPanelFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFF333333), 1));
    p.setBrush(QColor(DarkTheme::panelSurface));
    // The half pixel puts the 1 pixel pen in the middle of a pixel row, so the straight edges stay
    // crisp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// Turns mouse events on the header and the grip into drag signals. A left press begins the drag,
// moves report steps and the release ends it. Events that belong to the drag are consumed; the
// others go on to the strip.
bool FloatingPanelFrame::eventFilter(QObject* watched, QEvent* event)
{
    const bool onGrip = watched == m_grip;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        // Global coordinates are needed because the strip moves along with the drag, which would
        // distort positions measured inside it.
        m_lastDragPos = mouse->globalPosition();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The step since the last move, not the distance from the press; the receivers add it to
        // the current position or height.
        const QPointF delta = mouse->globalPosition() - m_lastDragPos;
        m_lastDragPos = mouse->globalPosition();
        if (onGrip)
            emit gripDragged(delta.y());
        else
            emit headerDragged(delta);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            break;
        m_dragging = false;
        emit dragFinished();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- decoration: the shadow, and the whole panel while it fades ------------------------------

class FloatingPanel::Decoration : public QWidget
{
public:
    Decoration(QRgb glow, QWidget* parent) : QWidget(parent), m_glow(glow)
    {
        // The decoration extends past the frame, and clicks on the shadow must reach the host's
        // widgets beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Stores the picture without repainting; it shows with the next paint, such as the one
    // setValue() asks for.
    void setSnapshot(const QPixmap& snapshot) { m_snapshot = snapshot; }
    void setValue(qreal value)
    {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The frame's size is worked out from the decoration's own, which relayout() makes larger
        // by the margin on all sides.
        const QSize frame = size() - QSize(2 * kShadowMargin, 2 * kShadowMargin);
        if (frame.isEmpty())
            return;
        // The blur is costly, so the image is kept and made again when the frame's size changes.
        // Moving or fading the panel reuses it.
        if (m_shadowFor != frame) {
            m_shadow = shadowImage(frame, m_glow);
            m_shadowFor = frame;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(m_value);
        if (m_value < 1.0) {
            // Grows from 95 % about the frame's top centre.
            const qreal scale = 0.95 + 0.05 * m_value;
            const QPointF anchor(kShadowMargin + frame.width() / 2.0, kShadowMargin);
            // Moving the anchor to the origin, scaling and moving back leaves the anchor in place.
            // At value 0.5 the scale is 0.975, so a frame 300 wide is drawn 292.5 wide, with equal
            // space at both sides.
            p.translate(anchor);
            p.scale(scale, scale);
            p.translate(-anchor);
        }
        p.drawImage(QRectF(rect()), m_shadow);
        // At full value the real frame is visible above the decoration, so just the shadow is
        // painted.
        if (m_value < 1.0 && !m_snapshot.isNull())
            p.drawPixmap(QRectF(kShadowMargin, kShadowMargin, frame.width(), frame.height()), m_snapshot,
                         QRectF(m_snapshot.rect()));
    }

private:
    QRgb m_glow;
    QImage m_shadow;
    QSize m_shadowFor;
    QPixmap m_snapshot;
    qreal m_value = 0;
};

// --- panel -----------------------------------------------------------------------------------

FloatingPanel::FloatingPanel(FloatingPanelState& state, PanelGeometry::Kind kind, QWidget* host)
    : QObject(host), m_state(state), m_media(qobject_cast<MediaPanelState*>(&state)), m_kind(kind), m_host(host)
{
    // One animation serves both directions: forwards from 0 to 1 for opening, backwards for
    // closing.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(animationMs);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_animation->setEasingCurve(easeInOut);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { onValue(value.toReal()); });
    // onValue() compares with exactly 0 and 1, so the end value is passed once more when the
    // animation finishes. A second call at zero does no harm, because dropFrame() accepts that the
    // frame is already gone.
    connect(m_animation, &QVariantAnimation::finished, this,
            [this] { onValue(m_animation->direction() == QAbstractAnimation::Forward ? 1.0 : 0.0); });

    // Taken before the signal is connected, so that the first change is compared with the true
    // starting state.
    m_lastOpen = m_state.isOpen();
    m_lastPosition = m_state.position();
    m_lastHeight = mediaHeight();
    connect(&m_state, &FloatingPanelState::changed, this, &FloatingPanel::onStateChanged);
    if (m_lastOpen) {
        // Opened before the layout existed: shown at once.
        ensureFrame();
        rebuildContent();
        onValue(1.0);
    }
}

// Frame and decoration are children of the host, not of this object, so they would stay on screen
// if the panel alone were deleted.
FloatingPanel::~FloatingPanel()
{
    delete m_decoration;
    delete m_frame;
}

qreal FloatingPanel::mediaHeight() const
{
    // m_media is null when the state is not a media state; such a panel has a fixed height and
    // ignores grip drags.
    return m_media ? m_media->height() : PanelGeometry::visualizerHeight;
}

QRect FloatingPanel::frameRect() const
{
    const qreal height = mediaHeight();
    // The place is worked out afresh from the state and the host's present size, and is not
    // written back to the state.
    const QPointF place = PanelGeometry::shownPlace(m_kind, m_state.position(), m_host->size(), height);
    return QRectF(place, PanelGeometry::size(m_kind, height)).toRect();
}

// Places both widgets from the state; it does nothing while there is no frame. A frame of 300 x
// 200 at (100, 50) gets a decoration of 412 x 312 at (44, -6).
void FloatingPanel::relayout()
{
    if (!m_frame)
        return;
    const QRect rect = frameRect();
    m_frame->setGeometry(rect);
    m_decoration->setGeometry(rect.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
    // The order matters: the frame is raised last so that it lies above its shadow, and both lie
    // above the host's other children.
    m_decoration->raise();
    m_frame->raise();
}

void FloatingPanel::ensureFrame()
{
    if (m_frame)
        return;
    const PanelLook look = lookOf(m_kind);
    m_decoration = new Decoration(look.glowColour, m_host);
    m_frame =
        new FloatingPanelFrame(look.title, look.icon, look.iconColour, m_kind == PanelGeometry::Kind::media, m_host);
    // The frame stays hidden until onValue() reaches 1. The decoration can be shown at once, since
    // its value starts at 0 and it paints fully transparent.
    m_frame->hide();
    m_decoration->show();

    connect(m_frame, &FloatingPanelFrame::headerDragged, this, [this](const QPointF& delta) {
        // A drag step changes the state alone. The frame follows through relayout() when the state
        // reports the change.
        m_state.setPosition(PanelGeometry::dragged(m_kind, m_state.position(), m_host->size(), mediaHeight(), delta));
    });
    connect(m_frame, &FloatingPanelFrame::gripDragged, this, [this](qreal dy) {
        if (m_media)
            m_media->setHeight(m_media->height() + dy);
    });
    // The position is saved when the drag ends, not at each step.
    connect(m_frame, &FloatingPanelFrame::dragFinished, this, [this] { m_state.savePosition(); });
    connect(m_frame, &FloatingPanelFrame::recentreRequested, this, [this] {
        m_state.setPosition(PanelGeometry::defaultPlace(m_kind, m_host->size(), mediaHeight()));
        m_state.savePosition();
    });
    connect(m_frame, &FloatingPanelFrame::closeRequested, this, [this] { m_state.close(); });
    relayout();
}

void FloatingPanel::dropFrame()
{
    // The frame may hold the sender of the change that closed it: let that finish first.
    if (m_frame)
        m_frame->deleteLater();
    if (m_decoration)
        m_decoration->deleteLater();
    // Cleared at once, although the widgets live until the event loop deletes them, so that
    // opening again in the meantime builds a new frame.
    m_frame = nullptr;
    m_decoration = nullptr;
    m_content = nullptr;
    m_builtWith.reset();
}

// Replaces the content with what the state's present builder makes, and remembers that builder so
// that onStateChanged() can notice another one. Without a usable builder, or when it returns null,
// the body stays empty.
void FloatingPanel::rebuildContent()
{
    if (!m_frame)
        return;
    QWidget* body = m_frame->body();
    if (m_content) {
        body->layout()->removeWidget(m_content);
        // Hidden now and deleted later, as the old content may still be in the middle of handling
        // an event.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_builtWith = m_state.contentBuilder();
    if (m_builtWith && *m_builtWith) {
        m_content = (*m_builtWith)(body);
        // A screen that goes takes the body it built with it, and the body is empty again.
        if (m_content)
            body->layout()->addWidget(m_content);
    }
    // Below full value the user sees the picture, not the frame, so the picture has to be taken
    // again from the new content.
    if (m_value < 1.0)
        snapshot();
}

void FloatingPanel::snapshot()
{
    if (m_frame && m_decoration) {
        // The geometry is set first so that the picture is taken at the frame's final size. grab()
        // also works while the frame is hidden.
        relayout();
        m_decoration->setSnapshot(m_frame->grab());
    }
}

// The changed signal does not say what changed, so the state is compared with the values kept from
// last time. A drag step counts as moved and leads to relayout() alone; a signal with no visible
// difference is read as a request to build the content again.
void FloatingPanel::onStateChanged()
{
    const bool open = m_state.isOpen();
    const bool toggled = open != m_lastOpen;
    const bool moved = m_state.position() != m_lastPosition || mediaHeight() != m_lastHeight;
    const bool builderChanged = m_state.contentBuilder() != m_builtWith;
    m_lastOpen = open;
    m_lastPosition = m_state.position();
    m_lastHeight = mediaHeight();

    if (toggled && open) {
        ensureFrame();
        // If the panel is opened again during its closing fade, the frame and its content still
        // exist and are kept, unless the builder is a different one.
        if (builderChanged || !m_content)
            rebuildContent();
    } else if (m_frame && (builderChanged || (!moved && !toggled))) {
        // A new builder, or a change that only says the content must be built again.
        rebuildContent();
    }
    relayout();

    if (toggled) {
        // A fully shown panel that starts to close has no current picture yet, so it is taken
        // before the first step hides the frame.
        if (m_value >= 1.0)
            snapshot();
        // A running animation turns round where it is, so the fade does not jump. A stopped one
        // has to be started, and when directed backwards it starts from its end.
        m_animation->setDirection(open ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        if (m_animation->state() != QAbstractAnimation::Running)
            m_animation->start();
    }
}

void FloatingPanel::onValue(qreal value)
{
    m_value = value;
    // The direction is checked because an opening fade also begins at 0, when the frame is still
    // needed.
    if (value <= 0.0 && m_animation->direction() == QAbstractAnimation::Backward) {
        dropFrame();
        return;
    }
    if (!m_frame)
        return;
    // The real frame appears at exactly full value, so the panel cannot be used during a fade.
    // Below that the decoration's scaled picture stands in for it.
    m_frame->setVisible(value >= 1.0);
    m_decoration->setValue(value);
}

} // namespace orbek
