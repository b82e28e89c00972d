#pragma once

// Readers and writers shared by the cloud records (private to this library).

#include "common/json_read.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace orbek::models::fields {

// ISO-8601 text (see iso_time.h); nullopt when missing or null. JsonTypeError for another JSON type,
// DateFormatError for text that does not parse.
std::optional<QDateTime> readOptionalDateTime(const Json& row, const char* key);
QDateTime requireDateTime(const Json& row, const char* key);

// Any number, cut to its integer part towards zero; values beyond the 64-bit range are clamped to it.
std::optional<qint64> readOptionalTruncatedInt(const Json& row, const char* key);

Json value(const QString& text);
Json value(const std::optional<QString>& text);
Json value(const std::optional<qint64>& number);
Json value(const QDateTime& dateTime); // null when invalid
Json value(const std::optional<QDateTime>& dateTime);
Json value(const std::optional<Json>& json);

// Hash combining for the records on the equality base.
class Hasher
{
public:
    explicit Hasher(size_t seed) : m_hash(seed) {}

    template <typename T> Hasher& add(const T& v)
    {
        using ::qHash;
        mix(qHash(v, 0));
        return *this;
    }
    template <typename T> Hasher& add(const std::optional<T>& v)
    {
        using ::qHash;
        if (v)
            mix(qHash(*v, 0));
        else
            mix(0x6e756c6cu);
        return *this;
    }
    size_t result() const { return m_hash; }

private:
    void mix(size_t h) { m_hash ^= h + 0x9e3779b9u + (m_hash << 6) + (m_hash >> 2); }
    size_t m_hash;
};

} // namespace orbek::models::fields
