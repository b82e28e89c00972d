/*
 * Lists the members held by CloudState, filters them by the search text and lets a row be dragged
 * out with its member as the data. Both a CloudState change and a new search text lead to refresh,
 * which rebuilds the rows or shows a message in their place. Each row stores just the user id, and
 * MemberList looks the member up again when a drag starts. The reload button asks CloudState to
 * fetch, and its spinner follows the loading state seen by refresh.
 */
#include "orbek/widgets/planning/users_panel.h"

#include "orbek/services/cloud_state.h"
#include "orbek/utils/term_matcher.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/shell/shell_icons.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// Draws at twice the size for sharp display: a size of 24 gives 48 by 48 pixels, shown as 24. The
// ratio is set after painting, so the drawing above uses real pixels, and size - 4 = 20 matches
// the 10 that dragCard passes in its already scaled units.
QPixmap avatarPixmap(const QString& fullName, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintInitialsAvatar(painter, QRectF(0, 0, size * 2, size * 2), planning_style::initials(fullName), size - 4);
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

// A quarter-open ring turned by `angle` degrees.
QIcon spinnerIcon(int angle)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFFA1A1AA), 3, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree and runs counterclockwise, so the minus sign makes
    // a growing angle turn clockwise. An angle of 30 starts at -480, and the span of 4320 is 270
    // degrees.
    painter.drawArc(QRectF(5, 5, 22, 22), -angle * 16, 270 * 16);
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// The member list: dragging a row carries its member. The row stays in place at half strength
// while a dark card with the avatar and the name follows the pointer, held where the row was grabbed.
class MemberList : public QListWidget
{
public:
    MemberList(CloudState& cloud, QWidget* parent) : QListWidget(parent), m_cloud(cloud)
    {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setSpacing(4); // 4 around each row: rows 8 apart
        setIconSize(QSize(24, 24));
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

    // The card that follows the pointer.
    static QPixmap dragCard(const CloudUser& user, const QFont& font)
    {
        // The 72 covers the avatar and the margins. A name 100 wide gives a card of 172 with 120
        // for text; a name 300 wide is capped at 260, leaving 208, and is shortened with an
        // ellipsis.
        const int width = std::min(260, QFontMetrics(font).horizontalAdvance(user.fullName) + 72);
        const int height = 40;
        const int shadow = 6;
        // The extra room on each side holds the shadow. Setting the ratio before painting lets the
        // code below work in unscaled units: a card 172 wide needs 368 by 104 pixels.
        QPixmap card((width + 2 * shadow) * 2, (height + 2 * shadow) * 2);
        card.setDevicePixelRatio(2.0);
        card.fill(Qt::transparent);
        QPainter painter(&card);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Six faint rectangles shrink towards the card, and their overlap makes the shadow darker
        // near its edge.
        for (int i = shadow; i > 0; --i) { // a soft shadow below the card
            painter.setBrush(QColor(0, 0, 0, 14));
            painter.drawRoundedRect(QRectF(shadow - i + 1, shadow - i + 3, width + 2 * i - 2, height + 2 * i - 2),
                                    8 + i, 8 + i);
        }
        painter.setBrush(QColor(0xFF18181B));
        painter.drawRoundedRect(QRectF(shadow, shadow, width, height), 8, 8);
        paintInitialsAvatar(painter, QRectF(shadow + 10, shadow + 8, 24, 24), planning_style::initials(user.fullName),
                            10);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(QRectF(shadow + 44, shadow, width - 52, height), Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(user.fullName, Qt::ElideRight, width - 52));
        painter.end();
        return card;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Remembered for the drag's hot spot, because startDrag is not told where the press
        // happened. Both this point and visualItemRect use viewport coordinates.
        m_pressAt = event->position().toPoint();
        QListWidget::mousePressEvent(event);
    }

    // Replaces the standard item drag so that the data and the picture describe a member. If the
    // row's id is no longer among the users, no drag starts.
    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem* item = currentItem();
        if (!item)
            return;
        const QString userId = item->data(Qt::UserRole).toString();
        for (const CloudUser& user : m_cloud.users()) {
            if (user.userId != userId)
                continue;
            auto* drag = new QDrag(this);
            drag->setMimeData(planning_style::userMime(user));
            drag->setPixmap(dragCard(user, font()));
            const QRect row = visualItemRect(item);
            // The added 6 by 6 skips the shadow margin of the picture. A press at (50, 52) on a
            // row starting at (4, 40) gives (52, 18).
            drag->setHotSpot(m_pressAt - row.topLeft() + QPoint(6, 6));
            const QColor normal = item->foreground().color();
            QColor faded = palette().color(QPalette::Text);
            faded.setAlphaF(0.5);
            item->setForeground(faded);
            // exec runs events until the drop, so the list itself can be destroyed before it
            // returns; the pointer then reads as null.
            QPointer<MemberList> self(this);
            drag->exec(Qt::CopyAction);
            // The list may have been rebuilt meanwhile: only a row still shown is restored.
            if (self && row.isValid()) {
                // refresh may have deleted the row during the drag, so its address is looked for
                // among the present rows before it is used.
                for (int i = 0; i < count(); ++i) {
                    if (this->item(i) == item)
                        item->setForeground(normal.isValid() ? QBrush(normal) : QBrush());
                }
            }
            return;
        }
    }

private:
    CloudState& m_cloud;
    QPoint m_pressAt;
};

} // namespace

// The closing refresh gives the button its first icon and fills the list, so it has to come after
// all widgets exist.
UsersPanel::UsersPanel(CloudState& cloud, QWidget* parent) : QWidget(parent), m_cloud(cloud)
{
    setFixedWidth(250);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Available Users"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    m_reload = new QToolButton(this);
    m_reload->setAutoRaise(true);
    m_reload->setCursor(Qt::PointingHandCursor);
    m_spin = new QTimer(this);
    m_spin->setInterval(60);
    // A step of 30 degrees every 60 ms makes a full turn in 12 steps, or 720 ms; the remainder
    // takes 330 back to 0.
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        m_reload->setIcon(spinnerIcon(m_spinAngle));
    });
    connect(m_reload, &QToolButton::clicked, this, [this] {
        if (!m_cloud.isLoadingUsers())
            m_cloud.fetchUsers();
    });
    header->addWidget(title, 1);
    header->addWidget(m_reload);
    column->addLayout(header);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search users..."));
    m_search->addAction(shellIcon(ShellIcon::search, QColor(0xFFA1A1AA), 16), QLineEdit::LeadingPosition);
    // textChanged also fires when the text is set from code, so the filter follows such changes
    // too.
    connect(m_search, &QLineEdit::textChanged, this, &UsersPanel::refresh);
    column->addWidget(m_search);
    m_list = new MemberList(cloud, this);
    column->addWidget(m_list, 1);
    m_message = planning_style::dimText(QString(), this);
    column->addWidget(m_message, 1);
    connect(&m_cloud, &CloudState::changed, this, &UsersPanel::refresh);
    refresh();
}

void UsersPanel::refresh()
{
    const bool loading = m_cloud.isLoadingUsers();
    // While a load runs the control is a small spinner and does nothing.
    if (loading && !m_spin->isActive()) {
        m_reload->setIcon(spinnerIcon(m_spinAngle));
        m_spin->start();
    } else if (!loading) {
        m_spin->stop();
        m_reload->setIcon(shellIcon(ShellIcon::refresh, QColor(0xFFFAFAFA), 16));
    }
    m_reload->setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_reload->setToolTip(loading ? QStringLiteral("Loading...") : QStringLiteral("Refresh"));
    // Deletes the old rows before anything else is decided, so no names remain listed behind a
    // loading or empty message.
    m_list->clear();
    QString message;
    if (loading) {
        message = QStringLiteral("Loading users...");
    } else if (m_cloud.users().isEmpty()) {
        message = QStringLiteral("No users found in organization");
    } else {
        const QString query = m_search->text();
        for (const CloudUser& user : m_cloud.users()) {
            if (!TermMatcher::containsPhrase(user.fullName, query))
                continue;
            auto* item = new QListWidgetItem(avatarPixmap(user.fullName, 24), user.fullName, m_list);
            // startDrag reads the id back from here; the visible name alone would not tell two
            // members with the same name apart.
            item->setData(Qt::UserRole, user.userId);
        }
        if (m_list->count() == 0)
            message = QStringLiteral("No users match search");
    }
    m_message->setText(message);
    // List and message take turns in the same space: any message hides the list, and an empty one
    // brings it back.
    m_message->setVisible(!message.isEmpty());
    m_list->setVisible(message.isEmpty());
}

bool UsersPanel::showsSpinner() const
{
    return m_spin->isActive();
}

QStringList UsersPanel::shownNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text();
    return names;
}

// isVisible is false while the panel itself is not on screen, so the result is empty then, even if
// a message has been set.
QString UsersPanel::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

} // namespace orbek
