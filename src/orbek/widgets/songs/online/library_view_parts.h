#pragma once

#include "orbek/utils/term_matcher.h"

#include <QList>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the album and artist pages of the online library share.
namespace orbek::library_view_parts {

// Lays out the grid page's head: the title over a count label named countName, and at the right
// the search field (300 px, named searchName, with a clear button and a search glyph).
void fillGridHead(QWidget* head, QLineEdit* searchField, const QString& title, const QString& countName,
                  const QString& searchName, const QString& placeholder);

// The items whose name contains query (already trimmed), the album and artist lists' rule; all of
// them when query is empty.
template <class Item> QList<Item> withNameContaining(const QList<Item>& items, const QString& query)
{
    QList<Item> shown;
    for (const Item& item : items) {
        if (TermMatcher::containsPhrase(item.name, query))
            shown << item;
    }
    return shown;
}

// Replaces the page's body (the grid or a detail page) with what build makes, which fills the rest
// of column. The old body is hidden first and deleted once the current event is over.
void replaceBody(QWidget*& body, QVBoxLayout* column, const std::function<QWidget*()>& build);

// The flat "←" button (named "backButton") of a detail page's header.
QPushButton* backButton(QWidget* parent);

// The administrator's Edit and Delete buttons of a detail page's header, named editName and
// deleteName; Delete in red.
struct AdminButtons
{
    QPushButton* edit;
    QPushButton* remove;
};
AdminButtons adminButtons(QWidget* parent, const QString& editName, const QString& deleteName);

} // namespace orbek::library_view_parts
