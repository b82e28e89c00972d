#pragma once

namespace orbek {

// Heights of the presentation tab's main area, top to bottom.
struct MainAreaHeights
{
    static constexpr int savedVerseStrip = 40;
    static constexpr int preRollStrip = 56;
    static constexpr int resizeHandle = 6;
    static constexpr int bottomTabBar = 42;
    static constexpr int minimumBox = 80;

    int free = 0;          // what the slide grid and the bottom content share
    int slideGrid = 0;     // G
    int bottomContent = 0; // F - G

    // The slide grid gets (1 - ratio) of the free height, at least 80 and leaving at least 80
    // below; when even that cannot be had, the grid keeps its 80.
    static MainAreaHeights compute(int mainAreaHeight, bool savedVersesShown, double bottomAreaRatio);
    // The ratio after dragging the resize handle by dy (dragging up enlarges the bottom content).
    static double dragRatio(double ratio, double dy, int freeHeight);
};

} // namespace orbek
