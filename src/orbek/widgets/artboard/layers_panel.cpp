/*
 * Mirrors the canvas elements as a list of rows and turns clicks and drags on them into canvas
 * calls. The canvas holds all the state: its changed signal leads to rebuild, which compares a
 * text snapshot and recreates the rows only when something they show has changed. Rows run
 * opposite to the element order, with the last element on top. Mouse input arrives through
 * eventFilter, installed on the rows and their drag handles; while m_draggedRow is set, rebuilding
 * waits until dropRow. The context menu acts on the canvas selection, so showLayerContextMenu
 * selects the element first.
 */
#include "orbek/widgets/artboard/layers_panel.h"

#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/widgets/artboard/artboard_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// A name cut with an ellipsis when the row is too narrow.
class ElidedLabel : public QWidget
{
public:
    ElidedLabel(const QString& text, const QColor& colour, QWidget* parent)
        : QWidget(parent), m_text(text), m_colour(colour)
    {
        // Expanding, with a small minimum and a fixed hint of 80, keeps a long name from widening
        // the row. The label takes the space left over and shortens the text at paint time, so
        // text() still returns the full name.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumWidth(10);
        // Presses on the name go straight to the row, whose event filter handles selection and the
        // context menu.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override { return QSize(80, fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(m_colour);
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QColor m_colour;
};

QToolButton* iconButton(ArtboardIcon icon, const QColor& colour, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(artboardIcon(icon, colour, 14));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // Clicking the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
    return button;
}

// Dynamic property keys. The element id on a row serves rowElementId and the clicks; the row
// number on a handle tells a drag which row it started from.
const char* const kElementIdProperty = "elementId";
const char* const kRowProperty = "layerRow";

} // namespace

// Builds the menu without showing it or arranging its deletion, which is left to the caller or the
// parent. Whether Paste is enabled is settled here, so a menu kept for later does not follow the
// clipboard.
QMenu* buildLayerContextMenu(ArtboardCanvas& canvas, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("layerContextMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu { background: #1E1E1E; color: white; border: 1px solid #3A3A3A; }"
                                       "QMenu::item:disabled { color: #555555; }"
                                       "QMenu::item:selected { background: #2A2A2A; }"));
    auto add = [&](const QString& label, const QString& shortcut, const char* value, bool enabled = true) {
        // QMenu shows the text after the tab in its shortcut column. It is display text and
        // registers no key with the action.
        QAction* action = menu->addAction(label + QLatin1Char('\t') + shortcut);
        // The handler below picks the operation by this value, so labels can change freely but
        // each value must match a branch there.
        action->setData(QString::fromLatin1(value));
        action->setEnabled(enabled);
        return action;
    };
    add(QStringLiteral("Copy"), QStringLiteral("Ctrl+C"), "copy");
    add(QStringLiteral("Cut"), QStringLiteral("Ctrl+X"), "cut");
    add(QStringLiteral("Paste"), QStringLiteral("Ctrl+V"), "paste", canvas.elementClipboard().has_value());
    menu->addSeparator();
    menu->addSection(QStringLiteral("Arrange"));
    add(QStringLiteral("Bring to Front"), QStringLiteral("Ctrl+Shift+]"), "bringToFront");
    add(QStringLiteral("Bring Forward"), QStringLiteral("Ctrl+]"), "bringForward");
    add(QStringLiteral("Send Backward"), QStringLiteral("Ctrl+["), "sendBackward");
    add(QStringLiteral("Send to Back"), QStringLiteral("Ctrl+Shift+["), "sendToBack");
    // The menu can outlive the canvas, so the handler holds a guarded pointer and does nothing
    // once the canvas is gone.
    QPointer<ArtboardCanvas> target(&canvas);
    QObject::connect(menu, &QMenu::triggered, menu, [target](QAction* action) {
        if (!target)
            return;
        const QString value = action->data().toString();
        if (value == QLatin1String("copy"))
            target->copyElement();
        else if (value == QLatin1String("cut"))
            target->cutElement();
        else if (value == QLatin1String("paste"))
            target->pasteElement();
        else if (value == QLatin1String("bringToFront"))
            target->restack(ArtboardCanvas::Restack::ToFront);
        else if (value == QLatin1String("bringForward"))
            target->restack(ArtboardCanvas::Restack::Forward);
        else if (value == QLatin1String("sendBackward"))
            target->restack(ArtboardCanvas::Restack::Backward);
        else if (value == QLatin1String("sendToBack"))
            target->restack(ArtboardCanvas::Restack::ToBack);
    });
    return menu;
}

void showLayerContextMenu(ArtboardCanvas& canvas, const QString& elementId, const QPoint& globalPos, QWidget* parent)
{
    // The menu's operations take no element id, so the clicked element must be selected before one
    // of them is chosen.
    canvas.selectOnly(elementId);
    QMenu* menu = buildLayerContextMenu(canvas, parent);
    // popup() returns at once while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

LayersPanel::LayersPanel(ArtboardCanvas& canvas, QWidget* parent) : QWidget(parent), m_canvas(canvas)
{
    setObjectName(QStringLiteral("layersPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 6, 6);
    auto* title = new QLabel(QStringLiteral("Layers"), header);
    title->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    QToolButton* addText = iconButton(ArtboardIcon::Add, QColor(0xAA, 0xAA, 0xAA), QStringLiteral("Add Text"), header);
    addText->setObjectName(QStringLiteral("layersAddText"));
    // Switches the canvas to the text tool; no element is created at this point.
    connect(addText, &QToolButton::clicked, this, [this] { m_canvas.viewState().setTool(ArtboardTool::Text); });
    headerRow->addWidget(addText);
    column->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    m_empty = new QLabel(QStringLiteral("No elements"), m_listHost);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #666666;"));
    m_list->addWidget(m_empty, 1);
    m_list->addStretch(1);
    scroll->setWidget(m_listHost);
    column->addWidget(scroll, 1);

    // Outside the layout on purpose: a drag positions the line by hand, in the same m_listHost
    // coordinates as the rows.
    m_dropLine = new QWidget(m_listHost);
    m_dropLine->setStyleSheet(QStringLiteral("background: #AB47BC;"));
    m_dropLine->hide();

    connect(&m_canvas, &ArtboardCanvas::changed, this, &LayersPanel::rebuild);
    // The first fill comes last, since rebuild uses m_list, m_listHost and m_empty.
    rebuild();
}

// Returns nullptr for an index out of range and also for a row widget that has been deleted, so
// callers must test the result.
QWidget* LayersPanel::row(int index) const
{
    return index >= 0 && index < rowCount() ? m_rows[std::size_t(index)].data() : nullptr;
}

QString LayersPanel::rowElementId(int index) const
{
    const QWidget* r = row(index);
    return r ? r->property(kElementIdProperty).toString() : QString();
}

QString LayersPanel::rowText(int index) const
{
    const QWidget* r = row(index);
    if (!r)
        return {};
    for (QObject* child : r->children())
        if (auto* label = dynamic_cast<ElidedLabel*>(child))
            return label->text();
    return {};
}

bool LayersPanel::isShowingEmptyText() const
{
    // Tests the label's own hidden flag, so the answer is right even while the whole panel is not
    // on screen.
    return !m_empty->isHidden();
}

// Replaces all rows when the snapshot differs. During a drag it returns early, which keeps the
// handle that is receiving the mouse events alive and the row numbers steady.
void LayersPanel::rebuild()
{
    if (m_draggedRow >= 0)
        return; // the drop rebuilds
    // One record per element with what a row displays. A visible, selected element with id a, name
    // Title and type text gives a, Title and text11, split by character 1 and ended by character
    // 2. The separators stop neighbouring fields from running together. Changes outside these
    // fields leave the rows untouched; anything new shown in a row must be added here.
    QString shown;
    for (const CanvasElement* e : m_canvas.elements())
        shown += e->id + QChar(1) + e->displayName() + QChar(1) + e->type + QChar(e->isVisible ? '1' : '0') +
                 QChar(m_canvas.isSelected(e->id) ? '1' : '0') + QChar(2);
    // An empty canvas yields an empty snapshot, so the text alone could not tell the first pass
    // from no change; m_built makes that pass run.
    if (m_built && shown == m_shown)
        return;
    m_built = true;
    m_shown = shown;
    for (const QPointer<QWidget>& old : m_rows) {
        if (old) {
            m_list->removeWidget(old);
            // Hidden at once because deletion is deferred; otherwise the old row would stay
            // painted over the new ones until then.
            old->hide();
            old->deleteLater(); // a button of the row may be running its click
        }
    }
    m_rows.clear();
    const QList<CanvasElement*> elements = m_canvas.elements();
    m_empty->setHidden(!elements.isEmpty());
    const int n = int(elements.size());
    for (int r = 0; r < n; ++r) {
        // Reverses the order: with three elements, row 0 shows elements[2] and row 2 shows
        // elements[0].
        const CanvasElement* e = elements[n - 1 - r];
        const QString id = e->id;
        const bool selected = m_canvas.isSelected(id);
        auto* rowWidget = new QWidget(m_listHost);
        rowWidget->setObjectName(QStringLiteral("layerRow"));
        rowWidget->setProperty(kElementIdProperty, id);
        rowWidget->setProperty(kRowProperty, r);
        rowWidget->setAttribute(Qt::WA_StyledBackground);
        rowWidget->setStyleSheet(selected ? QStringLiteral("#layerRow { background: #2A2A2A; }")
                                          : QStringLiteral("#layerRow { background: transparent; }"));
        rowWidget->setFixedHeight(30);
        auto* line = new QHBoxLayout(rowWidget);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(4);

        auto* handle = new QLabel(rowWidget);
        handle->setObjectName(QStringLiteral("layerDragHandle"));
        handle->setPixmap(artboardPixmap(ArtboardIcon::DragHandle, QColor(0x66, 0x66, 0x66), 14));
        handle->setCursor(Qt::OpenHandCursor);
        handle->setProperty(kRowProperty, r);
        handle->installEventFilter(this);
        line->addWidget(handle);

        QToolButton* eye = iconButton(e->isVisible ? ArtboardIcon::EyeOpen : ArtboardIcon::EyeClosed,
                                      QColor::fromRgba(e->isVisible ? 0xFF888888 : 0xFF444444),
                                      e->isVisible ? QStringLiteral("Hide") : QStringLiteral("Show"), rowWidget);
        eye->setObjectName(QStringLiteral("layerVisibility"));
        // The id is captured rather than the element pointer, so the click does not depend on the
        // element object still existing.
        connect(eye, &QToolButton::clicked, this, [this, id] { m_canvas.toggleVisibility(id); });
        line->addWidget(eye);

        auto* type = new QLabel(rowWidget);
        type->setPixmap(
            artboardPixmap(e->isImage() ? ArtboardIcon::Image : ArtboardIcon::Text, QColor(0x88, 0x88, 0x88), 14));
        type->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(type);

        line->addWidget(
            new ElidedLabel(e->displayName(), QColor::fromRgba(selected ? 0xFFFFFFFF : 0xFF999999), rowWidget), 1);

        QToolButton* remove =
            iconButton(ArtboardIcon::Delete, QColor(0x77, 0x77, 0x77), QStringLiteral("Delete"), rowWidget);
        remove->setObjectName(QStringLiteral("layerDelete"));
        connect(remove, &QToolButton::clicked, this, [this, id] { m_canvas.deleteElement(id); });
        line->addWidget(remove);

        rowWidget->installEventFilter(this);
        // Inserting at r keeps the rows ahead of the empty label and the stretch, which stay at
        // the end of the layout.
        m_list->insertWidget(r, rowWidget);
        m_rows.push_back(rowWidget);
    }
}

// Returns the insertion gap for a height in m_listHost: 0 is above the first row, rowCount() below
// the last. Rows 30 high have their centres at 14, 44 and 74, so y = 50 lies past two of them and
// gives gap 2.
int LayersPanel::gapAt(int y) const
{
    int gap = 0;
    for (int r = 0; r < rowCount(); ++r) {
        const QWidget* w = row(r);
        if (w && y > w->geometry().center().y())
            gap = r + 1;
    }
    return gap;
}

void LayersPanel::dropRow(int row, int gap)
{
    // Cleared before moveLayer, because rebuild ignores any changed signal that arrives while a
    // row counts as dragged.
    m_draggedRow = -1;
    m_dropLine->hide();
    m_canvas.moveLayer(row, gap);
    rebuild(); // changes that waited for the drop show now
}

bool LayersPanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QWidget::eventFilter(watched, event);
    const bool isHandle = widget->objectName() == QLatin1String("layerDragHandle");
    if (isHandle) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_draggedRow = widget->property(kRowProperty).toInt();
                widget->setCursor(Qt::ClosedHandCursor);
                // Consuming the press keeps it from the row, so starting a drag does not change
                // the selection. Other buttons fall through to the row, and a right click on the
                // handle still opens the menu.
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_draggedRow >= 0) {
                // The event position is relative to the handle, while gapAt and the drop line work
                // in m_listHost coordinates.
                const int y = widget->mapTo(m_listHost, mouse->position().toPoint()).y();
                const int gap = gapAt(y);
                // The gap after the last row has no row of its own, so the last row's bottom edge
                // is used. With three rows of 30, gap 1 puts the line at y = 29 and gap 3 at y =
                // 88.
                const QWidget* anchor = row(std::min(gap, rowCount() - 1));
                const int lineY =
                    anchor ? (gap < rowCount() ? anchor->geometry().top() : anchor->geometry().bottom()) : 0;
                m_dropLine->setGeometry(0, lineY - 1, m_listHost->width(), 2);
                m_dropLine->show();
                // Rows created after the line are stacked above it, so it has to be raised to be
                // seen.
                m_dropLine->raise();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_draggedRow >= 0 && mouse->button() == Qt::LeftButton) {
                const int y = widget->mapTo(m_listHost, mouse->position().toPoint()).y();
                dropRow(m_draggedRow, gapAt(y));
                return true;
            }
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (widget->objectName() == QLatin1String("layerRow") && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The id is copied before any canvas call, since a selection change can rebuild the list
        // and discard this row.
        const QString id = widget->property(kElementIdProperty).toString();
        if (mouse->button() == Qt::RightButton) {
            showLayerContextMenu(m_canvas, id, mouse->globalPosition().toPoint(), this);
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            m_canvas.selectOnly(id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbek
