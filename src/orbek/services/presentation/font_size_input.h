#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orbek::font_size {

// Sizes the text panel's size field accepts, in points.
constexpr int kMinimum = 8;
constexpr int kMaximum = 400;

// The field's drop-down list, in this order.
constexpr std::array<int, 23> kPresets = {8,  10, 12, 14, 16, 18,  20,  24,  28,  32,  36, 40,
                                          48, 56, 64, 72, 96, 128, 160, 200, 256, 320, 400};

// Holds a size within kMinimum .. kMaximum.
int clampSize(double size);

// Reads what was typed into the field: a decimal number ("." or "," before a fraction), blanks
// around it and an optional unit "pt" after it. A fraction is rounded, halves up (12.5 gives 13),
// and the result is held within the limits. Nothing for anything else: an empty text, letters, a
// sign (-20 is refused, not read as 20), several numbers or an exponent.
std::optional<int> parseTypedSize(const QString& text);

// What committing the typed text does: the size to report (nothing when the text is refused or
// equals the current value) and the text the field shows afterwards.
struct Commit
{
    std::optional<int> reported;
    QString text;

    bool operator==(const Commit&) const = default;
};
Commit commitTypedText(const QString& text, int currentValue);

// The index of size in kPresets, or -1: the list highlights only a preset size.
int presetIndex(int size);

} // namespace orbek::font_size
