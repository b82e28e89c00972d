/*
 * Reads dates and whole numbers out of JSON rows and turns record fields back into JSON. The
 * readers return nullopt when json::find yields nothing and throw when a value is there but
 * unusable, so callers can tell absence from bad data. The writers share the name value(), letting
 * a record's toJson treat plain and optional fields alike; absence becomes null.
 */
#include "models/row_fields.h"

#include "models/iso_time.h"

#include <cmath>
#include <limits>

namespace orbek::models::fields {

std::optional<QDateTime> readOptionalDateTime(const Json& row, const char* key)
{
    const Json* v = json::find(row, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw JsonTypeError(key, "an ISO-8601 date-time text", *v);
    const QString text = json::toQString(v->get_ref<const std::string&>());
    auto parsed = parseIsoDateTime(text);
    if (!parsed)
        throw DateFormatError(key, text);
    return parsed;
}

// Adds only the presence check; wrong types and unreadable text have already thrown in the
// optional reader.
QDateTime requireDateTime(const Json& row, const char* key)
{
    auto v = readOptionalDateTime(row, key);
    if (!v)
        throw JsonMissingKeyError(key);
    return *v;
}

std::optional<qint64> readOptionalTruncatedInt(const Json& row, const char* key)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const Json* v = json::find(row, key);
    if (!v)
        return std::nullopt;
    // Has to come before the signed test, because nlohmann's is_number_integer is also true for
    // unsigned values, and one above the qint64 maximum would then wrap to a negative number.
    if (v->is_number_unsigned()) {
        const quint64 u = v->get<quint64>();
        return u > quint64(max) ? max : qint64(u);
    }
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_float()) {
        // Cuts towards zero: 2.7 gives 2 and -2.7 gives -2.
        const double d = std::trunc(v->get<double>());
        // NaN compares false with both limits below and would reach the cast, which is undefined
        // for it.
        if (std::isnan(d))
            throw JsonTypeError(key, "a number", *v);
        // 2^63 is exactly representable; every double below it converts without overflow.
        if (d >= 9223372036854775808.0)
            return max;
        if (d <= -9223372036854775808.0)
            return min;
        return qint64(d);
    }
    throw JsonTypeError(key, "a number", *v);
}

Json value(const QString& text)
{
    return json::toStd(text);
}

Json value(const std::optional<QString>& text)
{
    return json::nullable(text);
}

Json value(const std::optional<qint64>& number)
{
    return json::nullable(number);
}

Json value(const QDateTime& dateTime)
{
    // A default-constructed Json is null, so an invalid date does not end up as an empty string.
    return dateTime.isValid() ? Json(json::toStd(formatIsoDateTime(dateTime))) : Json();
}

Json value(const std::optional<QDateTime>& dateTime)
{
    return dateTime ? value(*dateTime) : Json();
}

Json value(const std::optional<Json>& json)
{
    return json ? *json : Json();
}

} // namespace orbek::models::fields
