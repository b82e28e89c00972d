/*
 * Keeps one process-wide registry through which the tab gets its panels and its key behaviour from
 * their owners. Owners register builders by slot, and a widget that needs a panel has it built
 * anew on each request. Keys take a separate path: the fillers complete a context first, and the
 * action mapped from it is then offered to the handlers in order.
 */
#include "orbek/widgets/presentation/presentation_panels.h"

namespace orbek {

PresentationPanels& PresentationPanels::instance()
{
    static PresentationPanels panels;
    return panels;
}

void PresentationPanels::set(Slot slot, Builder builder)
{
    m_builders[slot] = std::move(builder);
}

bool PresentationPanels::has(Slot slot) const
{
    return m_builders.count(slot) > 0;
}

QWidget* PresentationPanels::build(Slot slot, PresentationSession& session, QWidget* parent) const
{
    const auto found = m_builders.find(slot);
    // Calling an empty std::function throws, so a slot set to one counts as having no builder.
    if (found == m_builders.end() || !found->second)
        return nullptr;
    return found->second(session, parent);
}

QWidget* PresentationPanels::buildOrEmpty(Slot slot, PresentationSession& session, QWidget* parent) const
{
    if (QWidget* panel = build(slot, session, parent))
        return panel;
    auto* empty = new QWidget(parent);
    empty->setAttribute(Qt::WA_StyledBackground);
    empty->setStyleSheet(QStringLiteral("background: #0A0A0A;"));
    return empty;
}

void PresentationPanels::fillKeyContext(PresentationSession& session, PresentationKeyContext& context) const
{
    for (const auto& fill : keyContextFillers)
        fill(session, context);
}

bool PresentationPanels::runKeyAction(PresentationSession& session, PresentationKeyAction action) const
{
    for (const auto& handler : keyActionHandlers) {
        if (handler(session, action))
            return true;
    }
    return false;
}

} // namespace orbek
