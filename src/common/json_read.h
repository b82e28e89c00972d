#pragma once

// Strict readers for stored JSON (nlohmann::ordered_json). A missing or null key gives the
// default; a value of the wrong JSON type throws JsonTypeError naming the key. Integers must be
// stored as integers (28.0 is not an integer); reals accept integers.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>

namespace orbek {

using Json = nlohmann::ordered_json;

class JsonTypeError : public std::runtime_error
{
public:
    JsonTypeError(const std::string& key, const std::string& expected, const Json& got);
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

// A required key that is missing or null.
class JsonMissingKeyError : public std::runtime_error
{
public:
    explicit JsonMissingKeyError(const std::string& key);
};

namespace json {

// The value under key, or nullptr when missing or null. Throws JsonTypeError when obj is no object.
const Json* find(const Json& obj, const char* key);

QString toQString(const std::string& s);
std::string toStd(const QString& s);

QString readString(const Json& obj, const char* key, const QString& fallback = {});
std::optional<QString> readOptionalString(const Json& obj, const char* key);
QString requireString(const Json& obj, const char* key);

qint64 readInt(const Json& obj, const char* key, qint64 fallback = 0);
std::optional<qint64> readOptionalInt(const Json& obj, const char* key);
qint64 requireInt(const Json& obj, const char* key);

double readDouble(const Json& obj, const char* key, double fallback = 0.0);
std::optional<double> readOptionalDouble(const Json& obj, const char* key);

bool readBool(const Json& obj, const char* key, bool fallback = false);
std::optional<bool> readOptionalBool(const Json& obj, const char* key);

// Colours are 32-bit ARGB integers; any integer is accepted and kept in its low 32 bits.
quint32 readColor(const Json& obj, const char* key, quint32 fallback);
std::optional<quint32> readOptionalColor(const Json& obj, const char* key);

// Lists and objects: nullptr when missing or null; JsonTypeError when of another type.
const Json* findArray(const Json& obj, const char* key);
const Json* findObject(const Json& obj, const char* key);

// Value checks for list members and the like.
void expectObject(const Json& value, const std::string& what);

// A nullable value as stored: the value, or null.
Json nullable(const std::optional<QString>& text);
Json nullable(const std::optional<qint64>& number);

// Writes back keys a reader kept but does not know: appends each key of extras that obj does not
// hold yet, in extras' order. A known key always keeps the field's value.
void appendUnknownKeys(Json& obj, const Json& extras);

} // namespace json
} // namespace orbek
