#include "orbek/widgets/shell/toast.h"

#include "orbek/widgets/shell/shell_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace orbek {

Toast* Toast::show(QWidget* anchor, Kind kind, const QString& title, const QString& subtitle)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    for (Toast* old : window->findChildren<Toast*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* toast = new Toast(kind, title, subtitle, window);
    toast->QWidget::show();
    toast->raise();
    return toast;
}

Toast::Toast(Kind kind, const QString& title, const QString& subtitle, QWidget* window) : QWidget(window), m_kind(kind)
{
    setObjectName("toast");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 18, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(kind == Kind::success ? shellPixmap(ShellIcon::check, QColor(0xFF4CAF50), 18)
                                          : shellPixmap(ShellIcon::error, QColor(0xFFEF5350), 18));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setStyleSheet("color: #FAFAFA; font-size: 13px; font-weight: 600;");
    texts->addWidget(m_title);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setStyleSheet("color: #A1A1AA; font-size: 12px;");
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(420);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    window->installEventFilter(this);
    place();
    QTimer::singleShot(visibleMs, this, &QObject::deleteLater);
}

QString Toast::title() const
{
    return m_title->text();
}

QString Toast::subtitle() const
{
    return m_subtitle->text();
}

void Toast::place()
{
    adjustSize();
    const QWidget* window = parentWidget();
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
