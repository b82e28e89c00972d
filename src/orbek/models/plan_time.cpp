/*
 * Formats and parses plan times and converts them to and from local date-times. Hours count from
 * the start of the plan's day, so on() splits them into whole days and a clock hour, and between()
 * joins the two again.
 */
#include "orbek/models/plan_time.h"

#include <QStringList>

#include <stdexcept>

namespace orbek {

QString PlanTime::text() const
{
    return QString::number(hour) + QLatin1Char(':') + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
}

QString PlanTime::unpaddedText() const
{
    return QString::number(hour) + QLatin1Char(':') + QString::number(minute);
}

std::optional<PlanTime> PlanTime::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int h = parts.at(0).trimmed().toInt(&hourOk);
    const int m = parts.at(1).trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        throw std::invalid_argument("not a time of day: \"" + text.toStdString() + "\"");
    if (h < 0 || h > kMaxHour || m < 0 || m > 59)
        throw std::invalid_argument("time of day out of range: \"" + text.toStdString() + "\"");
    return PlanTime(h, m);
}

QDateTime PlanTime::on(const QDate& day) const
{
    // Rounds the day count down for negative hours too, which keeps the remaining hour within
    // 0..23. Hour 25 gives day 1 at 1; hour -1 gives -(24 / 24) = -1, the day before at 23.
    const int days = hour >= 0 ? hour / 24 : -((23 - hour) / 24);
    return QDateTime(day.addDays(days), QTime(hour - days * 24, minute), Qt::LocalTime);
}

PlanTime PlanTime::between(const QDate& day, const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    const qint64 days = day.daysTo(local.date());
    return PlanTime(int(days * 24) + local.time().hour(), local.time().minute());
}

} // namespace orbek
