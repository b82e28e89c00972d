/*
 * Builds a narrow column of buttons that set the tool in the canvas's view state, ask the view for
 * an image, reset the zoom or open the align menu. A click does not light its button itself: the
 * view state and the canvas report their changes, and refresh redraws the buttons from what they
 * hold, so a tool set elsewhere, such as by a key, shows in the same way. The align menu is built
 * anew for each opening, because its rows depend on how many elements are selected. Canvas and
 * view are held by reference and must outlive the strip.
 */
#include "orbek/widgets/artboard/artboard_tool_strip.h"

#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/widgets/artboard/artboard_icons.h"
#include "orbek/widgets/artboard/artboard_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>

namespace orbek {

namespace {

const QColor kActiveIcon(Qt::white);
const QColor kIdleIcon = QColor::fromRgba(0xFF666666);

// The active style has no hover rule, so the lit button looks the same under the pointer.
QString toolStyle(bool active)
{
    return active ? QStringLiteral("QToolButton { background: #2A2A2A; border: none; border-radius: 4px; }")
                  : QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 4px; }"
                                   "QToolButton:hover { background: #1C1C1C; }");
}

// Adds a line of text to the menu as a label inside a widget action, disabled so that it cannot be
// chosen. The menu owns the action and the action owns the label, so both go when the menu does.
QWidgetAction* heading(QMenu* menu, const QString& text, quint32 colour)
{
    auto* action = new QWidgetAction(menu);
    auto* label = new QLabel(text);
    label->setContentsMargins(10, 4, 10, 2);
    // name() leaves out the alpha: 0xFF888888 becomes "#888888".
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QColor::fromRgba(colour).name()));
    action->setDefaultWidget(label);
    action->setEnabled(false);
    menu->addAction(action);
    return action;
}

struct AlignButton
{
    ArtboardIcon icon;
    QString tip;
    std::function<void()> run;
};

// Puts all the groups side by side on one menu row, with extra space between one group and the
// next.
void buttonRow(QMenu* menu, const std::vector<std::vector<AlignButton>>& groups)
{
    auto* action = new QWidgetAction(menu);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 8, 4);
    line->setSpacing(2);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0)
            line->addSpacing(8);
        for (const AlignButton& entry : groups[g]) {
            auto* button = new QToolButton(row);
            button->setIcon(artboardIcon(entry.icon, QColor::fromRgba(0xFFCCCCCC), 16));
            button->setIconSize(QSize(16, 16));
            button->setToolTip(entry.tip);
            button->setAutoRaise(true);
            button->setFixedSize(28, 28);
            // The function is copied into the handler because the groups are temporaries of the
            // caller. A button inside a widget action does not close the menu by itself, so the
            // handler does. With WA_DeleteOnClose the deletion waits for the event loop, and the
            // clicked button outlives its own handler.
            QObject::connect(button, &QToolButton::clicked, menu, [menu, run = entry.run] {
                run();
                menu->close();
            });
            line->addWidget(button);
        }
    }
    line->addStretch(1);
    action->setDefaultWidget(row);
    menu->addAction(action);
}

} // namespace

ArtboardToolStrip::ArtboardToolStrip(ArtboardCanvas& canvas, ArtboardView& view, QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_view(view)
{
    setObjectName(QStringLiteral("artboardToolStrip"));
    setFixedWidth(36);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#artboardToolStrip { background: #111111; }"));
    // Has to be installed before the first addTool call, which adds its button through layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // The handlers below capture the view state object through this reference, so they stay valid
    // after the constructor returns.
    ArtboardViewState& state = m_canvas.viewState();
    m_select = addTool(int(ArtboardIcon::Cursor), QStringLiteral("Select (V)"));
    connect(m_select, &QToolButton::clicked, this, [&state] { state.setTool(ArtboardTool::Cursor); });
    m_hand = addTool(int(ArtboardIcon::Hand), QStringLiteral("Hand (H / Space)"));
    connect(m_hand, &QToolButton::clicked, this, [&state] { state.setTool(ArtboardTool::Hand); });
    m_text = addTool(int(ArtboardIcon::Text), QStringLiteral("Type (T)"));
    connect(m_text, &QToolButton::clicked, this, [&state] { state.setTool(ArtboardTool::Text); });
    // Adding an image is a single command and not a lasting tool, so the button is not kept and
    // refresh never lights it.
    QToolButton* image = addTool(int(ArtboardIcon::Image), QStringLiteral("Image (I)"));
    connect(image, &QToolButton::clicked, this, [this] { m_view.pickAndAddImage(); });
    // These two have no click handler. The dimming is only a fainter icon colour; the buttons are
    // not disabled.
    addTool(int(ArtboardIcon::Video), QStringLiteral("Video (Coming Soon)"), true);
    addTool(int(ArtboardIcon::Audio), QStringLiteral("Audio (Coming Soon)"), true);

    auto* separator = new QWidget(this);
    separator->setFixedSize(24, 1); // 36 less 6 on each side
    separator->setAttribute(Qt::WA_StyledBackground);
    separator->setStyleSheet(QStringLiteral("background: #2A2A2A;"));
    column->addWidget(separator, 0, Qt::AlignHCenter);

    QToolButton* reset = addTool(int(ArtboardIcon::ResetZoom), QStringLiteral("Reset Zoom"));
    connect(reset, &QToolButton::clicked, this, [&state] { state.resetZoom(); });
    m_align = addTool(int(ArtboardIcon::AlignLeft), QStringLiteral("Align"));
    connect(m_align, &QToolButton::clicked, this, [this] {
        if (m_canvas.selectedElements().isEmpty())
            return;
        // popup returns at once, so the menu cannot be deleted here and deletes itself on closing.
        // It opens at the button's top right corner, beside the strip.
        QMenu* menu = buildAlignMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_align->mapToGlobal(QPoint(m_align->width(), 0)));
    });

    connect(&state, &ArtboardViewState::changed, this, &ArtboardToolStrip::refresh);
    connect(&m_canvas, &ArtboardCanvas::changed, this, &ArtboardToolStrip::refresh);
    // m_shownLit starts at -1 while refresh compares it with 0 or 1, so this first call draws the
    // buttons in any case.
    refresh();
}

// Creates a button in the idle look and adds it below the earlier ones, so the order of the calls
// is the order on the strip.
QToolButton* ArtboardToolStrip::addTool(int icon, const QString& toolTip, bool dim)
{
    auto* button = new QToolButton(this);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(14, 14));
    button->setToolTip(toolTip);
    // A click leaves the keyboard focus where it was, for example in an open text field.
    button->setFocusPolicy(Qt::NoFocus);
    // refresh reads the icon back from this property when it redraws the button in another colour.
    button->setProperty("artboardIcon", icon);
    QColor colour = kIdleIcon;
    if (dim)
        colour.setAlphaF(0.35f);
    button->setIcon(artboardIcon(ArtboardIcon(icon), colour));
    button->setStyleSheet(toolStyle(false));
    layout()->addWidget(button);
    return button;
}

// The text must match in full, such as "Hand (H / Space)", so changing a tooltip changes what
// callers must ask for. The result is null when no button has it.
QToolButton* ArtboardToolStrip::button(const QString& toolTip) const
{
    for (QToolButton* b : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->toolTip() == toolTip)
            return b;
    return nullptr;
}

void ArtboardToolStrip::refresh()
{
    const ArtboardTool tool = m_canvas.viewState().tool();
    const bool lit = !m_canvas.selectedElementIds().isEmpty() && !m_canvas.selectedElements().isEmpty();
    if (int(tool) == m_shownTool && int(lit) == m_shownLit)
        return;
    m_shownTool = int(tool);
    m_shownLit = int(lit);
    // An icon is a finished picture in one colour, so changing the state means making a new icon
    // as well as setting the style.
    auto mark = [](QToolButton* b, bool active) {
        b->setIcon(artboardIcon(ArtboardIcon(b->property("artboardIcon").toInt()), active ? kActiveIcon : kIdleIcon));
        b->setStyleSheet(toolStyle(active));
        b->setChecked(active);
    };
    mark(m_select, tool == ArtboardTool::Cursor);
    mark(m_hand, tool == ArtboardTool::Hand);
    mark(m_text, tool == ArtboardTool::Text);
    // The align button shows whether something is selected and not which tool is active, so it has
    // colours of its own and is not passed to mark.
    m_align->setEnabled(lit);
    m_align->setIcon(artboardIcon(ArtboardIcon::AlignLeft, QColor::fromRgba(lit ? 0xFFAB47BC : 0xFF444444)));
    m_align->setStyleSheet(
        lit ? QStringLiteral("QToolButton { background: #1A1A2E; border: none; border-radius: 4px; }")
            : toolStyle(false));
}

// The strip is the menu's parent and owns it; a caller that shows it decides whether it is deleted
// on closing.
QMenu* ArtboardToolStrip::buildAlignMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("artboardAlignMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu { background: #1E1E1E; border: 1px solid #3A3A3A; }"));
    // The handlers hold the canvas by reference and act on whatever is selected when they run.
    ArtboardCanvas& c = m_canvas;
    using A = ArtboardCanvas::Align;
    // Read once, so the rows keep to the selection at the time of building. With 2 elements the
    // menu has both align rows, while "Distribute Objects (select 3+)" stands as a dim heading
    // without buttons.
    const int count = int(c.selectedElements().size());
    heading(menu, QStringLiteral("Align to Artboard"), 0xFF888888);
    buttonRow(menu, {{{ArtboardIcon::AlignLeft, QStringLiteral("Left"), [&c] { c.alignToArtboard(A::Left); }},
                      {ArtboardIcon::AlignCenterH, QStringLiteral("Center H"), [&c] { c.alignToArtboard(A::CenterH); }},
                      {ArtboardIcon::AlignRight, QStringLiteral("Right"), [&c] { c.alignToArtboard(A::Right); }}},
                     {{ArtboardIcon::AlignTop, QStringLiteral("Top"), [&c] { c.alignToArtboard(A::Top); }},
                      {ArtboardIcon::AlignMiddleV, QStringLiteral("Center V"), [&c] { c.alignToArtboard(A::MiddleV); }},
                      {ArtboardIcon::AlignBottom, QStringLiteral("Bottom"), [&c] { c.alignToArtboard(A::Bottom); }}}});
    menu->addSeparator();
    heading(menu, count >= 2 ? QStringLiteral("Align Objects") : QStringLiteral("Align Objects (select 2+)"),
            count >= 2 ? 0xFF888888 : 0xFF555555);
    if (count >= 2) {
        buttonRow(menu, {{{ArtboardIcon::AlignLeft, QStringLiteral("Left"), [&c] { c.align(A::Left); }},
                          {ArtboardIcon::AlignCenterH, QStringLiteral("Center"), [&c] { c.align(A::CenterH); }},
                          {ArtboardIcon::AlignRight, QStringLiteral("Right"), [&c] { c.align(A::Right); }}},
                         {{ArtboardIcon::AlignTop, QStringLiteral("Top"), [&c] { c.align(A::Top); }},
                          {ArtboardIcon::AlignMiddleV, QStringLiteral("Middle"), [&c] { c.align(A::MiddleV); }},
                          {ArtboardIcon::AlignBottom, QStringLiteral("Bottom"), [&c] { c.align(A::Bottom); }}}});
    }
    menu->addSeparator();
    // The heading stays even without its row, so the user sees how many elements the command
    // needs.
    heading(menu, count >= 3 ? QStringLiteral("Distribute Objects") : QStringLiteral("Distribute Objects (select 3+)"),
            count >= 3 ? 0xFF888888 : 0xFF555555);
    if (count >= 3) {
        buttonRow(menu, {{{ArtboardIcon::DistributeH, QStringLiteral("Horiz"), [&c] { c.distribute(Qt::Horizontal); }},
                          {ArtboardIcon::DistributeV, QStringLiteral("Vert"), [&c] { c.distribute(Qt::Vertical); }}}});
    }
    return menu;
}

} // namespace orbek
