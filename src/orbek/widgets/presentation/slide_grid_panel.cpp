/*
 * Builds the slide panel: a hint page while no item is open, and otherwise a header with controls,
 * the tag bar and the slide view. Control flows in a circle: a click calls a controller, the
 * controller's signal comes back, and refresh() writes the new state into the widgets, so the
 * handlers don't update the buttons themselves. What the panel remembers on its own is the shown
 * mode and a scroll position for each mode. Its menus carry a value on each action, and the chosen
 * value picks the command to run.
 */
#include "orbek/widgets/presentation/slide_grid_panel.h"

#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_clipboard.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_tag_controller.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "orbek/widgets/presentation/slide_tag_bar.h"

#include "orbek/widgets/style_flag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

using ViewMode = SlideGridController::ViewMode;

// The checked rule stands after the selected one and is equally specific, so it wins when both
// apply: a ticked entry keeps its purple look under the pointer.
const char* kMenuStyle = "QMenu { background: #1E1E1E; border: 1px solid #2A2A2A; border-radius: 8px; padding: 4px; }"
                         "QMenu::item { color: #E0E0E0; padding: 0px 24px 0px 12px; min-height: 28px; }"
                         "QMenu::item:selected { background: #2C2C2C; }"
                         "QMenu::item:disabled { color: #5A5A5A; }"
                         "QMenu::item:checked { color: #CE93D8; font-weight: bold; background: #2A1533; }"
                         "QMenu::separator { height: 1px; background: #333333; margin: 4px 6px; }";

// The last two rules match the "active" and "filtered" flags that refresh() sets on the mode and
// filter buttons.
const char* kHeaderButtons = "QToolButton { color: #A1A1AA; background: transparent; border: none; padding: 3px 6px; "
                             "border-radius: 4px; }"
                             "QToolButton:hover { background: #1F1F23; color: #FAFAFA; }"
                             "QToolButton[active=\"true\"] { background: #27272A; color: #FAFAFA; }"
                             "QToolButton[filtered=\"true\"] { color: #CE93D8; background: #2A1533; }";

QToolButton* headerButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// Index into m_scroll: 0 for the grid, 1 for anything else.
int modeIndex(ViewMode mode)
{
    return mode == ViewMode::grid ? 0 : 1;
}

} // namespace

SlideGridPanel::SlideGridPanel(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_alive(&session)
{
    // A QWidget subclass doesn't paint a style sheet background by itself; this attribute turns
    // that on.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("SlideGridPanel { background: #0E0E10; }"));
    SlideGridController& grid = session.controller<SlideGridController>();

    m_pages = new QStackedLayout(this);
    m_placeholder = new QLabel(QStringLiteral("Select an item from Keynotes"), this);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setStyleSheet(QStringLiteral("color: #71717A; font-size: 14px;"));
    m_pages->addWidget(m_placeholder);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(m_content);
    header->setFixedHeight(40);
    header->setStyleSheet(QString::fromLatin1(kHeaderButtons));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(6);
    m_title = new QLabel(header);
    m_title->setStyleSheet(QStringLiteral("color: #FAFAFA; font-size: 14px; font-weight: 600;"));
    // With the Ignored policy the label's text doesn't influence its width. A long item name then
    // cannot widen the header, and refresh() can elide the name to whatever width the layout
    // grants.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    m_badge = headerButton(QString(), QStringLiteral("Switch between note and sermon"), header);
    connect(m_badge, &QToolButton::clicked, this,
            [this] { m_session.controller<SlideGridController>().toggleItemType(); });
    row->addWidget(m_badge);
    row->addStretch(0);

    m_gridToggle = headerButton(QStringLiteral("▦"), QStringLiteral("Grid view"), header);
    m_listToggle = headerButton(QStringLiteral("☰"), QStringLiteral("List view"), header);
    connect(m_gridToggle, &QToolButton::clicked, this,
            [this] { m_session.controller<SlideGridController>().setViewMode(ViewMode::grid); });
    connect(m_listToggle, &QToolButton::clicked, this,
            [this] { m_session.controller<SlideGridController>().setViewMode(ViewMode::list); });
    row->addWidget(m_gridToggle);
    row->addWidget(m_listToggle);
    m_columnsIcon = new QLabel(QStringLiteral("▥"), header);
    m_columnsIcon->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    m_columnsIcon->setToolTip(QStringLiteral("Columns"));
    row->addWidget(m_columnsIcon);
    m_columns = new QSlider(Qt::Horizontal, header);
    // The range is set before valueChanged is connected, since raising the minimum can move the
    // value and would otherwise write a column count to the controller while the panel is still
    // being built.
    m_columns->setRange(SlideGridController::kMinColumns, SlideGridController::kMaxColumns);
    m_columns->setPageStep(1);
    m_columns->setFixedWidth(80);
    connect(m_columns, &QSlider::valueChanged, this,
            [this](int value) { m_session.controller<SlideGridController>().setGridColumns(value); });
    row->addWidget(m_columns);
    m_add = headerButton(QStringLiteral("+ Slide"), QStringLiteral("Add a blank slide"), header);
    connect(m_add, &QToolButton::clicked, this,
            [this] { m_session.controller<SlideGridController>().addEmptySlide(); });
    row->addWidget(m_add);
    m_filter = headerButton(QStringLiteral("⏷"), QStringLiteral("Filter by tag"), header);
    connect(m_filter, &QToolButton::clicked, this, &SlideGridPanel::showFilterMenu);
    row->addWidget(m_filter);
    column->addWidget(header);

    m_tagBar = new SlideTagBar(session, m_content);
    column->addWidget(m_tagBar);
    m_view = new SlideGridView(session, m_content);
    column->addWidget(m_view, 1);
    m_pages->addWidget(m_content);

    connect(m_view, &SlideGridView::slideMenuRequested, this, &SlideGridPanel::showSlideMenu);
    connect(m_view, &SlideGridView::backgroundMenuRequested, this, &SlideGridPanel::showBackgroundMenu);
    // Files each scroll position under the mode on screen. Movements caused by a mode switch are
    // skipped, because they don't come from scrolling within that mode.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_restoringScroll)
            m_scroll[m_shownMode] = value;
    });
    // A view change takes its own route because switching modes also has to swap scroll positions;
    // it ends in refresh() like the other two signals.
    connect(&grid, &SlideGridController::viewChanged, this, &SlideGridPanel::onViewChanged);
    connect(&session, &PresentationSession::changed, this, &SlideGridPanel::refresh);
    connect(&grid, &SlideGridController::slidesChanged, this, &SlideGridPanel::refresh);
    // Recorded without restoring anything: the view starts in this mode, and onViewChanged() acts
    // only on a difference from it.
    m_shownMode = modeIndex(grid.viewMode());
    refresh();
}

// Brings the header in line with the current item and controllers, and can be called at any time.
// Text is compared before it is set, so frequent signals don't cause needless layout and repaint
// work.
void SlideGridPanel::refresh()
{
    // resizeEvent() calls this without a check of its own, so a resize after the session's
    // deletion has to stop here.
    if (!m_alive)
        return;
    const KeynoteItem* item = m_session.controller<SlideGridController>().item();
    m_pages->setCurrentWidget(item ? m_content : static_cast<QWidget*>(m_placeholder));
    if (!item)
        return;
    const SlideGridController& grid = m_session.controller<SlideGridController>();
    // Cuts the full name afresh on each call, not the text already shown, so the title grows back
    // when the panel widens. A label narrower than 40 px is treated as 40.
    const QString elided =
        m_title->fontMetrics().elidedText(item->name, Qt::ElideRight, std::max(40, m_title->width()));
    if (m_title->text() != elided)
        m_title->setText(elided);

    // Types other than song and sermon are shown as a note. The song badge is the one without the
    // switch arrows.
    QString badge;
    QString style;
    if (item->type == QLatin1String("song")) {
        badge = QStringLiteral("Song");
        style = QStringLiteral("color: #CE93D8; background: rgba(123, 31, 162, 77);");
    } else if (item->type == QLatin1String("sermon")) {
        badge = QStringLiteral("Sermon ⇄");
        style = QStringLiteral("color: #64B5F6; background: rgba(21, 101, 192, 77);");
    } else {
        badge = QStringLiteral("Note ⇄");
        style = QStringLiteral("color: #888888; background: #333333;");
    }
    // Each badge text goes with exactly one style, so an unchanged text means the style sheet is
    // right too and need not be parsed again.
    if (m_badge->text() != badge) {
        m_badge->setText(badge);
        m_badge->setStyleSheet(QStringLiteral("QToolButton { %1 border: none; border-radius: 4px; padding: 2px 8px; "
                                              "font-size: 11px; font-weight: 600; }")
                                   .arg(style));
    }
    m_badge->setCursor(grid.canToggleItemType() ? Qt::PointingHandCursor : Qt::ArrowCursor);

    const bool gridMode = grid.viewMode() == ViewMode::grid;
    setStyleFlag(m_gridToggle, "active", gridMode);
    setStyleFlag(m_listToggle, "active", !gridMode);
    m_columnsIcon->setVisible(gridMode);
    m_columns->setVisible(gridMode);
    if (m_columns->value() != grid.gridColumns()) {
        // Without the blocker, setValue() would emit valueChanged and send the controller's own
        // column count back to it.
        const QSignalBlocker block(m_columns);
        m_columns->setValue(grid.gridColumns());
    }
    // An active filter adds its tag after the symbol, so the button shows what the list is limited
    // to.
    const QString filterText = grid.tagFilter() ? QStringLiteral("⏷ ") + *grid.tagFilter() : QStringLiteral("⏷");
    if (m_filter->text() != filterText)
        m_filter->setText(filterText);
    setStyleFlag(m_filter, "filtered", grid.tagFilter().has_value());
    m_tagBar->setVisible(m_session.controller<SlideTagController>().isShown());
}

// Runs the scroll swap only on a real change of mode; other view changes go straight to refresh().
void SlideGridPanel::onViewChanged()
{
    if (!m_alive)
        return;
    const int mode = modeIndex(m_session.controller<SlideGridController>().viewMode());
    if (mode != m_shownMode) {
        // Each view keeps its own scroll position.
        m_shownMode = mode;
        // The new layout changes the scroll range, which can force the bar to another value. The
        // flag keeps that value from replacing the position saved for this mode.
        m_restoringScroll = true;
        // Must run before the position is set, since a scroll bar clamps to its current range: a
        // saved 900 would become 400 if the range still ended at 400 from the other mode.
        m_view->doItemsLayout();
        m_view->verticalScrollBar()->setValue(m_scroll[mode]);
        m_restoringScroll = false;
    }
    refresh();
}

void SlideGridPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The elided title depends on the width, so it is worked out again after a resize.
    refresh();
}

// The entry's value is stored as the action's data, and callers read it back from the chosen
// action, so labels can change without touching the commands. Disabled entries stay visible in
// grey. The menu belongs to parent, and the callers here release it after use rather than letting
// menus pile up.
QMenu* SlideGridPanel::buildMenu(const std::vector<SlideMenuEntry>& entries, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
    for (const SlideMenuEntry& entry : entries) {
        if (entry.isDivider()) {
            menu->addSeparator();
            continue;
        }
        // The text after the tab is drawn right-aligned: the shortcut hint.
        QAction* action = menu->addAction(entry.hint.isEmpty() ? entry.label : entry.label + '\t' + entry.hint);
        action->setData(entry.value);
        action->setEnabled(entry.enabled);
    }
    return menu;
}

// Built anew for each opening, so the tags and the tick reflect the current item. The ticks only
// display the filter: the actions form no exclusive group, and choosing one takes effect through
// its value.
QMenu* SlideGridPanel::buildFilterMenu(QWidget* parent) const
{
    const std::optional<QString> active = m_session.controller<SlideGridController>().tagFilter();
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
    menu->setFixedWidth(140);
    const auto add = [&](const QString& label, const QString& value, bool checked) {
        QAction* action = menu->addAction(label);
        action->setData(value);
        action->setCheckable(true);
        action->setChecked(checked);
    };
    // The empty value stands for no filter, and the entry is ticked when none is set. An unset
    // filter compares unequal to every tag, so no other entry is ticked along with it.
    add(QStringLiteral("All Slides"), QString(), !active);
    menu->addSeparator();
    for (const QString& tag : m_session.controller<SlideTagController>().itemTags())
        add(tag, tag, active == tag);
    menu->addSeparator();
    add(SlideGridController::untaggedFilter, SlideGridController::untaggedFilter,
        active == SlideGridController::untaggedFilter);
    return menu;
}

// Takes a position in the item, not a row, and uses the same one to build the entries and to run
// the choice.
void SlideGridPanel::showSlideMenu(int itemIndex, const QPoint& globalPos)
{
    SlideClipboard& clipboard = m_session.controller<SlideClipboard>();
    QMenu* menu = buildMenu(clipboard.slideMenuEntries(itemIndex), this);
    QPointer<SlideGridPanel> self(this);
    // exec() runs its own event loop until the menu closes and returns null when it is dismissed.
    // That becomes an empty value, for which no command runs.
    QAction* chosen = menu->exec(globalPos);
    const QString value = chosen ? chosen->data().toString() : QString();
    menu->deleteLater();
    if (self && !value.isEmpty())
        clipboard.runSlideMenu(value, itemIndex);
}

void SlideGridPanel::showBackgroundMenu(const QPoint& globalPos)
{
    SlideClipboard& clipboard = m_session.controller<SlideClipboard>();
    QMenu* menu = buildMenu(clipboard.backgroundMenuEntries(), this);
    QPointer<SlideGridPanel> self(this);
    QAction* chosen = menu->exec(globalPos);
    const QString value = chosen ? chosen->data().toString() : QString();
    menu->deleteLater();
    if (!self)
        return;
    // These two values are the ones handled here; any other, including the empty one of a
    // dismissed menu, does nothing.
    if (value == SlideClipboard::pasteValue)
        clipboard.pasteSlideAfterSelection();
    else if (value == SlideClipboard::addBlankValue)
        m_session.controller<SlideGridController>().addEmptySlide();
}

// Tests the action itself rather than an empty value as the slide menu does, because here empty is
// a real choice: "All Slides" clears the filter, while dismissing the menu leaves it as it was.
void SlideGridPanel::showFilterMenu()
{
    QMenu* menu = buildFilterMenu(this);
    QPointer<SlideGridPanel> self(this);
    // 80 px left of the button's bottom-left corner, 4 px below it.
    QAction* chosen = menu->exec(m_filter->mapToGlobal(QPoint(-80, m_filter->height() + 4)));
    menu->deleteLater();
    if (!self || !chosen)
        return;
    const QString value = chosen->data().toString();
    // Turns the empty value into an unset filter; a tag or the untagged entry is passed on as it
    // stands.
    m_session.controller<SlideGridController>().setTagFilter(value.isEmpty() ? std::nullopt
                                                                             : std::optional<QString>(value));
}

} // namespace orbek
