#pragma once

#include "models/service.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace orbek {

// What the schedule dialog gives back: "yyyy-MM-dd", "HH:mm", "HH:mm".
struct ScheduleResult
{
    QString date;
    QString startTime;
    QString endTime;

    bool operator==(const ScheduleResult&) const = default;

    static ScheduleResult from(const QDate& date, const QTime& start, const QTime& end);
};

// The day timeline of the schedule dialog: hour lines from 05:00 to 23:00, 48 units an hour, the
// day's services as blocks and the planned service on top.
namespace schedule_timeline {

constexpr int kHeight = 912;
constexpr int kFirstHour = 5;
constexpr int kLastHour = 23;
constexpr int kHourHeight = 48;
constexpr double kUnitsPerMinute = 0.8;
constexpr double kMinBlockHeight = 16;
constexpr double kMaxBlockHeight = 800;
constexpr int kBlockLeft = 52;
constexpr int kBlockRight = 8;
constexpr int kLabelWidth = 48;

struct Block
{
    double top = 0;
    double height = 0;
    QString title;
    QString times;
    bool planned = false;

    bool operator==(const Block&) const = default;
};

// "7:00 PM", "12:30 AM".
QString fmtTime(const QTime& time);
// Top and height of an interval of one day; none when it starts before 05:00. An end before the
// start gives the least height.
std::optional<Block> blockFor(const QTime& start, const QTime& end);
// A service of the day (its start and end in local time; two hours when it has no end), with its
// times in the locale's short form.
std::optional<Block> serviceBlock(const models::Service& service);
// The planned service: the document title, or "Your Service".
std::optional<Block> plannedBlock(const QTime& start, const QTime& end, const QString& title);

// The services of the month on that day (local time), sorted by start.
QList<models::Service> servicesOn(const QList<models::Service>& services, const QDate& day);
// "No services scheduled", "1 service scheduled", "3 services scheduled".
QString dayCountText(int count);
// Picking a start moves the end to one hour later, round the clock.
QTime endForStart(const QTime& start);

} // namespace schedule_timeline

// "1 destination", "0 destinations", "2 destinations" and the like.
QString countWithNoun(int count, const QString& singular, const QString& plural);

} // namespace orbek
