#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace orbek {

// A time of day of a service plan. Unlike QTime its hour may pass 23: a plan begun at 23:10 ends
// two hours later at 25:10, which falls on the next day.
struct PlanTime
{
    int hour = 0;
    int minute = 0;

    // The largest hour a plan keeps (the next day's last hour).
    static constexpr int kMaxHour = 47;

    PlanTime() = default;
    PlanTime(int h, int m) : hour(h), minute(m) {}
    // Hour and minute of a time of day (seconds dropped).
    PlanTime(const QTime& time) : hour(time.hour()), minute(time.minute()) {} // NOLINT: implicit on purpose

    // The same minute, `hours` later, not wrapped past midnight.
    PlanTime plusHours(int hours) const { return PlanTime(hour + hours, minute); }

    // Stored form: the hour without a leading zero, the minute with two digits ("9:05", "25:10").
    QString text() const;
    // Neither part padded ("9:5"): the form of the change-detection snapshot.
    QString unpaddedText() const;

    // Reads "H:MM". No value when the text does not split at ":" into exactly two parts; throws
    // std::invalid_argument when a part is not a whole number or the time is out of range
    // (minute 0..59, hour 0..kMaxHour).
    static std::optional<PlanTime> parse(const QString& text);

    // The local moment of this time on the given day; an hour of 24 or more falls on a following day.
    // Wall-clock arithmetic: on a day when clocks change, 10:00 stays 10:00.
    QDateTime on(const QDate& day) const;
    // The plan time of `moment` counted from the start of `day` (local): the next day's 01:10 is 25:10.
    static PlanTime between(const QDate& day, const QDateTime& moment);
    // The time of day within 0..23 (hours past midnight wrapped), for places that only show a clock.
    QTime clockTime() const { return QTime((hour % 24 + 24) % 24, minute); }

    bool operator==(const PlanTime&) const = default;
};

} // namespace orbek
