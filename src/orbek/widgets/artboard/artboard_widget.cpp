/*
 * Lays out the tool strip, a thin divider, the view and a second divider in one row without gaps,
 * and floats the quick text panel over the view. That panel is a child of this widget but belongs
 * to no layout, so placeQuickText() sizes and positions it by hand from the view's geometry. It
 * therefore has to run again whenever that geometry or the quick text changes: the resize handler,
 * the event filter on the view and the controller's changed signal all lead there.
 */
#include "orbek/widgets/artboard/artboard_widget.h"

#include "orbek/services/presentation/artboard_host.h"
#include "orbek/services/presentation/quick_text_controller.h"
#include "orbek/widgets/artboard/artboard_tool_strip.h"
#include "orbek/widgets/artboard/artboard_view.h"
#include "orbek/widgets/artboard/quick_text_panel.h"

#include <QEvent>
#include <QHBoxLayout>

namespace orbek {

namespace {

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: #2A2A2A;"));
    return line;
}

} // namespace

ArtboardWidget::ArtboardWidget(ArtboardHost& host, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("artboardWidget"));
    // A QWidget subclass does not draw a style sheet background by itself; without this attribute
    // the colour below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#artboardWidget { background: #0A0A0A; }"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);

    m_view = new ArtboardView(host, this);
    m_toolStrip = new ArtboardToolStrip(host.canvas(), *m_view, this);
    m_row->addWidget(m_toolStrip);
    m_row->addWidget(divider(this));
    m_row->addWidget(m_view, 1);
    m_row->addWidget(divider(this));

    m_quickText = new QuickTextPanel(host.quickText(), this);
    connect(m_quickText, &QuickTextPanel::artboardFocusRequested, m_view, [this] { m_view->setFocus(); });
    connect(&host.quickText(), &QuickTextController::changed, this, &ArtboardWidget::placeQuickText);
    m_view->installEventFilter(this);
    placeQuickText();
}

void ArtboardWidget::setRightPanel(QWidget* panel)
{
    if (m_rightPanel) {
        // The earlier panel is detached but not deleted, so its owner must free it. If it was
        // already destroyed, the QPointer is null and this step is skipped.
        m_row->removeWidget(m_rightPanel);
        m_rightPanel->setParent(nullptr);
    }
    m_rightPanel = panel;
    if (panel) {
        m_row->addWidget(panel);
        m_view->setKeepsEditingWidget(panel);
    }
}

void ArtboardWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeQuickText();
}

bool ArtboardWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Catches layout changes that leave this widget's own size alone, such as a right panel taking
    // width from the view.
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeQuickText();
    return QWidget::eventFilter(watched, event);
}

void ArtboardWidget::placeQuickText()
{
    if (!m_quickText || !m_view)
        return;
    m_quickText->adjustSize();
    // Centred across the view, 16 above its lower edge; it does not scale with the canvas.
    const QRect view = m_view->geometry();
    // With a view at left 50, 1000 wide, and a panel 400 wide, x is 50 + 600 / 2 = 350.
    const int x = view.left() + (view.width() - m_quickText->width()) / 2;
    const int y = view.top() + view.height() - 16 - m_quickText->height();
    // A panel larger than the view would start outside it; clamping pins it to the view's left and
    // top edges instead.
    m_quickText->move(std::max(view.left(), x), std::max(view.top(), y));
    if (m_quickText->isVisible())
        m_quickText->raise();
}

} // namespace orbek
