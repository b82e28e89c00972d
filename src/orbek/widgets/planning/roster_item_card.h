/*
 * Declares a card that displays a roster role and reports wished changes through callbacks instead
 * of storing them. The owner sets onUpdate and onDelete, then answers an update by calling
 * setRole, which is what moves the card to its new state.
 */
#pragma once

#include "orbek/models/cloud_user.h"
#include "orbek/models/roster_item.h"

#include <QFrame>
#include <QList>

#include <functional>

class QCompleter;
class QHBoxLayout;

namespace orbek {
class FlowLayout;
}
class QLineEdit;
class QStringListModel;
class QToolButton;

namespace orbek {

class RowDragHandle;

// The card of one roster role: role and team with suggestions, the worship-leader star, and up
// to three members dropped onto it.
class RosterItemCard : public QFrame
{
    Q_OBJECT
public:
    // Gets a full changed copy of the role, not just the edited part. It may be left unset, in
    // which case edits are dropped.
    std::function<void(const RosterItem&)> onUpdate;
    std::function<void()> onDelete;

    RosterItemCard(const RosterItem& role, int index, QWidget* parent = nullptr);

    void setRole(const RosterItem& role, int index);
    void setUsers(const QList<CloudUser>& users);
    const RosterItem& role() const { return m_role; }
    bool isFull() const;
    QStringList roleSuggestions() const { return m_roleSuggestions; }

    void addAssignee(const QString& userId);
    void removeAssignee(const QString& userId);
    void toggleWorshipLeader();
    void acceptRoleSuggestion(const QString& role);

    QLineEdit* roleField() const { return m_roleField; }
    QLineEdit* teamField() const { return m_teamField; }
    QToolButton* starButton() const { return m_star; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateRoleSuggestions(const QString& text);
    void refreshLook();
    void rebuildChips();

    // The last role handed in by the owner; new edits are built from it.
    RosterItem m_role;
    QList<CloudUser> m_users;
    // What the role popup offers now; emptied when a suggestion is accepted.
    QStringList m_roleSuggestions;
    // True from an accepted drag enter until leave or drop.
    bool m_hovering = false;
    QLineEdit* m_roleField;
    QLineEdit* m_teamField;
    QCompleter* m_roleCompleter;
    QStringListModel* m_roleModel;
    QToolButton* m_star;
    RowDragHandle* m_handle;
    QWidget* m_chips;
    FlowLayout* m_chipLayout;
};

} // namespace orbek
