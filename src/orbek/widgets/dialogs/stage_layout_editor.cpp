/*
 * Lets the user arrange the blocks of the stage screen on a small canvas and hands the finished
 * layout to a save callback. The canvas, the block list and the property panel share one working
 * model built from the live layout: each writes its edits there and then runs refreshAll, which
 * brings all three up to date. Edits leave the dialog only through save(), so Cancel and Close
 * drop them. A refresh deletes the list rows and often the property widgets, so handlers living in
 * those widgets queue it, while the canvas and the font slider, which survive it, call it
 * directly.
 */
#include "orbek/widgets/dialogs/stage_layout_editor.h"

#include "orbek/services/projector_state.h"
#include "orbek/widgets/artboard/right_panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orbek {

using panel::Icon;
using Handle = StageLayoutEditorModel::Handle;

namespace {

constexpr quint32 kHandleFill = 0xFF2196F3;
constexpr quint32 kHandleBorder = 0xFF0D47A1;
// One slider step is 0.01 of font size, so the range needs (3.0 - 0.3) * 100 = 270 steps. It has
// to change together with the model's font limits.
constexpr int kFontSteps = 270; // 0.3 .. 3.0 in hundredths

// Replaces the alpha held in argb instead of multiplying it; opacity runs from 0 to 1.
QColor alpha(quint32 argb, double opacity)
{
    QColor c = panel::argb(argb);
    c.setAlphaF(opacity);
    return c;
}

// Writes a colour for a style sheet, with alpha as an integer from 0 to 255: an opacity of 0.2 set
// by alpha() comes out as 51.
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel* iconLabel(Icon icon, quint32 color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(panel::makeIcon(icon, panel::argb(color), size).pixmap(size, size));
    return label;
}

// The colour goes through the style sheet and the font through setFont. The sheet names no font
// property, so callers can still adjust the font afterwards, as the sidebar caption does for its
// letter spacing.
QLabel* textLabel(const QString& text, quint32 color, int pixelSize, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(panel::argb(color))));
    return label;
}

// A small round dot in a colour.
class Dot : public QWidget
{
public:
    // The fixed square size is what makes the ellipse in paintEvent a circle, whatever layout the
    // dot sits in.
    Dot(quint32 color, int size, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(panel::argb(m_color));
        p.drawEllipse(rect());
    }

private:
    quint32 m_color;
};

// Empties a layout; its widgets leave at once (so lookups by name find only the new ones) and are
// deleted once the event that got here is done.
void clearLayout(QLayout* layout)
{
    // Taking index 0 until nothing is left avoids shifting indices. A spacer has neither widget
    // nor layout and is simply deleted below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // For a widget this frees only the layout's wrapper, as the widget itself waits for
        // deleteLater. For a nested layout the item is the layout itself, which is why its content
        // has to be emptied first.
        delete item;
    }
}

// The active look is fixed when the button is built, and the button is not checkable. A click
// therefore shows its effect only after the handler has changed the model and the property panel
// has been rebuilt.
QToolButton* choiceButton(const QString& text, int weight, bool active, quint32 accent, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("active", active);
    QFont font = button->font();
    font.setPixelSize(9);
    font.setWeight(QFont::Weight(weight));
    button->setFont(font);
    button->setStyleSheet(
        active ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; color: white; border-radius: 4px;"
                                " padding: 3px; }")
                     .arg(rgba(alpha(accent, 0.2)), rgba(panel::argb(accent)))
               : QStringLiteral("QToolButton { background: #1A1A1A; border: 1px solid #333333; color: #666666;"
                                " border-radius: 4px; padding: 3px; }"));
    return button;
}

} // namespace

// The 16:9 canvas: the 5 % grid and the enabled blocks; selecting, dragging and the eight handles.
class StageLayoutEditor::Canvas : public QWidget
{
public:
    // Starts without a parent; the editor's constructor puts it into the canvas area right after
    // creating it.
    explicit Canvas(StageLayoutEditor& editor) : QWidget(nullptr), m_editor(editor)
    {
        setObjectName(QStringLiteral("stageCanvas"));
        // Without tracking, move events arrive only while a button is held, and the hover cursors
        // in mouseMoveEvent would never appear.
        setMouseTracking(true);
        // Keeps 16:9 at the smallest size as well: 240 / 16 = 135 / 9 = 15.
        setMinimumSize(240, 135);
    }

    // The canvas rectangle in widget pixels, worked out anew from the current size. Painting and
    // mouse handling both use it, so what is drawn and what is hit stay aligned after a resize.
    QRectF area() const { return StageLayoutEditorModel::canvasRect(QSizeF(size())); }

protected:
    // Paints from back to front: background, grid, enabled blocks, handles, border. The clip
    // covers everything between save and restore; the border comes after it, so it is drawn whole
    // over the edge of the content.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF c = area();
        QPainterPath outline;
        outline.addRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(outline, QColor(0x0A, 0x0A, 0x0A));
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(c.adjusted(1, 1, -1, -1), 5, 5);
        p.setClipPath(clip);
        // Thin grid lines would smear over neighbouring pixels with antialiasing, so it is off for
        // the grid and on again for the blocks.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 1; i < 20; ++i) {
            const bool major = i % 2 == 0;
            const double thick = major ? 1 : 0.5;
            const QColor color = major ? QColor(0x22, 0x22, 0x22) : QColor(0x18, 0x18, 0x18);
            p.fillRect(QRectF(c.left() + c.width() * i / 20, c.top(), thick, c.height()), color);
            p.fillRect(QRectF(c.left(), c.top() + c.height() * i / 20, c.width(), thick), color);
        }
        p.setRenderHint(QPainter::Antialiasing);
        const StageLayoutEditorModel& model = m_editor.model();
        const auto& blocks = model.config().blocks;
        for (int i = 0; i < blocks.size(); ++i) {
            const StageBlock& b = blocks[i];
            if (b.enabled)
                paintBlock(p, b, StageLayoutEditorModel::blockRect(b, c), model.selectedIndex() == i);
        }
        // The handles over everything, so a later block never hides them.
        if (const StageBlock* b = model.selectedBlock(); b && b->enabled) {
            // A disabled block can still be selected through the list. It then has properties in
            // the sidebar but neither a body nor handles here.
            const QRectF r = StageLayoutEditorModel::blockRect(*b, c);
            for (Handle h : StageLayoutEditorModel::kHandles) {
                p.setPen(QPen(panel::argb(kHandleBorder), 1));
                p.setBrush(panel::argb(kHandleFill));
                p.drawRoundedRect(StageLayoutEditorModel::handleRect(r, h).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            }
        }
        p.restore();
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }

    // Draws the body of one block and, centred in it, its short label above its size text. r is
    // the block in canvas pixels; b supplies only texts and accent colour.
    void paintBlock(QPainter& p, const StageBlock& b, const QRectF& r, bool selected)
    {
        const quint32 accent = b.accentColorValue();
        p.setPen(selected ? QPen(panel::argb(accent), 1.5) : QPen(QColor(0x33, 0x33, 0x33), 1));
        p.setBrush(QColor(0x14, 0x14, 0x14));
        // Drawn inwards by half the thicker pen (1.5 / 2 = 0.75), so the selection outline stays
        // within the block's rectangle.
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);

        QFont label = font();
        label.setPixelSize(10);
        label.setWeight(QFont::Bold);
        label.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        QFont size = font();
        size.setPixelSize(7);
        const QString title = b.shortLabel();
        const QString sizeText = StageLayoutEditorModel::sizeText(b);
        const QFontMetricsF lm(label), sm(size);
        // Both lines share the width of the wider one and are stacked without a gap, so w and h
        // describe the whole text at full size.
        const double w = std::max(lm.horizontalAdvance(title), sm.horizontalAdvance(sizeText));
        const double h = lm.height() + sm.height();
        // Scaled down (never up) to fit the block.
        const double fit = std::min({1.0, (r.width() - 4) / std::max(1.0, w), (r.height() - 4) / std::max(1.0, h)});
        // Happens when the block is 4 pixels or less in width or height, as the margin then leaves
        // no room. The body is already drawn; only the text is dropped. As an example of an
        // ordinary fit, a block 64 wide with text 120 wide gets (64 - 4) / 120 = 0.5 if the height
        // allows it.
        if (fit <= 0)
            return;
        p.save();
        // With the origin moved to the block's centre before scaling, the text shrinks towards the
        // middle and both rectangles below can be given relative to (0, 0).
        p.translate(r.center());
        p.scale(fit, fit);
        p.setFont(label);
        p.setPen(panel::argb(accent));
        p.drawText(QRectF(-w / 2, -h / 2, w, lm.height()), Qt::AlignCenter, title);
        p.setFont(size);
        p.setPen(QColor(0x55, 0x55, 0x55));
        p.drawText(QRectF(-w / 2, -h / 2 + lm.height(), w, sm.height()), Qt::AlignCenter, sizeText);
        p.restore();
    }

    // Decides what the coming drag works on: a handle, a block or nothing. The choice is held in
    // m_handle and m_block until release, so the target does not change when the pointer crosses
    // other blocks.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        StageLayoutEditorModel& model = m_editor.model();
        const QRectF c = area();
        m_last = event->position();
        m_handle.reset();
        m_block = -1;
        // Handles are asked first because they are painted over everything: a press on one must
        // resize, even where another block lies beneath it.
        if (const auto handle = model.handleAt(event->position(), c)) {
            m_handle = handle;
        } else if (const int hit = model.blockAt(event->position(), c); hit >= 0) {
            model.select(hit);
            m_block = hit;
        } else {
            // A press on empty canvas leaves both drag targets unset, so the moves that follow
            // change nothing.
            model.clearSelection();
        }
        model.beginDrag();
        // Can run directly inside the event, since a refresh only repaints the canvas and does not
        // replace it.
        m_editor.refreshAll();
    }

    // Without the left button it only picks the hover cursor, testing in the same order as a
    // press. With the button held it turns the pointer's movement into a resize or a move.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        StageLayoutEditorModel& model = m_editor.model();
        const QRectF c = area();
        if (!(event->buttons() & Qt::LeftButton)) {
            if (const auto handle = model.handleAt(event->position(), c))
                setCursor(cursorFor(*handle));
            else if (model.blockAt(event->position(), c) >= 0)
                setCursor(Qt::SizeAllCursor);
            else
                unsetCursor();
            return;
        }
        const QPointF delta = event->position() - m_last;
        // Taken over before the size check, so each event carries only the movement since the
        // previous one and nothing piles up.
        m_last = event->position();
        // The canvas can have no area in a tiny widget, and the divisions below would then be by
        // zero.
        if (c.width() <= 0 || c.height() <= 0)
            return;
        // The model is given fractions of the canvas, not pixels: 40 pixels on a canvas 800 wide
        // give dx = 0.05. The same gesture relative to the canvas thus has the same effect at any
        // dialog size.
        const double dx = delta.x() / c.width();
        const double dy = delta.y() / c.height();
        bool changed = false;
        if (m_handle)
            changed = model.resizeBy(*m_handle, dx, dy);
        else if (m_block >= 0)
            changed = model.moveBy(m_block, dx, dy);
        // The list is rebuilt on each refresh, so mouse events that leave the layout as it was
        // skip it.
        if (changed)
            m_editor.refreshAll();
    }

    // Ends what beginDrag started and clears both targets, so no later move can act on an old one.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_editor.model().endDrag();
        m_handle.reset();
        m_block = -1;
    }

private:
    // Opposite corners share a diagonal cursor, and the left and right edges share the horizontal
    // one. The default takes the handles not listed, which change the height.
    static Qt::CursorShape cursorFor(Handle h)
    {
        switch (h) {
        case Handle::tl:
        case Handle::br:
            return Qt::SizeFDiagCursor;
        case Handle::tr:
        case Handle::bl:
            return Qt::SizeBDiagCursor;
        case Handle::l:
        case Handle::r:
            return Qt::SizeHorCursor;
        default:
            return Qt::SizeVerCursor;
        }
    }

    StageLayoutEditor& m_editor;
    // Pointer position at the last press or drag move, in widget pixels.
    QPointF m_last;
    // Handle being dragged; empty while a block is moved or nothing is held. A press sets at most
    // one of m_handle and m_block.
    std::optional<Handle> m_handle;
    // Index of the block being moved, -1 for none.
    int m_block = -1;
};

// Has to be defined here, because turning a Canvas pointer into a QWidget pointer needs the full
// class, which only this source file has.
QWidget* StageLayoutEditor::canvas() const
{
    return m_canvas;
}

// Builds the fixed parts first and fills them last: refreshAll uses m_canvas, m_list and
// m_properties, so it must not run before the canvas and sidebar exist.
StageLayoutEditor::StageLayoutEditor(const StageLayoutConfig& live, SaveFunction save, QWidget* parent)
    : OverlayDialog(QSize(kWidth, kHeight), QSize(300, 240), kWindowMargin, parent), m_model(live),
      m_save(std::move(save))
{
    setObjectName(QStringLiteral("stageLayoutEditor"));
    setWindowTitle(QStringLiteral("Stage Screen Layout"));
    QWidget* box = frame();
    box->setObjectName(QStringLiteral("stageEditorFrame"));
    // Makes a plain widget paint the background and border from its style sheet; the badge, rows
    // and boxes below rely on it too.
    box->setAttribute(Qt::WA_StyledBackground);
    // The shared panel sheet is set on the frame, from where it reaches the widgets inside.
    box->setStyleSheet(QStringLiteral("QWidget#stageEditorFrame { background: #1A1A1A; border: 1px solid #333333;"
                                      " border-radius: 12px; }") +
                       panel::panelStyleSheet());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* canvasArea = new QWidget(box);
    auto* canvasLayout = new QVBoxLayout(canvasArea);
    canvasLayout->setContentsMargins(16, 16, 16, 16);
    m_canvas = new Canvas(*this);
    m_canvas->setParent(canvasArea);
    canvasLayout->addWidget(m_canvas);
    body->addWidget(canvasArea, 1);
    body->addWidget(buildSidebar());
    column->addLayout(body, 1);
    column->addWidget(buildFooter());
    if (!parent)
        resize(kWidth, kHeight);
    refreshAll();
}

// Runs the dialog modally over the parent's top-level window and returns once it closes. True
// means that Save was pressed; Cancel and Close give false. The callback may hold saved by
// reference because the editor, and with it the callback, does not outlive this call.
bool StageLayoutEditor::open(ProjectorState& projector, QWidget* parent)
{
    bool saved = false;
    // exec() runs its own event loop, in which the projector state may be destroyed. The QPointer
    // then turns null and the callback skips the store.
    QPointer<ProjectorState> state(&projector);
    StageLayoutEditor editor(
        projector.stageLayout(),
        [state, &saved](const StageLayoutConfig& layout) {
            saved = true;
            if (state)
                state->saveStageLayoutConfig(layout);
        },
        parent ? parent->window() : nullptr);
    editor.exec();
    return saved;
}

// In the canvas widget's own coordinates, not the dialog's.
QRectF StageLayoutEditor::canvasRect() const
{
    return m_canvas->area();
}

// The title bar. The snap badge is only a label, and the close button takes the same reject path
// as Cancel.
QWidget* StageLayoutEditor::buildHeader()
{
    auto* header = new QWidget(frame());
    header->setObjectName(QStringLiteral("header"));
    // The selector names the object, so the line appears under the header alone and not under each
    // widget inside it.
    header->setStyleSheet(QStringLiteral("QWidget#header { border-bottom: 1px solid #2A2A2A; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    row->addWidget(iconLabel(Icon::layout, 0xFF888888, 16, header));
    row->addSpacing(8);
    row->addWidget(textLabel(QStringLiteral("Stage Screen Layout"), 0xFFFFFFFF, 14, 600, header));
    row->addStretch(1);
    auto* badge = new QWidget(header);
    badge->setObjectName(QStringLiteral("snapBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("QWidget#snapBadge { background: #252525; border: 1px solid #333333;"
                                        " border-radius: 3px; }"));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(6, 3, 6, 3);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(iconLabel(Icon::grid, 0xFF2196F3, 10, badge));
    badgeRow->addWidget(textLabel(QStringLiteral("Snap 5%"), 0xFF888888, 8, 400, badge));
    row->addWidget(badge);
    row->addSpacing(12);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(panel::makeIcon(Icon::close, QColor(0x88, 0x88, 0x88)));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

// Creates the list and property containers empty and keeps their layouts in members. rebuildList
// and rebuildProperties later replace only the contents of those layouts, so the scroll area and
// its containers last as long as the dialog.
QWidget* StageLayoutEditor::buildSidebar()
{
    auto* scroll = new QScrollArea(frame());
    scroll->setFixedWidth(kSidebarWidth);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; border-left: 1px solid #2A2A2A; }"));
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(6);
    auto* caption = textLabel(QStringLiteral("BLOCKS"), 0xFF666666, 9, 700, content);
    QFont font = caption->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    caption->setFont(font);
    column->addWidget(caption);
    m_list = new QWidget(content);
    m_list->setObjectName(QStringLiteral("blockList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    column->addWidget(m_list);
    m_properties = new QWidget(content);
    m_properties->setObjectName(QStringLiteral("blockProperties"));
    m_properties->setAttribute(Qt::WA_StyledBackground);
    m_properties->setStyleSheet(QStringLiteral("QWidget#blockProperties { border-top: 1px solid #2A2A2A; }"));
    m_propertiesLayout = new QVBoxLayout(m_properties);
    m_propertiesLayout->setContentsMargins(12, 12, 12, 12);
    m_propertiesLayout->setSpacing(6);
    column->addWidget(m_properties);
    // The content grows to the height of the scroll area; the stretch takes the extra room and
    // keeps the blocks at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Reset keeps the dialog open and works on the model, while Cancel and Save both close it.
QWidget* StageLayoutEditor::buildFooter()
{
    auto* footer = new QWidget(frame());
    footer->setObjectName(QStringLiteral("footer"));
    footer->setStyleSheet(QStringLiteral("QWidget#footer { border-top: 1px solid #2A2A2A; }"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 10, 16, 10);
    const QString textButton = QStringLiteral(
        "QPushButton { background: transparent; border: none; color: #999999; font-size: 11px; padding: 6px 10px; }");
    auto* resetButton = new QPushButton(QStringLiteral("Reset"), footer);
    resetButton->setObjectName(QStringLiteral("reset"));
    resetButton->setStyleSheet(textButton);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setStyleSheet(textButton);
    auto* saveButton = new QPushButton(QStringLiteral("Save"), footer);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; border: none; color: white;"
                                             " font-size: 11px; border-radius: 6px; padding: 8px 20px; }"));
    connect(resetButton, &QPushButton::clicked, this, &StageLayoutEditor::reset);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &StageLayoutEditor::save);
    row->addWidget(resetButton);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addSpacing(8);
    row->addWidget(saveButton);
    return footer;
}

// To be called after a change to the model, since the model does not notify the widgets by itself.
// The list is built anew, the properties only where needed, and the canvas repaints later through
// the event loop.
void StageLayoutEditor::refreshAll()
{
    rebuildList();
    rebuildProperties();
    m_canvas->update();
}

// Makes one row per block in the order of the layout, including disabled ones, as the list is
// where they can be switched on again. Each handler keeps the block's index, which holds as long
// as the order of blocks does not change without a refresh.
void StageLayoutEditor::rebuildList()
{
    clearLayout(m_listLayout);
    const auto& blocks = m_model.config().blocks;
    for (int i = 0; i < blocks.size(); ++i) {
        const StageBlock& b = blocks[i];
        const bool selected = m_model.selectedIndex() == i;
        const quint32 accent = b.accentColorValue();
        auto* row = new panel::ClickRow(
            [this, i] {
                m_model.select(i);
                // A direct call would take this row apart while its own click handler is still
                // running. Queued, the refresh starts after the click has been handled.
                QMetaObject::invokeMethod(this, &StageLayoutEditor::refreshAll, Qt::QueuedConnection);
            },
            m_list);
        row->setAttribute(Qt::WA_StyledBackground);
        row->setObjectName(QStringLiteral("blockRow"));
        row->setProperty("selected", selected);
        // The unselected row has a transparent border of the same width, so its content does not
        // shift when it becomes selected.
        row->setStyleSheet(selected ? QStringLiteral("QWidget#blockRow { background: #252525; border: 1px solid %1;"
                                                     " border-radius: 4px; }")
                                          .arg(rgba(alpha(accent, 0.3)))
                                    : QStringLiteral("QWidget#blockRow { background: transparent; border: 1px solid"
                                                     " transparent; border-radius: 4px; }"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(0);
        layout->addWidget(new Dot(b.enabled ? accent : 0xFF333333, 6, row));
        layout->addSpacing(8);
        layout->addWidget(textLabel(b.label(), b.enabled ? 0xFFFFFFFF : 0xFF666666, 10, selected ? 600 : 400, row), 1);
        auto* toggle = new panel::ToggleSwitch(row, QSize(28, 16), accent);
        toggle->setObjectName(QStringLiteral("enabled"));
        // Set before the handler is connected, so building the row cannot write back to the model.
        toggle->setChecked(b.enabled);
        connect(toggle, &panel::ToggleSwitch::clicked, this, [this, i](bool on) {
            m_model.setEnabled(i, on);
            QMetaObject::invokeMethod(this, &StageLayoutEditor::refreshAll, Qt::QueuedConnection);
        });
        layout->addWidget(toggle);
        m_listLayout->addWidget(row);
    }
}

// Works in two ways: if the panel already shows this block with the same choices, only the number
// labels are updated; otherwise everything is cleared and built again for the selected block.
void StageLayoutEditor::rebuildProperties()
{
    // Rebuilt only when another block is selected or a choice changes; a slider drag keeps its slider.
    const StageBlock* b = m_model.selectedBlock();
    m_properties->setVisible(b != nullptr);
    // Holds what decides which widgets are shown and how they look. Font size, position and size
    // are left out on purpose: they change during a drag and go through updateValues instead.
    const QString key = b ? QStringLiteral("%1|%2|%3|%4")
                                .arg(*m_model.selectedIndex())
                                .arg(b->fontWeight)
                                .arg(m_model.config().use24Hour)
                                .arg(b->enabled)
                          : QString();
    // Also tells whether the panel has any content, since clearLayout detaches the old labels and
    // this search then finds none.
    auto* fontValue = m_properties->findChild<QLabel*>(QStringLiteral("fontValue"));
    // Finds the labels by object name, so it serves both the existing panel and the one just
    // built. b must not be null here; both calls come after a check.
    const auto updateValues = [this, b] {
        // Font size is a factor shown in percent: 1.25 becomes 125%.
        if (auto* value = m_properties->findChild<QLabel*>(QStringLiteral("fontValue")))
            value->setText(QString::number(std::lround(b->fontSize * 100)) + QLatin1Char('%'));
        const double values[] = {b->x, b->y, b->w, b->h};
        const char* names[] = {"posX", "posY", "posW", "posH"};
        for (int i = 0; i < 4; ++i)
            if (auto* label = m_properties->findChild<QLabel*>(QString::fromLatin1(names[i])))
                label->setText(StageLayoutEditorModel::percentText(values[i]));
    };
    // This return is what lets the slider refresh directly: moving it leaves the key unchanged, so
    // the slider is not deleted during its own signal.
    if (b && fontValue && m_properties->property("key").toString() == key) {
        updateValues();
        return;
    }
    m_properties->setProperty("key", key);
    clearLayout(m_propertiesLayout);
    if (!b)
        return;
    const quint32 accent = b->accentColorValue();

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new Dot(accent, 8, m_properties));
    title->addWidget(textLabel(b->label(), 0xFFFFFFFF, 11, 600, m_properties), 1);
    m_propertiesLayout->addLayout(title);

    auto* fontRow = new QHBoxLayout;
    fontRow->setSpacing(4);
    fontRow->addWidget(iconLabel(Icon::textSize, 0xFF888888, 9, m_properties));
    fontRow->addWidget(textLabel(QStringLiteral("Font"), 0xFF888888, 9, 400, m_properties), 1);
    auto* value = textLabel(QString(), 0xFFCCCCCC, 9, 400, m_properties);
    value->setObjectName(QStringLiteral("fontValue"));
    fontRow->addWidget(value);
    m_propertiesLayout->addLayout(fontRow);

    auto* slider = new QSlider(Qt::Horizontal, m_properties);
    slider->setObjectName(QStringLiteral("fontSize"));
    slider->setRange(0, kFontSteps);
    slider->setFocusPolicy(Qt::NoFocus);
    const QString accentCss = rgba(panel::argb(accent));
    slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 2px; background: #333333; }"
                                         "QSlider::sub-page:horizontal { background: %1; }"
                                         "QSlider::handle:horizontal { background: %1; width: 10px; height: 10px;"
                                         " margin: -4px 0; border-radius: 5px; }")
                              .arg(accentCss));
    // Rounds because the product may fall just below a whole step, which a plain cast would cut
    // off. With a minimum of 0.3, a slider value of 1.25 gives step 95. It is set before the
    // connection below, so showing a block does not alter its font size.
    slider->setValue(int(std::lround(
        (StageLayoutEditorModel::fontSliderValue(b->fontSize) - StageLayoutEditorModel::kMinFontSize) * 100)));
    // The reverse of the value set above: step 95 gives 0.3 + 0.95 = 1.25.
    connect(slider, &QSlider::valueChanged, this, [this](int step) {
        m_model.setFontSize(StageLayoutEditorModel::kMinFontSize + step / 100.0);
        refreshAll();
    });
    m_propertiesLayout->addWidget(slider);

    auto* weightRow = new QHBoxLayout;
    weightRow->setSpacing(4);
    weightRow->addWidget(iconLabel(Icon::bold, 0xFF888888, 9, m_properties));
    weightRow->addWidget(textLabel(QStringLiteral("Weight"), 0xFF888888, 9, 400, m_properties), 1);
    m_propertiesLayout->addLayout(weightRow);
    auto* weights = new QHBoxLayout;
    weights->setSpacing(2);
    // Button text, the value stored in the block, and the weight the button's own text is drawn
    // in. A stored weight that matches none of the three leaves all buttons inactive.
    const std::tuple<QString, QString, int> choices[] = {
        {QStringLiteral("Normal"), QStringLiteral("normal"), 400},
        {QStringLiteral("Bold"), QStringLiteral("bold"), 700},
        {QStringLiteral("Bolder"), QStringLiteral("bolder"), 900},
    };
    for (const auto& [text, weight, numeric] : choices) {
        QToolButton* button = choiceButton(text, numeric, b->fontWeight == weight, accent, m_properties);
        button->setObjectName(QStringLiteral("weight_") + weight);
        // An own copy for the handler, since the choices array is gone by the time the button is
        // clicked.
        const QString chosen = weight;
        connect(button, &QToolButton::clicked, this, [this, chosen] {
            m_model.setFontWeight(chosen);
            // The weight is part of the key, so this refresh deletes the clicked button and has to
            // wait until the click is over.
            QMetaObject::invokeMethod(this, &StageLayoutEditor::refreshAll, Qt::QueuedConnection);
        });
        weights->addWidget(button);
    }
    m_propertiesLayout->addLayout(weights);

    // The time format belongs to the whole layout and not to the block, but it is offered only
    // while a clock block is selected.
    if (b->type == QLatin1String("clock")) {
        auto* formatRow = new QHBoxLayout;
        formatRow->setSpacing(4);
        formatRow->addWidget(iconLabel(Icon::clock, 0xFF888888, 9, m_properties));
        formatRow->addWidget(textLabel(QStringLiteral("Format"), 0xFF888888, 9, 400, m_properties), 1);
        m_propertiesLayout->addLayout(formatRow);
        auto* formats = new QHBoxLayout;
        formats->setSpacing(0);
        const bool use24 = m_model.config().use24Hour;
        for (const bool twentyFour : {true, false}) {
            const bool active = use24 == twentyFour;
            QToolButton* button = choiceButton(twentyFour ? QStringLiteral("24h") : QStringLiteral("12h"),
                                               active ? 600 : 400, active, accent, m_properties);
            button->setObjectName(twentyFour ? QStringLiteral("format24") : QStringLiteral("format12"));
            connect(button, &QToolButton::clicked, this, [this, twentyFour] {
                m_model.setUse24Hour(twentyFour);
                QMetaObject::invokeMethod(this, &StageLayoutEditor::refreshAll, Qt::QueuedConnection);
            });
            formats->addWidget(button);
        }
        m_propertiesLayout->addLayout(formats);
    }

    auto* positions = new QHBoxLayout;
    positions->setSpacing(3);
    const char* captions[] = {"X", "Y", "W", "H"};
    const char* names[] = {"posX", "posY", "posW", "posH"};
    // The number labels start empty and get their text from updateValues, which looks for the same
    // four object names; a name changed in one place must be changed in the other.
    for (int i = 0; i < 4; ++i) {
        auto* box = new QWidget(m_properties);
        box->setObjectName(QStringLiteral("posBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#posBox { background: #1A1A1A; border: 1px solid #333333;"
                                          " border-radius: 3px; }"));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(3, 2, 3, 2);
        boxColumn->setSpacing(0);
        auto* caption = textLabel(QString::fromLatin1(captions[i]), 0xFF666666, 7, 600, box);
        caption->setAlignment(Qt::AlignCenter);
        auto* number = textLabel(QString(), 0xFFCCCCCC, 8, 400, box);
        number->setObjectName(QString::fromLatin1(names[i]));
        number->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(caption);
        boxColumn->addWidget(number);
        positions->addWidget(box);
    }
    m_propertiesLayout->addLayout(positions);
    // Comes last, when all the labels it looks for are children of the panel.
    updateValues();
}

// The callback runs before accept(), so its effects, such as the flag in open(), are in place when
// exec() returns. Without a callback the dialog just closes as accepted.
void StageLayoutEditor::save()
{
    // Handed over without waiting for the store or the stage window.
    if (m_save)
        m_save(m_model.config());
    accept();
}

// Touches only the working model; the layout in use stays as it is until Save, and Cancel still
// drops the reset.
void StageLayoutEditor::reset()
{
    m_model.reset();
    refreshAll();
}

// Draws the shadow only when there is a parent, where the dialog lies over another window.
void StageLayoutEditor::paintEvent(QPaintEvent* event)
{
    if (parentWidget()) {
        // The box's shadow on a transparent background.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = frame()->geometry();
        // Twelve faint rectangles, largest first, lie on top of each other and grow darker towards
        // the box. The first, i = 12, reaches 18 pixels out at the sides; the shift of 4 downwards
        // makes that 14 above and 22 below. The corner radius grows with i from the frame's own
        // 12, so the curves stay in step.
        for (int i = 12; i > 0; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 12));
            p.drawRoundedRect(box.adjusted(-i * 1.5, -i * 1.5 + 4, i * 1.5, i * 1.5 + 4), 12 + i, 12 + i);
        }
    }
    QDialog::paintEvent(event);
}

} // namespace orbek
