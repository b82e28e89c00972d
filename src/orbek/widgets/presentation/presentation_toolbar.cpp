/*
 * Shows seven presentation controls in one right-aligned row and moves those that do not fit into
 * a popup menu, starting from the left. The controls act on the session, the projector and the
 * shared panel states, whose change signals lead back to refresh. Resizing runs relayout, which
 * decides how many controls overflow; the menu is filled from that number each time it opens. The
 * order of the control list is therefore both the order on screen and the order of overflow.
 */
#include "orbek/widgets/presentation/presentation_toolbar.h"

#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/presentation_key_map.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/shell/svg_icon.h"
#include "orbek/widgets/style_flag.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

// The active property matched here is set in refresh and read again by fillOverflowMenu. Hiding
// the menu indicator leaves the overflow button with its icon alone.
const char* kButtonStyle = "QWidget#fadeGroup, QSlider, QLabel { background: transparent; border: none; }"
                           "QToolButton { background: transparent; border: none; padding: 0; }"
                           "QToolButton:hover { background: #1A1A1A; border-radius: 4px; }"
                           "QToolButton[active=\"true\"] { background: #27272A; border-radius: 4px; }"
                           "QToolButton::menu-indicator { image: none; width: 0; }";

const QColor kIdle(0xA1, 0xA1, 0xAA);
const QColor kOn(0xFA, 0xFA, 0xFA);
const QColor kLive(0x22, 0xC5, 0x5E);
const QColor kFadeOff(0x71, 0x71, 0x7A);

// Pixel sizes shared by sizeHint, minimumSizeHint and relayout, which have to agree on them for
// the row to fit its own hint.
constexpr int kButtonSize = 28;
constexpr int kIconSize = 18;
constexpr int kSpacing = 4;
constexpr int kRightMargin = 8;

QString iconPath(const char* name)
{
    return QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(name));
}

QIcon icon(const char* name, const QColor& colour)
{
    return QIcon(SvgIcon::pixmap(iconPath(name), colour, kIconSize, 2.0));
}

// The text is never drawn, as the button shows its icon only. An empty tip falls back to the name.
QToolButton* makeButton(const QString& name, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(name);
    button->setAccessibleName(name);
    button->setToolTip(tip.isEmpty() ? name : tip);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Names in row order from left to right. The constructor pairs them with the widgets by index, and
// the earlier a name stands, the sooner its control moves into the menu.
const QStringList& PresentationToolbar::controlNames()
{
    static const QStringList names = {QStringLiteral("Prev"),
                                      QStringLiteral("Next"),
                                      QStringLiteral("Fade"),
                                      QStringLiteral("Auto Live"),
                                      QStringLiteral("Clear Projector"),
                                      QStringLiteral("Visualizer"),
                                      QStringLiteral("Media")};
    return names;
}

// The projector may be null: the controls then skip their calls to it, and the fade is shown as 0.
// No layout manages the row, so the constructor ends by drawing the state and placing the controls
// itself.
PresentationToolbar::PresentationToolbar(PresentationSession& session, ProjectorState* projector, QWidget* parent)
    : QWidget(parent), m_session(session), m_projector(projector)
{
    setStyleSheet(QString::fromLatin1(kButtonStyle));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_prev = makeButton(QStringLiteral("Prev"), {}, this);
    m_prev->setIcon(icon("chevron_left", kIdle));
    m_next = makeButton(QStringLiteral("Next"), {}, this);
    m_next->setIcon(icon("chevron_right", kIdle));
    connect(m_prev, &QToolButton::clicked, this, [this] {
        // Looked up at each click, so a function registered after the toolbar was built still
        // works, and an unset one makes the click do nothing.
        if (auto& navigate = PresentationPanels::instance().navigateSlide)
            navigate(m_session, -1);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (auto& navigate = PresentationPanels::instance().navigateSlide)
            navigate(m_session, +1);
    });

    m_fadeGroup = new QWidget(this);
    m_fadeGroup->setObjectName(QStringLiteral("fadeGroup"));
    m_fadeGroup->setAccessibleName(QStringLiteral("Fade"));
    auto* fadeRow = new QHBoxLayout(m_fadeGroup);
    fadeRow->setContentsMargins(2, 0, 2, 0);
    fadeRow->setSpacing(4);
    m_fadeIcon = new QLabel(m_fadeGroup);
    m_fadeIcon->setFixedSize(kIconSize, kIconSize);
    m_fade = new QSlider(Qt::Horizontal, m_fadeGroup);
    m_fade->setRange(0, 1000);
    m_fade->setSingleStep(100);
    m_fade->setPageStep(100);
    m_fade->setTickInterval(100);
    m_fade->setFixedWidth(72);
    m_fade->setToolTip(QStringLiteral("Fade"));
    m_fade->installEventFilter(this);
    m_fadeLabel = new QLabel(m_fadeGroup);
    // A fixed width keeps the group, whose size is frozen below, from shifting as the text
    // changes.
    m_fadeLabel->setFixedWidth(m_fadeLabel->fontMetrics().horizontalAdvance(QStringLiteral("0.0s")) + 4);
    connect(m_fade, &QSlider::valueChanged, this, [this](int value) {
        // The slider moves in steps of 100 ms.
        const int snapped = static_cast<int>(std::lround(value / 100.0)) * 100;
        // Setting the rounded value emits valueChanged again, and that nested call does the work
        // below. For example 340 becomes 300 and 350 becomes 400, as lround rounds halves away
        // from zero.
        if (snapped != value) {
            m_fade->setValue(snapped);
            return;
        }
        if (m_projector && m_projector->fadeDurationMs() != snapped)
            m_projector->setFadeDuration(snapped);
        refresh();
    });
    fadeRow->addWidget(m_fadeIcon);
    fadeRow->addWidget(m_fade);
    fadeRow->addWidget(m_fadeLabel);
    // The size is fixed by hand because relayout and sizeHint read the plain width of each
    // control, and no outer layout would give the group one.
    m_fadeGroup->setFixedSize(m_fadeGroup->sizeHint().width(), kButtonSize);

    m_autoLive =
        makeButton(QStringLiteral("Auto Live"), QStringLiteral("Automatically show selected slide on projector"), this);
    connect(m_autoLive, &QToolButton::clicked, this, [this] { m_session.setAutoLive(!m_session.autoLive()); });

    m_clear = makeButton(QStringLiteral("Clear Projector"), {}, this);
    m_clear->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral(":/assets/icons/panel/stop.svg"), kIdle, kIconSize, 2.0)));
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_projector)
            m_projector->clearSlide();
    });

    m_visualizer = makeButton(QStringLiteral("Visualizer"), QStringLiteral("Visualizer (F12)"), this);
    connect(m_visualizer, &QToolButton::clicked, this, [] { TopSheetState::instance().toggle(); });

    m_media = makeButton(QStringLiteral("Media"), QStringLiteral("Media Library"), this);
    connect(m_media, &QToolButton::clicked, this, [] { MediaPanelState::instance().toggle(); });

    m_overflow = makeButton(QStringLiteral("More controls"), {}, this);
    m_overflow->setIcon(icon("more", kIdle));
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_overflow);
    menu->setStyleSheet(QStringLiteral("QMenu { background: #18181B; color: #FAFAFA; border: 1px solid #27272A; }"
                                       "QMenu::item { padding: 5px 20px 5px 8px; }"
                                       "QMenu::item:selected { background: #27272A; }"));
    // Filling the menu on opening makes its entries match the current overflow and check marks
    // without any upkeep in between.
    connect(menu, &QMenu::aboutToShow, this, &PresentationToolbar::fillOverflowMenu);
    m_overflow->setMenu(menu);
    m_overflow->hide();

    // The index in this list must match controlNames. relayout hides a run of controls from the
    // front, and overflowed reads the same run back as names.
    m_controls = {{controlNames()[0], m_prev},     {controlNames()[1], m_next},  {controlNames()[2], m_fadeGroup},
                  {controlNames()[3], m_autoLive}, {controlNames()[4], m_clear}, {controlNames()[5], m_visualizer},
                  {controlNames()[6], m_media}};

    // These connections come after all widgets are created because refresh touches most of them.
    connect(&TopSheetState::instance(), &TopSheetState::changed, this, &PresentationToolbar::refresh);
    connect(&MediaPanelState::instance(), &MediaPanelState::changed, this, &PresentationToolbar::refresh);
    connect(&m_session, &PresentationSession::changed, this, &PresentationToolbar::refresh);
    if (m_projector)
        connect(m_projector, &ProjectorState::changed, this, &PresentationToolbar::refresh);
    refresh();
    relayout();
}

QWidget* PresentationToolbar::control(const QString& name) const
{
    for (const Control& c : m_controls) {
        if (c.name == name)
            return c.widget;
    }
    return nullptr;
}

// The overflow is always the front part of the list, so a count is enough to name it.
QStringList PresentationToolbar::overflowed() const
{
    QStringList names;
    for (int i = 0; i < m_overflowCount; ++i)
        names << m_controls[std::size_t(i)].name;
    return names;
}

QMenu* PresentationToolbar::overflowMenu() const
{
    return m_overflow->menu();
}

// Counts a gap after every control, the last one included, so the hint is 4 pixels more than
// relayout needs. With six 28-pixel buttons and a fade group of width w it gives w + 204, while
// the row fits from w + 200.
QSize PresentationToolbar::sizeHint() const
{
    int width = kRightMargin;
    for (const Control& c : m_controls)
        width += c.widget->width() + kSpacing;
    return {width, kButtonSize};
}

// Lets the row shrink to 36 pixels, just enough for the menu button and the right margin. All
// controls are in the menu by then.
QSize PresentationToolbar::minimumSizeHint() const
{
    return {kButtonSize + kRightMargin, kButtonSize};
}

void PresentationToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool PresentationToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // The slider is changed by dragging, clicking and keys only.
    if (watched == m_fade && event->type() == QEvent::Wheel) {
        // Returning true keeps the wheel from the slider, and ignoring the event lets it travel on
        // to the parent widget.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PresentationToolbar::relayout()
{
    // From the right end leftwards; once one control does not fit, it and all left of it go into
    // the menu, whose button then takes the row's left end.
    const int y = (height() - kButtonSize) / 2;
    int right = width() - kRightMargin;
    int count = int(m_controls.size());
    int fitted = 0;
    // Example at width 140, with 28-pixel buttons at the right end: right starts at 132. The last
    // three controls leave 104, 72 and 40 pixels, each at least the reserve of 32. The fourth
    // would leave 8, so the loop stops with three fitted and four in the menu. The three then
    // stand at x 104, 72 and 40, and the menu button at 8.
    for (int i = count - 1; i >= 0; --i) {
        const int w = m_controls[std::size_t(i)].widget->width();
        // Index 0 needs no reserve: if it fits as well, nothing is left over for a menu.
        const int reserve = i > 0 ? kButtonSize + kSpacing : 0; // the menu button, if any is left over
        if (right - w < reserve)
            break;
        right -= w + kSpacing;
        ++fitted;
    }
    m_overflowCount = count - fitted;
    int x = width() - kRightMargin;
    for (int i = count - 1; i >= 0; --i) {
        QWidget* widget = m_controls[std::size_t(i)].widget;
        if (i < m_overflowCount) {
            // A hidden widget keeps its size, so the next relayout can still measure it and bring
            // it back when the row grows.
            widget->hide();
            continue;
        }
        x -= widget->width();
        widget->move(x, y);
        widget->show();
        x -= kSpacing;
    }
    if (m_overflowCount > 0) {
        m_overflow->move(x - kButtonSize, y);
        m_overflow->show();
    } else {
        m_overflow->hide();
    }
}

void PresentationToolbar::fillOverflowMenu()
{
    QMenu* menu = m_overflow->menu();
    // The fade menu of the last opening goes with its entries.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // Clearing deletes the actions that the menu owns, but a submenu's action belongs to the
    // submenu, hence the separate loop above.
    menu->clear();
    for (const QString& name : overflowed()) {
        if (name == QLatin1String("Fade")) {
            QMenu* fade = menu->addMenu(icon("fade", kIdle), QStringLiteral("Fade"));
            auto* group = new QActionGroup(fade);
            const int current = m_projector ? m_projector->fadeDurationMs() : m_fade->value();
            for (int ms = 0; ms <= 1000; ms += 100) {
                QAction* step = fade->addAction(fadeLabel(ms));
                step->setCheckable(true);
                // Only an exact match is checked, so a projector value between the steps, such as
                // 250, leaves all eleven entries unchecked.
                step->setChecked(ms == current);
                group->addAction(step);
                // Goes through the slider so that its valueChanged handler passes the value to the
                // projector. Choosing the value the slider already has emits nothing.
                connect(step, &QAction::triggered, this, [this, ms] { m_fade->setValue(ms); });
            }
            continue;
        }
        // The cast relies on every control except the fade group being a QToolButton. A control of
        // another kind needs its own branch, as the fade has.
        auto* button = qobject_cast<QToolButton*>(control(name));
        QAction* action = menu->addAction(button->icon(), name);
        if (button == m_autoLive || button == m_visualizer || button == m_media) {
            action->setCheckable(true);
            action->setChecked(button == m_autoLive ? m_session.autoLive() : button->property("active").toBool());
        }
        // The entry clicks the hidden button, so menu and row share one handler and cannot drift
        // apart.
        connect(action, &QAction::triggered, button, &QToolButton::click);
    }
}

void PresentationToolbar::refresh()
{
    const int fade = m_projector ? m_projector->fadeDurationMs() : 0;
    // The slider is left alone while the user drags it. Signals are blocked because the handler
    // would round the value and write it back: a projector at 250 would be changed to 300 just by
    // being shown. The clamp keeps longer fades at the slider's end, while the label still gets
    // the real value.
    if (!m_fade->isSliderDown() && m_fade->value() != fade) {
        const QSignalBlocker block(m_fade);
        m_fade->setValue(std::clamp(fade, 0, 1000));
    }
    const bool live = m_session.autoLive();
    const bool visualizer = TopSheetState::instance().isOpen();
    const bool media = MediaPanelState::instance().isOpen();
    // Called on every change of the live output: draw the icons again only when what they show changed.
    const Shown shown{fade, live, visualizer, media};
    if (m_shown == shown)
        return;
    m_shown = shown;

    m_fadeLabel->setText(fadeLabel(fade));
    // A fade of 0 ms means none, so icon and label turn grey; from 1 ms on they are bright.
    const QColor fadeColour = fade >= 1 ? kOn : kFadeOff;
    m_fadeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(fadeColour.name()));
    m_fadeIcon->setPixmap(SvgIcon::pixmap(iconPath("fade"), fadeColour, kIconSize, 2.0));

    m_autoLive->setIcon(live ? icon("eye_open", kLive) : icon("eye_closed", kIdle));
    setStyleFlag(m_visualizer, "active", visualizer);
    setStyleFlag(m_media, "active", media);
    // An icon is a pixmap painted in one fixed colour, so a change of state needs a new icon as
    // well as the style flag.
    m_visualizer->setIcon(icon("antenna", visualizer ? kOn : kIdle));
    m_media->setIcon(icon("photo_library", media ? kOn : kIdle));
}

} // namespace orbek
