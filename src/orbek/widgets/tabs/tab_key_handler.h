#pragma once

#include <QObject>

class QWidget;

namespace orbek {

class UiState;

// Ctrl+W closes the focused tab and Ctrl+E opens the selected service in the planning editor,
// whatever has the keyboard focus in the window.
class TabKeyHandler : public QObject
{
    Q_OBJECT
public:
    // Watches key presses of the window that holds scope.
    TabKeyHandler(UiState& state, QWidget* scope);
    ~TabKeyHandler() override;

    // Returns whether the key was consumed.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UiState& m_state;
    QWidget* m_scope;
};

} // namespace orbek
