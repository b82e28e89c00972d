#pragma once

// ISO-8601 date-times of the backend's rows and of the records written back to it.

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace orbek::models {

// A date-time value whose text is not ISO-8601 (or names an impossible date or time).
class DateFormatError : public std::runtime_error
{
public:
    DateFormatError(const std::string& key, const QString& text);
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

// Reads a date ("2024-03-10" or "20240310"), optionally followed by "T" or a space and a time of day
// ("07", "07:30", "07:30:15", "07:30:15.123456", colons optional, "," also allowed before the
// fraction), optionally followed by a zone: "Z" or an offset ("+05:30", "+0530", "+05"), a space
// allowed before it. With a zone the value is UTC, without one it is local time. A local time that
// the clock skips (a daylight-saving gap) moves forward by the length of the gap. Years run from 1 to
// 9999; QDateTime keeps milliseconds, so fraction digits after the third are dropped.
// nullopt when the text does not parse or names an impossible date or time.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

// "2024-03-10T07:00:00.000", followed by "Z" for a UTC value. A value with another zone or a fixed
// offset is converted to UTC first. An empty text for an invalid value.
QString formatIsoDateTime(const QDateTime& value);

// The records' equality of date-times: the same moment, and both local or both not.
bool sameDateTime(const QDateTime& a, const QDateTime& b);
bool sameDateTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);

} // namespace orbek::models
