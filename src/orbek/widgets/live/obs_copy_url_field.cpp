#include "orbek/widgets/live/obs_copy_url_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace orbek {

ObsCopyUrlField::ObsCopyUrlField(const QString& url, QWidget* parent) : QFrame(parent), m_url(url)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(url);
    setFixedHeight(22);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 4, 0);
    layout->setSpacing(4);
    m_text = new QLabel(this);
    m_text->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 9px; color: #AAAAAA; border: none;"));
    m_text->setText(m_text->fontMetrics().elidedText(url, Qt::ElideRight, 200));
    layout->addWidget(m_text, 1);
    m_icon = new QLabel(this);
    layout->addWidget(m_icon);
    setCopied(false);
}

void ObsCopyUrlField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        copy();
}

void ObsCopyUrlField::copy()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_url);
    setCopied(true);
    // Bound to this field: when it is gone first, the reset never runs.
    QTimer::singleShot(kCopiedMs, this, [this] { setCopied(false); });
}

void ObsCopyUrlField::setCopied(bool copied)
{
    m_copied = copied;
    m_icon->setText(copied ? QStringLiteral("✓") : QStringLiteral("⧉"));
    m_icon->setStyleSheet(copied ? QStringLiteral("color: #4CAF50; border: none;")
                                 : QStringLiteral("color: #888888; border: none;"));
    setStyleSheet(copied
                      ? QStringLiteral("ObsCopyUrlField { border: 1px solid rgba(76,175,80,0.5); border-radius: 3px; "
                                       "background: #1A1A1A; }")
                      : QStringLiteral("ObsCopyUrlField { border: 1px solid #333333; border-radius: 3px; "
                                       "background: #1A1A1A; }"));
}

} // namespace orbek
