/*
 * Supplies building blocks for the library views: a page head with search, a swap of the page
 * body, and buttons. They create and name widgets but connect no signals, so behaviour is left to
 * the caller.
 */
#include "orbek/widgets/songs/online/library_view_parts.h"

#include "orbek/widgets/songs/online/online_ui.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbek::library_view_parts {

void fillGridHead(QWidget* head, QLineEdit* searchField, const QString& title, const QString& countName,
                  const QString& searchName, const QString& placeholder)
{
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(24, 24, 24, 12);
    auto* titles = new QVBoxLayout;
    titles->addWidget(online_ui::text(title, head, 24, 700));
    // Starts empty and is not returned; the caller finds it by countName to fill it in.
    QLabel* count = online_ui::text({}, head, 13, 400, online_ui::muted());
    count->setObjectName(countName);
    titles->addWidget(count);
    row->addLayout(titles, 1);
    searchField->setObjectName(searchName);
    // The field belongs to the caller and is moved into the head, which then owns it.
    searchField->setParent(head);
    searchField->setFixedWidth(300);
    searchField->setPlaceholderText(placeholder);
    searchField->setClearButtonEnabled(true);
    searchField->addAction(new QAction(QStringLiteral("\u2315"), searchField), QLineEdit::LeadingPosition);
    row->addWidget(searchField);
}

// body is a reference, so the caller's pointer moves to the new widget. A null body is accepted
// for the first build.
void replaceBody(QWidget*& body, QVBoxLayout* column, const std::function<QWidget*()>& build)
{
    if (body) {
        // deleteLater() waits for the event loop, so the old body is hidden at once. The delay
        // also lets a button inside it trigger the swap.
        body->hide();
        body->deleteLater();
    }
    body = build();
    column->addWidget(body, 1);
}

QPushButton* backButton(QWidget* parent)
{
    auto* back = new QPushButton(QStringLiteral("\u2190"), parent);
    back->setObjectName("backButton");
    back->setFlat(true);
    return back;
}

AdminButtons adminButtons(QWidget* parent, const QString& editName, const QString& deleteName)
{
    auto* edit = new QPushButton(QStringLiteral("\u270E Edit"), parent);
    edit->setObjectName(editName);
    auto* remove = new QPushButton(QStringLiteral("\u2716 Delete"), parent);
    remove->setObjectName(deleteName);
    remove->setStyleSheet("background: #DC2626; color: white;");
    return {edit, remove};
}

} // namespace orbek::library_view_parts
