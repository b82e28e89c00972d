#pragma once

#include "orbek/models/cloud_user.h"
#include "orbek/models/plan_service_item.h"

#include <QFrame>
#include <QList>

#include <functional>

class QCompleter;
class QHBoxLayout;

namespace orbek {
class FlowLayout;
}
class QLabel;
class QLineEdit;
class QStringListModel;
class QToolButton;

namespace orbek {

class RowDragHandle;

// The card of one item of the "Plans" column: title, type with suggestions, minutes, key and
// sequence, and up to three members dropped onto it from the users panel.
class ServiceItemCard : public QFrame
{
    Q_OBJECT
public:
    std::function<void(const ServiceItem&)> onUpdate;
    std::function<void()> onDelete;
    std::function<void()> onDuplicate;

    ServiceItemCard(const ServiceItem& item, int index, QWidget* parent = nullptr);

    // A changed item: fields take its values only where they changed, so typing is not disturbed.
    void setItem(const ServiceItem& item, int index);
    void setUsers(const QList<CloudUser>& users);
    const ServiceItem& item() const { return m_item; }
    QStringList typeSuggestions() const { return m_typeSuggestions; }

    // What a drop of this member does (also the users panel's drop).
    void addAssignee(const QString& userId);
    void removeAssignee(const QString& userId);
    void acceptTypeSuggestion(const QString& label);

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* typeField() const { return m_type; }
    QLineEdit* minutesField() const { return m_minutes; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateTypeSuggestions(const QString& text);
    void rebuildDetails();
    void setHovering(bool hovering);

    ServiceItem m_item;
    QList<CloudUser> m_users;
    QStringList m_typeSuggestions;
    bool m_hovering = false;
    QLineEdit* m_title;
    QLineEdit* m_type;
    QLineEdit* m_minutes;
    QCompleter* m_completer;
    QStringListModel* m_suggestionModel;
    RowDragHandle* m_handle;
    QLabel* m_keyChip;
    QLabel* m_sequence;
    QWidget* m_assignees;
    FlowLayout* m_assigneeLayout;
};

} // namespace orbek
