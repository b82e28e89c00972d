/*
 * Describes the stage panels in one table and builds, names and stores blocks from it. A block
 * keeps its type as text, so its labels and accent are found by searching for the name, with a
 * fallback for names the table lacks. Code that holds the enum value indexes the table directly,
 * which works only while the rows stand in enum order; a compile-time check enforces that.
 */
#include "orbek/models/stage_block.h"

namespace orbek {

namespace {

// The names, labels and accent serve any block of the type; enabled and the geometry are used only
// by defaultFor.
struct TypeInfo
{
    StageBlockType type;
    const char* name;
    const char* label;
    const char* shortLabel;
    quint32 accent;
    bool enabled;
    double x, y, w, h;
};

constexpr quint32 kUnknownAccent = 0xFF888888;

// Order follows kStageBlockTypes. The two disabled blocks overlap enabled ones on purpose: the
// operator switches them on in place of the clock or the next slide.
constexpr std::array<TypeInfo, 7> kTypes = {{
    {StageBlockType::clock, "clock", "System Clock", "CLOCK", 0xFF888888, true, 0.0, 0.0, 0.5, 0.15},
    {StageBlockType::timer, "timer", "Timer", "TIMER", 0xFFFFAB00, true, 0.5, 0.0, 0.5, 0.15},
    {StageBlockType::currentSlide, "currentSlide", "Current Slide", "CURRENT", 0xFF4CAF50, true, 0.0, 0.15, 0.6, 0.75},
    {StageBlockType::nextSlide, "nextSlide", "Next Slide", "NEXT", 0xFF2196F3, true, 0.6, 0.15, 0.4, 0.75},
    {StageBlockType::stageMessage, "stageMessage", "Stage Message", "MESSAGE", 0xFFFF9800, true, 0.0, 0.9, 1.0, 0.1},
    {StageBlockType::slideCounter, "slideCounter", "Slide Counter", "SLIDE #", 0xFF9C27B0, false, 0.0, 0.0, 0.35, 0.15},
    {StageBlockType::serviceOrder, "serviceOrder", "Service Order", "ORDER", 0xFF9C27B0, false, 0.6, 0.15, 0.4, 0.75},
}};

// Checks each row against both the public list and its own enum value, so swapping two rows, or
// reordering only one of the three, stops the build.
constexpr bool typesInEnumOrder()
{
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
        if (kTypes[i].type != kStageBlockTypes[i] || static_cast<std::size_t>(kTypes[i].type) != i)
            return false;
    }
    return true;
}
static_assert(typesInEnumOrder(), "kTypes is indexed by StageBlockType");

// No search and no range check: type must be one of the declared enumerators, 0 to 6.
const TypeInfo& info(StageBlockType type)
{
    return kTypes[static_cast<std::size_t>(type)];
}

// The match is exact, including case, so "Clock" gives nullptr. The pointer leads into the
// constant table and stays valid for the whole run.
const TypeInfo* findInfo(const QString& name)
{
    for (const auto& t : kTypes) {
        if (name == QLatin1String(t.name))
            return &t;
    }
    return nullptr;
}

} // namespace

QString stageBlockTypeName(StageBlockType type)
{
    return QString::fromLatin1(info(type).name);
}

std::optional<StageBlockType> stageBlockTypeFromName(const QString& name)
{
    if (const TypeInfo* t = findInfo(name))
        return t->type;
    return std::nullopt;
}

QString StageBlock::label() const
{
    const TypeInfo* t = findInfo(type);
    return t ? QString::fromLatin1(t->label) : type;
}

QString StageBlock::shortLabel() const
{
    const TypeInfo* t = findInfo(type);
    return t ? QString::fromLatin1(t->shortLabel) : type;
}

quint32 StageBlock::accentColorValue() const
{
    const TypeInfo* t = findInfo(type);
    return t ? t->accent : kUnknownAccent;
}

Json StageBlock::toJson() const
{
    Json out = Json::object();
    out["type"] = json::toStd(type);
    out["enabled"] = enabled;
    out["x"] = x;
    out["y"] = y;
    out["w"] = w;
    out["h"] = h;
    out["fontSize"] = fontSize;
    out["fontWeight"] = json::toStd(fontWeight);
    return out;
}

// Missing keys take the general defaults, not those of the type: a stored "slideCounter" without
// "enabled" reads as enabled, while defaultFor gives it disabled. The fallbacks repeat the member
// defaults in the header, so the two must change together.
StageBlock StageBlock::fromJson(const Json& value)
{
    json::expectObject(value, "stage block");
    StageBlock b;
    b.type = json::requireString(value, "type");
    b.enabled = json::readBool(value, "enabled", true);
    b.x = json::readDouble(value, "x", 0.0);
    b.y = json::readDouble(value, "y", 0.0);
    b.w = json::readDouble(value, "w", 0.5);
    b.h = json::readDouble(value, "h", 0.5);
    b.fontSize = json::readDouble(value, "fontSize", 1.0);
    b.fontWeight = json::readString(value, "fontWeight", "bold");
    return b;
}

// The table has no font values, so fontSize stays 1.0 and fontWeight "bold". The enabled blocks
// fill the area without overlap: the current slide ends at 0.0 + 0.6 = 0.6, where the next slide
// starts, and at 0.15 + 0.75 = 0.9, where the message starts.
StageBlock StageBlock::defaultFor(StageBlockType type)
{
    const TypeInfo& t = info(type);
    StageBlock b;
    b.type = QString::fromLatin1(t.name);
    b.enabled = t.enabled;
    b.x = t.x;
    b.y = t.y;
    b.w = t.w;
    b.h = t.h;
    return b;
}

} // namespace orbek
