/*
 * Shows an address on one line and copies it on a left click, with a check mark as short-lived
 * feedback. The full address stays in m_url, while the label holds a shortened form that is cut
 * again on resize. A copy sets the copied state and starts a timer that takes it back; both
 * changes go through setCopied, which updates the frame and has the nested Glyph animate from one
 * icon to the other.
 */
#include "orbek/widgets/live/obs_copy_url_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace orbek {

// The field's icon: a copy glyph or a green check. A change scales the new glyph in from nothing
// while the old one shrinks away.
class ObsCopyUrlField::Glyph : public QWidget
{
public:
    explicit Glyph(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(14, 14);
        m_switch.setDuration(kIconSwitchMs);
        m_switch.setStartValue(0.0);
        m_switch.setEndValue(1.0);
        // The animation runs from 0 to 1, and each step stores the scale and asks for a repaint.
        connect(&m_switch, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_scale = v.toDouble();
            update();
        });
    }

    // Hides QWidget::show() for calls through Glyph. The same glyph in the same colour is ignored,
    // so a repeated call doesn't restart a running transition. Without animation the scale is 1 at
    // once and the old glyph is not drawn.
    void show(const QString& glyph, const QColor& colour, bool animate)
    {
        if (glyph == m_glyph && colour == m_colour)
            return;
        m_oldGlyph = m_glyph;
        m_oldColour = m_colour;
        m_glyph = glyph;
        m_colour = colour;
        m_switch.stop();
        m_scale = animate ? 0.0 : 1.0;
        if (animate)
            m_switch.start();
        update();
    }
    double scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The two scales add up to 1: at 0.25 the new glyph has a quarter of its size and the old
        // one three quarters.
        if (m_scale < 1.0 && !m_oldGlyph.isEmpty())
            draw(p, m_oldGlyph, m_oldColour, 1.0 - m_scale);
        draw(p, m_glyph, m_colour, m_scale);
    }

private:
    void draw(QPainter& p, const QString& glyph, const QColor& colour, double scale)
    {
        if (scale <= 0.0)
            return;
        p.save();
        // Moves the origin to the middle and back around the scaling, so the glyph shrinks towards
        // its centre instead of the top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setPen(colour);
        p.drawText(rect(), Qt::AlignCenter, glyph);
        p.restore();
    }

    QString m_glyph;
    QColor m_colour;
    QString m_oldGlyph;
    QColor m_oldColour;
    double m_scale = 1.0;
    QVariantAnimation m_switch;
};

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
    m_text->setMinimumWidth(20);
    // The label's preferred width is ignored, so a long address can't widen the field. The 200 px
    // cut below serves until the first resize.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setText(m_text->fontMetrics().elidedText(url, Qt::ElideRight, 200));
    layout->addWidget(m_text, 1);
    m_icon = new Glyph(this);
    layout->addWidget(m_icon);
    // Needs m_icon to exist. The state is already false, so the copy icon appears at full size
    // without a transition.
    setCopied(false);
}

double ObsCopyUrlField::iconScale() const
{
    return m_icon->scale();
}

QString ObsCopyUrlField::shownText() const
{
    return m_text->text();
}

// Cuts from m_url and not from the shown text, so characters return when the field gets wider.
void ObsCopyUrlField::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // One line, cut with an ellipsis where the field is too narrow.
    m_text->setText(m_text->fontMetrics().elidedText(m_url, Qt::ElideRight, std::max(0, m_text->width())));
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
    // Compared before m_copied is overwritten; the icon is animated on a real change of state.
    const bool change = copied != m_copied;
    m_copied = copied;
    m_icon->show(copied ? QStringLiteral("✓") : QStringLiteral("⧉"),
                 copied ? QColor(0x4C, 0xAF, 0x50) : QColor(0x88, 0x88, 0x88), change);
    setStyleSheet(copied
                      ? QStringLiteral("ObsCopyUrlField { border: 1px solid rgba(76,175,80,0.5); border-radius: 3px; "
                                       "background: #1A1A1A; }")
                      : QStringLiteral("ObsCopyUrlField { border: 1px solid #333333; border-radius: 3px; "
                                       "background: #1A1A1A; }"));
}

} // namespace orbek
