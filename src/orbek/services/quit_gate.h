#pragma once

#include <QObject>

#include <functional>

namespace orbek {

class UiState;

// The way out of the main window: before the process ends (window close, "Exit"), every pending
// auto-save is started and every running save is waited for, so quitting never loses an edit.
// Screens with debounced saves connect to flushRequested() and start them at once, marking them
// in UiState as usual.
class QuitGate : public QObject
{
    Q_OBJECT
public:
    explicit QuitGate(UiState& ui, QObject* parent = nullptr);
    static QuitGate& instance();

    // Asks every screen to flush, then calls then once no tab is saving (at the earliest on the
    // next turn of the event loop, so saves started by the flush are seen). A second request while
    // one waits only adds its callback.
    void whenSaved(std::function<void()> then);
    bool isWaiting() const { return m_waiting; }

signals:
    void flushRequested();

private:
    void check();

    UiState& m_ui;
    bool m_waiting = false;
    bool m_armed = false; // the flush has had its turn
    QList<std::function<void()>> m_then;
};

} // namespace orbek
