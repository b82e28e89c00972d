#pragma once

namespace orbek {

class PresentationPanels;

// Registers the live control with the presentation tab: the pre-roll strip, the controller panel of
// the "Visualizer" floating panel and the media library of the "Media" floating panel. Call once,
// before the first tab is built.
void registerLiveControlPanels(PresentationPanels& panels);

} // namespace orbek
