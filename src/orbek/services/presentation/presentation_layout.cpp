/*
 * Splits the tab's main area between the slide grid and the bottom content, and turns a drag of
 * the handle into a new ratio for that split.
 */
#include "orbek/services/presentation/presentation_layout.h"

#include <algorithm>
#include <cmath>

namespace orbek {

MainAreaHeights MainAreaHeights::compute(int mainAreaHeight, bool savedVersesShown, double bottomAreaRatio)
{
    MainAreaHeights h;
    h.free = std::max(0, mainAreaHeight - bottomTabBar - resizeHandle - preRollStrip -
                             (savedVersesShown ? savedVerseStrip : 0));
    const double wanted = (1.0 - bottomAreaRatio) * h.free;
    const int upper = h.free - minimumBox;
    // std::clamp needs its lower bound not above the upper one, hence the separate case below 160
    // free. With 556 free and ratio 0.4, wanted is 333.6, so the grid gets 334 and the bottom 222.
    h.slideGrid = upper < minimumBox ? std::min(minimumBox, h.free)
                                     : std::clamp(static_cast<int>(std::lround(wanted)), minimumBox, upper);
    h.bottomContent = h.free - h.slideGrid;
    return h;
}

double MainAreaHeights::dragRatio(double ratio, double dy, int freeHeight)
{
    if (freeHeight <= 0)
        return ratio;
    return std::clamp(ratio - dy / freeHeight, 0.15, 0.85);
}

} // namespace orbek
