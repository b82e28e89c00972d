/*
 * Shows one service item as an editable card and reports edits as changed copies through onUpdate.
 * m_item is set only by the constructor and setItem, so a change becomes part of the card when the
 * owner passes the new item back. setItem writes the text fields that differ and calls
 * rebuildDetails for key, sequence and members. Dragging runs through setHovering, which changes
 * the card style and, on an item without members, the hint text.
 */
#include "orbek/widgets/planning/service_item_card.h"

#include "orbek/services/planning/plan_edits.h"
#include "orbek/widgets/planning/plan_row_list.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/songs/flow_layout.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// No duration gives an empty field, while a duration of 0 gives "0", so the two stay distinct on
// screen.
QString minutesText(const ServiceItem& item)
{
    return item.duration ? QString::number(*item.duration) : QString();
}

} // namespace

// rebuildDetails must be the last step, as it uses the key and sequence labels and the member
// layout created above it.
ServiceItemCard::ServiceItemCard(const ServiceItem& item, int index, QWidget* parent) : QFrame(parent), m_item(item)
{
    setAcceptDrops(true);
    setObjectName(planning_style::kCardName);
    setStyleSheet(planning_style::cardStyle(false));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    m_title = new QLineEdit(item.title, this);
    m_title->setPlaceholderText(QStringLiteral("Title"));
    // Only user typing emits textEdited, so the setText calls in setItem do not send the title
    // back to the owner. The copy starts from the current m_item, not from the item given at
    // construction.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onUpdate)
            onUpdate(m_item.copyWith({.title = text}));
    });
    auto* duplicate = planning_style::iconButton(planning_style::PlanIcon::copy, QStringLiteral("Duplicate"), this);
    connect(duplicate, &QToolButton::clicked, this, [this] {
        if (onDuplicate)
            onDuplicate();
    });
    auto* remove = planning_style::iconButton(planning_style::PlanIcon::close, QStringLiteral("Delete"), this);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    m_handle = new RowDragHandle(QStringLiteral("plans"), this);
    m_handle->setIndex(index);
    first->addWidget(m_title, 1);
    first->addWidget(duplicate);
    first->addWidget(remove);
    first->addWidget(m_handle);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    m_type = new QLineEdit(serviceItemTypeLabel(item.type), this);
    m_type->setPlaceholderText(QStringLiteral("Type"));
    m_suggestionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_suggestionModel, this);
    // The model holds only entries already chosen for the typed text by updateTypeSuggestions, so
    // the completer must not filter them again.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(8);
    m_type->setCompleter(m_completer);
    // Typing here only refreshes the popup. The item's type changes when a suggestion is accepted,
    // so free text alone sends no update.
    connect(m_type, &QLineEdit::textEdited, this, &ServiceItemCard::updateTypeSuggestions);
    connect(m_completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            &ServiceItemCard::acceptTypeSuggestion);
    m_minutes = new QLineEdit(minutesText(item), this);
    m_minutes->setPlaceholderText(QStringLiteral("Min"));
    m_minutes->setFixedWidth(60);
    // Letters are refused before textEdited is emitted. An empty field counts as unfinished input
    // rather than invalid, so clearing it still reaches the handler below.
    m_minutes->setValidator(new QIntValidator(0, 100000, m_minutes));
    connect(m_minutes, &QLineEdit::textEdited, this, [this](const QString& text) {
        // What the field shows is what the item holds: an emptied field means no minutes (saved
        // as the default 5), never the old value hidden behind an empty field.
        if (onUpdate)
            onUpdate(plan_edits::withMinutes(m_item, plan_edits::minutesFromText(text)));
    });
    second->addWidget(m_type, 1);
    second->addWidget(m_minutes);
    column->addLayout(second);

    auto* third = new QHBoxLayout;
    m_keyChip = new QLabel(this);
    m_keyChip->setStyleSheet(QStringLiteral("background: rgba(38,98,217,0.25); color: #93C5FD; border: none;"
                                            "border-radius: 4px; padding: 1px 6px; font-size: 11px;"));
    m_sequence = new QLabel(this);
    m_sequence->setStyleSheet(QStringLiteral("color: #A1A1AA; border: none; font-family: monospace; font-size: 11px;"));
    third->addWidget(m_keyChip);
    third->addWidget(m_sequence, 1);
    column->addLayout(third);

    m_assignees = new QWidget(this);
    m_assignees->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    // Chips wrap onto new rows, 4 apart.
    m_assigneeLayout = new FlowLayout(m_assignees, 4);
    m_assigneeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_assignees);
    rebuildDetails();
}

// Each field passes two tests: the item's value must have changed, and the field must not show it
// already. Typing 12 and getting 12 back therefore leaves the text and cursor untouched. m_item is
// replaced first because rebuildDetails reads it.
void ServiceItemCard::setItem(const ServiceItem& item, int index)
{
    const ServiceItem old = m_item;
    m_item = item;
    m_handle->setIndex(index);
    if (item.title != old.title && m_title->text() != item.title)
        m_title->setText(item.title);
    // The field holds a label and not the type value, so both sides are compared as labels.
    if (item.type != old.type && m_type->text() != serviceItemTypeLabel(item.type))
        m_type->setText(serviceItemTypeLabel(item.type));
    if (item.duration != old.duration && m_minutes->text() != minutesText(item))
        m_minutes->setText(minutesText(item));
    // These parts have no input field of their own, so they are redrawn together when one of them
    // changes.
    if (item.assigneeIds != old.assigneeIds || item.key != old.key || item.sequence != old.sequence)
        rebuildDetails();
}

// Member buttons take their initials and tooltips from this list; an equal list is skipped to
// avoid recreating them.
void ServiceItemCard::setUsers(const QList<CloudUser>& users)
{
    if (users == m_users)
        return;
    m_users = users;
    rebuildDetails();
}

void ServiceItemCard::updateTypeSuggestions(const QString& text)
{
    m_typeSuggestions = plan_edits::typeSuggestions(text);
    m_suggestionModel->setStringList(m_typeSuggestions);
    // The popup is at most 120 wide and 200 high.
    m_completer->popup()->setMaximumHeight(200);
    // A hidden field or an empty list opens no popup. The width follows the field up to the limit:
    // 90 stays 90, 300 becomes 120.
    if (!m_typeSuggestions.isEmpty() && m_type->isVisible())
        m_completer->complete(QRect(0, 0, std::min(120, m_type->width()), m_type->height()));
}

// Turns the chosen label into a type before reporting it. The field is set before onUpdate runs,
// so a setItem call made from inside the callback finds the label already in place.
void ServiceItemCard::acceptTypeSuggestion(const QString& label)
{
    const ServiceItemType type = plan_edits::typeForLabel(label);
    m_typeSuggestions.clear();
    m_suggestionModel->setStringList({});
    m_type->setText(label);
    if (onUpdate)
        onUpdate(m_item.copyWith({.type = type}));
}

// Sends an update only when withAssignee returns a changed item; an empty result leaves everything
// as it is.
void ServiceItemCard::addAssignee(const QString& userId)
{
    if (const std::optional<ServiceItem> changed = plan_edits::withAssignee(m_item, userId); changed && onUpdate)
        onUpdate(*changed);
}

void ServiceItemCard::removeAssignee(const QString& userId)
{
    if (onUpdate)
        onUpdate(plan_edits::withoutAssignee(m_item, userId));
}

void ServiceItemCard::rebuildDetails()
{
    // A key that is absent and one that is an empty string are both hidden, as is the sequence
    // below.
    m_keyChip->setVisible(m_item.key.has_value() && !m_item.key->isEmpty());
    m_keyChip->setText(QStringLiteral("Key: ") + m_item.key.value_or(QString()));
    const bool hasSequence = m_item.sequence.has_value() && !m_item.sequence->isEmpty();
    m_sequence->setVisible(hasSequence);
    // A long sequence is cut at its end with an ellipsis to fit 220 pixels, measured in the card's
    // font.
    m_sequence->setText(
        fontMetrics().elidedText(QStringLiteral("Seq: ") + m_item.sequence.value_or(QString()), Qt::ElideRight, 220));

    // Layout items do not own their widgets, so the widget and the item taken from the layout are
    // deleted separately.
    while (QLayoutItem* old = m_assigneeLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (m_item.assigneeIds.isEmpty()) {
        // The wording depends on m_hovering, which is why setHovering rebuilds the details of an
        // item without members.
        auto* hint =
            new QLabel(m_hovering ? QStringLiteral("Drop here") : QStringLiteral("Drag users here"), m_assignees);
        hint->setStyleSheet(QStringLiteral("color: #71717A; font-size: 11px;"));
        m_assigneeLayout->addWidget(hint);
    }
    for (const QString& userId : m_item.assigneeIds) {
        const QString name = planning_style::nameOf(m_users, userId);
        auto* button = new QToolButton(m_assignees);
        // A name of "?" is shown directly instead of being reduced to initials.
        button->setText(name == QStringLiteral("?") ? name : planning_style::initials(name));
        button->setToolTip(name);
        planning_style::tooltipAfter(button);
        button->setFixedSize(24, 24);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(250,250,250,0.2); color: #FAFAFA;"
                                             "border-radius: 12px; font-size: 10px; }"));
        // The whole button acts as the remove control. It keeps its own copy of the id, since the
        // loop variable does not outlive the loop.
        connect(button, &QToolButton::clicked, this, [this, userId] { removeAssignee(userId); });
        m_assigneeLayout->addWidget(button);
    }
}

// Repeated calls with the same state do nothing. With members present no hint is shown, so only
// the card style has to change.
void ServiceItemCard::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    setStyleSheet(planning_style::cardStyle(hovering));
    if (m_item.assigneeIds.isEmpty())
        rebuildDetails();
}

// Unlike the roster card, this accepts a member who is already on the item; withAssignee then
// decides whether the drop changes anything.
void ServiceItemCard::dragEnterEvent(QDragEnterEvent* event)
{
    const QString userId = planning_style::userIdOf(event->mimeData());
    if (userId.isEmpty() || m_item.assigneeIds.size() >= plan_edits::kMaxAssignees) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setHovering(true);
}

void ServiceItemCard::dragLeaveEvent(QDragLeaveEvent*)
{
    setHovering(false);
}

// No leave event follows a drop, so the hover state ends here, even when the data has no user id.
void ServiceItemCard::dropEvent(QDropEvent* event)
{
    setHovering(false);
    const QString userId = planning_style::userIdOf(event->mimeData());
    if (userId.isEmpty())
        return;
    event->acceptProposedAction();
    addAssignee(userId);
}

} // namespace orbek
