/*
 * Holds back a list of callbacks until neither UiState nor the document queues report a running
 * save. A request emits the flush signal and arms the gate one event-loop turn later; from then on
 * UiState changes, and a 50 ms poll while a document queue is busy, repeat the check that releases
 * the list.
 */
#include "orbek/services/quit_gate.h"

#include "common/log_categories.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/ui_state.h"

#include <QDebug>
#include <QTimer>

namespace orbek {

QuitGate::QuitGate(UiState& ui, QObject* parent) : QObject(parent), m_ui(ui)
{
    connect(&m_ui, &UiState::changed, this, [this] {
        if (m_armed)
            check();
    });
}

QuitGate& QuitGate::instance()
{
    static QuitGate gate(UiState::instance());
    return gate;
}

void QuitGate::whenSaved(std::function<void()> then)
{
    m_then.append(std::move(then));
    if (m_waiting)
        return;
    m_waiting = true;
    emit flushRequested();
    QTimer::singleShot(0, this, [this] {
        m_armed = true;
        if (!m_ui.savingTabs().isEmpty())
            qCDebug(lcApp).noquote() << "[Orbek] Waiting for saves to finish before quitting";
        check();
    });
}

void QuitGate::check()
{
    if (!m_ui.savingTabs().isEmpty())
        return;
    // Presentation tabs save through their document queues without marking UiState.
    if (DocumentQueue::anyBusy()) {
        QTimer::singleShot(50, this, [this] {
            if (m_waiting)
                check();
        });
        return;
    }
    m_waiting = false;
    m_armed = false;
    // The list is emptied and both flags are reset before the callbacks run, so one that calls
    // whenSaved() again starts a new round.
    const auto callbacks = std::exchange(m_then, {});
    for (const auto& callback : callbacks)
        callback();
}

} // namespace orbek
