#pragma once

namespace orbek {

class PresentationPanels;

// Registers the artboard (with its right panel and layers) as the tab's "Artboard" bottom tab,
// and the key-map actions it owns: element undo and redo, Quick Text.
void registerArtboardPanels(PresentationPanels& panels);

} // namespace orbek
