#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

// The pieces the album and artist pages of the online library share.
namespace orbek::library_view_parts {

// Lays out the grid page's head: the title over a count label named countName, and at the right
// the search field (300 px, named searchName, with a clear button and a search glyph).
void fillGridHead(QWidget* head, QLineEdit* searchField, const QString& title, const QString& countName,
                  const QString& searchName, const QString& placeholder);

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
