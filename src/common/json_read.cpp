/*
 * Turns members of a parsed JSON object into Qt and C++ values. The readOptional functions look a
 * key up through find() and check its type; the read and require forms build on them and differ in
 * what a missing value gives, the fallback or JsonMissingKeyError. A wrong type therefore throws
 * in all these forms and never yields the fallback. nullable() and appendUnknownKeys() serve the
 * way back, when values are written.
 */
#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace orbek {

JsonTypeError::JsonTypeError(const std::string& key, const std::string& expected, const Json& got)
    : std::runtime_error("\"" + key + "\" must be " + expected + ", not " + got.type_name()), m_key(key)
{
}

JsonMissingKeyError::JsonMissingKeyError(const std::string& key)
    : std::runtime_error("required key \"" + key + "\" is missing")
{
}

namespace json {

const Json* find(const Json& obj, const char* key)
{
    // The library's find() on a list just finds nothing, so without this check a wrong container
    // would pass for a missing key.
    if (!obj.is_object())
        throw JsonTypeError(key, "inside an object", obj);
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    // Points into obj: it is valid only while obj lives, and adding a key to obj can move its
    // members.
    return &*it;
}

QString toQString(const std::string& s)
{
    // The size is passed along so that a text holding a NUL character is not cut there.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toStd(const QString& s)
{
    return s.toStdString();
}

std::optional<QString> readOptionalString(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw JsonTypeError(key, "text", *v);
    return toQString(v->get_ref<const std::string&>());
}

QString readString(const Json& obj, const char* key, const QString& fallback)
{
    return readOptionalString(obj, key).value_or(fallback);
}

QString requireString(const Json& obj, const char* key)
{
    auto v = readOptionalString(obj, key);
    if (!v)
        throw JsonMissingKeyError(key);
    return *v;
}

std::optional<qint64> readOptionalInt(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    // is_number_integer() is true for unsigned values too, so this case must come first:
    // 9223372036854775808 is refused here, where a plain conversion would wrap it to a negative
    // number.
    if (v->is_number_unsigned()) {
        const quint64 value = v->get<quint64>();
        if (value > quint64(std::numeric_limits<qint64>::max()))
            throw JsonTypeError(key, "an integer within range", *v);
        return qint64(value);
    }
    if (v->is_number_integer())
        return v->get<qint64>();
    throw JsonTypeError(key, "an integer", *v);
}

qint64 readInt(const Json& obj, const char* key, qint64 fallback)
{
    return readOptionalInt(obj, key).value_or(fallback);
}

qint64 requireInt(const Json& obj, const char* key)
{
    auto v = readOptionalInt(obj, key);
    if (!v)
        throw JsonMissingKeyError(key);
    return *v;
}

std::optional<double> readOptionalDouble(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw JsonTypeError(key, "a number", *v);
    return v->get<double>();
}

double readDouble(const Json& obj, const char* key, double fallback)
{
    return readOptionalDouble(obj, key).value_or(fallback);
}

std::optional<bool> readOptionalBool(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw JsonTypeError(key, "true or false", *v);
    return v->get<bool>();
}

bool readBool(const Json& obj, const char* key, bool fallback)
{
    return readOptionalBool(obj, key).value_or(fallback);
}

std::optional<quint32> readOptionalColor(const Json& obj, const char* key)
{
    const auto v = readOptionalInt(obj, key);
    if (!v)
        return std::nullopt;
    // A colour stored as a signed number gives the same bits: -16777216 and 4278190080 both become
    // 0xFF000000.
    return quint32(quint64(*v) & 0xFFFFFFFFu);
}

quint32 readColor(const Json& obj, const char* key, quint32 fallback)
{
    return readOptionalColor(obj, key).value_or(fallback);
}

const Json* findArray(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (v && !v->is_array())
        throw JsonTypeError(key, "a list", *v);
    return v;
}

const Json* findObject(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (v && !v->is_object())
        throw JsonTypeError(key, "an object", *v);
    return v;
}

void expectObject(const Json& value, const std::string& what)
{
    // The error carries what in the place of a key, in its message and in key().
    if (!value.is_object())
        throw JsonTypeError(what, "an object", value);
}

Json nullable(const std::optional<QString>& text)
{
    // An empty text is stored as "", so it stays distinct from no text.
    return text ? Json(toStd(*text)) : Json(nullptr);
}

Json nullable(const std::optional<qint64>& number)
{
    return number ? Json(*number) : Json(nullptr);
}

void appendUnknownKeys(Json& obj, const Json& extras)
{
    if (!extras.is_object())
        return;
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        // With {"a":1} and extras {"a":9,"b":2} the result is {"a":1,"b":2}. A key that obj holds
        // as null counts as held.
        if (!obj.contains(it.key()))
            obj[it.key()] = it.value();
    }
}

} // namespace json
} // namespace orbek
