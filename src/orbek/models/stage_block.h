#pragma once

#include "common/json_read.h"

#include <QString>

#include <array>
#include <optional>

namespace orbek {

// The panels the stage display knows, in their fixed order.
enum class StageBlockType
{
    clock,
    timer,
    currentSlide,
    nextSlide,
    stageMessage,
    slideCounter,
    serviceOrder,
};

inline constexpr std::array<StageBlockType, 7> kStageBlockTypes = {
    StageBlockType::clock,        StageBlockType::timer,        StageBlockType::currentSlide, StageBlockType::nextSlide,
    StageBlockType::stageMessage, StageBlockType::slideCounter, StageBlockType::serviceOrder,
};

// The stored name ("clock", "currentSlide", ...).
QString stageBlockTypeName(StageBlockType type);
// The type stored under name, or nothing for a name outside the seven.
std::optional<StageBlockType> stageBlockTypeFromName(const QString& name);

// One panel of the stage layout. Geometry is in fractions of the stage area (0.0 .. 1.0).
// Mutable: the layout editor changes the blocks of its own copy in place.
struct StageBlock
{
    QString type; // one of the stored names above; any other text is kept as it is
    bool enabled = true;
    double x = 0.0;
    double y = 0.0;
    double w = 0.5;
    double h = 0.5;
    double fontSize = 1.0;       // scale of the panel's base text sizes
    QString fontWeight = "bold"; // "normal", "bold" or "bolder"

    bool operator==(const StageBlock&) const = default;

    std::optional<StageBlockType> knownType() const { return stageBlockTypeFromName(type); }

    // Texts and accent of the type; a type outside the seven shows its own name in grey.
    QString label() const;
    QString shortLabel() const;
    quint32 accentColorValue() const;

    // The eight keys in the order type, enabled, x, y, w, h, fontSize, fontWeight; numbers as reals.
    Json toJson() const;
    // Missing or null keys take the defaults above. Throws JsonMissingKeyError when "type" is missing
    // or null, JsonTypeError when value is no object or a key holds the wrong JSON type.
    static StageBlock fromJson(const Json& value);

    // The block of the default layout for a type.
    static StageBlock defaultFor(StageBlockType type);
};

} // namespace orbek
