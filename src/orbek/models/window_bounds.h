#pragma once

#include "common/json_read.h"

namespace orbek {

// move_to_display, to a projector or the stage window: the display's bounds in the virtual desktop,
// {"x":..,"y":..,"w":..,"h":..}. The window goes there and then to full screen.
struct WindowBounds
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool operator==(const WindowBounds&) const = default;

    Json toJson() const;
    // Every key must hold a finite number within a million of 0 (rounded to whole pixels), and the
    // size at least 1; anything else throws WindowMessageError and the window stays where it is.
    static WindowBounds fromJson(const Json& arg);
};

} // namespace orbek
