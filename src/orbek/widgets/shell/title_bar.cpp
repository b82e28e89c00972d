/*
 * Draws the strip at the top of the window from small custom-painted widgets and turns clicks and
 * drags on it into window actions. The badge and the chip keep a reference to a service, so the
 * services must outlive them; when the service signals a change, a refresh works out font, text
 * and fixed size, and painting then reads the same state again. Measuring and painting therefore
 * have to agree on text, font and gaps. The bar lays the widgets out and acts on whichever
 * top-level window holds it. It also filters that window's events, so the maximise icon follows
 * state changes from outside the bar.
 */
#include "orbek/widgets/shell/title_bar.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/update_service.h"
#include "orbek/widgets/shell/account_text.h"
#include "orbek/widgets/shell/dark_theme.h"
#include "orbek/widgets/shell/main_menu.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

namespace orbek {

// --- window button ---------------------------------------------------------------------------

WindowButton::WindowButton(ShellIcon icon, int iconSize, std::optional<QRgb> hoverColour, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_iconSize(iconSize), m_hoverColour(hoverColour)
{
    setFixedSize(46, 32);
    setAttribute(Qt::WA_Hover);
}

void WindowButton::setIcon(ShellIcon icon, int iconSize)
{
    m_icon = icon;
    m_iconSize = iconSize;
    update();
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor iconColour(0xFFCCCCCC);
    if (m_hovered) {
        p.fillRect(rect(), QColor(m_hoverColour.value_or(0xFF333333)));
        if (m_hoverColour)
            iconColour = Qt::white;
    }
    // Centres the icon: a 14 px one in the 46 × 32 button starts at x = 16, y = 9. Dividing by 2.0
    // keeps the half pixel when the difference is odd.
    const QRectF box((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintShellIcon(p, m_icon, box, iconColour);
}

void WindowButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void WindowButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void WindowButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The test on rect() lets the user slide off the button to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit pressed();
}

// --- update badge ----------------------------------------------------------------------------

UpdateBadge::UpdateBadge(UpdateService& updates, QWidget* parent) : QWidget(parent), m_updates(updates)
{
    setObjectName("updateBadge");
    m_spin = new QTimer(this);
    m_spin->setInterval(30);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // 12 degrees every 30 ms makes a full turn in 30 steps, about 0.9 s; the remainder takes
        // 348 + 12 back to 0.
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    connect(&m_updates, &UpdateService::changed, this, &UpdateBadge::refresh);
    // The signal tells of later changes, so the first size, cursor and visibility are set here.
    refresh();
}

// Empty while there is no update. The percentage is cut, not rounded: a progress of 0.426 reads
// "Downloading 42%". Both refresh() and paintEvent() call this, so the measured width fits the
// drawn label.
QString UpdateBadge::text() const
{
    if (!m_updates.updateAvailable())
        return {};
    if (m_updates.isDownloading())
        return QStringLiteral("Downloading %1%").arg(int(m_updates.downloadProgress() * 100));
    return QStringLiteral("Update v") + m_updates.latestVersion();
}

// Brings visibility, spinner, cursor and width in line with the service. The width is fixed and
// depends on the text, so it has to be worked out anew whenever the text can have changed.
void UpdateBadge::refresh()
{
    setVisible(m_updates.updateAvailable());
    const bool downloading = m_updates.isDownloading();
    // The spinner stands in for a download whose progress is still zero. Once progress is above
    // zero the arc shows the real share and the timer has nothing to turn.
    if (downloading && m_updates.downloadProgress() <= 0)
        m_spin->start();
    else
        m_spin->stop();
    setCursor(downloading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    // Set on the widget as well as used for measuring here, because paintEvent() draws with the
    // widget's font and measures with its fontMetrics().
    setFont(f);
    const QFontMetrics metrics(f);
    // Inset, icon, gap, text, inset. While downloading, a text 80 wide gives 10 + 12 + 6 + 80 + 10
    // = 118, and the widget becomes 126 with the 8 added below for the margins beside the chip.
    int width = 10 + 12 + 6 + metrics.horizontalAdvance(text()) + 10;
    if (!downloading)
        width += 6 + metrics.horizontalAdvance(QStringLiteral("Install")) + 10;
    setFixedSize(width + 8, 32);
    update();
}

void UpdateBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin is room for the glow, since a widget cannot paint outside itself. The chip is 22
    // high, from y = 5 to 27; the widest ring (i = 4) reaches both side edges and, being shifted
    // down by one, runs from y = 2 to 32.
    const QRectF chip = QRectF(rect()).adjusted(4, 5, -4, -5);
    // A soft purple glow: a few widening rings of the glow colour.
    for (int i = 4; i >= 1; --i) {
        QColor glow(0xFF9C27B0);
        // The rings overlap, so their alpha adds up towards the chip: 0.06 for the outermost, 0.15
        // for the innermost.
        glow.setAlphaF(0.3 / (i + 1));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(chip.adjusted(-i, -i + 1, i, i + 1), 4 + i, 4 + i);
    }
    QLinearGradient gradient(chip.topLeft(), chip.topRight());
    gradient.setColorAt(0, QColor(0xFF7B1FA2));
    gradient.setColorAt(1, QColor(0xFF4A148C));
    p.setBrush(gradient);
    p.drawRoundedRect(chip, 4, 4);

    qreal x = chip.left() + 8;
    const QRectF iconBox(x, chip.center().y() - 6, 12, 12);
    if (m_updates.isDownloading()) {
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const double progress = m_updates.downloadProgress();
        // QPainter counts arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 *
        // 16 is therefore twelve o'clock and a negative span runs clockwise: half done gives
        // -2880, the right half of the circle. Without progress, a three-quarter arc is turned by
        // the timer's angle.
        if (progress > 0)
            p.drawArc(iconBox.adjusted(1, 1, -1, -1), 90 * 16, -int(360 * 16 * progress));
        else
            p.drawArc(iconBox.adjusted(1, 1, -1, -1), -m_spinAngle * 16, 270 * 16);
    } else {
        paintShellIcon(p, ShellIcon::update, iconBox, Qt::white);
    }
    x += 12 + 6;
    p.setPen(Qt::white);
    const QString label = text();
    const qreal labelWidth = fontMetrics().horizontalAdvance(label);
    p.drawText(QRectF(x, chip.top(), labelWidth + 2, chip.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    // The "Install" tag is left out during a download, just as refresh() leaves its width out of
    // the sum.
    if (!m_updates.isDownloading()) {
        x += labelWidth + 6;
        const qreal tagWidth = fontMetrics().horizontalAdvance(QStringLiteral("Install")) + 8;
        const QRectF tag(x, chip.center().y() - 7, tagWidth, 14);
        QColor veil(Qt::white);
        veil.setAlphaF(0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRoundedRect(tag, 3, 3);
        p.setPen(Qt::white);
        p.drawText(tag, Qt::AlignCenter, QStringLiteral("Install"));
    }
}

void UpdateBadge::mouseReleaseEvent(QMouseEvent* event)
{
    // A click during a download is ignored, so it cannot ask for the same install twice.
    if (event->button() != Qt::LeftButton || m_updates.isDownloading())
        return;
    m_updates.downloadAndInstall();
}

// --- account chip ----------------------------------------------------------------------------

AccountChip::AccountChip(CloudState& cloud, QWidget* parent) : QWidget(parent), m_cloud(cloud)
{
    setObjectName("accountChip");
    setCursor(Qt::PointingHandCursor);
    connect(&m_cloud, &CloudState::sessionChanged, this, &AccountChip::refresh);
    refresh();
}

bool AccountChip::showsAvatar() const
{
    return m_cloud.currentUser().has_value();
}

// showsAvatar() is tested first because currentUser() may be empty, and the name is read through
// it.
QString AccountChip::text() const
{
    return showsAvatar() ? AccountText::initials(m_cloud.currentUser()->fullName) : QStringLiteral("Login");
}

void AccountChip::refresh()
{
    // The font goes in before fontMetrics() is asked below, or the width would be that of the
    // former font.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    // The avatar takes a flat 30; the whole sum belongs to the signed-out case. With "Login" 28
    // wide it is 14 + 12 + 4 + 28 + 10 = 68.
    setFixedSize(showsAvatar() ? 30 : 14 + 12 + 4 + fontMetrics().horizontalAdvance(text()) + 10, 32);
    update();
}

void AccountChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (showsAvatar()) {
        paintInitialsAvatar(p, QRectF((width() - 22) / 2.0, 5, 22, 22), text(), 9);
        return;
    }
    // The half pixels put the 1 px border on pixel centres, which keeps it sharp under
    // antialiasing.
    const QRectF chip = QRectF(rect()).adjusted(2.5, 5.5, -2.5, -5.5);
    p.setPen(QPen(QColor(0xFF333333), 1));
    p.setBrush(QColor(DarkTheme::headerSurface));
    p.drawRoundedRect(chip, 4, 4);
    paintShellIcon(p, ShellIcon::person, QRectF(chip.left() + 6, chip.center().y() - 6, 12, 12), QColor(0xFFAAAAAA));
    p.setPen(QColor(0xFFAAAAAA));
    // 22 is the icon's inset of 6, its width of 12 and a gap of 4.
    p.drawText(chip.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void AccountChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed();
}

// --- drag area -------------------------------------------------------------------------------

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent)
{
    setObjectName("windowDragArea");
}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QWidget* top = window();
    // The window manager moves the window where it can; otherwise the window follows the pointer.
    if (top->windowHandle() && top->windowHandle()->startSystemMove())
        return;
    // The offset stays the same for the whole drag, so the window does not jump to the pointer.
    // Pressing at (500, 20) on a window at (400, 10) stores (100, 10); moving to (530, 40) then
    // puts the window at (430, 30).
    m_manualDrag = event->globalPosition() - QPointF(top->pos());
}

// Acts just for the fallback drag: when the system does the move, m_manualDrag stays empty.
void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_manualDrag && (event->buttons() & Qt::LeftButton))
        window()->move((event->globalPosition() - *m_manualDrag).toPoint());
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent*)
{
    m_manualDrag.reset();
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        TitleBar::toggleMaximised(window());
}

// --- title bar -------------------------------------------------------------------------------

TitleBar::TitleBar(MainMenuBar* menus, UpdateService& updates, CloudState& cloud, QWidget* parent)
    : QWidget(parent), m_menus(menus)
{
    setObjectName("titleBar");
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(0);

    // Makes the bar the owner of the menus, which must not be null. From here on they are deleted
    // with it.
    m_menus->setParent(this);
    QFont menuFont = m_menus->font();
    menuFont.setPixelSize(13);
    menuFont.setWeight(QFont::Normal);
    m_menus->setFont(menuFont);
    m_menus->setStyleSheet("QMenuBar { background: transparent; color: #FAFAFA; spacing: 2px; }"
                           "QMenuBar::item { padding: 7px 10px; border-radius: 4px; background: transparent; }"
                           "QMenuBar::item:selected, QMenuBar::item:pressed { background: #27272A; }");
    m_menus->setFixedHeight(32);
    m_menus->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Measured after font and style sheet are set, as both change the size hint. The width is then
    // frozen, so menus added or renamed later need it set again.
    m_menus->setFixedWidth(m_menus->sizeHint().width());
    row->addWidget(m_menus);
    // The one item with a stretch factor, so it takes the width the others leave and pushes them
    // to the right edge.
    row->addWidget(new WindowDragArea(this), 1);

    m_badge = new UpdateBadge(updates, this);
    row->addWidget(m_badge);
    row->addSpacing(4);
    m_account = new AccountChip(cloud, this);
    row->addWidget(m_account);
    row->addSpacing(6);
    connect(m_account, &AccountChip::pressed, this, &TitleBar::accountRequested);

    auto* minimise = new WindowButton(ShellIcon::minimise, 14, std::nullopt, this);
    minimise->setObjectName("minimiseButton");
    m_maximise = new WindowButton(ShellIcon::maximise, 14, std::nullopt, this);
    m_maximise->setObjectName("maximiseButton");
    auto* close = new WindowButton(ShellIcon::close, 14, 0xFFE81123, this);
    close->setObjectName("closeButton");
    row->addWidget(minimise);
    row->addWidget(m_maximise);
    row->addWidget(close);
    // window() is asked at the time of the click, since the bar may be put into its window after
    // this constructor has run.
    connect(minimise, &WindowButton::pressed, this, [this] { window()->showMinimized(); });
    connect(m_maximise, &WindowButton::pressed, this, [this] { toggleMaximised(window()); });
    connect(close, &WindowButton::pressed, this, [this] { window()->close(); });
}

// Shared by the maximise button and the double click on the drag area. The icon is not touched
// here; it follows from the state change that eventFilter() sees.
void TitleBar::toggleMaximised(QWidget* window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(DarkTheme::shellSurface));
}

// The bar can be moved into another window after it was built, so the filter is attached on show
// and taken off the former window. m_watchedWindow is a QPointer and turns null if that window is
// destroyed, hence the inner check.
void TitleBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Catches a state that changed before the filter was in place.
    syncMaximised();
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends this event after the state has changed, so isMaximized() already gives the new
    // value. The event is watched, not consumed.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        syncMaximised();
    return QWidget::eventFilter(watched, event);
}

void TitleBar::syncMaximised()
{
    m_isMaximized = window()->isMaximized();
    if (m_isMaximized)
        m_maximise->setIcon(ShellIcon::restore, 12);
    else
        m_maximise->setIcon(ShellIcon::maximise, 14);
}

} // namespace orbek
