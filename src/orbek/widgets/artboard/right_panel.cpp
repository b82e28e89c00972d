/*
 * Hosts the right side of the artboard: a property body that fits the selection, a layers page and
 * a narrow strip for the collapsed state. Changes of the canvas or session reach refresh(), which
 * updates the current body in place or, when another kind of body or another element is needed,
 * queues rebuildBody(). The kind and element id of the current body are remembered to tell these
 * two cases apart. Tab and expansion are separate states, and a change of either is announced with
 * stateChanged.
 */
#include "orbek/widgets/artboard/right_panel.h"

#include "orbek/services/custom_font_service.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/canvas_settings_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/artboard/media_properties_panel.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/artboard/text_properties_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orbek {

namespace {

// The collapsed strip: an icon and the word "Property" read from top to bottom; a click anywhere
// opens the panel again.
class CollapsedStrip : public QWidget
{
public:
    CollapsedStrip(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("collapsedStrip"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Show properties"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x16, 0x16, 0x16));
        // Centred across the strip: at a width of 40 the icon would start at (40 - 18) / 2 = 11.
        panel::drawIcon(p, panel::Icon::properties, QRectF((width() - 18) / 2.0, 12, 18, 18), QColor(0xAA, 0xAA, 0xAA));
        p.save();
        // Moves the origin to the start of the word, below the icon that ends at 12 + 18 = 30.
        // After the quarter turn the text's direction runs down the strip, so it can be drawn at
        // (0, 0) as usual.
        p.translate(width() / 2.0 + 4, 42);
        p.rotate(90);
        QFont font = p.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        p.setFont(font);
        p.setPen(QColor(0xAA, 0xAA, 0xAA));
        p.drawText(QPointF(0, 0), QStringLiteral("Property"));
        p.restore();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // An empty std::function would throw when called, hence the second test.
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Only the parts both tabs share are set here; showTabLook() gives them the active or inactive
// style. Expanding lets them divide the header's width evenly.
QToolButton* headerTab(const QString& label, QWidget* parent)
{
    auto* tab = new QToolButton(parent);
    tab->setText(label);
    tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tab->setFixedHeight(34);
    tab->setFocusPolicy(Qt::NoFocus);
    tab->setCursor(Qt::PointingHandCursor);
    return tab;
}

} // namespace

RightPanel::RightPanel(Context context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    // The session is required, since its canvas is used below and on each refresh. The layers
    // factory, the fonts, the measure function and the media service may be missing.
    Q_ASSERT(m_context.session);
    setObjectName(QStringLiteral("rightPanel"));
    // A QWidget subclass does not paint its style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#rightPanel { background: #161616; }") + panel::panelStyleSheet());
    setFixedWidth(kExpandedWidth);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_open = new QWidget(this);
    auto* column = new QVBoxLayout(m_open);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(m_open);
    header->setObjectName(QStringLiteral("rightPanelHeader"));
    header->setStyleSheet(QStringLiteral("QWidget#rightPanelHeader { border-bottom: 1px solid #2A2A2A; }"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 4, 0);
    headerRow->setSpacing(0);
    m_propertiesTab = headerTab(QStringLiteral("Property"), header);
    m_layersTab = headerTab(QStringLiteral("Layers"), header);
    m_collapse = new QToolButton(header);
    m_collapse->setObjectName(QStringLiteral("collapse"));
    m_collapse->setIcon(panel::makeIcon(panel::Icon::collapse, QColor(0x99, 0x99, 0x99)));
    m_collapse->setToolTip(QStringLiteral("Hide panel"));
    m_collapse->setFocusPolicy(Qt::NoFocus);
    m_collapse->setAutoRaise(true);
    m_collapse->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    headerRow->addWidget(m_propertiesTab, 1);
    headerRow->addWidget(m_layersTab, 1);
    headerRow->addSpacing(8);
    headerRow->addWidget(m_collapse);
    column->addWidget(header);
    connect(m_propertiesTab, &QToolButton::clicked, this, [this] { setCurrentTab(QStringLiteral("properties")); });
    connect(m_layersTab, &QToolButton::clicked, this, [this] { setCurrentTab(QStringLiteral("layers")); });
    connect(m_collapse, &QToolButton::clicked, this, [this] { setExpanded(false); });

    m_stack = new QStackedWidget(m_open);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The order of the pages matters: showTabLook() selects them by index, 0 for the properties
    // and 1 for the layers.
    m_stack->addWidget(m_scroll);
    // The placeholder label is used both without a factory and when the factory returns null, so
    // the stack has its second page in either case.
    m_layers = m_context.layersFactory ? m_context.layersFactory(m_stack) : nullptr;
    if (!m_layers) {
        auto* none = new QLabel(QStringLiteral("No layers"), m_stack);
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #666666;"));
        m_layers = none;
    }
    m_stack->addWidget(m_layers);
    column->addWidget(m_stack, 1);
    outer->addWidget(m_open);

    // The strip and m_open share the outer layout, and setExpanded() keeps exactly one of them
    // shown.
    m_strip = new CollapsedStrip([this] { setExpanded(true); }, this);
    m_strip->hide();
    outer->addWidget(m_strip);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each step sets a fixed width, so the surrounding layout gives or takes the space while the
    // animation runs.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedWidth(value.toInt()); });

    ArtboardCanvas& canvas = m_context.session->canvas();
    connect(&canvas, &ArtboardCanvas::changed, this, &RightPanel::refresh);
    connect(m_context.session, &PresentationSession::changed, this, &RightPanel::refresh);

    showTabLook();
    // Called directly and not through refresh(), so the panel has its body as soon as it is
    // constructed.
    rebuildBody();
}

RightPanel::~RightPanel() = default;

QToolButton* RightPanel::tabButton(const QString& tab) const
{
    if (tab == QLatin1String("properties"))
        return m_propertiesTab;
    if (tab == QLatin1String("layers"))
        return m_layersTab;
    return nullptr;
}

void RightPanel::setCurrentTab(const QString& tab)
{
    // Unknown names are ignored, and choosing the current tab again emits nothing, so a listener
    // that sets the tab back in response does not cause a loop.
    if (tab != QLatin1String("properties") && tab != QLatin1String("layers"))
        return;
    if (m_tab == tab)
        return;
    m_tab = tab;
    showTabLook();
    emit stateChanged();
}

void RightPanel::showTabLook()
{
    const auto look = [](QToolButton* tab, bool active) {
        tab->setStyleSheet(
            active ? QStringLiteral("QToolButton { color: white; font-weight: 600; background: transparent;"
                                    " border: none; border-bottom: 2px solid #AB47BC; border-radius: 0; }")
                   : QStringLiteral("QToolButton { color: #666666; font-weight: 400; background: transparent;"
                                    " border: none; border-bottom: 2px solid transparent;"
                                    " border-radius: 0; }"));
        tab->setProperty("active", active);
    };
    look(m_propertiesTab, m_tab == QLatin1String("properties"));
    look(m_layersTab, m_tab == QLatin1String("layers"));
    m_stack->setCurrentIndex(m_tab == QLatin1String("layers") ? 1 : 0);
}

// The state and the visible half switch at once and only the width is animated, so stateChanged is
// emitted while the panel may still be moving.
void RightPanel::setExpanded(bool expanded, bool animated)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_open->setVisible(expanded);
    m_strip->setVisible(!expanded);
    const int target = expanded ? kExpandedWidth : kCollapsedWidth;
    m_animation->stop();
    if (animated && isVisible()) {
        // Starts from the present width and not from the other end value, so reversing a running
        // animation continues where it stopped instead of jumping. A panel that is not visible
        // gets its final width directly.
        m_animation->setStartValue(width());
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        setFixedWidth(target);
    }
    emit stateChanged();
}

bool RightPanel::containsGlobal(const QPoint& globalPoint) const
{
    if (!isVisible())
        return false;
    const QPoint local = mapFromGlobal(globalPoint);
    // The right and bottom edges count as inside: with a width of 300, x = 300 is still a hit, one
    // more than QRect::contains() would accept. The current width is used, so a collapsed panel
    // covers just its strip.
    return local.x() >= 0 && local.y() >= 0 && local.x() <= width() && local.y() <= height();
}

void RightPanel::refresh()
{
    const ArtboardCanvas& canvas = m_context.session->canvas();
    const PropertiesBody kind = text_properties::bodyFor(canvas);
    const CanvasElement* single = text_properties::singleSelectedElement(canvas);
    // The canvas body belongs to no element, so its id stays empty and a change of selection that
    // keeps this kind does not replace it.
    const QString id = single && kind != PropertiesBody::canvas ? single->id : QString();
    // The body already fits and is only told to read its values again, which keeps its widgets,
    // focus and scroll position. Going from one text element to another keeps the kind but changes
    // the id, so it leads to a new body.
    if (m_body && kind == m_bodyKind && id == m_bodyElementId) {
        if (auto* text = qobject_cast<TextPropertiesPanel*>(m_body))
            text->refresh();
        else if (auto* media = qobject_cast<MediaPropertiesPanel*>(m_body))
            media->refresh();
        else if (auto* image = qobject_cast<ImagePropertiesPanel*>(m_body))
            image->refresh();
        else if (auto* settings = qobject_cast<CanvasSettingsPanel*>(m_body))
            settings->refresh();
        return;
    }
    // The change may come from a control of the body itself: replace it once that control is done.
    if (m_refreshQueued)
        return;
    // Several changes before the event loop runs again lead to a single rebuild.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so a change reported while the new body is being made
            // can queue another one.
            m_refreshQueued = false;
            rebuildBody();
        },
        Qt::QueuedConnection);
}

// Works out the kind and id afresh, since the selection may have moved on after the call was
// queued. If it has come back to what the body already shows, nothing is replaced.
void RightPanel::rebuildBody()
{
    ArtboardCanvas& canvas = m_context.session->canvas();
    const PropertiesBody kind = text_properties::bodyFor(canvas);
    const CanvasElement* single = text_properties::singleSelectedElement(canvas);
    const QString id = single && kind != PropertiesBody::canvas ? single->id : QString();
    if (m_body && kind == m_bodyKind && id == m_bodyElementId)
        return;

    QWidget* body = nullptr;
    switch (kind) {
    case PropertiesBody::text: {
        const QStringList loaded = m_context.fonts ? m_context.fonts->loadedFamilies() : QStringList();
        // Without a measure function the argument is left out, so the text panel uses its own
        // default.
        if (m_context.measure)
            body = new TextPropertiesPanel(canvas, loaded, nullptr, m_context.measure);
        else
            body = new TextPropertiesPanel(canvas, loaded, nullptr);
        break;
    }
    case PropertiesBody::image:
        body = new ImagePropertiesPanel(canvas, id);
        break;
    case PropertiesBody::media:
        body = new MediaPropertiesPanel(canvas, m_context.media, id);
        break;
    case PropertiesBody::canvas:
        body =
            new CanvasSettingsPanel(m_context.session->controller<CanvasSettingsController>(), m_context.canvasHooks);
        break;
    }
    m_bodyKind = kind;
    m_bodyElementId = id;
    // QScrollArea::setWidget() deletes the widget it replaces at once. Taking the old body out
    // first and using deleteLater() lets it live until control is back in the event loop, in case
    // one of its handlers is still running. The bodies are made without a parent because the
    // scroll area takes ownership of them.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    m_body = body;
    if (old)
        old->deleteLater();
}

} // namespace orbek
