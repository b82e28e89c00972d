#pragma once

#include "common/json_read.h"

#include <QString>

#include <optional>

namespace orbek {

// Reads the keys of one stored map with the rules of json_read.h (a missing or null key gives the
// fallback). A strict reader throws JsonTypeError for a value of the wrong kind; a lenient one takes
// the fallback for it, and for a number that is not finite, so a map from another writer still reads.
// Both go through the same rules, so a key never means one thing to the editor and another to the
// outputs.
class MapReader
{
public:
    enum class Mode
    {
        Strict,
        Lenient
    };

    MapReader(const Json& map, Mode mode) : m_map(map), m_mode(mode) {}

    bool lenient() const { return m_mode == Mode::Lenient; }

    double number(const char* key, double fallback) const;
    qint64 integer(const char* key, qint64 fallback) const;
    bool flag(const char* key, bool fallback) const;
    std::optional<bool> optionalFlag(const char* key) const;
    QString text(const char* key, const QString& fallback = {}) const;
    std::optional<QString> optionalText(const char* key) const;
    quint32 color(const char* key, quint32 fallback) const;
    std::optional<quint32> optionalColor(const char* key) const;

private:
    template <typename Read, typename T> T read(Read strict, T fallback) const;

    const Json& m_map;
    Mode m_mode;
};

} // namespace orbek
