/*
 * Shows a fixed two-column table of actions and key texts in a modal dialog. The table is display
 * text only: nothing here binds a key, so a shortcut changed elsewhere has to be changed in rows()
 * too. The constructor walks that table once and builds one line of labels per entry.
 */
#include "orbek/widgets/dialogs/keyboard_shortcuts_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbek {

const QList<std::pair<QString, QString>>& KeyboardShortcutsDialog::rows()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QList<std::pair<QString, QString>> table = {
        {"New Service", "Ctrl + N"},
        {"Open", "Ctrl + O"},
        {"Save As", "Ctrl + Shift + S"},
        {"Close Tab", "Ctrl + W"},
        {"Undo", "Ctrl + Z"},
        {"Redo", "Ctrl + Y"},
        {"Cut", "Ctrl + X"},
        {"Copy", "Ctrl + C"},
        {"Paste", "Ctrl + V"},
        {"Select All", "Ctrl + A"},
        {"Preferences", "Ctrl + ,"},
        {"Navigate Slides", QStringLiteral("\u2190 / \u2192")},
        {"Delete Slide", "Backspace / Delete"},
    };
    return table;
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("keyboardShortcutsDialog");
    setWindowTitle("Keyboard Shortcuts");
    setModal(true);
    setFixedWidth(400);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    auto* title = new QLabel("Keyboard Shortcuts", this);
    title->setObjectName("shortcutsTitle");
    title->setStyleSheet("font-size: 16px; font-weight: bold;");
    column->addWidget(title);
    column->addSpacing(8);

    // The order of the table is the order on screen. The stretch between the two labels pushes the
    // key box to the right edge. All key labels share one object name, so a lookup by that name
    // finds one per row.
    for (const auto& [action, keys] : rows()) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(action, this);
        name->setStyleSheet("font-size: 13px;");
        row->addWidget(name);
        row->addStretch(1);
        auto* key = new QLabel(keys, this);
        key->setObjectName("shortcutKeys");
        key->setStyleSheet("font-family: monospace; font-size: 11px; color: #AAAAAA; background: #2A2A2A;"
                           " border: 1px solid #444444; border-radius: 4px; padding: 2px 6px;");
        row->addWidget(key);
        column->addLayout(row);
    }

    column->addSpacing(12);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("shortcutsClose");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
}

} // namespace orbek
