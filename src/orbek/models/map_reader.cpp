/*
 * Adds a choice of strict or lenient handling on top of the json_read functions. Each typed method
 * wraps its strict read in a lambda and hands it to read(), which decides whether a type error
 * escapes or becomes the fallback; the optional variants use an empty optional as that fallback.
 * The reader holds a reference to the map, so the map must outlive it.
 */
#include "orbek/models/map_reader.h"

#include <cmath>

namespace orbek {

// Catches JsonTypeError alone; other exceptions pass through in lenient mode too. T is deduced
// from the fallback, so the fallback must have the type the lambda is to return.
template <typename Read, typename T> T MapReader::read(Read strict, T fallback) const
{
    if (!lenient())
        return strict();
    try {
        return strict();
    } catch (const JsonTypeError&) {
        return fallback;
    }
}

double MapReader::number(const char* key, double fallback) const
{
    const double value = read([&] { return json::readDouble(m_map, key, fallback); }, fallback);
    // NaN and infinity are numbers to readDouble and raise no type error, hence this second test.
    // A strict reader returns them unchanged.
    return lenient() && !std::isfinite(value) ? fallback : value;
}

qint64 MapReader::integer(const char* key, qint64 fallback) const
{
    return read([&] { return json::readInt(m_map, key, fallback); }, fallback);
}

bool MapReader::flag(const char* key, bool fallback) const
{
    return read([&] { return json::readBool(m_map, key, fallback); }, fallback);
}

std::optional<bool> MapReader::optionalFlag(const char* key) const
{
    return read([&] { return json::readOptionalBool(m_map, key); }, std::optional<bool>());
}

QString MapReader::text(const char* key, const QString& fallback) const
{
    return read([&] { return json::readString(m_map, key, fallback); }, fallback);
}

std::optional<QString> MapReader::optionalText(const char* key) const
{
    return read([&] { return json::readOptionalString(m_map, key); }, std::optional<QString>());
}

quint32 MapReader::color(const char* key, quint32 fallback) const
{
    return read([&] { return json::readColor(m_map, key, fallback); }, fallback);
}

std::optional<quint32> MapReader::optionalColor(const char* key) const
{
    return read([&] { return json::readOptionalColor(m_map, key); }, std::optional<quint32>());
}

} // namespace orbek
