/*
 * Supplies the icons, labels, card styles and drag payloads that the planning widgets share.
 * icon() turns SVG text into pixmaps and keeps them in a static cache, which has no lock, so it
 * belongs to the GUI thread like the widgets it serves. userMime() and userIdOf() are the two ends
 * of one payload and must keep the same format and encoding. tooltipAfter() hangs a small event
 * filter on a widget, which then does the hover timing by itself.
 */
#include "orbek/widgets/planning/planning_style.h"

#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

namespace orbek::planning_style {

// An empty result stands for a null pointer, a foreign format and an empty id alike, so callers
// need only one test.
QString userIdOf(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(kUserMime))
        return {};
    return QString::fromUtf8(mime->data(kUserMime));
}

// The caller owns the result until it hands it to a QDrag.
QMimeData* userMime(const CloudUser& user)
{
    auto* mime = new QMimeData;
    mime->setData(kUserMime, user.userId.toUtf8());
    return mime;
}

// Takes the first letters of the first two words, not of the first and last: "Ann Marie Bell"
// gives "AM". Skipping empty parts makes front() valid for doubled or outer spaces, and a name of
// spaces alone gives "?".
QString initials(const QString& fullName)
{
    const QStringList parts = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    for (const QString& part : parts) {
        out += part.front().toUpper();
        if (out.size() == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

QString nameOf(const QList<CloudUser>& users, const QString& userId)
{
    for (const CloudUser& user : users) {
        if (user.userId == userId)
            return user.fullName;
    }
    return QStringLiteral("?");
}

QLabel* avatar(const QString& fullName, int size, QWidget* parent)
{
    auto* label = new QLabel(fullName == QStringLiteral("?") ? fullName : initials(fullName), parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    // A radius of half the size makes the square a circle. Size 32 gives radius 16 and a 14px
    // font; size 16 would give 6px, so the minimum of 8px applies.
    label->setStyleSheet(QStringLiteral("background: rgba(250,250,250,0.2); color: #FAFAFA; border-radius: %1px;"
                                        "font-size: %2px; font-weight: 600;")
                             .arg(size / 2)
                             .arg(std::max(8, size / 2 - 2)));
    return label;
}

QIcon icon(PlanIcon which, const QColor& colour, int size)
{
    // Every card asks for the same few icons: each is drawn once.
    static QHash<QString, QIcon> drawn;
    // The colour always takes nine characters starting with '#', so kind and size cannot run
    // together: a clock in 0xFFA1A1AA at 16 is "1#ffa1a1aa16".
    const QString cacheKey = QString::number(int(which)) + colour.name(QColor::HexArgb) + QString::number(size);
    if (const auto found = drawn.constFind(cacheKey); found != drawn.constEnd())
        return *found;
    QString body;
    QString fill = QStringLiteral("none");
    switch (which) {
    case PlanIcon::bell:
        body = "<path d='M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9'/><path d='M10.3 21a1.94 1.94 0 0 0 3.4 0'/>";
        break;
    case PlanIcon::clock:
        body = "<circle cx='12' cy='12' r='9'/><polyline points='12,7 12,12 15,14'/>";
        break;
    case PlanIcon::copy:
        body = "<rect x='9' y='9' width='12' height='12' rx='2'/>"
               "<path d='M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1'/>";
        break;
    case PlanIcon::close:
        body = "<line x1='6' y1='6' x2='18' y2='18'/><line x1='18' y1='6' x2='6' y2='18'/>";
        break;
    case PlanIcon::starFilled:
        // Only the fill differs between the two stars; the outline is shared by falling through.
        fill = colour.name();
        [[fallthrough]];
    case PlanIcon::star:
        body = "<polygon points='12,2 15.1,8.3 22,9.3 17,14.1 18.2,21 12,17.8 5.8,21 7,14.1 2,9.3 8.9,8.3'/>";
        break;
    case PlanIcon::computer:
        body = "<rect x='2' y='3' width='20' height='14' rx='2'/><line x1='8' y1='21' x2='16' y2='21'/>"
               "<line x1='12' y1='17' x2='12' y2='21'/>";
        break;
    case PlanIcon::cloud:
        body = "<path d='M17.5 19H9a7 7 0 1 1 6.71-9h1.79a4.5 4.5 0 1 1 0 9Z'/>";
        break;
    case PlanIcon::send:
        body = "<line x1='22' y1='2' x2='11' y2='13'/><polygon points='22,2 15,22 11,13 2,9'/>";
        break;
    }
    const QByteArray svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
                                          "<g fill='%1' stroke='%2' stroke-width='2' stroke-linecap='round' "
                                          "stroke-linejoin='round'>%3</g></svg>")
                               .arg(fill, colour.name(), body)
                               .toUtf8();
    QSvgRenderer renderer(svg);
    // Drawn at double resolution to stay sharp on dense screens: size 16 gets 32 x 32 pixels. The
    // ratio is set only after painting, so the renderer fills the plain pixel area.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // Painting has to end before the pixmap is changed and copied into the icon.
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    const QIcon made(pixmap);
    drawn.insert(cacheKey, made);
    return made;
}

namespace {

// Times the hover of one widget and shows its tooltip when the delay is over.
class TooltipTimer : public QObject
{
public:
    // Being a child of the widget, the timer object is deleted with it and needs no other owner.
    TooltipTimer(QWidget* widget, int delayMs) : QObject(widget), m_widget(widget)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(delayMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_entered)
                QToolTip::showText(QCursor::pos(), m_widget->toolTip(), m_widget);
        });
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
            m_entered = true;
            // Only entering starts the delay, so after a click the tip stays away until the
            // pointer leaves and comes back.
            m_timer.start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            m_entered = false;
            m_timer.stop();
            QToolTip::hideText();
            break;
        case QEvent::ToolTip:
            return true; // the style's own, later tooltip is not shown
        default:
            break;
        }
        // Everything but the ToolTip event is merely observed and still reaches the widget.
        return false;
    }

private:
    QWidget* m_widget;
    QTimer m_timer;
    bool m_entered = false;
};

} // namespace

// Colour and size are fixed here, so buttons of the same kind share one cached icon.
QToolButton* iconButton(PlanIcon which, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(which, QColor(0xFFA1A1AA)));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Call it once per widget, since each call adds another timer and filter.
void tooltipAfter(QWidget* widget, int delayMs)
{
    new TooltipTimer(widget, delayMs);
}

// Hovering wins over full. The style applies only to a QFrame whose object name is kCardName; a
// card without that name stays unstyled.
QString cardStyle(bool hovering, bool full)
{
    const QString frame = QStringLiteral("QFrame#") + QLatin1String(kCardName);
    if (hovering)
        return frame + QStringLiteral(" { background: rgba(46,184,138,0.12); border: 1px solid #2EB88A;"
                                      " border-radius: 8px; }");
    return frame + QStringLiteral(" { background: #111111; border: 1px solid %1; border-radius: 8px; }")
                       .arg(full ? QStringLiteral("#3F3F46") : QStringLiteral("#27272A"));
}

QLabel* dimText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // The explicit border and background keep a broader style of a parent from framing the text.
    label->setStyleSheet(QStringLiteral("color: #71717A; border: none; background: transparent;"));
    return label;
}

} // namespace orbek::planning_style
