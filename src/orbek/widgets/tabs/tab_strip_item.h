#pragma once

#include "orbek/models/tab_data.h"

#include <QColor>
#include <QString>

#include <optional>

namespace orbek {

class UiState;

// What the strip shows for one tab.
struct TabStripItem
{
    enum class Icon
    {
        presentation,
        notes,
        newProgram,
        songs,
        generic,
    };

    Icon icon = Icon::generic;
    QRgb iconColour = 0xFF888888;
    std::optional<QRgb> badgeColour; // cloud (blue) or local (teal) document
    QString title;
    std::optional<QString> progressText; // "42%" while saving, instead of the close button

    static constexpr QRgb kPresentationColour = 0xFF9C7CFC;
    static constexpr QRgb kNotesColour = 0xFFF5A623;
    static constexpr QRgb kCloudBadge = 0xFF64B5F6;
    static constexpr QRgb kLocalBadge = 0xFF4DB6AC;

    static TabStripItem describe(const TabData& tab, const UiState& state);

    bool operator==(const TabStripItem&) const = default;
};

} // namespace orbek
