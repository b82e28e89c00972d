#pragma once

#include <QString>

#include <optional>

class QBoxLayout;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The pieces the dialogs that create or edit a local song, album or artist are built from.
namespace orbek::local_record_form {

// A section heading in the dialog's bold font.
QLabel* heading(const QString& text, QWidget* parent);
// The small grey label above a field.
QLabel* fieldLabel(const QString& text, QWidget* parent);
// A horizontal line between sections.
QFrame* divider(QWidget* parent);
// The trimmed text, or nothing when only spaces are left.
std::optional<QString> nonEmpty(const QString& text);

// The save button's text: "Save Changes" when editing, createText otherwise.
QString saveText(bool editing, const QString& createText);

struct Footer
{
    QPushButton* cancel;
    QPushButton* save; // named "saveButton"
};

// Appends the right-aligned Cancel and save buttons to layout; Cancel rejects the dialog.
Footer addFooter(QDialog* dialog, QBoxLayout* layout, bool editing, const QString& createText);

} // namespace orbek::local_record_form
