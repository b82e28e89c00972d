/*
 * Reduces a tab record and its save state to plain values for display. No widget is involved, so
 * two results can be compared to decide whether a tab must be redrawn.
 */
#include "orbek/widgets/tabs/tab_strip_item.h"

#include "orbek/services/ui_state.h"

namespace orbek {

TabStripItem TabStripItem::describe(const TabData& tab, const UiState& state)
{
    TabStripItem item;
    item.title = tab.title;
    switch (tab.type) {
    case TabType::notesPresentation:
        item.icon = Icon::notes;
        item.iconColour = kNotesColour;
        break;
    case TabType::presentation:
        item.icon = Icon::presentation;
        item.iconColour = kPresentationColour;
        break;
    case TabType::newProgram:
        item.icon = Icon::newProgram;
        break;
    case TabType::songEditor:
        item.icon = Icon::songs;
        break;
    // These types keep the generic icon and the default grey from the struct.
    case TabType::welcome:
    case TabType::programEditor:
        break;
    }
    const bool documentTab = tab.type == TabType::presentation || tab.type == TabType::notesPresentation ||
                             tab.type == TabType::programEditor;
    // Tabs of other types get no badge even if they carry a path.
    if (documentTab && tab.dataPath && !tab.dataPath->isEmpty())
        item.badgeColour = TabData::isCloudId(*tab.dataPath) ? kCloudBadge : kLocalBadge;
    // The cast cuts off decimals, so a progress of 0.428 gives "42%". Outside a save the text
    // stays unset.
    if (state.isTabSaving(tab.id))
        item.progressText = QString::number(static_cast<int>(state.getSaveProgress(tab.id) * 100)) + "%";
    return item;
}

} // namespace orbek
