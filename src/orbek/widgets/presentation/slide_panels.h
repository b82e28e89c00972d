#pragma once

namespace orbek {

class PresentationPanels;

// Registers the slide grid with the presentation tab: the "slideGrid" panel, the toolbar's
// Prev/Next, the tab key map's slide actions (add, duplicate, cut, copy, paste, delete) and the
// key-map conditions the slide clipboard knows. Call once, before the first tab is built.
void registerSlidePanels(PresentationPanels& panels);

} // namespace orbek
