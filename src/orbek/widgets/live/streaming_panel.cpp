/*
 * Builds the OBS control panel: pictures, scene and source rows, a settings column, a control bar
 * and an audio strip. The constructor makes the fixed frame; refresh(), run at the controller's
 * changed signal, compares a text signature per section with the one last drawn and rebuilds a
 * section when it differs. Clicks go to the controller, the OBS client or the projector state, and
 * the result is drawn at a later refresh. Levels, volumes, pictures and the countdown change often
 * and are updated in place. Menus and theme editors block in nested event loops, during which
 * widgets may be rebuilt.
 */
#include "orbek/widgets/live/streaming_panel.h"

#include "orbek/models/obs_custom_trigger.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/overlay_urls.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/streaming_panel_controller.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/dialogs/custom_trigger_dialog.h"
#include "orbek/widgets/dialogs/obs_connection_dialog.h"
#include "orbek/widgets/dialogs/obs_theme_editor.h"
#include "orbek/widgets/live/obs_copy_url_field.h"
#include "orbek/widgets/live/panel_style.h"
#include "orbek/widgets/live/sliding_switch.h"
#include "orbek/widgets/songs/flow_layout.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include <cmath>

namespace orbek {

namespace {

using Panel = StreamingPanelController;

using live_panel::caption;
using live_panel::kBlue;
using live_panel::kGreen;
using live_panel::rgba;
using live_panel::separator;
using live_panel::textButton;

// The same colours are also written out as hex text in many style strings below (#66BB6A, #EF5350,
// #FFD54F, #FF9800), so a change here has to be repeated there to keep icons, tints and labels
// alike.
const QColor kLightGreen(0x66, 0xBB, 0x6A);
const QColor kRed(0xEF, 0x53, 0x50);
const QColor kAmber(0xFF, 0xD5, 0x4F);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kGrey(0x88, 0x88, 0x88);

// The panel's small text button (_ctrlBtn): filled in a colour, or plain grey; without an action it
// does nothing and keeps the arrow cursor.
QToolButton* ctrlButton(const QString& text, const QColor& colour, bool filled, std::function<void()> onTap,
                        QWidget* parent)
{
    QToolButton* button = textButton(text, parent);
    button->setFixedHeight(24);
    // The filled look uses one colour three ways: at 15 % opacity for the background and in full
    // for the border and the text. The plain look ignores the colour argument altogether.
    button->setStyleSheet(filled ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; color: %2; "
                                                  "border-radius: 3px; font-size: 10pt; font-weight: 500; "
                                                  "padding: 0 8px; }")
                                       .arg(rgba(colour, 0.15), colour.name())
                                 : QStringLiteral("QToolButton { background: #222222; border: 1px solid #3A3A3A; "
                                                  "color: #AAAAAA; border-radius: 3px; font-size: 10pt; "
                                                  "padding: 0 8px; }"));
    // An empty function counts as false here. The control bar relies on this: it passes an empty
    // function while OBS is offline, which leaves the button in place but inert. The parent is the
    // connection's context, so the action can't run after the row that holds the button is gone.
    if (onTap)
        QObject::connect(button, &QToolButton::clicked, parent, std::move(onTap));
    else
        button->setCursor(Qt::ArrowCursor);
    return button;
}

// A scroll area that shows the panel's own background through it.
QScrollArea* scrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The second selector names the grandchild of the area, which is the content widget inside the
    // viewport. Without it that widget could paint its own background over the panel's.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; } "
                                         "QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Empties a section before it is built again. Deleting a layout item doesn't delete the widget it
// holds, so the two are released separately; stretches have no widget and go with their item. The
// layout itself stays and is filled again by the caller.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Gone once the event that may have come from one of its buttons is over.
            widget->hide();
            // Deletion is deferred, so the old widget outlives this call. Taking it out of the
            // panel now means that findChildren(), and with it part(), button() and the volume bar
            // lookups, finds the new widgets and not the old ones of the same name.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// A row that runs an action on a left click and another on a right click.
class TapCell : public QFrame
{
public:
    // Either function may be empty. Without a tap action the cell keeps its normal cursor and a
    // left press goes on to QFrame; without a menu action a right click does nothing here. Custom
    // overlay rows use only the menu, scene and source cells only the tap.
    TapCell(std::function<void()> onTap, std::function<void(const QPoint&)> onMenu, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap)), m_onMenu(std::move(onMenu))
    {
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The action runs on the press, not on the release. Nothing may touch the cell after the
        // call, since the action can lead to a refresh that replaces it; hence the direct return.
        if (event->button() == Qt::LeftButton && m_onTap) {
            const auto tap = m_onTap; // the cell may be rebuilt by the call
            tap();
            return;
        }
        QFrame::mousePressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (m_onMenu) {
            // The copy matters for the same reason as in the press handler, and more so: the menu
            // runs its own event loop, and a refresh during it can delete this cell while the
            // function is still executing.
            const auto menu = m_onMenu;
            menu(event->globalPos());
        }
    }

private:
    std::function<void()> m_onTap;
    std::function<void(const QPoint&)> m_onMenu;
};

// An entry of the panel's menus, 28 px high: an optional leading mark, the text in its own colour and
// weight, and an optional green "LIVE" badge. A click triggers its action and closes the menu; Enter
// or Space does the same while it has the focus.
struct MenuEntryLook
{
    bool markColumn = false; // keep room for a mark even when there is none
    QString mark;
    QString markStyle;
    QString textStyle = QStringLiteral("color: #DDDDDD;");
    // These two flags become properties of the entry widget. The current flag changes nothing in
    // the drawing, so a look that sets it also has to set its own text style; the live flag does
    // add the badge.
    bool current = false;
    bool live = false;
};

class PanelMenuEntry : public QWidget
{
public:
    PanelMenuEntry(QAction* action, const QString& text, const MenuEntryLook& look, QWidget* parent = nullptr)
        : QWidget(parent), m_action(action)
    {
        setFixedHeight(28);
        // Entries with a mark column are wider and start 4 px further left, at 10 instead of 14,
        // because the 14 px mark and an 8 px gap come before the text, which then begins at 32 px.
        setMinimumWidth(look.markColumn ? 170 : 110);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Plain properties that let callers read the entry's state from outside. Painting doesn't
        // use them.
        setProperty("current", look.current);
        setProperty("live", look.live);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(look.markColumn ? 10 : 14, 0, 12, 0);
        layout->setSpacing(8);
        if (look.markColumn) {
            auto* markLabel = new QLabel(look.mark, this);
            markLabel->setObjectName(QStringLiteral("mark"));
            markLabel->setFixedWidth(14);
            markLabel->setAlignment(Qt::AlignCenter);
            markLabel->setStyleSheet(look.markStyle);
            layout->addWidget(markLabel);
        }
        auto* name = new QLabel(text, this);
        name->setObjectName(QStringLiteral("name"));
        name->setStyleSheet(look.textStyle);
        layout->addWidget(name, 1);
        if (look.live) {
            auto* badge = new QLabel(QStringLiteral("LIVE"), this);
            badge->setObjectName(QStringLiteral("liveBadge"));
            badge->setStyleSheet(QStringLiteral("color: #66BB6A; background: rgba(102,187,106,0.18); "
                                                "border: 1px solid rgba(102,187,106,0.5); border-radius: 2px; "
                                                "font-size: 8px; font-weight: 700; padding: 0 3px;"));
            layout->addWidget(badge);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // An entry with neither pointer nor focus paints nothing, so the menu's own background
        // shows through. Enter and leave ask for a repaint because this test depends on where the
        // pointer is.
        if (!underMouse() && !hasFocus())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x2E, 0x2E, 0x2E));
    }
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to fall inside the entry, so a user can press, drag away and let go
        // without choosing anything.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            choose();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            choose();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Mouse and keyboard both end here. The menu is closed before the action is triggered, so that
    // a dialog opened by the action doesn't come up behind an open popup. The menu is found as the
    // parent widget, because a menu takes a widget action's default widget as its child when the
    // action is added.
    void choose()
    {
        // A local guarded copy, so that neither the entry nor the action has to survive the
        // closing of the menu. If the action is gone by then, nothing is triggered.
        QPointer<QAction> action = m_action;
        if (auto* menu = qobject_cast<QMenu*>(parentWidget()))
            menu->close();
        if (action)
            action->trigger();
    }

    QPointer<QAction> m_action;
};

// Adds an entry drawn by PanelMenuEntry; the action keeps the text and the value for callers.
QAction* addMenuEntry(QMenu& menu, const QString& text, const QVariant& value, const MenuEntryLook& look)
{
    // The menu is the action's parent and the action owns its default widget, so both are freed
    // with the menu and callers have nothing to delete. Callers connect to the returned action's
    // triggered signal, which the entry fires from choose().
    auto* action = new QWidgetAction(&menu);
    action->setText(text);
    action->setData(value);
    action->setDefaultWidget(new PanelMenuEntry(action, text, look));
    menu.addAction(action);
    return action;
}

MenuEntryLook plainEntry(bool current = false)
{
    // Used where the chosen value is shown by colour alone, as for transitions and durations: no
    // mark column is reserved, and the current entry turns blue and semi-bold.
    MenuEntryLook look;
    look.current = current;
    if (current)
        look.textStyle = QStringLiteral("color: #42A5F5; font-weight: 600;");
    return look;
}

MenuEntryLook deleteEntry()
{
    MenuEntryLook look;
    look.textStyle = QStringLiteral("color: #EF5350;");
    return look;
}

// A source's visibility: an open green eye, or a crossed dark-grey one.
QPixmap eyeIcon(bool open, qreal ratio)
{
    constexpr int size = 14;
    // The pixmap holds device pixels while the drawing below stays in a 14 x 14 logical grid. At a
    // ratio of 2 it is 28 x 28 pixels, and setting the ratio on it makes the painter scale the
    // same coordinates, so lines stay sharp.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = open ? kLightGreen : QColor(0x55, 0x55, 0x55);
    QPainterPath lid;
    lid.moveTo(1, 7);
    // A quadratic curve reaches only half way to its control point. From y 7 with the control at
    // 0.5 the upper lid peaks at 3.75, and the lower one mirrors it at 10.25, which leaves room
    // for the pupil of radius 2.2 around y 7.
    lid.quadTo(7, 0.5, 13, 7);
    lid.quadTo(7, 13.5, 1, 7);
    p.setPen(QPen(colour, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lid);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(7, 7), 2.2, 2.2);
    if (!open) {
        p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 12), QPointF(12, 2));
    }
    return pixmap;
}

// One of OBS's pictures, fitted into a dark box, never enlarged; decoded once per new picture.
class ScreenshotBox : public QWidget
{
public:
    using Picture = std::function<std::optional<QByteArray>()>;
    using Text = std::function<QString()>;
    using Border = std::function<QColor()>;

    // The three functions are asked again at each paint, so the box keeps no state of its own
    // beyond the decoded picture, and an update() is enough to show a new picture, text or border
    // colour. They run inside paintEvent() and so should stay cheap.
    ScreenshotBox(Picture picture, Text placeholder, Border border, QWidget* parent)
        : QWidget(parent), m_picture(std::move(picture)), m_placeholder(std::move(placeholder)),
          m_border(std::move(border))
    {
        setMinimumSize(60, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // One pixel less in width and height, because drawRect() with a 1 px pen covers one pixel
        // more than the rectangle's size; the right and bottom border would otherwise fall outside
        // the widget.
        const QRect box = rect().adjusted(0, 0, -1, -1);
        painter.fillRect(box, QColor(0x0E, 0x0E, 0x0E));
        const std::optional<QByteArray> bytes = m_picture();
        if (bytes && !bytes->isEmpty()) {
            // Compares the buffers, not their contents, which costs nothing per paint. Keeping a
            // shared copy in m_bytes is what makes this sound: the old buffer stays allocated, so
            // a new picture can't turn up at the same address and be taken for the old one. Data
            // that can't be decoded leaves a null image, is not tried again until a new buffer
            // arrives, and shows the placeholder.
            if (!m_bytes || !bytes->isSharedWith(*m_bytes)) {
                m_bytes = *bytes;
                m_image = QImage::fromData(*bytes);
            }
        } else {
            // With no picture the cached one is dropped as well, so the box falls back to its
            // placeholder instead of showing a stale image.
            m_bytes.reset();
            m_image = QImage();
        }
        if (!m_image.isNull()) {
            painter.save();
            painter.setClipRect(box.adjusted(1, 1, 0, 0));
            QSize size = m_image.size();
            // Shrinks a picture that is larger in either direction and leaves a smaller one at its
            // own size. In a 201 x 121 box the limit is 199 x 119 to spare the border, so 640 x
            // 360 becomes 199 x 111, while 100 x 50 stays as it is and is centred.
            if (size.width() > box.width() || size.height() > box.height())
                size.scale(box.size() - QSize(2, 2), Qt::KeepAspectRatio);
            const QRect target(box.center() - QPoint(size.width() / 2, size.height() / 2), size);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_image);
            painter.restore();
        } else if (const QString text = m_placeholder(); !text.isEmpty()) {
            QFont font = painter.font();
            font.setPixelSize(10);
            painter.setFont(font);
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
        }
        // The border is drawn last so that neither the picture nor the text can cover it.
        painter.setPen(m_border());
        painter.drawRect(box);
    }

private:
    Picture m_picture;
    Text m_placeholder;
    Border m_border;
    std::optional<QByteArray> m_bytes;
    QImage m_image;
};

// An input's bar: the track, the live level and the volume; a press or drag sets the volume.
class VolumeBar : public QWidget
{
public:
    // The bar knows its input by name and looks up the state when it needs it, so it holds no copy
    // of the volume or mute state that could go stale. The drag function receives the pointer's x
    // and the bar's width and is expected to do the conversion to a volume.
    VolumeBar(ObsWebSocketService& obs, QString inputName, std::function<void(double x, double width)> drag,
              QWidget* parent)
        : QWidget(parent), m_obs(&obs), m_name(std::move(inputName)), m_drag(std::move(drag))
    {
        setFixedHeight(6);
        setCursor(Qt::PointingHandCursor);
        m_meterAnimation.setDuration(kMeterMs);
        connect(&m_meterAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { showMeter(value.toDouble()); });
        // The first level is shown at once. A bar built in the middle of a sound would otherwise
        // grow from zero after each rebuild of the strip.
        m_meterTarget = currentLevel();
        showMeter(m_meterTarget);
    }

    // The client heard new levels: the meter grows or shrinks to this input's level over 60 ms.
    void levelsChanged()
    {
        const double target = currentLevel();
        // An unchanged level must not restart the animation: a running one keeps going towards the
        // same target and ends on time.
        if (target == m_meterTarget)
            return;
        m_meterTarget = target;
        m_meterAnimation.stop();
        // Starts from the width drawn now, not from the former target, so a level that arrives in
        // mid-animation doesn't make the meter jump. If the meter was at 0.3 on its way to 0.8 and
        // the new level is 0.1, it shrinks from 0.3 to 0.1.
        m_meterAnimation.setStartValue(m_meter);
        m_meterAnimation.setEndValue(target);
        m_meterAnimation.start();
    }

    static constexpr int kMeterMs = 60;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_obs)
            return;
        QPainter painter(this);
        const double w = width();
        painter.fillRect(QRectF(0, 1, w, 4), QColor(0x2A, 0x2A, 0x2A));
        bool muted = false;
        // Used when the service no longer lists the input, for instance between its removal and
        // the rebuild of the strip; the bar is then drawn as not muted at -100 dB.
        double volumeDb = -100.0;
        for (const ObsAudioInput& input : m_obs->audioInputs()) {
            if (input.inputName == m_name) {
                muted = input.inputMuted;
                volumeDb = input.inputVolumeDb;
            }
        }
        // The colour follows the input's level; the width is the meter as it animates towards it.
        const double level = m_meterTarget;
        QColor levelColour = muted ? rgbaColour(kRed, 0.15)
                                   : (Panel::levelIsHot(level) ? rgbaColour(kRed, 0.5) : rgbaColour(kGreen, 0.3));
        painter.fillRect(QRectF(0, 1, w * m_meter, 4), levelColour);
        // The volume is painted over the live level, both from the left edge. Their order decides
        // which one stays readable where they overlap. On a muted input both turn red, the level
        // at 15 % and the volume at 60 %.
        painter.fillRect(QRectF(0, 1, w * Panel::volumeFraction(volumeDb), 4), muted ? rgbaColour(kRed, 0.6) : kGreen);
    }
    void mousePressEvent(QMouseEvent* event) override { send(event); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // During a move, button() reports no button; the held ones are in buttons(). This is why a
        // drag is recognised by buttons() both here and in send(), while a press can be told by
        // either.
        if (event->buttons() & Qt::LeftButton)
            send(event);
    }

private:
    // An input without a reported level counts as silent. The clamp keeps the meter inside the
    // track, as paintEvent() multiplies the value directly by the width: 1.4 is drawn as 1.0.
    double currentLevel() const { return m_obs ? std::clamp(m_obs->audioLevels().value(m_name, 0.0), 0.0, 1.0) : 0.0; }
    void showMeter(double level)
    {
        m_meter = level;
        setProperty("meterWidth", level); // the drawn fraction, for checks
        update();
    }
    static QColor rgbaColour(QColor colour, double alpha)
    {
        colour.setAlphaF(alpha);
        return colour;
    }
    void send(QMouseEvent* event)
    {
        // The x is passed on unclamped. A widget keeps receiving moves while the button is held,
        // so a drag past the left end gives a negative x and one past the right end an x above the
        // width; the receiver has to cope with both.
        if (event->button() == Qt::LeftButton || (event->buttons() & Qt::LeftButton))
            m_drag(event->position().x(), width());
    }

    // Guarded, because the service is not owned by the bar. Once it is gone the bar paints nothing
    // and its level reads as 0.
    QPointer<ObsWebSocketService> m_obs;
    QString m_name;
    std::function<void(double, double)> m_drag;
    // The level last heard, which sets the meter's colour and is the end of the animation; m_meter
    // below is the fraction drawn at the moment, which follows it.
    double m_meterTarget = 0;
    double m_meter = 0;
    QVariantAnimation m_meterAnimation;
};

// The panel's small switch: a 28 x 14 track in a colour when on. A switch built in a new state slides
// its knob there from the state it was last shown in.
SlidingSwitch* smallSwitch(bool on, std::optional<bool> shownBefore, const QColor& colour, std::function<void()> onTap,
                           QWidget* parent)
{
    auto* toggle = new SlidingSwitch(QSize(28, 14), colour, parent);
    // The order gives the slide: first the old state without movement, then the new one with it.
    // With false before and true now the knob is put at 0 and slides to 1. On the first build
    // there is no earlier state, so it is put at the final position and setOn() merely repaints.
    toggle->placeAt(shownBefore.value_or(on));
    toggle->setOn(on);
    QObject::connect(toggle, &QAbstractButton::clicked, parent, [onTap] {
        // The service decides; the switch shows what it holds at the next build.
        onTap();
    });
    return toggle;
}

} // namespace

StreamingPanel::StreamingPanel(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_panel(session.controller<StreamingPanelController>())
{
    setObjectName(QStringLiteral("streamingPanel"));
    // A subclass of QWidget doesn't draw a style sheet background by itself; this attribute makes
    // the panel's dark background appear.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#streamingPanel { background: #161616; } QLabel { color: #CCCCCC; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Main area: preview, program, scenes and sources, settings.
    auto* main = new QWidget(this);
    auto* mainLayout = new QHBoxLayout(main);
    mainLayout->setContentsMargins(6, 4, 0, 4);
    mainLayout->setSpacing(6);

    ObsWebSocketService* obs = m_panel.obs();
    auto* previewPane = new QWidget(main);
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(2);
    previewLayout->addWidget(caption(QStringLiteral("Preview"), previewPane));
    // The picture is fetched by the box when it paints. The text below it is seen only while there
    // is no picture, and explains the common cause: OBS is connected but studio mode is off. When
    // OBS is offline the box stays empty.
    m_previewBox = new ScreenshotBox([obs] { return obs ? obs->previewScreenshot() : std::nullopt; },
                                     [obs] {
                                         return obs && obs->isConnected() && !obs->studioModeEnabled()
                                                    ? QStringLiteral("Studio Mode Off")
                                                    : QString();
                                     },
                                     [] { return QColor(0x33, 0x33, 0x33); }, previewPane);
    m_previewBox->setObjectName(QStringLiteral("previewBox"));
    previewLayout->addWidget(m_previewBox, 1);
    mainLayout->addWidget(previewPane, 1);

    auto* programPane = new QWidget(main);
    auto* programLayout = new QVBoxLayout(programPane);
    programLayout->setContentsMargins(0, 0, 0, 0);
    programLayout->setSpacing(2);
    auto* liveRow = new QHBoxLayout;
    liveRow->setSpacing(4);
    liveRow->addWidget(caption(QStringLiteral("Live"), programPane));
    m_liveBadge = new QLabel(programPane);
    m_liveBadge->setObjectName(QStringLiteral("streamBadge"));
    m_liveBadge->setStyleSheet(QStringLiteral("background: #C62828; color: white; font-size: 9px; border-radius: 2px; "
                                              "padding: 0 3px;"));
    liveRow->addWidget(m_liveBadge);
    liveRow->addStretch(1);
    programLayout->addLayout(liveRow);
    // Without a picture the box names the current scene, so the operator still sees what is on
    // air. The border turns red while streaming; refresh() repaints the box, so the border follows
    // the state even if no new picture comes.
    m_programBox =
        new ScreenshotBox([obs] { return obs ? obs->programScreenshot() : std::nullopt; },
                          [obs] { return obs && obs->isConnected() ? obs->currentScene() : QString(); },
                          [obs] { return obs && obs->isStreaming() ? kRed : QColor(0x33, 0x33, 0x33); }, programPane);
    m_programBox->setObjectName(QStringLiteral("programBox"));
    programLayout->addWidget(m_programBox, 1);
    mainLayout->addWidget(programPane, 1);

    auto* sceneColumn = new QWidget(main);
    auto* sceneColumnLayout = new QVBoxLayout(sceneColumn);
    sceneColumnLayout->setContentsMargins(0, 0, 0, 0);
    sceneColumnLayout->setSpacing(2);
    auto* sceneHeader = new QWidget(sceneColumn);
    sceneHeader->setFixedHeight(20);
    auto* sceneHeaderLayout = new QHBoxLayout(sceneHeader);
    sceneHeaderLayout->setContentsMargins(0, 0, 0, 0);
    sceneHeaderLayout->setSpacing(3);
    sceneHeaderLayout->addWidget(caption(QStringLiteral("Scene"), sceneHeader), 1);
    sceneHeaderLayout->addWidget(caption(QStringLiteral("Source"), sceneHeader), 1);
    sceneColumnLayout->addWidget(sceneHeader);
    auto* sceneScroll = scrollArea(sceneColumn);
    sceneScroll->setFrameShape(QFrame::NoFrame);
    sceneScroll->setWidgetResizable(true);
    sceneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sceneRows = new QWidget;
    m_sceneLayout = new QVBoxLayout(m_sceneRows);
    m_sceneLayout->setContentsMargins(0, 0, 0, 0);
    m_sceneLayout->setSpacing(3);
    sceneScroll->setWidget(m_sceneRows);
    sceneColumnLayout->addWidget(sceneScroll, 1);
    mainLayout->addWidget(sceneColumn, 2);

    mainLayout->addWidget(separator(Qt::Vertical, main));

    auto* settingsScroll = scrollArea(main);
    settingsScroll->setFrameShape(QFrame::NoFrame);
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_settings = new QWidget;
    m_settingsLayout = new QVBoxLayout(m_settings);
    m_settingsLayout->setContentsMargins(4, 0, 8, 0);
    m_settingsLayout->setSpacing(4);
    settingsScroll->setWidget(m_settings);
    // The stretch factors 1, 1, 2 and 2 share the row's free width between preview, program,
    // scenes and settings, so the two lists get twice the share of the pictures. The separator has
    // no stretch.
    mainLayout->addWidget(settingsScroll, 2);
    layout->addWidget(main, 1);

    m_controlBar = new QWidget(this);
    m_controlLayout = new QHBoxLayout(m_controlBar);
    m_controlLayout->setContentsMargins(6, 3, 6, 3);
    m_controlLayout->setSpacing(4);
    layout->addWidget(separator(Qt::Horizontal, this));
    layout->addWidget(m_controlBar);

    m_audioStrip = new QWidget(this);
    m_audioStrip->setObjectName(QStringLiteral("audioStrip"));
    m_audioStrip->setFixedHeight(28);
    auto* audioScroll = scrollArea(m_audioStrip);
    audioScroll->setFrameShape(QFrame::NoFrame);
    audioScroll->setWidgetResizable(true);
    audioScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* audioOuter = new QHBoxLayout(m_audioStrip);
    audioOuter->setContentsMargins(0, 0, 0, 0);
    audioOuter->addWidget(audioScroll);
    auto* audioRow = new QWidget;
    m_audioLayout = new QHBoxLayout(audioRow);
    m_audioLayout->setContentsMargins(6, 0, 6, 0);
    m_audioLayout->setSpacing(6);
    audioScroll->setWidget(audioRow);
    layout->addWidget(m_audioStrip);

    // The single path by which state reaches the widgets. Click handlers in this class don't
    // redraw anything themselves; they change the model and wait for this signal.
    connect(&m_panel, &StreamingPanelController::changed, this, &StreamingPanel::refresh);
    if (obs) {
        // New pictures only need a repaint. Going through refresh() would build the signatures of
        // all four sections for each picture.
        connect(obs, &ObsWebSocketService::screenshotsChanged, this, [this] {
            m_previewBox->update();
            m_programBox->update();
        });
        connect(obs, &ObsWebSocketService::audioLevelsChanged, this, [this] {
            for (QWidget* widget : m_audioStrip->findChildren<QWidget*>(QStringLiteral("volumeBar"))) {
                // VolumeBar has no Q_OBJECT macro, so qobject_cast can't be used on it. The object
                // name finds the candidates and the dynamic_cast confirms the type. Bars are
                // looked up each time, because the strip may have been rebuilt since the last
                // levels.
                if (auto* bar = dynamic_cast<VolumeBar*>(widget))
                    bar->levelsChanged();
            }
        });
    }
    // Has to come last: it fills the layouts and labels created above and would use unset pointers
    // any earlier.
    refresh();
}

StreamingPanel::~StreamingPanel()
{
    // Needed although hideEvent() does the same. When a visible panel is destroyed, the hide
    // happens in the base class destructor, where this class's hideEvent() is no longer called,
    // and the service would keep a pointer to a dead panel.
    if (ObsWebSocketService* obs = m_panel.obs())
        obs->removeScreenshotViewer(this);
}

void StreamingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_viewing = true;
    // The panel is registered as a viewer between show and hide, so the service can tell whether
    // someone is looking at the pictures.
    if (ObsWebSocketService* obs = m_panel.obs())
        obs->addScreenshotViewer(this);
}

void StreamingPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_viewing = false;
    if (ObsWebSocketService* obs = m_panel.obs())
        obs->removeScreenshotViewer(this);
}

QWidget* StreamingPanel::part(const QString& name) const
{
    // Rebuilt widgets are found by their "part" property, such as "scene:0" or "trigger:2", so
    // callers need no pointers into sections that come and go. Gives the first match, or null.
    // Don't keep the result across a refresh, since a rebuild deletes it.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->property("part").toString() == name)
            return widget;
    }
    return nullptr;
}

QToolButton* StreamingPanel::button(const QString& text) const
{
    // Several buttons can share a text: "Stop" is both the stream button and the button of an
    // active overlay. The first pass prefers a button that is visible, or would be if the panel
    // were shown, so the search also works on a hidden panel. The second pass takes any match, in
    // the order of the children.
    for (QToolButton* b : findChildren<QToolButton*>()) {
        if (b->text() == text && b->parentWidget() && b->isVisibleTo(const_cast<StreamingPanel*>(this)))
            return b;
    }
    for (QToolButton* b : findChildren<QToolButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Called for any change of the controller, often with nothing new for most sections. Comparing
// signatures avoids needless rebuilds, which would interrupt a switch's slide or delete a widget
// under the pointer. The rule for changes: whatever a rebuild function draws must be in its
// signature or be updated in place here, otherwise it goes stale on screen.
void StreamingPanel::refresh()
{
    ObsWebSocketService* obs = m_panel.obs();
    const bool streaming = obs && obs->isStreaming();
    m_liveBadge->setVisible(streaming);
    if (streaming)
        m_liveBadge->setText(obs->streamTimecode());
    m_previewBox->update();
    m_programBox->update();
    if (const QString s = scenesSignature(); s != m_scenesShown) {
        // The signature is stored before the rebuild, so a refresh that happens during the rebuild
        // sees the section as up to date and doesn't start it a second time.
        m_scenesShown = s;
        rebuildScenes();
    }
    if (const QString s = settingsSignature(); s != m_settingsShown) {
        m_settingsShown = s;
        rebuildSettings();
    }
    if (const QString s = controlSignature(); s != m_controlShown) {
        m_controlShown = s;
        rebuildControlBar();
    }
    if (const QString s = audioSignature(); s != m_audioShown) {
        m_audioShown = s;
        rebuildAudio();
    }
    // Volumes are left out of the audio signature, so the bars are repainted here and read the new
    // volume themselves.
    for (QWidget* bar : m_audioStrip->findChildren<QWidget*>(QStringLiteral("volumeBar")))
        bar->update();
    // The countdown is left out of the settings signature for the same reason: it would rebuild
    // the whole settings column at each tick. Only the label of the active overlay's row gets a
    // new text.
    if (m_countdownBadge && m_panel.projector())
        m_countdownBadge->setText(Panel::countdownText(m_panel.projector()->overlayCountdown()));
}

// ---- scenes and sources -----------------------------------------------------------------------

QString StreamingPanel::scenesSignature() const
{
    const ObsWebSocketService* obs = m_panel.obs();
    // While offline the signature is constant, so changes of stale scene data don't cause
    // rebuilds, and both connecting and disconnecting cause exactly one.
    if (!obs || !obs->isConnected())
        return QStringLiteral("offline");
    QStringList parts{obs->currentScene(), obs->previewScene(), obs->studioModeEnabled() ? "s" : "-"};
    parts << obs->scenes();
    // Marks where the scene names end and the sources begin. A source is written as id, state and
    // name, for example "7:1:Camera". The name is filled in last, so a percent sign followed by a
    // digit in it isn't taken for a placeholder.
    parts << QStringLiteral("|");
    for (const ObsSceneItem& item : obs->sceneItems())
        parts << QStringLiteral("%1:%2:%3").arg(item.sceneItemId).arg(item.sceneItemEnabled).arg(item.sourceName);
    // The parts are joined with a control character that is unlikely in a name, so that the names
    // "A" and "B" don't give the same text as one name "A B".
    return parts.join(QChar(0x1F));
}

void StreamingPanel::rebuildScenes()
{
    clearLayout(m_sceneLayout);
    ObsWebSocketService* obs = m_panel.obs();
    const int rows = m_panel.sceneRowCount();
    // Two independent lists share these rows: the i-th scene stands beside the i-th source of the
    // service's list, without belonging to it. With 2 scenes and 5 sources the third to fifth rows
    // have a blank left half; with more scenes than sources the right half is a dark empty cell,
    // so the column keeps its shape.
    for (int i = 0; i < rows; ++i) {
        auto* row = new QWidget(m_sceneRows);
        row->setFixedHeight(24);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(3);

        const QStringList& scenes = obs->scenes();
        if (i < int(scenes.size())) {
            const QString name = scenes.at(i);
            // The name is captured by value, because the list it comes from can be replaced by the
            // service before the cell is tapped.
            auto* cell = new TapCell([this, name] { m_panel.tapScene(name); }, {}, row);
            cell->setProperty("part", QStringLiteral("scene:%1").arg(i));
            // Program wins over preview: a scene that is both is drawn red as program, never
            // green. Outside these two it is plain grey.
            const bool program = name == obs->currentScene();
            const bool preview = !program && name == obs->previewScene();
            cell->setProperty("state", program ? "program" : (preview ? "preview" : "other"));
            cell->setStyleSheet(program   ? QStringLiteral("QFrame { background: #3A1818; border-radius: 3px; } "
                                                             "QLabel { color: #EF5350; font-weight: 600; }")
                                : preview ? QStringLiteral("QFrame { background: #1A3A1A; border-radius: 3px; } "
                                                           "QLabel { color: #66BB6A; }")
                                          : QStringLiteral("QFrame { background: #252525; border-radius: 3px; } "
                                                           "QLabel { color: #AAAAAA; }"));
            auto* cellLayout = new QHBoxLayout(cell);
            cellLayout->setContentsMargins(6, 0, 6, 0);
            auto* label = new QLabel(cell);
            // Cut to 140 px with an ellipsis, so a long scene name can't force the column wider;
            // the tooltip has the full name. Source names are cut at 120 px to leave room for the
            // eye.
            label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 140));
            label->setToolTip(name);
            cellLayout->addWidget(label);
            rowLayout->addWidget(cell, 1);
        } else {
            rowLayout->addStretch(1);
        }

        const QList<ObsSceneItem>& items = obs->sceneItems();
        if (i < int(items.size())) {
            const ObsSceneItem& item = items.at(i);
            // Sources are tapped by position, not by name or id. This holds as long as the rows
            // match the service's list, which is why the scene signature contains the items in
            // their order: a reordering gives a new signature and new rows.
            auto* cell = new TapCell([this, i] { m_panel.tapSource(i); }, {}, row);
            cell->setProperty("part", QStringLiteral("source:%1").arg(i));
            cell->setProperty("enabled", item.sceneItemEnabled);
            cell->setStyleSheet(
                QStringLiteral("QFrame { background: #202020; border-radius: 3px; } QLabel { color: %1; }")
                    .arg(item.sceneItemEnabled ? QStringLiteral("#CCCCCC") : QStringLiteral("#555555")));
            auto* cellLayout = new QHBoxLayout(cell);
            cellLayout->setContentsMargins(6, 0, 6, 0);
            auto* label = new QLabel(cell);
            label->setText(label->fontMetrics().elidedText(item.sourceName, Qt::ElideRight, 120));
            label->setToolTip(item.sourceName);
            cellLayout->addWidget(label, 1);
            auto* eye = new QLabel(cell);
            eye->setObjectName(item.sceneItemEnabled ? QStringLiteral("eyeOpen") : QStringLiteral("eyeCrossed"));
            // Drawn for the screen's pixel ratio at the time of the build.
            eye->setPixmap(eyeIcon(item.sceneItemEnabled, devicePixelRatioF()));
            eye->setToolTip(item.sceneItemEnabled ? QStringLiteral("Shown") : QStringLiteral("Hidden"));
            cellLayout->addWidget(eye);
            rowLayout->addWidget(cell, 1);
        } else {
            auto* empty = new QFrame(row);
            empty->setStyleSheet(QStringLiteral("QFrame { background: #181818; border-radius: 3px; }"));
            rowLayout->addWidget(empty, 1);
        }
        m_sceneLayout->addWidget(row);
    }
    // Keeps the rows at the top when they don't fill the column. clearLayout() removes it together
    // with the rows, so it doesn't pile up.
    m_sceneLayout->addStretch(1);
}

// ---- settings column --------------------------------------------------------------------------

QString StreamingPanel::settingsSignature() const
{
    const ObsWebSocketService* obs = m_panel.obs();
    const ProjectorState* state = m_panel.projector();
    QStringList parts;
    const bool connected = m_panel.isConnected();
    parts << (connected ? "c" : "-");
    if (connected) {
        // The current scene belongs here because it decides which trigger chips and menu entries
        // are live, and the scene list because it decides whether a picker counts as assigned.
        // Offline neither is drawn, so both are left out.
        parts << obs->currentScene() << obs->scenes();
    }
    if (state) {
        parts << (state->obsAutoSceneEnabled() ? "a" : "-") << state->obsSceneScripture() << state->obsSceneSong()
              << state->obsSceneSlide() << state->obsSceneClear();
        for (const ObsCustomTrigger& trigger : state->customTriggers())
            parts << trigger.label << trigger.scene;
        // The port is part of the signature since the addresses copied by the overlay buttons are
        // worked out when the rows are built; a new port has to rebuild them. The active overlay's
        // id moves the highlight and the Go or Stop button.
        parts << (state->obsOutputEnabled() ? "o" : "-") << (state->obsServerRunning() ? "r" : "-")
              << QString::number(state->obsPort()) << state->activeOverlayId().value_or(QStringLiteral("-"));
        for (const CustomOverlay& overlay : state->customOverlays())
            parts << overlay.id << overlay.name;
    }
    return parts.join(QChar(0x1F));
}

// Reads the state a switch was last drawn in and records the new one in a single step. The memory
// is needed because a rebuild makes a new switch that knows nothing of the old one. Call it once
// per switch and build: a second call in the same build would return the new state, and the slide
// would be lost. The first call for a name returns nothing.
std::optional<bool> StreamingPanel::shownSwitchState(const QString& name, bool now)
{
    const auto it = m_switchesShown.constFind(name);
    const std::optional<bool> before = it == m_switchesShown.constEnd() ? std::nullopt : std::optional<bool>(*it);
    m_switchesShown.insert(name, now);
    return before;
}

void StreamingPanel::rebuildSettings()
{
    clearLayout(m_settingsLayout);
    ProjectorState* state = m_panel.projector();
    ObsWebSocketService* obs = m_panel.obs();
    const bool connected = m_panel.isConnected();
    // Without a projector state there is nothing to configure, so the column holds just a stretch.
    if (!state) {
        m_settingsLayout->addStretch(1);
        return;
    }

    // Auto Scene and its switch; always shown.
    auto* autoRow = new QWidget(m_settings);
    autoRow->setFixedHeight(24);
    auto* autoLayout = new QHBoxLayout(autoRow);
    autoLayout->setContentsMargins(0, 0, 0, 0);
    autoLayout->addWidget(caption(QStringLiteral("Auto Scene"), autoRow));
    autoLayout->addStretch(1);
    const bool autoOn = state->obsAutoSceneEnabled();
    // The state is not owned by the panel and may go before the widgets do. The handlers of this
    // column hold this guarded pointer and do nothing once it is null.
    QPointer<ProjectorState> guard(state);
    // The click asks for the opposite of the state that was drawn, captured at the build. The
    // switch doesn't flip itself: the new state comes back through refresh(), which builds the
    // switch again and lets it slide from the remembered position.
    SlidingSwitch* autoSwitch = smallSwitch(
        autoOn, shownSwitchState(QStringLiteral("autoSceneSwitch"), autoOn), kAmber,
        [guard, autoOn] {
            if (guard)
                guard->setObsAutoSceneEnabled(!autoOn);
        },
        autoRow);
    autoSwitch->setProperty("part", QStringLiteral("autoSceneSwitch"));
    autoLayout->addWidget(autoSwitch);
    m_settingsLayout->addWidget(autoRow);

    // Scene pickers and triggers need the scene list of a connected OBS, so they are left out
    // while offline. The overlay sections further down don't depend on the connection and are
    // built in both cases.
    if (connected) {
        // The third argument is the key under which the chosen scene is stored; it goes unchanged
        // through the picker's menu to setObsScene(). The label beside it is just display text, so
        // "Scripture" can be renamed while "scriptural" can't.
        m_settingsLayout->addWidget(buildAutoScenePicker(QStringLiteral("✝"), QStringLiteral("Scripture"),
                                                         QStringLiteral("scriptural"), state->obsSceneScripture(),
                                                         m_settings));
        m_settingsLayout->addWidget(buildAutoScenePicker(QStringLiteral("♪"), QStringLiteral("Song"),
                                                         QStringLiteral("song"), state->obsSceneSong(), m_settings));
        m_settingsLayout->addWidget(buildAutoScenePicker(QStringLiteral("▭"), QStringLiteral("Slide"),
                                                         QStringLiteral("slide"), state->obsSceneSlide(), m_settings));
        m_settingsLayout->addWidget(buildAutoScenePicker(QStringLiteral("◉"), QStringLiteral("Clear"),
                                                         QStringLiteral("clear"), state->obsSceneClear(), m_settings));

        // Custom triggers.
        m_settingsLayout->addWidget(separator(Qt::Horizontal, m_settings));
        auto* head = new QWidget(m_settings);
        auto* headLayout = new QHBoxLayout(head);
        headLayout->setContentsMargins(0, 0, 0, 0);
        headLayout->addWidget(caption(QStringLiteral("Custom Triggers"), head));
        headLayout->addStretch(1);
        QToolButton* add = textButton(QStringLiteral("+"), head);
        add->setProperty("part", QStringLiteral("addTrigger"));
        add->setToolTip(QStringLiteral("Add trigger"));
        add->setAutoRaise(true);
        add->setStyleSheet(QStringLiteral("QToolButton { color: #AAAAAA; border: none; }"));
        connect(add, &QToolButton::clicked, this, [this] { showCustomTriggerDialog(); });
        headLayout->addWidget(add);
        m_settingsLayout->addWidget(head);

        const QList<ObsCustomTrigger>& triggers = state->customTriggers();
        if (triggers.isEmpty()) {
            // With no triggers yet, a dashed row takes the place of the chips and opens the same
            // dialog as the plus button.
            auto* placeholder = new TapCell([this] { showCustomTriggerDialog(); }, {}, m_settings);
            placeholder->setProperty("part", QStringLiteral("addTriggerPlaceholder"));
            placeholder->setFixedHeight(24);
            placeholder->setStyleSheet(QStringLiteral("QFrame { border: 1px dashed #3A3A3A; border-radius: 3px; } "
                                                      "QLabel { color: #666666; border: none; }"));
            auto* l = new QHBoxLayout(placeholder);
            l->setContentsMargins(6, 0, 6, 0);
            l->addWidget(new QLabel(QStringLiteral("Add trigger..."), placeholder));
            m_settingsLayout->addWidget(placeholder);
        } else {
            // Chips as wide as their text, flowing onto further lines.
            auto* chips = new QWidget(m_settings);
            chips->setObjectName(QStringLiteral("triggerChips"));
            auto* flow = new FlowLayout(chips, 4);
            m_settingsLayout->addWidget(chips);
            for (int i = 0; i < int(triggers.size()); ++i) {
                const ObsCustomTrigger& trigger = triggers.at(i);
                // A trigger without a scene is never live. The explicit test for an empty name
                // matters, because the service may report an empty current scene and the two would
                // then compare as equal.
                const bool live = !trigger.scene.isEmpty() && obs && trigger.scene == obs->currentScene();
                // Left click fires the trigger, right click opens its menu. Both refer to it by
                // its index at build time; the labels and scenes of the triggers are in the
                // settings signature, so adding, removing or changing one renumbers the chips at
                // the next refresh.
                auto* chipCell = new TapCell(
                    [guard, i] {
                        if (guard)
                            guard->fireCustomTrigger(i);
                    },
                    [this, i](const QPoint& at) {
                        // The menu lives on the stack and exec() blocks until it is closed, so the
                        // entries and their actions exist for as long as they can be chosen.
                        QMenu menu(this);
                        fillTriggerMenu(menu, i);
                        menu.exec(at);
                    },
                    chips);
                chipCell->setProperty("part", QStringLiteral("trigger:%1").arg(i));
                chipCell->setProperty("live", live);
                chipCell->setFixedHeight(24);
                chipCell->setStyleSheet(live ? QStringLiteral("QFrame { background: %1; border: 1px solid #66BB6A; "
                                                              "border-radius: 3px; } QLabel { color: #66BB6A; "
                                                              "border: none; background: transparent; }")
                                                   .arg(rgba(kLightGreen, 0.15))
                                             : QStringLiteral("QFrame { background: #222222; border: 1px solid "
                                                              "#3A3A3A; border-radius: 3px; } QLabel { color: "
                                                              "#CCCCCC; border: none; background: transparent; }"));
                auto* chipLayout = new QHBoxLayout(chipCell);
                chipLayout->setContentsMargins(5, 0, 5, 0);
                chipLayout->setSpacing(3);
                auto* bolt = new QLabel(QStringLiteral("⚡"), chipCell);
                bolt->setStyleSheet(live ? QStringLiteral("color: #66BB6A;") : QStringLiteral("color: #FFD54F;"));
                chipLayout->addWidget(bolt);
                auto* text = new QLabel(chipCell);
                text->setObjectName(QStringLiteral("triggerText"));
                // A very long label is cut, so its chip still fits the column.
                const QString full = Panel::triggerText(trigger);
                text->setText(text->fontMetrics().elidedText(full, Qt::ElideRight, 160));
                // Only a shortened text needs a tooltip; on a chip that shows everything it would
                // just repeat the text.
                if (text->text() != full)
                    chipCell->setToolTip(full);
                chipLayout->addWidget(text);
                if (live) {
                    auto* badge = new QLabel(QStringLiteral("LIVE"), chipCell);
                    badge->setObjectName(QStringLiteral("liveBadge"));
                    badge->setStyleSheet(QStringLiteral("color: white; background: #2E7D32; font-size: 8px; "
                                                        "padding: 0 2px;"));
                    chipLayout->addWidget(badge);
                }
                // Holds the chip at its preferred width, so that the flow layout puts several on a
                // line instead of widening them.
                chipCell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                flow->addWidget(chipCell);
            }
        }
    }

    m_settingsLayout->addWidget(buildOverlaySections(m_settings));
    m_settingsLayout->addStretch(1);
}

QWidget* StreamingPanel::buildAutoScenePicker(const QString& icon, const QString& label, const QString& slideTypeKey,
                                              const QString& configured, QWidget* parent)
{
    ObsWebSocketService* obs = m_panel.obs();
    const QStringList scenes = obs ? obs->scenes() : QStringList();
    // Whether the stored scene counts is decided against the current scene list, not by the stored
    // name alone. An unassigned row is grey and reads "Select...". The stored name still goes to
    // the menu, which uses it to place the check mark.
    const bool assigned = Panel::sceneAssigned(configured, scenes);
    auto* row = new QWidget(parent);
    row->setFixedHeight(28);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* tile = new QLabel(icon, row);
    tile->setFixedSize(22, 22);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        assigned ? QStringLiteral("background: %1; color: #FFD54F; border-radius: 3px;").arg(rgba(kAmber, 0.15))
                 : QStringLiteral("background: #222222; color: #666666; border-radius: 3px;"));
    layout->addWidget(tile);
    auto* name = new QLabel(label, row);
    name->setFixedWidth(52);
    name->setStyleSheet(assigned ? QStringLiteral("color: #DDDDDD;") : QStringLiteral("color: #777777;"));
    layout->addWidget(name);
    QToolButton* picker = textButton(QString(), row);
    picker->setProperty("part", QStringLiteral("scenePicker:%1").arg(slideTypeKey));
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker->setFixedHeight(24);
    const QString shown = assigned ? configured : QStringLiteral("Select...");
    picker->setText(picker->fontMetrics().elidedText(shown, Qt::ElideRight, 150));
    picker->setToolTip(shown);
    picker->setStyleSheet(assigned ? QStringLiteral("QToolButton { color: #EEEEEE; border: 1px solid #FFD54F; "
                                                    "border-radius: 3px; text-align: left; padding-left: 6px; }")
                                   : QStringLiteral("QToolButton { color: #777777; border: 1px solid #333333; "
                                                    "border-radius: 3px; text-align: left; padding-left: 6px; }"));
    // The client is fetched again at the click, since it may have changed after the row was built.
    // The menu's position is worked out before exec() starts, and the picker isn't touched
    // afterwards: a refresh while the menu is open may rebuild the column and delete the picker.
    connect(picker, &QToolButton::clicked, this, [this, picker, slideTypeKey, configured] {
        ObsWebSocketService* client = m_panel.obs();
        if (!client || client->scenes().isEmpty())
            return;
        QMenu menu(this);
        fillScenePickerMenu(menu, slideTypeKey, configured);
        menu.exec(picker->mapToGlobal(QPoint(0, picker->height())));
    });
    layout->addWidget(picker, 1);
    return row;
}

void StreamingPanel::fillScenePickerMenu(QMenu& menu, const QString& slideTypeKey, const QString& configured)
{
    ObsWebSocketService* obs = m_panel.obs();
    ProjectorState* state = m_panel.projector();
    if (!obs || !state || obs->scenes().isEmpty())
        return;
    QPointer<ProjectorState> guard(state);
    // A function that makes functions: given a scene, it returns the handler that stores it under
    // this row's key. The values are captured by copy, as the handlers run after this function has
    // returned.
    const auto choose = [guard, slideTypeKey](const QString& scene) {
        return [guard, slideTypeKey, scene] {
            if (guard)
                guard->setObsScene(slideTypeKey, scene);
        };
    };
    const QString current = obs->currentScene();
    // Two separate facts decide an entry's look. The chosen scene gets an amber check mark and
    // amber text, and another scene a small dot, green if it is on air. A scene that is both
    // chosen and on air shows the check mark together with the LIVE badge.
    const auto look = [](bool chosen, bool live) {
        MenuEntryLook l;
        l.markColumn = true;
        l.current = chosen;
        l.live = live;
        if (chosen) {
            l.mark = QStringLiteral("✓");
            l.markStyle = QStringLiteral("color: #FFD54F; font-weight: 700; font-size: 12px;");
            l.textStyle = QStringLiteral("color: #FFD54F; font-weight: 600;");
        } else {
            l.mark = QStringLiteral("●");
            l.markStyle = live ? QStringLiteral("color: #66BB6A; font-size: 7px;")
                               : QStringLiteral("color: #555555; font-size: 7px;");
        }
        return l;
    };
    // "None" is the checked entry when no scene is configured. Otherwise its dot is removed, but
    // the mark column stays, so its text lines up with the scenes below. Choosing it stores an
    // empty scene name.
    MenuEntryLook noneLook = look(configured.isEmpty(), false);
    if (!configured.isEmpty())
        noneLook.mark.clear(); // "— None —" carries only the check mark
    QAction* none = addMenuEntry(menu, QStringLiteral("— None —"), QString(), noneLook);
    connect(none, &QAction::triggered, this, choose(QString()));
    menu.addSeparator();
    for (const QString& scene : obs->scenes()) {
        QAction* action = addMenuEntry(menu, scene, scene, look(scene == configured, scene == current));
        connect(action, &QAction::triggered, this, choose(scene));
    }
}

void StreamingPanel::fillTriggerMenu(QMenu& menu, int index)
{
    // Both entries use the index the chip was built with. Editing opens a dialog that doesn't
    // block; deleting goes straight to the projector state, without asking first.
    connect(addMenuEntry(menu, QStringLiteral("Edit"), {}, plainEntry()), &QAction::triggered, this,
            [this, index] { showCustomTriggerDialog(index); });
    QAction* remove = addMenuEntry(menu, QStringLiteral("Delete"), {}, deleteEntry());
    QPointer<ProjectorState> guard(m_panel.projector());
    connect(remove, &QAction::triggered, this, [guard, index] {
        if (guard)
            guard->removeCustomTrigger(index);
    });
}

QWidget* StreamingPanel::buildOverlaySections(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    ProjectorState* state = m_panel.projector();
    // An empty box is returned instead of null, so the caller can add the result to its layout
    // without a check.
    if (!state)
        return box;
    const int port = state->obsPort();

    // The overlay server.
    layout->addWidget(separator(Qt::Horizontal, box));
    auto* outputRow = new QWidget(box);
    outputRow->setFixedHeight(24);
    auto* outputLayout = new QHBoxLayout(outputRow);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->addWidget(caption(QStringLiteral("OBS Text Output"), outputRow));
    outputLayout->addStretch(1);
    const bool outputOn = state->obsOutputEnabled();
    // Unlike the Auto Scene switch, this one goes through the controller and not straight to the
    // projector state. The name given to shownSwitchState() must differ between the two switches,
    // or each would slide from the other's state.
    SlidingSwitch* outputSwitch = smallSwitch(
        outputOn, shownSwitchState(QStringLiteral("outputSwitch"), outputOn), kGreen,
        [this, outputOn] { m_panel.setOutputEnabled(!outputOn); }, outputRow);
    outputSwitch->setProperty("part", QStringLiteral("outputSwitch"));
    outputLayout->addWidget(outputSwitch);
    layout->addWidget(outputRow);
    // Depends on the server and not on the switch above. If the output is enabled but the server
    // isn't running, the switch is on and no address is offered.
    if (state->obsServerRunning()) {
        auto* running = new QWidget(box);
        running->setProperty("part", QStringLiteral("serverRunning"));
        auto* runningLayout = new QHBoxLayout(running);
        runningLayout->setContentsMargins(0, 0, 0, 0);
        runningLayout->setSpacing(4);
        auto* dot = new QLabel(QStringLiteral("●"), running);
        dot->setStyleSheet(QStringLiteral("color: #4CAF50; font-size: 8px;"));
        runningLayout->addWidget(dot);
        runningLayout->addWidget(caption(QStringLiteral("Running"), running));
        auto* url = new ObsCopyUrlField(OverlayUrls::allTypesPage(port), running);
        url->setProperty("part", QStringLiteral("serverUrl"));
        runningLayout->addWidget(url, 1);
        layout->addWidget(running);
    }

    // One row per slide type: its browser-source address and its theme's editor.
    layout->addWidget(caption(QStringLiteral("Overlays"), box));
    // The first text is shown to the user; the second is the type key used in the address, in the
    // part names and for the theme editor.
    for (const auto& [label, key] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Scripture", "scriptural"}, {"Song", "song"}, {"Slide", "slide"}}) {
        const QString name = QString::fromLatin1(label);
        const QString typeKey = QString::fromLatin1(key);
        auto* row = new QWidget(box);
        row->setFixedHeight(30);
        row->setProperty("part", QStringLiteral("overlayRow:%1").arg(typeKey));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        rowLayout->addWidget(new QLabel(name, row), 1);
        QToolButton* copy = textButton(QStringLiteral("⧉"), row);
        copy->setProperty("part", QStringLiteral("copyType:%1").arg(typeKey));
        copy->setToolTip(QStringLiteral("Copy the browser-source address"));
        copy->setAutoRaise(true);
        copy->setStyleSheet(QStringLiteral("QToolButton { color: #AAAAAA; border: none; }"));
        const QString url = OverlayUrls::typePage(port, typeKey);
        // The address is copied into the handler as finished text, so a click needs neither the
        // state nor the port any more.
        connect(copy, &QToolButton::clicked, this, [url] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(url);
        });
        rowLayout->addWidget(copy);
        QToolButton* edit = ctrlButton(
            QStringLiteral("Edit"), kGrey, false, [this, name, typeKey] { editOverlayType(name, typeKey); }, row);
        edit->setProperty("part", QStringLiteral("editType:%1").arg(typeKey));
        rowLayout->addWidget(edit);
        layout->addWidget(row);
    }

    // Custom overlays.
    layout->addWidget(separator(Qt::Horizontal, box));
    auto* head = new QWidget(box);
    auto* headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->addWidget(caption(QStringLiteral("Custom Overlays"), head));
    headLayout->addStretch(1);
    QToolButton* add = textButton(QStringLiteral("+"), head);
    add->setProperty("part", QStringLiteral("addCustomOverlay"));
    add->setToolTip(QStringLiteral("Add custom overlay"));
    add->setAutoRaise(true);
    add->setStyleSheet(QStringLiteral("QToolButton { color: #AAAAAA; border: none; }"));
    connect(add, &QToolButton::clicked, this, [this] { showCustomOverlayDialog(); });
    headLayout->addWidget(add);
    layout->addWidget(head);

    const std::optional<QString> activeId = state->activeOverlayId();
    for (const CustomOverlay& overlay : state->customOverlays()) {
        const QString id = overlay.id;
        // Compares an optional with a plain id: with no active overlay the optional is empty and
        // equals no id, so no row is highlighted.
        const bool active = activeId == id;
        // The row has no left click action, since its buttons handle that; a right click opens
        // Edit and Delete. The id is captured rather than the position, so the handlers keep
        // meaning the same overlay when the list changes.
        auto* row = new TapCell(
            {},
            [this, id](const QPoint& at) {
                QMenu menu(this);
                fillCustomOverlayMenu(menu, id);
                menu.exec(at);
            },
            box);
        row->setProperty("part", QStringLiteral("customOverlay:%1").arg(id));
        row->setProperty("active", active);
        row->setFixedHeight(34);
        row->setStyleSheet(active ? QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 3px; "
                                                   "} QLabel { border: none; background: transparent; }")
                                        .arg(rgba(kOrange, 0.12), rgba(kOrange, 0.5))
                                  : QStringLiteral("QFrame { background: #1E1E1E; border: 1px solid #2A2A2A; "
                                                   "border-radius: 3px; } QLabel { border: none; background: "
                                                   "transparent; }"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 0, 4, 0);
        rowLayout->setSpacing(4);
        rowLayout->addWidget(new QLabel(QStringLiteral("⏱"), row));
        auto* name = new QLabel(row);
        name->setText(name->fontMetrics().elidedText(overlay.name, Qt::ElideRight, 120));
        name->setToolTip(overlay.name);
        rowLayout->addWidget(name, 1);
        if (active) {
            // Only the active row gets a countdown. The label is kept in a member so that
            // refresh() can write the remaining time into it without building the row again.
            m_countdownBadge = new QLabel(Panel::countdownText(state->overlayCountdown()), row);
            m_countdownBadge->setProperty("part", QStringLiteral("countdownBadge"));
            m_countdownBadge->setStyleSheet(QStringLiteral("color: #FF9800; font-weight: 600; font-size: 10px;"));
            rowLayout->addWidget(m_countdownBadge);
        }
        QToolButton* copy = textButton(QStringLiteral("⧉"), row);
        copy->setProperty("part", QStringLiteral("copyCustom:%1").arg(id));
        copy->setAutoRaise(true);
        copy->setStyleSheet(QStringLiteral("QToolButton { color: #AAAAAA; border: none; }"));
        const QString url = OverlayUrls::customOverlayPage(state->obsPort(), id);
        connect(copy, &QToolButton::clicked, this, [url] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(url);
        });
        rowLayout->addWidget(copy);
        QToolButton* edit = textButton(QStringLiteral("✎"), row);
        edit->setProperty("part", QStringLiteral("editCustom:%1").arg(id));
        edit->setAutoRaise(true);
        edit->setStyleSheet(QStringLiteral("QToolButton { color: #AAAAAA; border: none; }"));
        connect(edit, &QToolButton::clicked, this, [this, id] { showCustomOverlayDialog(id); });
        rowLayout->addWidget(edit);
        // One button with two roles: red "Stop" on the active row, green "Go" on the others. Both
        // lambdas are wrapped in std::function because the two branches of a conditional need a
        // common type, which two different lambdas don't have.
        QToolButton* go =
            ctrlButton(active ? QStringLiteral("Stop") : QStringLiteral("Go"), active ? kRed : kGreen, true,
                       active ? std::function<void()>([this] { m_panel.stopOverlay(); })
                              : std::function<void()>([this, id] { m_panel.activateOverlay(id); }),
                       row);
        go->setProperty("part", QStringLiteral("goCustom:%1").arg(id));
        rowLayout->addWidget(go);
        layout->addWidget(row);
    }
    return box;
}

void StreamingPanel::fillCustomOverlayMenu(QMenu& menu, const QString& overlayId)
{
    connect(addMenuEntry(menu, QStringLiteral("Edit"), {}, plainEntry()), &QAction::triggered, this,
            [this, overlayId] { showCustomOverlayDialog(overlayId); });
    connect(addMenuEntry(menu, QStringLiteral("Delete"), {}, deleteEntry()), &QAction::triggered, this,
            [this, overlayId] { m_panel.removeOverlay(overlayId); });
}

void StreamingPanel::showCustomOverlayDialog(const QString& overlayId)
{
    // Editing is a pair of calls: the begin call hands out the theme and overlay to edit, and the
    // finish call gets that same edit object back together with the result. Leaving the editor
    // without a result skips the finish call, so nothing is handed back to the controller.
    const StreamingPanelController::CustomOverlayEdit edit = m_panel.beginCustomOverlayEdit(overlayId);
    // The editor runs until the user closes it, and the panel may be destroyed in the meantime.
    // The check of this pointer has to come before the first use of a member afterwards.
    QPointer<StreamingPanel> self(this);
    const std::optional<CustomOverlayEditResult> result =
        ObsThemeEditor::showWithCustomOverlay(window(), edit.theme, edit.overlay, m_panel.obs(), customFontFamilies());
    if (!self || !result)
        return;
    m_panel.finishCustomOverlayEdit(edit, *result);
}

void StreamingPanel::editOverlayType(const QString& label, const QString& typeKey)
{
    // The controller may return no theme, in which case no editor opens. Otherwise the steps are
    // those of the custom overlay dialog: a guarded wait for the editor, then the finish call with
    // the edited theme if there is one.
    const std::optional<ObsTheme> theme = m_panel.beginTypeThemeEdit(label, typeKey);
    if (!theme)
        return;
    QPointer<StreamingPanel> self(this);
    const std::optional<ObsTheme> edited =
        ObsThemeEditor::show(window(), *theme, typeKey, m_panel.obs(), customFontFamilies());
    if (!self || !edited)
        return;
    m_panel.finishTypeThemeEdit(*edited);
}

QStringList StreamingPanel::customFontFamilies() const
{
    const CustomFontService* fonts = m_session.environment().fonts;
    // The font service is optional in the environment; without it the editor is offered no custom
    // families.
    return fonts ? fonts->loadedFamilies() : QStringList();
}

// ---- control bar ------------------------------------------------------------------------------

QString StreamingPanel::controlSignature() const
{
    const ObsWebSocketService* obs = m_panel.obs();
    if (!obs)
        return QStringLiteral("none");
    // Connection, streaming, recording and studio mode are one letter each, at fixed places,
    // followed by the transition data. The running timecode is absent on purpose of speed:
    // refresh() writes it into the badge, and in here it would rebuild the bar each time it
    // advanced.
    QStringList parts{obs->isConnected() ? "c" : "-", obs->isStreaming() ? "s" : "-",
                      obs->isRecording() ? "r" : "-", obs->studioModeEnabled() ? "m" : "-",
                      obs->currentTransition(),       QString::number(obs->transitionDuration())};
    parts << obs->transitions();
    return parts.join(QChar(0x1F));
}

void StreamingPanel::rebuildControlBar()
{
    clearLayout(m_controlLayout);
    ObsWebSocketService* obs = m_panel.obs();
    const bool connected = m_panel.isConnected();
    QPointer<ObsWebSocketService> client(obs);
    // Turns a method of the OBS client into a button action. Offline it returns an empty function,
    // which ctrlButton() shows as a button without effect, so the bar keeps its layout. Online the
    // action checks again that the client still exists at the click.
    const auto when = [connected, client](void (ObsWebSocketService::*call)()) -> std::function<void()> {
        if (!connected)
            return {};
        return [client, call] {
            if (client)
                (client.data()->*call)();
        };
    };

    m_controlLayout->addWidget(ctrlButton(
        QStringLiteral("Config"), kGrey, false, [this] { showObsConfigDialog(); }, m_controlBar));

    auto* pill = new QLabel(m_controlBar);
    pill->setObjectName(QStringLiteral("connectionPill"));
    pill->setText(connected ? QStringLiteral("● Connected") : QStringLiteral("● Offline"));
    pill->setStyleSheet(connected ? QStringLiteral("QLabel { color: #66BB6A; background: %1; border: 1px solid "
                                                   "#66BB6A; border-radius: 3px; padding: 2px 6px; }")
                                        .arg(rgba(kLightGreen, 0.12))
                                  : QStringLiteral("QLabel { color: #AAAAAA; background: #222222; border: 1px solid "
                                                   "#3A3A3A; border-radius: 3px; padding: 2px 6px; } "));
    m_controlLayout->addWidget(pill);

    const bool streaming = obs && obs->isStreaming();
    const bool recording = obs && obs->isRecording();
    const bool studio = obs && obs->studioModeEnabled();
    // Label, colour and fill show the state OBS reports, while the action is a plain toggle in
    // both cases. The button therefore changes when the client's new state arrives, not at the
    // click. Record and Studio work the same way.
    m_controlLayout->addWidget(ctrlButton(streaming ? QStringLiteral("Stop") : QStringLiteral("Start"),
                                          streaming ? kRed : kGrey, streaming, when(&ObsWebSocketService::toggleStream),
                                          m_controlBar));
    m_controlLayout->addWidget(ctrlButton(recording ? QStringLiteral("Stop Rec") : QStringLiteral("Record"),
                                          recording ? kRed : kGrey, recording, when(&ObsWebSocketService::toggleRecord),
                                          m_controlBar));
    m_controlLayout->addWidget(ctrlButton(QStringLiteral("Studio"), studio ? kBlue : kGrey, studio,
                                          when(&ObsWebSocketService::toggleStudioMode), m_controlBar));
    auto* rule = new QFrame(m_controlBar);
    rule->setFixedSize(1, 22);
    rule->setStyleSheet(QStringLiteral("background: #3A3A3A;"));
    m_controlLayout->addWidget(rule);

    if (connected) {
        // Makes a button with a drop-down menu. The menu is filled at the click and not at the
        // build, so its entries and the highlighted one come from the client's state at that
        // moment. As with the scene pickers, the button isn't used after exec() has started.
        const auto picker = [this](const QString& text, const QString& part, std::function<void(QMenu&)> fill) {
            QToolButton* button = textButton(text + QStringLiteral(" ▾"), m_controlBar);
            button->setProperty("part", part);
            button->setFixedHeight(24);
            button->setStyleSheet(QStringLiteral("QToolButton { color: #CCCCCC; background: #1E1E1E; border: 1px "
                                                 "solid #333333; border-radius: 3px; padding: 0 6px; }"));
            connect(button, &QToolButton::clicked, this, [this, button, fill] {
                QMenu menu(this);
                fill(menu);
                menu.exec(button->mapToGlobal(QPoint(0, button->height())));
            });
            m_controlLayout->addWidget(button);
        };
        picker(obs->currentTransition().isEmpty() ? QStringLiteral("Transition") : obs->currentTransition(),
               QStringLiteral("transitionPicker"), [this](QMenu& menu) { fillTransitionMenu(menu); });
        picker(Panel::durationLabel(obs->transitionDuration()), QStringLiteral("durationPicker"),
               [this](QMenu& menu) { fillDurationMenu(menu); });
    }
    // Runs the studio transition. It stays visible offline, but does nothing then, while the two
    // pickers before it disappear.
    m_controlLayout->addWidget(ctrlButton(QStringLiteral("Transition"), kBlue, true,
                                          when(&ObsWebSocketService::triggerStudioTransition), m_controlBar));
    m_controlLayout->addStretch(1);
}

void StreamingPanel::fillTransitionMenu(QMenu& menu)
{
    ObsWebSocketService* obs = m_panel.obs();
    if (!obs)
        return;
    QPointer<ObsWebSocketService> client(obs);
    for (const QString& name : obs->transitions()) {
        // Matched by name, so the current transition is highlighted if the client lists it.
        QAction* action = addMenuEntry(menu, name, name, plainEntry(name == obs->currentTransition()));
        connect(action, &QAction::triggered, this, [client, name] {
            if (client)
                client->setTransition(name);
        });
    }
}

void StreamingPanel::fillDurationMenu(QMenu& menu)
{
    ObsWebSocketService* obs = m_panel.obs();
    if (!obs)
        return;
    QPointer<ObsWebSocketService> client(obs);
    for (const int ms : Panel::durationChoices()) {
        // The label is for reading; the value stored in the action is the number of milliseconds.
        // If OBS uses a duration that isn't among the choices, no entry is highlighted, though the
        // button on the bar still shows it.
        QAction* action = addMenuEntry(menu, Panel::durationLabel(ms), ms, plainEntry(ms == obs->transitionDuration()));
        connect(action, &QAction::triggered, this, [client, ms] {
            if (client)
                client->setTransitionDuration(ms);
        });
    }
}

// ---- audio strip ------------------------------------------------------------------------------

QString StreamingPanel::audioSignature() const
{
    const ObsWebSocketService* obs = m_panel.obs();
    if (!obs || !obs->isConnected() || obs->audioInputs().isEmpty())
        return QStringLiteral("none");
    QStringList parts;
    // Names and mute states decide the cells; the volume is left out deliberately important to
    // dragging: a rebuild at each volume change would delete the bar under the user's pointer in
    // the middle of a drag.
    for (const ObsAudioInput& input : obs->audioInputs())
        parts << input.inputName << (input.inputMuted ? "m" : "-");
    return parts.join(QChar(0x1F));
}

void StreamingPanel::rebuildAudio()
{
    clearLayout(m_audioLayout);
    ObsWebSocketService* obs = m_panel.obs();
    const bool shown = obs && obs->isConnected() && !obs->audioInputs().isEmpty();
    // With no inputs, or offline, the whole strip is hidden and gives its 28 px back to the main
    // area.
    m_audioStrip->setVisible(shown);
    if (!shown)
        return;
    // The row widget isn't kept in a member; the layout knows it as its parent.
    QWidget* row = m_audioLayout->parentWidget();
    for (const ObsAudioInput& input : obs->audioInputs()) {
        const QString name = input.inputName;
        auto* cell = new QWidget(row);
        // Of the 140 px the mute button takes 18 and the gap 4, which leaves 118 for the name and
        // the bar below it. The name is cut at 110 px to fit.
        cell->setFixedWidth(140);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 2, 0, 2);
        cellLayout->setSpacing(4);
        QToolButton* mute = textButton(QString(), cell);
        mute->setProperty("part", QStringLiteral("mute:%1").arg(name));
        mute->setProperty("muted", input.inputMuted);
        mute->setAutoRaise(true);
        mute->setFixedSize(18, 18);
        mute->setIconSize(QSize(14, 14));
        mute->setIcon(panel::makeIcon(input.inputMuted ? panel::Icon::muted : panel::Icon::speaker,
                                      input.inputMuted ? kRed : kGrey, 14));
        mute->setToolTip(input.inputMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
        mute->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
        // The icon, its colour and the tooltip were set from the state at the build. The toggle
        // gives a new audio signature once the service reports it, and the strip is then rebuilt
        // with the other icon.
        connect(mute, &QToolButton::clicked, this, [this, name] { m_panel.toggleMute(name); });
        cellLayout->addWidget(mute);
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        auto* label = new QLabel(cell);
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 110));
        label->setToolTip(name);
        label->setStyleSheet(input.inputMuted ? QStringLiteral("color: #EF5350; font-size: 9px;")
                                              : QStringLiteral("color: #AAAAAA; font-size: 9px;"));
        column->addWidget(label);
        // The bar reports the raw pointer position, and the controller turns it into a volume for
        // this input. The name is captured by value, because the input list may change while the
        // bar exists.
        auto* bar = new VolumeBar(
            *obs, name, [this, name](double x, double width) { m_panel.dragVolume(name, x, width); }, cell);
        // The constructor's level handler and refresh() find the bars by this object name. Under
        // another name the bar would still take drags, but its meter and volume would stop
        // following the service.
        bar->setObjectName(QStringLiteral("volumeBar"));
        bar->setProperty("part", QStringLiteral("volume:%1").arg(name));
        column->addWidget(bar);
        cellLayout->addLayout(column, 1);
        m_audioLayout->addWidget(cell);
    }
    m_audioLayout->addStretch(1);
}

// ---- dialogs ----------------------------------------------------------------------------------

void StreamingPanel::showObsConfigDialog()
{
    auto* dialog = new ObsConnectionDialog(m_panel, window());
    // The dialog deletes itself when it is closed, so no pointer to it is kept. open() returns at
    // once, unlike the theme editors, so nothing after it may rely on the user's input. The dialog
    // works on the controller by reference, which therefore has to outlive it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void StreamingPanel::showCustomTriggerDialog(std::optional<int> index)
{
    // The index is that of an existing trigger when called from the chip's Edit entry; the plus
    // button and the dashed row call this without one. Results reach the panel through the
    // controller, not through this function.
    auto* dialog = new CustomTriggerDialog(m_panel, index, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace orbek
