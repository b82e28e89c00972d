#include "orbek/widgets/planning/users_panel.h"

#include "orbek/services/cloud_state.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/shell/shell_icons.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// The member list: dragging a row carries its member; the row stays, a dark card follows.
class MemberList : public QListWidget
{
public:
    MemberList(CloudState& cloud, QWidget* parent) : QListWidget(parent), m_cloud(cloud)
    {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setSpacing(4);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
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
            QPixmap card(220, 36);
            card.fill(Qt::transparent);
            QPainter painter(&card);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(0xFF18181B));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(card.rect(), 8, 8);
            painter.setPen(Qt::white);
            painter.drawText(card.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter,
                             planning_style::initials(user.fullName) + QStringLiteral("   ") + user.fullName);
            painter.end();
            drag->setPixmap(card);
            drag->exec(Qt::CopyAction);
            return;
        }
    }

private:
    CloudState& m_cloud;
};

} // namespace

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
    // While a load runs the control only says so and does nothing.
    m_reload->setIcon(loading ? QIcon() : shellIcon(ShellIcon::refresh, QColor(0xFFFAFAFA), 16));
    m_reload->setText(loading ? QStringLiteral("...") : QString());
    m_reload->setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_reload->setToolTip(loading ? QStringLiteral("Loading...") : QStringLiteral("Refresh"));
    m_list->clear();
    QString message;
    if (loading) {
        message = QStringLiteral("Loading users...");
    } else if (m_cloud.users().isEmpty()) {
        message = QStringLiteral("No users found in organization");
    } else {
        const QString needle = m_search->text().toLower();
        for (const CloudUser& user : m_cloud.users()) {
            if (!needle.isEmpty() && !user.fullName.toLower().contains(needle))
                continue;
            auto* item = new QListWidgetItem(
                planning_style::initials(user.fullName) + QStringLiteral("   ") + user.fullName, m_list);
            item->setData(Qt::UserRole, user.userId);
        }
        if (m_list->count() == 0)
            message = QStringLiteral("No users match search");
    }
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_list->setVisible(message.isEmpty());
}

QStringList UsersPanel::shownNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text().section(QStringLiteral("   "), 1);
    return names;
}

QString UsersPanel::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

} // namespace orbek
