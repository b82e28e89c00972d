/*
 * Turns ISO-8601 text into QDateTime values and back, and defines when two such values count as
 * equal. Reading goes in stages: one pattern checks the shape, range checks refuse impossible
 * fields, and the zone part then decides between a local and a UTC result. Writing keeps that
 * distinction by adding "Z" only to values that are not local, so a local value never turns into a
 * fixed moment on the way through. The error type is not thrown here; parsing reports failure as
 * nullopt and leaves the throwing to its callers.
 */
#include "models/iso_time.h"

#include <QRegularExpression>

namespace orbek::models {

namespace {

constexpr int minYear = 1;
constexpr int maxYear = 9999;

bool yearInRange(const QDate& date)
{
    return date.isValid() && date.year() >= minYear && date.year() <= maxYear;
}

// Built once on first use and shared by later calls. The zone group sits inside the time group, so
// a bare date cannot carry a zone. The year takes up to six digits but gives some back: in
// "20240310" it settles on 2024, leaving 03 and 10 for month and day. \z also refuses a trailing
// newline.
const QRegularExpression& isoPattern()
{
    // Groups: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 fraction, 8 zone,
    // 9 offset sign, 10 offset hours, 11 offset minutes.
    static const QRegularExpression pattern(QStringLiteral(R"(\A([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                                                           R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                                                           R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?\z)"));
    return pattern;
}

int number(const QRegularExpressionMatch& match, int group)
{
    return match.capturedView(group).toInt(); // an unmatched group reads as 0
}

// A local time inside a daylight-saving gap does not exist; take it with the offset in force before
// the gap, which lands the same distance after the gap's end.
QDateTime localTime(const QDate& date, const QTime& time)
{
    QDateTime value(date, time, Qt::LocalTime);
    if (value.isValid())
        return value;
    const qint64 fieldsAsUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // Read as UTC, the fields miss the real moment by the zone's offset, which is less than a day.
    // Going back a whole day therefore lands before the gap, where the old offset still holds.
    const qint64 dayBefore = fieldsAsUtc - qint64(24) * 3600 * 1000;
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(dayBefore, Qt::LocalTime).offsetFromUtc();
    // For 02:30 skipped in a zone going from -5 to -4 hours, 02:30 minus -5 hours is 07:30 UTC,
    // shown as 03:30 local.
    return QDateTime::fromMSecsSinceEpoch(fieldsAsUtc - qint64(offsetBefore) * 1000, Qt::LocalTime);
}

QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

// Only the first 64 characters of the text go into the message, so a huge value cannot flood a
// log; the key is also kept apart for callers.
DateFormatError::DateFormatError(const std::string& key, const QString& text)
    : std::runtime_error("\"" + key + "\" is not an ISO-8601 date-time: \"" + text.left(64).toStdString() + "\""),
      m_key(key)
{
}

std::optional<QDateTime> parseIsoDateTime(const QString& text)
{
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;

    bool yearOk = false;
    const int year = match.capturedView(1).toInt(&yearOk);
    // Checked before the QDate is built, since the pattern also lets through signed and six-digit
    // years.
    if (!yearOk || year < minYear || year > maxYear)
        return std::nullopt;
    const QDate date(year, number(match, 2), number(match, 3));
    // Catches days the calendar lacks, such as 2024-02-30.
    if (!date.isValid())
        return std::nullopt;

    const int hour = number(match, 4);
    const int minute = number(match, 5);
    const int second = number(match, 6);
    // Padding on the right keeps the place value: "5" becomes "500" milliseconds, "123456" is cut
    // to "123", and no fraction gives "000".
    const QString fraction = match.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    // The pattern admits any two digits, so 24:00 and a leap second of 60 are refused here.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second, fraction.toInt());

    const QStringView zone = match.capturedView(8);
    if (zone.isEmpty()) {
        const QDateTime value = localTime(date, time);
        if (!value.isValid() || !yearInRange(value.date()))
            return std::nullopt;
        return value;
    }

    int offsetSeconds = 0;
    // "Z" matches the zone group but not the sign group, so its offset stays 0.
    if (!match.capturedView(9).isEmpty()) {
        const int offsetHours = number(match, 10);
        const int offsetMinutes = number(match, 11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign is applied to the sum, so "-05:30" means -19800 seconds, not -5 hours plus 30
        // minutes.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60;
        if (match.capturedView(9) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    // The text's fields are UTC plus the offset, so the offset is taken away: 07:00+05:30 becomes
    // 01:30 UTC.
    const QDateTime value = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    // The shift can leave the allowed years: 9999-12-31T23:00-05:00 falls in year 10000 and is
    // refused.
    if (!value.isValid() || !yearInRange(value.date()))
        return std::nullopt;
    return value;
}

QString formatIsoDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const bool local = value.timeSpec() == Qt::LocalTime;
    const QDateTime shown = local ? value : value.toUTC();
    const QDate date = shown.date();
    const QTime time = shown.time();
    // Years outside 0..9999 get a sign and six digits, as extended ISO-8601 has it.
    const int year = date.year();
    // Year -5 gives "-000005" and 12000 gives "+012000"; qAbs keeps the minus sign out of the
    // padding. parseIsoDateTime refuses such years, so these texts do not read back.
    const QString yearText = (year >= 0 && year <= 9999)
                                 ? padded(year, 4)
                                 : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(qAbs(year), 6);
    QString text = yearText + '-' + padded(date.month(), 2) + '-' + padded(date.day(), 2) + 'T' +
                   padded(time.hour(), 2) + ':' + padded(time.minute(), 2) + ':' + padded(time.second(), 2) + '.' +
                   padded(time.msec(), 3);
    if (!local)
        text += 'Z';
    return text;
}

bool sameDateTime(const QDateTime& a, const QDateTime& b)
{
    // QDateTime's == compares moments only, so a local and a UTC value of the same moment would
    // pass without the second test.
    return a == b && (a.timeSpec() == Qt::LocalTime) == (b.timeSpec() == Qt::LocalTime);
}

bool sameDateTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both have a value or neither has, so an empty a means both are empty, which counts as equal.
    return !a || sameDateTime(*a, *b);
}

} // namespace orbek::models
