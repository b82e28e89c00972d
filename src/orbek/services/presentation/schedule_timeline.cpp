/*
 * Stateless helpers that turn times of day into block positions and display texts. A block's top
 * is the minutes since the first hour times the units per minute, and its height is the length in
 * minutes on the same scale, held between the least and greatest height. The service and planned
 * blocks add a title and a time text to that.
 */
#include "orbek/services/presentation/schedule_timeline.h"

#include <QLocale>

#include <algorithm>

namespace orbek {

ScheduleResult ScheduleResult::from(const QDate& date, const QTime& start, const QTime& end)
{
    return {date.toString(QStringLiteral("yyyy-MM-dd")), start.toString(QStringLiteral("HH:mm")),
            end.toString(QStringLiteral("HH:mm"))};
}

QString countWithNoun(int count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

namespace schedule_timeline {

QString fmtTime(const QTime& time)
{
    // Hours 0 and 12 both show as 12; 19 shows as 7.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

std::optional<Block> blockFor(const QTime& start, const QTime& end)
{
    const int startMinutes = start.hour() * 60 + start.minute();
    const int fromFirstHour = startMinutes - kFirstHour * 60;
    if (fromFirstHour < 0)
        return std::nullopt;
    const int length = end.hour() * 60 + end.minute() - startMinutes;
    Block block;
    // 19:00 to 20:30 starts 840 minutes after 05:00, so top is 672, and its 90 minutes give a
    // height of 72.
    block.top = fromFirstHour * kUnitsPerMinute;
    block.height = std::clamp(length * kUnitsPerMinute, kMinBlockHeight, kMaxBlockHeight);
    return block;
}

std::optional<Block> serviceBlock(const models::Service& service)
{
    const QDateTime start = service.date.toLocalTime();
    const QDateTime end = service.endTime ? service.endTime->toLocalTime() : start.addSecs(2 * 3600);
    const int startMinutes = start.time().hour() * 60 + start.time().minute();
    if (startMinutes < kFirstHour * 60)
        return std::nullopt;
    Block block;
    block.top = (startMinutes - kFirstHour * 60) * kUnitsPerMinute;
    // Measured between full date-times, so a service that runs past midnight keeps its length:
    // 23:00 to 01:00 is 120 minutes, height 96. Leftover seconds are dropped.
    block.height = std::clamp(double(start.secsTo(end) / 60) * kUnitsPerMinute, kMinBlockHeight, kMaxBlockHeight);
    block.title = service.title;
    const QLocale locale;
    block.times = locale.toString(start.time(), QLocale::ShortFormat) + QStringLiteral(" – ") +
                  locale.toString(end.time(), QLocale::ShortFormat);
    return block;
}

std::optional<Block> plannedBlock(const QTime& start, const QTime& end, const QString& title)
{
    std::optional<Block> block = blockFor(start, end);
    if (!block)
        return std::nullopt;
    block->title = title.isEmpty() ? QStringLiteral("Your Service") : title;
    block->times = fmtTime(start) + QStringLiteral(" – ") + fmtTime(end);
    block->planned = true;
    return block;
}

QList<models::Service> servicesOn(const QList<models::Service>& services, const QDate& day)
{
    QList<models::Service> sameDay;
    for (const models::Service& service : services) {
        if (service.date.toLocalTime().date() == day)
            sameDay.append(service);
    }
    // Stable, so services with the same start keep the order they came in.
    std::stable_sort(sameDay.begin(), sameDay.end(),
                     [](const models::Service& a, const models::Service& b) { return a.date < b.date; });
    return sameDay;
}

QString dayCountText(int count)
{
    if (count == 0)
        return QStringLiteral("No services scheduled");
    return countWithNoun(count, QStringLiteral("service"), QStringLiteral("services")) + QStringLiteral(" scheduled");
}

QTime endForStart(const QTime& start)
{
    // QTime wraps at midnight: 23:30 gives 00:30, which blockFor then sees as an end before the
    // start.
    return start.addSecs(3600);
}

} // namespace schedule_timeline
} // namespace orbek
