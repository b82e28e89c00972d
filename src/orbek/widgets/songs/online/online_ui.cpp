/*
 * Supplies the shared look of the online screens: colours, labels, painted covers and badges,
 * modal dialogs and a widget with animated hover. The free functions keep no state: the label
 * helpers create widgets under the given parent, and the paint helpers draw with the caller's
 * painter. The dialogs are built by messageDialog(), given their buttons, then run and deleted by
 * execOwned(). HoverPiece holds state: enter and leave events go through setHovered(), which
 * steers a single animation whose value is passed on to listeners.
 */
#include "orbek/widgets/songs/online/online_ui.h"

#include "orbek/widgets/shell/dark_theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QGraphicsDropShadowEffect>
#include <QResizeEvent>
#include <QFontMetrics>

namespace orbek {

namespace online_ui {

QColor primary()
{
    return QColor::fromRgba(DarkTheme::foreground);
}

QColor onPrimary()
{
    return QColor::fromRgba(DarkTheme::onPrimary);
}

QColor muted()
{
    return QColor::fromRgba(DarkTheme::mutedText);
}

QColor card()
{
    return QColor::fromRgba(DarkTheme::secondary);
}

QColor background()
{
    return QColor::fromRgba(DarkTheme::background);
}

QColor destructive()
{
    return QColor::fromRgba(0xFFDC2626);
}

QLabel* text(const QString& content, QWidget* parent, int pixelSize, int weight, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // An invalid colour, the header's default, leaves the palette's own text colour in place.
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

void setLetterSpacing(QLabel* label, qreal pixels)
{
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    label->setFont(font);
}

void addDropShadow(QWidget* widget)
{
    // A widget has one graphics effect at a time, so this replaces and deletes an effect set
    // earlier. The alpha of 102 out of 255 makes the black 40 % opaque.
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 102));
    widget->setGraphicsEffect(shadow);
}

QString outlineButtonStyle(const QColor& ink)
{
    QColor border = ink;
    // 77 of 255 is about 30 % opacity and replaces whatever alpha ink had. HexArgb below carries
    // it into the style sheet; the plain name() would drop it.
    border.setAlpha(77);
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; }"
                          "QPushButton:hover { background: rgba(255,255,255,20); }")
        .arg(ink.name(QColor::HexArgb), border.name(QColor::HexArgb));
}

namespace {

// Lays the text out in the label's width and cuts it after maxLines lines with an ellipsis.
class ClampedLabel : public QLabel
{
public:
    ClampedLabel(QString full, int maxLines, QWidget* parent)
        : QLabel(parent), m_full(std::move(full)), m_maxLines(maxLines)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // The whole text is shown until the first resize cuts it. Each refit starts again from
        // m_full, so a label that grows gets its words back.
        setText(m_full);
    }

    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    void refit()
    {
        const int width = contentsRect().width();
        // Without a usable width nothing could fit, so the text stays as it is until a later
        // resize.
        if (width <= 0)
            return;
        const QFontMetrics metrics(font());
        QStringList lines;
        // simplified() turns line breaks and runs of blanks into single spaces, so the search for
        // word ends below needs to look for just one character.
        QString rest = m_full.simplified();
        while (!rest.isEmpty() && lines.size() < m_maxLines) {
            if (lines.size() == m_maxLines - 1) {
                // elidedText() returns the text unchanged when it fits. With characters one unit
                // wide, a width of 9 and two lines, "Amazing Grace Live" gives "Amazing", then
                // "Grace Live" is one unit too long and becomes "Grace Li…".
                lines << metrics.elidedText(rest, Qt::ElideRight, width);
                rest.clear();
                break;
            }
            // The longest run of words that fits the width.
            int cut = rest.size();
            // Steps back one word at a time. A word wider than the label has no space to stop at,
            // so it is shortened by single characters and continues on the next line.
            while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width) {
                const int space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
                cut = space > 0 ? space : cut - 1;
            }
            // Takes at least one character even if it is too wide; with a cut of 0 the line would
            // be blank and rest would not get shorter.
            if (cut <= 0)
                cut = 1;
            lines << rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        const QString shown = lines.join(QLatin1Char('\n'));
        // Setting a text can trigger a new layout and with it another resize, so an unchanged
        // result must not be set again.
        if (shown != text())
            setText(shown);
    }

    QString m_full;
    int m_maxLines;
};

} // namespace

QLabel* clampedText(const QString& content, QWidget* parent, int pixelSize, const QColor& color, int maxLines)
{
    auto* label = new ClampedLabel(content, maxLines, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QWidget* emptyState(const QString& title, const QString& line, QWidget* parent, const QString& glyph)
{
    auto* box = new QWidget(parent);
    box->setObjectName("emptyState");
    auto* column = new QVBoxLayout(box);
    // Equal stretches above and below keep the block vertically centred at any height.
    column->addStretch(1);
    if (!glyph.isEmpty()) {
        QLabel* icon = text(glyph, box, 48, 400, muted());
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
    }
    QLabel* heading = text(title, box, 16, 600);
    heading->setObjectName("emptyTitle");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    if (!line.isEmpty()) {
        QLabel* sub = text(line, box, 13, 400, muted());
        sub->setObjectName("emptyLine");
        sub->setAlignment(Qt::AlignCenter);
        column->addWidget(sub);
    }
    column->addStretch(1);
    return box;
}

void paintCover(QPainter& painter, const QRectF& rect, const QImage& image, qreal radius, const QString& glyph,
                qreal glyphSize, const QColor& glyphColor)
{
    // The clip, font, pen and render hints set here are undone by restore(), so callers can go on
    // painting with their own.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip);
    // The card colour also shows through the transparent parts of a picture.
    painter.fillRect(rect, card());
    if (!image.isNull()) {
        // Scaled until both sides are covered, then centred: a 400x200 picture in a 100x100 rect
        // becomes 200x100, and the clip cuts 50 off the left and right.
        const QSizeF scaled = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(rect.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, image);
    } else if (!glyph.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(int(glyphSize));
        painter.setFont(font);
        painter.setPen(glyphColor.isValid() ? glyphColor : muted());
        painter.drawText(rect, Qt::AlignCenter, glyph);
    }
    painter.restore();
}

qreal paintKeyBadge(QPainter& painter, const QString& key, qreal right, qreal centreY, const QFont& base)
{
    QFont badgeFont = base;
    badgeFont.setPixelSize(11);
    badgeFont.setBold(true);
    // 7 px of padding on each side of the text. A key 16 px wide with right at 200 gives a width
    // of 30 and a returned left edge of 170, from which the caller can lay out what stands before
    // the badge.
    const int w = QFontMetrics(badgeFont).horizontalAdvance(key) + 14;
    const QRectF badge(right - w, centreY - 9 + 1, w, 18);
    QColor tint = primary();
    tint.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(badge, 4, 4);
    // There is no save and restore here: the painter leaves with the badge's font, pen and brush,
    // so the caller has to set its own before drawing more.
    painter.setFont(badgeFont);
    painter.setPen(primary());
    painter.drawText(badge, Qt::AlignCenter, key);
    return badge.left();
}

namespace {

QDialog* messageDialog(QWidget* parent, const QString& title, const QString& message)
{
    // Returned without buttons; the caller adds them to the dialog's layout, below the message.
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(text(title, dialog, 16, 600));
    QLabel* body = text(message, dialog, 13);
    body->setObjectName("messageText");
    body->setWordWrap(true);
    column->addWidget(body);
    return dialog;
}

} // namespace

int execOwned(QDialog* dialog)
{
    // exec() runs a nested event loop in which the parent may be deleted and take the dialog
    // along. The guard is null then, and deleting the dialog again would be a double delete.
    QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    if (!guard)
        return QDialog::Rejected;
    delete dialog;
    return result;
}

bool confirmDelete(QWidget* parent, const QString& title, const QString& message)
{
    QDialog* dialog = messageDialog(parent, title, message);
    dialog->setObjectName("confirmDeleteDialog");
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* remove = buttons->addButton(QStringLiteral("Delete"), QDialogButtonBox::AcceptRole);
    remove->setObjectName("confirmDelete");
    remove->setStyleSheet("background: #DC2626; color: white;");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    // Escape and closing the window reject the dialog too, so they count as "Cancel".
    return execOwned(dialog) == QDialog::Accepted;
}

void showMessage(QWidget* parent, const QString& title, const QString& message)
{
    QDialog* dialog = messageDialog(parent, title, message);
    dialog->setObjectName("messageDialog");
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    dialog->layout()->addWidget(buttons);
    execOwned(dialog);
}

} // namespace online_ui

HoverPiece::HoverPiece(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Stored before the signal, so a listener that calls hoverProgress() reads the value it
        // was sent.
        m_progress = value.toReal();
        emit hoverProgressChanged(m_progress);
        update();
    });
}

void HoverPiece::setHoverTiming(int milliseconds, QEasingCurve::Type curve)
{
    m_animation->setDuration(milliseconds);
    // A curve that overshoots, such as OutBack, takes the progress briefly outside 0 to 1.
    m_animation->setEasingCurve(curve);
}

void HoverPiece::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverPiece::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverPiece::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that was pressed also receives the release when the pointer has moved off it; the
    // rect test lets the user cancel a tap that way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

void HoverPiece::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_animation->stop();
    // Starts from the current progress so that a change of direction does not jump: leaving at 0.4
    // runs from 0.4 down to 0, still over the full duration.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
    emit hoverChanged(hovered);
    update();
}

} // namespace orbek
