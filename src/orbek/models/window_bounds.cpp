/*
 * Reads and writes the display bounds a window is sent to, checking each number before it becomes
 * an int.
 */
#include "orbek/models/window_bounds.h"
#include "orbek/models/window_message_error.h"

#include "orbek/models/message_argument.h"

#include <QString>

#include <cmath>

namespace orbek {

namespace {

// A window coordinate: a finite number well inside what a window system takes.
int coordinate(const Json& obj, const char* key, bool isSize)
{
    const std::optional<double> value = json::readOptionalDouble(obj, key);
    if (!value)
        throw JsonMissingKeyError(key);
    // The size is checked before rounding, so 0.7 is refused although it would round to 1. NaN
    // needs the isfinite() test, because its comparisons are all false.
    if (!std::isfinite(*value) || std::abs(*value) > 1e6 || (isSize && *value < 1.0))
        throw WindowMessageError(QStringLiteral("\"%1\" is out of range: %2")
                                     .arg(QLatin1String(key), QString::number(*value, 'g', 6))
                                     .toStdString());
    // The limit above guarantees that the result fits an int. Halves round away from zero: 2.5
    // gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(*value));
}

} // namespace

Json WindowBounds::toJson() const
{
    Json out = Json::object();
    out["x"] = x;
    out["y"] = y;
    out["w"] = w;
    out["h"] = h;
    return out;
}

WindowBounds WindowBounds::fromJson(const Json& arg)
{
    const Json v = messageObjectArgument(arg);
    return WindowBounds{coordinate(v, "x", false), coordinate(v, "y", false), coordinate(v, "w", true),
                        coordinate(v, "h", true)};
}

} // namespace orbek
