/*
 * Shows a short message as a child widget laid over a window, not as a window of its own. The
 * static show() retires cards already there, then builds, shows and raises the new one. The
 * constructor fills the layout, places the card, filters the parent's events to follow its size
 * and starts the timer that ends it. A card deletes itself, by timer or close button, so a caller
 * must not rely on the returned pointer for longer than that.
 */
#include "orbek/widgets/shell/toast.h"

#include "orbek/widgets/shell/shell_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

ShellIcon iconOf(Toast::Kind kind)
{
    switch (kind) {
    case Toast::Kind::success:
    case Toast::Kind::accent:
        return ShellIcon::check;
    case Toast::Kind::failure:
        return ShellIcon::error;
    case Toast::Kind::warning:
        return ShellIcon::warning;
    case Toast::Kind::notified:
        return ShellIcon::bellRing;
    case Toast::Kind::reminded:
        return ShellIcon::clock;
    }
    // The switch names every kind and has no default, so compilers can warn when a new one is left
    // out. This line serves values outside the enum.
    return ShellIcon::check;
}

} // namespace

QColor Toast::accentOf(Kind kind)
{
    switch (kind) {
    case Kind::success:
    case Kind::notified:
        return QColor(0xFF4CAF50);
    case Kind::failure:
        return QColor(0xFFEF5350);
    case Kind::warning:
        return QColor(0xFFFF9800);
    case Kind::reminded:
        return QColor(0xFF42A5F5);
    case Kind::accent:
        return QColor(0xFFAB47BC);
    }
    return QColor(0xFF4CAF50);
}

Toast* Toast::show(QWidget* anchor, Kind kind, const QString& title, const QString& subtitle, int milliseconds)
{
    // Without an anchor nothing is shown and the result is null, so callers that use the card have
    // to check it.
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    // Looks at direct children alone, which is where the constructor puts cards. deleteLater()
    // waits for the event loop, so a card whose own handler is still running is not destroyed
    // under it; until then it lies beneath the new one.
    for (Toast* old : window->findChildren<Toast*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* toast = new Toast(kind, title, subtitle, milliseconds, window);
    // The class name is needed because the static show() hides the one of QWidget.
    toast->QWidget::show();
    toast->raise();
    return toast;
}

Toast::Toast(Kind kind, const QString& title, const QString& subtitle, int milliseconds, QWidget* window)
    : QWidget(window), m_kind(kind)
{
    setObjectName("toast");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setObjectName("toastIcon");
    icon->setPixmap(shellPixmap(iconOf(kind), accentOf(kind), 18));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setStyleSheet("color: #FAFAFA; font-size: 13px; font-weight: 600;");
    texts->addWidget(m_title);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setStyleSheet("color: #A1A1AA; font-size: 12px;");
    // A hidden label takes no room in the layout, so a card without a subtitle is one line high.
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(420);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    m_close = new QToolButton(this);
    m_close->setObjectName("toastClose");
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAutoRaise(true);
    m_close->setIcon(shellIcon(ShellIcon::close, QColor(0xFFA1A1AA), 14));
    m_close->setIconSize(QSize(14, 14));
    m_close->setFixedSize(22, 22);
    m_close->setStyleSheet("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                           " QToolButton:hover { background: #27272A; }");
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Hidden at once, as the deletion waits for the event loop.
        hide();
        deleteLater();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
    window->installEventFilter(this);
    // Comes after the layout is filled, because place() sizes the card by its contents.
    place();
    // Zero or a negative time falls back to visibleMs, so no card stays for good. With the card as
    // context, the timer does nothing if the card has gone earlier.
    QTimer::singleShot(milliseconds > 0 ? milliseconds : visibleMs, this, &QObject::deleteLater);
}

QString Toast::title() const
{
    return m_title->text();
}

QString Toast::subtitle() const
{
    return m_subtitle->text();
}

void Toast::setSubtitleColour(const QColor& colour)
{
    m_subtitleColour = colour;
    // Replaces the label's whole style sheet, so the font size has to be repeated. name() gives
    // #rrggbb and drops any alpha.
    m_subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colour.name()));
}

void Toast::place()
{
    adjustSize();
    const QWidget* window = parentWidget();
    // In a 1000 × 700 window a 300 × 60 card lands at x = 350 and y = 700 - 60 - 24 = 616.
    move((window->width() - width()) / 2, window->height() - height() - 24);
}

bool Toast::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFF27272A), 1));
    p.setBrush(QColor(0xFF09090B));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace orbek
