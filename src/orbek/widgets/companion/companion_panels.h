#pragma once

namespace orbek {

class PresentationPanels;

// The "Tunora" bottom tab of the presentation tab and its key forwarding.
void registerCompanionPanels(PresentationPanels& panels);

} // namespace orbek
