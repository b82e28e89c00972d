/*
 * Checks that window bounds are written as four whole numbers, read from an object or its text,
 * and refused with std::runtime_error when incomplete or out of range.
 */
#include "orbek/models/window_bounds.h"

#include <gtest/gtest.h>

using namespace orbek;

TEST(WindowBounds, WireTextAndRoundTrip)
{
    // A negative y is valid, as on a screen placed higher than the main one.
    const WindowBounds b{1920, -40, 1280, 720};
    EXPECT_EQ(b.toJson().dump(), R"({"x":1920,"y":-40,"w":1280,"h":720})");
    EXPECT_EQ(WindowBounds::fromJson(b.toJson()), b);
    EXPECT_EQ(WindowBounds::fromJson(Json(b.toJson().dump())), b);
    // Reals are rounded to whole pixels.
    EXPECT_EQ(WindowBounds::fromJson(Json::parse(R"({"x":100.4,"y":50,"w":800,"h":450.6})")),
              (WindowBounds{100, 50, 800, 451}));
}

TEST(WindowBounds, AnythingButFourNumbersInRangeIsRefused)
{
    // Sizes must be positive, and 0.5 is refused rather than rounded up to 1. The limit for
    // positions is tighter than int, since -2e6 would fit one.
    const char* broken[] = {R"({"x":0,"y":0,"w":800})",
                            R"({"x":"0","y":0,"w":800,"h":600})",
                            R"({"x":null,"y":0,"w":800,"h":600})",
                            R"({"x":0,"y":0,"w":0,"h":600})",
                            R"({"x":0,"y":0,"w":800,"h":0.5})",
                            R"({"x":1e300,"y":0,"w":800,"h":600})",
                            R"({"x":0,"y":-2e6,"w":800,"h":600})",
                            "[0,0,800,600]",
                            "nonsense"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW(WindowBounds::fromJson(Json(text)), std::runtime_error);
        // With false as the last argument, parse returns a discarded value instead of throwing.
        // "nonsense" is thus tried only as text, the others also as parsed values.
        const Json parsed = Json::parse(text, nullptr, false);
        if (!parsed.is_discarded()) {
            EXPECT_THROW(WindowBounds::fromJson(parsed), std::runtime_error);
        }
    }
}
