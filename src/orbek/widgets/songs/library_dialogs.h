#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

class QDialog;
class QPushButton;
class QWidget;

namespace orbek {

// The small modal dialogs and looks shared by the songs library screens.
namespace library_dialogs {

// The local accent of the songs library ("My Songs", local keys and marks).
inline constexpr QRgb kTeal = 0xFF4DB6AC;

// Runs the dialog modally and deletes it afterwards. A dialog whose parent went away while it was
// open (and took the dialog with it) counts as rejected.
int execOwned(QDialog* dialog);

// "Cancel" and a destructive "Delete"; true only for "Delete" (closing otherwise counts as Cancel).
bool confirmDelete(QWidget* parent, const QString& title, const QString& text);
// A message with one "OK" button; title "Error" unless given.
void showError(QWidget* parent, const QString& message, const QString& title = QStringLiteral("Error"));
// One text field (hint as placeholder) with "Cancel" and "Create"; Enter counts as "Create".
// The text as typed, or nothing when cancelled.
std::optional<QString> promptText(QWidget* parent, const QString& title, const QString& hint);

// Opens the link in the system's browser when it is an https address (external_link::openable);
// false, and nothing opens, otherwise.
bool openLink(const QString& link);

// Buttons of the library screens: filled (primary), outlined, or destructive.
QPushButton* primaryButton(const QString& text, QWidget* parent = nullptr);
QPushButton* outlineButton(const QString& text, QWidget* parent = nullptr);
QPushButton* destructiveButton(const QString& text, QWidget* parent = nullptr);

// While busy, the button shows a small turning spinner in place of its text (and is disabled);
// otherwise the idle text. Shown again with busy false, the spinner stops.
void showSpinner(QPushButton* button, bool busy, const QString& idleText);

// Icons drawn for the fields of the library screens: the magnifier in front of a search field, and
// the marks in front of the YouTube and Spotify link fields.
enum class FieldIcon
{
    search,
    youtube,
    spotify
};
QIcon fieldIcon(FieldIcon kind);

// A pill: text on the colour (at the given alpha) with a border in the colour.
QString pillStyle(QColor color, int fillAlpha = 255, QColor text = Qt::white, int radius = 10);

} // namespace library_dialogs

} // namespace orbek
