/*
 * Converts a span to its short-keyed map and back, with one shared read for both the strict and
 * the lenient way in, so the two cannot drift apart in keys or defaults.
 */
#include "orbek/models/rich_span.h"

namespace orbek {

Json RichSpan::toMap() const
{
    Json map = Json::object();
    map["s"] = start;
    map["e"] = end;
    // Tests whether an override is set, not its value: bold set to false is written as "b": false.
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
    return read(MapReader(map, MapReader::Mode::Strict));
}

RichSpan RichSpan::fromMapLenient(const Json& map)
{
    return read(MapReader(map, MapReader::Mode::Lenient));
}

RichSpan RichSpan::read(const MapReader& reader)
{
    RichSpan span;
    span.start = reader.integer("s", 0);
    span.end = reader.integer("e", 0);
    span.bold = reader.optionalFlag("b");
    span.italic = reader.optionalFlag("i");
    span.underline = reader.optionalFlag("u");
    span.color = reader.optionalColor("c");
    return span;
}

} // namespace orbek
