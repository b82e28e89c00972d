#pragma once

namespace orbek {

class PresentationPanels;
class PresentationSession;

// Registers the slide grid with the presentation tab: the "slideGrid" panel, the toolbar's
// Prev/Next, the tab key map's slide actions (add, duplicate, cut, copy, paste, delete) and the
// key-map conditions the slide clipboard knows. Call once, before the first tab is built.
void registerSlidePanels(PresentationPanels& panels);

// Slides go live on the program's ProjectorState unless the session's live controller was given
// another one.
void ensureSlideProjector(PresentationSession& session);

} // namespace orbek
