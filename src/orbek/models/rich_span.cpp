#include "orbek/models/rich_span.h"

namespace orbek {

Json RichSpan::toMap() const
{
    Json map = Json::object();
    map["s"] = start;
    map["e"] = end;
    if (bold)
        map["b"] = *bold;
    if (italic)
        map["i"] = *italic;
    if (underline)
        map["u"] = *underline;
    if (color)
        map["c"] = *color;
    return map;
}

RichSpan RichSpan::fromMap(const Json& map)
{
    json::expectObject(map, "span");
    RichSpan span;
    span.start = json::readInt(map, "s", 0);
    span.end = json::readInt(map, "e", 0);
    span.bold = json::readOptionalBool(map, "b");
    span.italic = json::readOptionalBool(map, "i");
    span.underline = json::readOptionalBool(map, "u");
    span.color = json::readOptionalColor(map, "c");
    return span;
}

} // namespace orbek
