/*
 * Shows one roster role as an editable card and turns typing, suggestion picks, star clicks, chip
 * removals and drops into changed copies of the role passed to onUpdate. The card does not store
 * those changes itself: m_role is set only by the constructor and setRole, so the owner has to
 * hand the accepted role back. setRole then updates just the parts that differ, through
 * refreshLook for colours and rebuildChips for members. Drag events pass from enter to leave or
 * drop, and share m_hovering with the card style.
 */
#include "orbek/widgets/planning/roster_item_card.h"

#include "orbek/services/planning/plan_edits.h"
#include "orbek/widgets/planning/plan_row_list.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/songs/flow_layout.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {
// Kept as text because refreshLook uses it twice, as a QColor for the star and inside a style
// sheet for the fields.
const QString kGold = QStringLiteral("#FACC15");
}

// The helpers called at the end use the star, both fields and the chip layout, whose pointers have
// no value until they are created here, so those calls must stay last.
RosterItemCard::RosterItemCard(const RosterItem& role, int index, QWidget* parent) : QFrame(parent), m_role(role)
{
    setAcceptDrops(true);
    setObjectName(planning_style::kCardName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    m_roleField = new QLineEdit(role.role, this);
    m_roleField->setPlaceholderText(QStringLiteral("Role"));
    // Starts empty and is refilled on typing by updateRoleSuggestions. The list is already matched
    // to the text there, so the completer must show it unfiltered.
    m_roleModel = new QStringListModel(this);
    m_roleCompleter = new QCompleter(m_roleModel, this);
    m_roleCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_roleField->setCompleter(m_roleCompleter);
    // textEdited fires for user input but not for setText, so values written by setRole do not
    // come back as new edits.
    connect(m_roleField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A worship-leader role stays "Worship Leader" whatever is typed.
        if (m_role.isWorshipLeader)
            return;
        if (onUpdate)
            onUpdate(m_role.copyWith({.role = text}));
        updateRoleSuggestions(text);
    });
    connect(m_roleCompleter, QOverload<const QString&>::of(&QCompleter::activated), this,
            &RosterItemCard::acceptRoleSuggestion);
    m_star = new QToolButton(this);
    m_star->setAutoRaise(true);
    m_star->setToolTip(QStringLiteral("Worship Leader"));
    m_star->setCursor(Qt::PointingHandCursor);
    connect(m_star, &QToolButton::clicked, this, &RosterItemCard::toggleWorshipLeader);
    auto* remove = planning_style::iconButton(planning_style::PlanIcon::close, QStringLiteral("Delete"), this);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    // The index is the card's position in its list. It goes stale when cards move, so setRole
    // renews it on each call.
    m_handle = new RowDragHandle(QStringLiteral("roster"), this);
    m_handle->setIndex(index);
    first->addWidget(m_roleField, 1);
    first->addWidget(m_star);
    first->addWidget(remove);
    first->addWidget(m_handle);
    column->addLayout(first);

    m_teamField = new QLineEdit(role.teamName, this);
    m_teamField->setPlaceholderText(QStringLiteral("Team"));
    // Unlike the role list, this one is fixed and the completer does the matching, anywhere in the
    // name and in any case: "oca" finds a team called "Vocals".
    auto* teams = new QCompleter(plan_edits::teamSuggestionList(), m_teamField);
    teams->setCaseSensitivity(Qt::CaseInsensitive);
    teams->setFilterMode(Qt::MatchContains);
    m_teamField->setCompleter(teams);
    connect(m_teamField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_role.isWorshipLeader && onUpdate)
            onUpdate(m_role.copyWith({.teamName = text}));
    });
    // Filling the field from the popup emits no textEdited, so a pick has to report its change
    // here.
    connect(teams, QOverload<const QString&>::of(&QCompleter::activated), this, [this](const QString& team) {
        m_teamField->setText(team);
        if (!m_role.isWorshipLeader && onUpdate)
            onUpdate(m_role.copyWith({.teamName = team}));
    });
    column->addWidget(m_teamField);

    m_chips = new QWidget(this);
    m_chips->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    // Chips wrap onto new rows, 4 apart.
    m_chipLayout = new FlowLayout(m_chips, 4);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    refreshLook();
    rebuildChips();
}

// Uses >= so that a role arriving with more members than the limit also counts as full.
bool RosterItemCard::isFull() const
{
    return m_role.assigneeIds.size() >= plan_edits::kMaxAssignees;
}

// m_role is replaced before any redraw because refreshLook and rebuildChips read it, while the old
// copy tells which parts changed. A field that already shows the new text is not written again,
// since setText would move the cursor to the end: after typing "Dru", getting "Dru" back leaves
// the cursor in place.
void RosterItemCard::setRole(const RosterItem& role, int index)
{
    const RosterItem old = m_role;
    m_role = role;
    m_handle->setIndex(index);
    if (role.role != old.role && m_roleField->text() != role.role)
        m_roleField->setText(role.role);
    if (role.teamName != old.teamName && m_teamField->text() != role.teamName)
        m_teamField->setText(role.teamName);
    if (role.isWorshipLeader != old.isWorshipLeader)
        refreshLook();
    if (role.assigneeIds != old.assigneeIds) {
        // The member count decides isFull, which is part of the card style, so the look has to
        // follow as well as the chips.
        refreshLook();
        rebuildChips();
    }
}

// Chips show names looked up in this list, so a new list needs new chips even when the role's
// member ids stay the same.
void RosterItemCard::setUsers(const QList<CloudUser>& users)
{
    if (users == m_users)
        return;
    m_users = users;
    rebuildChips();
}

void RosterItemCard::updateRoleSuggestions(const QString& text)
{
    m_roleSuggestions = plan_edits::roleSuggestions(text);
    m_roleModel->setStringList(m_roleSuggestions);
    // The popup is at most 200 wide and 200 high.
    m_roleCompleter->popup()->setMaximumHeight(200);
    // Nothing pops up for an empty list or a hidden field. The rectangle sets the popup's width: a
    // field 320 wide gives 200, one 150 wide gives 150.
    if (!m_roleSuggestions.isEmpty() && m_roleField->isVisible())
        m_roleCompleter->complete(QRect(0, 0, std::min(200, m_roleField->width()), m_roleField->height()));
}

// Clears the suggestions once one is taken. setText emits no textEdited, so the update is sent
// from here, and a worship-leader role sends none.
void RosterItemCard::acceptRoleSuggestion(const QString& role)
{
    m_roleField->setText(role);
    m_roleSuggestions.clear();
    m_roleModel->setStringList({});
    if (!m_role.isWorshipLeader && onUpdate)
        onUpdate(m_role.copyWith({.role = role}));
}

void RosterItemCard::toggleWorshipLeader()
{
    const RosterItem changed = plan_edits::toggledWorshipLeader(m_role);
    // Turning the star on fills both fields at once with the values plan_edits chose. Star icon,
    // colour and read-only state wait until setRole brings the changed role.
    if (changed.isWorshipLeader) {
        m_roleField->setText(changed.role);
        m_teamField->setText(changed.teamName);
    }
    if (onUpdate)
        onUpdate(changed);
}

// An empty result from withAssignee means there is no change to report, so onUpdate is not called.
void RosterItemCard::addAssignee(const QString& userId)
{
    if (const std::optional<RosterItem> changed = plan_edits::withAssignee(m_role, userId); changed && onUpdate)
        onUpdate(*changed);
}

void RosterItemCard::removeAssignee(const QString& userId)
{
    if (onUpdate)
        onUpdate(plan_edits::withoutAssignee(m_role, userId));
}

// Derives the whole look from m_hovering and m_role, so it can be called again after either
// changes.
void RosterItemCard::refreshLook()
{
    setStyleSheet(planning_style::cardStyle(m_hovering, isFull()));
    const bool leader = m_role.isWorshipLeader;
    m_star->setIcon(planning_style::icon(leader ? planning_style::PlanIcon::starFilled : planning_style::PlanIcon::star,
                                         leader ? QColor(kGold) : QColor(0xFFA1A1AA)));
    // For a leader this gives "color: #FACC15;". Otherwise it is empty, which removes a gold
    // colour set earlier.
    const QString gold = leader ? QStringLiteral("color: ") + kGold + QLatin1Char(';') : QString();
    m_roleField->setStyleSheet(gold);
    m_teamField->setStyleSheet(gold);
    m_teamField->setReadOnly(leader);
}

void RosterItemCard::rebuildChips()
{
    // takeAt gives up ownership of the layout item, and deleting that item does not delete its
    // widget, so both are deleted, the widget first while the item can still name it.
    while (QLayoutItem* old = m_chipLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (m_role.assigneeIds.isEmpty()) {
        auto* hint = new QLabel(QStringLiteral("Drag users here"), m_chips);
        hint->setStyleSheet(QStringLiteral("color: #71717A; font-size: 11px;"));
        m_chipLayout->addWidget(hint);
    }
    for (const QString& userId : m_role.assigneeIds) {
        const QString name = planning_style::nameOf(m_users, userId);
        auto* chip = new QFrame(m_chips);
        chip->setStyleSheet(QStringLiteral("QFrame { background: #27272A; border-radius: 10px; }"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(3, 1, 3, 1);
        row->setSpacing(4);
        row->addWidget(planning_style::avatar(name, 18, chip));
        auto* label = new QLabel(name, chip);
        label->setStyleSheet(QStringLiteral("color: #FAFAFA; font-size: 11px;"));
        row->addWidget(label);
        auto* remove = new QToolButton(chip);
        remove->setText(QStringLiteral("\u2715"));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove"));
        // The id is captured by value because the loop's reference is gone by the time the button
        // is clicked.
        connect(remove, &QToolButton::clicked, this, [this, userId] { removeAssignee(userId); });
        row->addWidget(remove);
        m_chipLayout->addWidget(chip);
    }
    // The plus marks free room on a partly filled role; an empty role has the hint instead and a
    // full one shows neither.
    if (!m_role.assigneeIds.isEmpty() && !isFull()) {
        auto* plus = new QLabel(QStringLiteral("+"), m_chips);
        plus->setStyleSheet(QStringLiteral("color: #52525B;"));
        m_chipLayout->addWidget(plus);
    }
}

// Refuses data without a user id, a full role and a member already listed. Accepting here is what
// lets the later leave and drop events reach the card.
void RosterItemCard::dragEnterEvent(QDragEnterEvent* event)
{
    const QString userId = planning_style::userIdOf(event->mimeData());
    if (userId.isEmpty() || isFull() || m_role.assigneeIds.contains(userId)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_hovering = true;
    refreshLook();
}

void RosterItemCard::dragLeaveEvent(QDragLeaveEvent*)
{
    m_hovering = false;
    refreshLook();
}

// Qt sends no leave event after a drop, so the highlight is cleared here, before the early return
// can skip it.
void RosterItemCard::dropEvent(QDropEvent* event)
{
    m_hovering = false;
    refreshLook();
    const QString userId = planning_style::userIdOf(event->mimeData());
    if (userId.isEmpty())
        return;
    event->acceptProposedAction();
    addAssignee(userId);
}

} // namespace orbek
