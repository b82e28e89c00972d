#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <utility>

namespace orbek {

// The Help menu's list of keyboard shortcuts: action at the left, keys in a small box at the right.
class KeyboardShortcutsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KeyboardShortcutsDialog(QWidget* parent = nullptr);

    // Action name and key text, in the order shown.
    static const QList<std::pair<QString, QString>>& rows();
};

} // namespace orbek
