#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace orbek::online_ui {

// Appends the right-aligned footer of an online library dialog to layout: "Cancel", which rejects the
// dialog, then the primary button, named primaryName and styled as primary.
void addDialogFooter(QDialog* dialog, QBoxLayout* layout, QPushButton* primary, const QString& primaryName);

} // namespace orbek::online_ui
